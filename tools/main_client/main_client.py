#!/usr/bin/python3
"""Stand-in for the family's main desktop client, for tests and the demo.

It listens on a server port, launches the meeting program with
"MAC_SERVER_PORT=<name>", answers the program's IPC requests from a
scenario file, pushes commands and notifications when asked (control lines
of JSON on stdin, or timed steps of the scenario) and records every package
it receives.

    main_client.py [--port NAME] [--scenario FILE] [--record FILE]
                   [--launch-info BASE64] [--program PATH] [--automation]
                   [-- PROGRAM ARGS...]

Without --program it only listens, for tests that start the program
themselves. --automation passes the program its automation switch, which
lets the demo's and the tests' drivers in its environment act (timed
shares, host controls, pictures of the window); a program started without
it reads none of them. With it, the stand-in exits with the program's exit code.

Threads: the accept loop reads the connections one after another and
hands their frames to MainClient under its lock; one sender thread delivers
every outgoing frame in order; one scheduler thread runs delayed replies and
timed steps; one thread reads control lines; the main thread waits for the
program, a quit request or SIGTERM/SIGINT.
"""

import argparse
import base64
import collections
import heapq
import itertools
import json
import logging
import os
import pwd
import queue
import secrets
import select
import signal
import socket
import subprocess
import sys
import threading
import time

import ipc_package
import port_transport
from port_transport import TransportError
from scenario import Scenario, ScenarioError, DEFAULT_SCENARIO

log = logging.getLogger("main_client")

NOTIFICATION_NAMES = ("lumora_openIndieMeeting", "lumora_didRefreshAvatar", "lumora_didLogout",
                      "lumora_dockWindowAction", "lumora_debugAction")
OP_NAMES = ("push", "logout", "avatar", "invoke", "notify", "send", "set_reply",
            "close_server_port", "status", "wait", "quit")
# Steps run on the scheduler thread, which must never wait on itself.
STEP_OPS = tuple(op for op in OP_NAMES if op != "wait")
SHUTDOWN_GRACE_SECONDS = 5.0
# Senders write and close within 3 s; a connection idle longer is dropped so
# it cannot hold up the connections queued behind it.
CONNECTION_IDLE_SECONDS = 5


class OpError(Exception):
    """A control request or step is malformed or cannot be carried out."""


def default_port_name():
    return "lumora-main-%d-%08x" % (os.getpid(), secrets.randbits(32))


class Scheduler:
    """Runs callables after a delay, one at a time, on its own thread."""

    def __init__(self):
        self._heap = []
        self._seq = itertools.count()
        self._cv = threading.Condition()
        self._stopped = False
        self._thread = threading.Thread(target=self._run, name="scheduler", daemon=True)
        self._thread.start()

    def call_later(self, delay, fn):
        with self._cv:
            heapq.heappush(self._heap, (time.monotonic() + delay, next(self._seq), fn))
            self._cv.notify()

    def stop(self):
        with self._cv:
            self._stopped = True
            self._cv.notify()

    def _run(self):
        while True:
            with self._cv:
                while not self._stopped:
                    if self._heap:
                        wait = self._heap[0][0] - time.monotonic()
                        if wait <= 0:
                            break
                        self._cv.wait(wait)
                    else:
                        self._cv.wait()
                if self._stopped:
                    return
                _, _, fn = heapq.heappop(self._heap)
            try:
                fn()
            except Exception:  # a failing step must not stop later ones
                log.exception("scheduled task failed")


class SendJob:
    def __init__(self, port, frames, one_connection=False, as_user=None, what=""):
        self.port = port
        self.frames = frames
        self.one_connection = one_connection
        self.as_user = as_user
        self.what = what
        self.error = None
        self.done = threading.Event()


class Sender:
    """Delivers outgoing frames in submission order on one thread."""

    def __init__(self, env=None):
        self._env = env
        self._queue = queue.Queue()
        self._thread = threading.Thread(target=self._run, name="sender", daemon=True)
        self._thread.start()

    def submit(self, job):
        self._queue.put(job)
        return job

    def stop(self):
        self._queue.put(None)

    def _run(self):
        while True:
            job = self._queue.get()
            if job is None:
                return
            try:
                if job.as_user is not None:
                    uid, gid = job.as_user
                    port_transport.send_as_user(uid, gid, job.port, job.frames,
                                                job.one_connection, env=self._env)
                else:
                    port_transport.send_frames(job.port, job.frames, job.one_connection,
                                               env=self._env)
                log.info("sent %s to port %s", job.what, job.port)
            except TransportError as e:
                job.error = str(e)
                log.error("sending %s to port %s failed: %s", job.what, job.port, e)
            job.done.set()


class PortListener:
    """The server port: accepts connections of this user and reads frames."""

    def __init__(self, name, on_frame, env=None):
        self.name = name
        self._on_frame = on_frame
        self._env = env
        self._sock = None
        self.path = None
        self._inode = None
        self._closed = threading.Event()

    def start(self):
        self._sock, self.path = port_transport.listen_on_port(self.name, self._env)
        self._inode = os.lstat(self.path).st_ino
        threading.Thread(target=self._accept_loop, name="accept", daemon=True).start()

    def close(self):
        if self._sock is None or self._closed.is_set():
            return
        self._closed.set()
        try:
            self._sock.shutdown(socket.SHUT_RDWR)  # wakes the blocked accept()
        except OSError:
            pass
        self._sock.close()
        try:
            if os.lstat(self.path).st_ino == self._inode:
                os.unlink(self.path)
        except OSError:
            pass
        log.info("server port %s closed", self.name)

    def _accept_loop(self):
        while not self._closed.is_set():
            try:
                conn, _ = self._sock.accept()
            except OSError:
                if not self._closed.is_set():
                    log.error("accept on server port %s failed", self.name)
                return
            try:
                pid, uid, _ = port_transport.peer_credentials(conn)
            except OSError as e:
                log.error("cannot read peer credentials: %s; connection closed", e)
                conn.close()
                continue
            if uid != os.geteuid():
                log.error("refused connection from pid %d running as uid %d "
                          "(we are uid %d); closed without reading", pid, uid, os.geteuid())
                conn.close()
                continue
            # One connection at a time, in the order they were made: a package
            # may be split over frames that come on consecutive connections.
            try:
                self._read_connection(conn, pid)
            except Exception:  # keep serving whatever one connection did
                log.exception("handling a connection from pid %d failed", pid)

    def _read_connection(self, conn, pid):
        reader = port_transport.FrameReader()
        try:
            conn.settimeout(CONNECTION_IDLE_SECONDS)
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    if reader.pending_bytes():
                        log.error("connection from pid %d ended inside a frame "
                                  "(%d bytes dropped)", pid, reader.pending_bytes())
                    return
                for frame in reader.feed(chunk):
                    self._on_frame(frame, pid)
        except port_transport.FrameError as e:
            log.error("closing connection from pid %d: %s", pid, e)
        except socket.timeout:
            log.error("connection from pid %d idle for %d s; closed", pid,
                      CONNECTION_IDLE_SECONDS)
        except OSError as e:
            log.error("reading from pid %d failed: %s", pid, e)
        finally:
            conn.close()


def _require(spec, key, kind, default=None, required=False):
    if key not in spec:
        if required:
            raise OpError("\"%s\" is required" % key)
        return default
    value = spec[key]
    if kind is int and isinstance(value, bool) or not isinstance(value, kind):
        raise OpError("\"%s\" has the wrong type" % key)
    return value


def _package_bytes(spec):
    if not isinstance(spec, dict):
        raise OpError("a package must be an object")
    if "json" in spec:
        if "pad_to" in spec:
            try:
                body = ipc_package.padded_body(spec["json"], _require(spec, "pad_to", int))
            except ipc_package.PackageError as e:
                raise OpError(str(e))
        else:
            body = ipc_package.encode_body(spec["json"])
    elif "text" in spec:
        body = _require(spec, "text", str).encode("utf-8")
    elif "base64" in spec:
        body = _b64(spec["base64"])
    else:
        raise OpError("a package needs \"json\", \"text\" or \"base64\"")
    return ipc_package.encode_package(body)


def _b64(text):
    if not isinstance(text, str):
        raise OpError("base64 value must be a string")
    try:
        return base64.b64decode(text, validate=True)
    except ValueError:
        raise OpError("invalid base64")


def _component_bytes(spec):
    if not isinstance(spec, dict):
        raise OpError("a component must be an object")
    if "text" in spec:
        return _require(spec, "text", str).encode("utf-8")
    if "base64" in spec:
        return _b64(spec["base64"])
    if "json" in spec:
        return ipc_package.encode_body(spec["json"])
    if "packages" in spec:
        packages = _require(spec, "packages", list)
        stream = b"".join(_package_bytes(p) for p in packages)
        if "slice" in spec:
            cut = spec["slice"]
            if (not isinstance(cut, list) or len(cut) != 2
                    or not all(c is None or (isinstance(c, int) and not isinstance(c, bool))
                               for c in cut)):
                raise OpError("\"slice\" must be [start, end] (end may be null)")
            stream = stream[cut[0]:cut[1]]
        return stream
    raise OpError("a component needs \"text\", \"base64\", \"json\" or \"packages\"")


def _resolve_user(value):
    try:
        if isinstance(value, str):
            entry = pwd.getpwnam(value)
            return entry.pw_uid, entry.pw_gid
        if isinstance(value, int) and not isinstance(value, bool):
            try:
                return value, pwd.getpwuid(value).pw_gid
            except KeyError:
                return value, value
    except KeyError:
        raise OpError("no user %r" % value)
    raise OpError("\"as_user\" must be a user name or uid")


class MainClient:
    """The stand-in's state: scenario answers, reply port, counts, record."""

    def __init__(self, scenario, port_name, record_path=None, env=None):
        self.scenario = scenario
        self.port_name = port_name
        self._env = env
        self._lock = threading.RLock()
        self._changed = threading.Condition(self._lock)
        self._counts = collections.Counter()
        self._total = 0
        self._readers = {}
        self.reply_port = None
        self._record = open(record_path, "w", encoding="utf-8") if record_path else None
        self._started_at = time.monotonic()
        self._after_steps = []
        self.quit_code = None
        self.waker = lambda: None
        self.listener = PortListener(port_name, self._on_frame, env)
        self.sender = None
        self.scheduler = None
        self._ops = {name: getattr(self, "_op_" + name) for name in OP_NAMES}

    # Life cycle.

    def start(self):
        port_transport.ensure_socket_folder(self._env)
        self.sender = Sender(self._env)
        self.scheduler = Scheduler()
        self.listener.start()
        self._started_at = time.monotonic()
        for step in self.scenario.steps:
            if "at" in step:
                self.scheduler.call_later(float(step["at"]), self._step_runner(step))
            else:
                self._after_steps.append([step, False])
        log.info("listening on server port %s (%s)", self.port_name, self.listener.path)

    def stop(self):
        self.listener.close()
        if self.scheduler:
            self.scheduler.stop()
        if self.sender:
            self.sender.stop()
        with self._lock:
            if self._record:
                self._record.close()
                self._record = None

    # Receiving.

    def _on_frame(self, frame, pid):
        with self._lock:
            if frame.reply_port:
                self.reply_port = frame.reply_port
            if not frame.components:
                log.warning("frame from pid %d holds no component", pid)
                return
            if len(frame.components) > 1:
                log.warning("frame from pid %d: %d extra components ignored",
                            pid, len(frame.components) - 1)
            reader = self._readers.get(frame.reply_port)
            if reader is None:
                reader = ipc_package.PackageReader()
                self._readers[frame.reply_port] = reader
            for item in reader.feed(frame.components[0]):
                if isinstance(item, ipc_package.Oversized):
                    log.error("package of %d bytes from %s is over the limit; skipped",
                              item.length, frame.reply_port or "(no reply port)")
                    self._write_record({"error": "package over the size limit",
                                        "length": item.length, "reply_port": frame.reply_port})
                else:
                    self._handle_package(item, frame.reply_port)

    def _handle_package(self, body, reply_port):
        try:
            command, data, ac_id = ipc_package.parse_request(body)
        except ipc_package.PackageError as e:
            log.error("dropped package of %d bytes: %s", len(body), e)
            self._write_record({"error": str(e), "length": len(body), "reply_port": reply_port})
            return
        log.info("received %s ac_id=%s (%d bytes)", command, ac_id, len(body))
        self._write_record({"command": command, "ac_id": ac_id, "data": data,
                            "reply_port": reply_port})
        self._counts[command] += 1
        self._total += 1
        self._changed.notify_all()

        plan = self.scenario.answer(command, data, ac_id)
        if plan.error:
            log.error("%s (ac_id %s): %s; answering with an error", command, ac_id,
                      plan.error)
        if plan.body is not None:
            if not reply_port:
                log.error("%s (ac_id %s) names no reply port; not answered",
                          command, ac_id)
            else:
                job = SendJob(reply_port, [self._frame_of(plan.body)],
                              what="answer to %s ac_id=%s" % (command, ac_id))
                if plan.delay > 0:
                    self.scheduler.call_later(plan.delay, lambda: self.sender.submit(job))
                else:
                    self.sender.submit(job)
        self._fire_after_steps(command)

    def _fire_after_steps(self, command):
        for entry in self._after_steps:
            step, fired = entry
            if fired or step["after"]["command"] != command:
                continue
            if self._counts[command] < step["after"]["count"]:
                continue
            entry[1] = True
            delay = float(step.get("delay", 0))
            if delay == 0 and step["op"] == "set_reply":
                # Applied before the next request can be read.
                self._step_runner(step)()
            else:
                self.scheduler.call_later(delay, self._step_runner(step))

    def _write_record(self, entry):
        if not self._record:
            return
        line = dict(time=round(time.time(), 6),
                    t=round(time.monotonic() - self._started_at, 6), **entry)
        try:
            self._record.write(json.dumps(line, separators=(",", ":")) + "\n")
            self._record.flush()
        except OSError as e:
            log.error("writing the record failed: %s", e)

    # Operations of the control channel and of scenario steps.

    def _step_runner(self, step):
        op = {k: v for k, v in step.items() if k not in ("at", "after", "delay")}

        def run():
            result = self.execute(op, wait=False)
            if result.get("ok"):
                log.info("step %s: %s", op["op"], json.dumps(result))
        return run

    def execute(self, request, wait=True):
        """Runs one operation; returns {"ok": true, ...} or {"ok": false, "error"}."""
        try:
            if not isinstance(request, dict):
                raise OpError("a request must be a JSON object")
            name = request.get("op")
            handler = self._ops.get(name)
            if handler is None:
                raise OpError("unknown op %r" % (name,))
            result = handler(request, wait)
            result.setdefault("ok", True)
            return result
        except (OpError, ScenarioError, TransportError) as e:
            log.error("op %s failed: %s",
                      request.get("op") if isinstance(request, dict) else "?", e)
            return {"ok": False, "error": str(e)}
        except Exception as e:  # report it and keep serving
            log.exception("op failed unexpectedly")
            return {"ok": False, "error": "internal error: %s" % e}

    def _frame_of(self, body):
        package = ipc_package.encode_package(ipc_package.encode_body(body))
        return port_transport.encode_frame([package], reply_port=self.port_name)

    def _deliver(self, request, frames, what, wait):
        port = _require(request, "port", str)
        if port is None:
            with self._lock:
                port = self.reply_port
            if not port:
                raise OpError("no reply port known yet: the program has sent nothing")
        as_user = None
        if "as_user" in request:
            as_user = _resolve_user(request["as_user"])
        one_connection = bool(_require(request, "one_connection", bool, False))
        job = self.sender.submit(SendJob(port, frames, one_connection, as_user, what))
        if not wait:
            return {"queued": True, "port": port}
        job.done.wait()
        if job.error:
            raise OpError(job.error)
        return {"port": port}

    def _push(self, request, command, payload, wait):
        ac_id = _require(request, "ac_id", str, "0")
        message = _require(request, "message", str, "")
        body = ipc_package.reply_body(command, ac_id, payload, message)
        return self._deliver(request, [self._frame_of(body)], "pushed %s" % command, wait)

    def _op_push(self, request, wait):
        command = _require(request, "command", str, required=True)
        return self._push(request, command, request.get("data", {}), wait)

    def _op_logout(self, request, wait):
        return self._push(request, "lumora_didLogout", {}, wait)

    def _op_avatar(self, request, wait):
        payload = {key: _require(request, key, str, "")
                   for key in ("vid", "imagePath", "smallImagePath")}
        return self._push(request, "lumora_didRefreshAvatar", payload, wait)

    def _op_invoke(self, request, wait):
        payload = {"command": _require(request, "command", str, ""),
                   "args": _require(request, "args", dict, {})}
        return self._push(request, "lumora_zuv_invoke", payload, wait)

    def _op_notify(self, request, wait):
        name = _require(request, "name", str, required=True)
        if name not in NOTIFICATION_NAMES:
            log.warning("notification %s is not one the program knows", name)
        if "payload_json" in request:
            payload = base64.b64encode(ipc_package.encode_body(request["payload_json"]))
        else:
            payload = _require(request, "payload", str, "").encode("utf-8")
        meta = request.get("meta", {"isNoti": "true", "notiName": name})
        frame = port_transport.encode_frame([payload, ipc_package.encode_body(meta)],
                                            reply_port=self.port_name)
        return self._deliver(request, [frame], "notification %s" % name, wait)

    def _op_send(self, request, wait):
        specs = _require(request, "frames", list, required=True)
        frames = []
        for spec in specs:
            if not isinstance(spec, dict):
                raise OpError("a frame must be an object")
            if "raw_base64" in spec:
                frames.append(_b64(spec["raw_base64"]))
                continue
            components = [_component_bytes(c)
                          for c in _require(spec, "components", list, required=True)]
            message_id = _require(spec, "message_id", int, port_transport.SEND_MESSAGE_ID)
            if not 0 <= message_id <= 0xFFFFFFFF:
                raise OpError("\"message_id\" must fit 32 bits")
            reply_port = _require(spec, "reply_port", str, self.port_name)
            frames.append(port_transport.encode_frame(components, reply_port, message_id))
        return self._deliver(request, frames, "%d raw frame(s)" % len(frames), wait)

    def _op_set_reply(self, request, wait):
        command = _require(request, "command", str, required=True)
        reply = _require(request, "reply", dict, required=True)
        with self._lock:
            self.scenario.set_reply(command, reply)
        log.info("answer for %s changed", command)
        return {}

    def _op_close_server_port(self, request, wait):
        self.listener.close()
        return {}

    def _op_status(self, request, wait):
        with self._lock:
            return {"port": self.port_name, "socket": self.listener.path,
                    "reply_port": self.reply_port, "counts": dict(self._counts),
                    "total": self._total}

    def _op_wait(self, request, wait):
        command = _require(request, "command", str)
        count = _require(request, "count", int, 1)
        timeout = request.get("timeout", 10)
        if not isinstance(timeout, (int, float)) or isinstance(timeout, bool):
            raise OpError("\"timeout\" must be a number")

        def seen():
            return self._counts[command] if command is not None else self._total
        with self._lock:
            reached = self._changed.wait_for(lambda: seen() >= count, timeout)
            if not reached:
                raise OpError("timed out with %d of %d package(s)%s" % (
                    seen(), count, " of %s" % command if command else ""))
            return {"count": seen(), "reply_port": self.reply_port}

    def _op_quit(self, request, wait):
        self.quit_code = _require(request, "code", int, 0)
        if not wait:
            self.waker()
        # A control-channel quit wakes the main loop only after its answer is
        # queued (see _control_loop), so the answer is written before exit.
        return {}


class EventWriter:
    """Writes JSON lines to stdout from its own thread, so no caller blocks.

    Writes go straight to the file descriptor: a buffered stream held by
    this thread would make interpreter shutdown abort.
    """

    def __init__(self, fd):
        self._fd = fd
        self._queue = queue.Queue()
        threading.Thread(target=self._run, name="events", daemon=True).start()

    def emit(self, obj):
        self._queue.put((json.dumps(obj, separators=(",", ":")) + "\n").encode("utf-8"))

    def flush(self, timeout=2.0):
        done = threading.Event()
        self._queue.put(done)
        done.wait(timeout)

    def _run(self):
        while True:
            item = self._queue.get()
            if isinstance(item, threading.Event):
                item.set()
                continue
            try:
                while item:
                    item = item[os.write(self._fd, item):]
            except OSError:
                pass  # nobody listens; the log still has everything


def _lines_of(fd):
    """Lines read straight from fd: a buffered stdin object held by this
    thread would make interpreter shutdown abort."""
    pending = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            if pending:
                yield pending
            return
        pending += chunk
        *lines, pending = pending.split(b"\n")
        yield from lines


def _control_loop(client, events, fd):
    for raw in _lines_of(fd):
        line = raw.decode("utf-8", "replace").strip()
        if not line:
            continue
        try:
            request = json.loads(line)
        except ValueError as e:
            log.error("control line is not JSON: %s", e)
            events.emit({"ok": False, "error": "not JSON: %s" % e})
            continue
        result = client.execute(request, wait=True)
        if isinstance(request, dict) and "id" in request:
            result["id"] = request["id"]
        events.emit(result)
        if client.quit_code is not None:
            client.waker()
    log.info("control channel closed")


def parse_args(argv):
    parser = argparse.ArgumentParser(
        prog="main_client.py",
        description="Stand-in main client: serves the meeting program over the port "
                    "transport. Arguments after \"--\" go to the program.")
    parser.add_argument("--port", help="server port name (default: a unique name)")
    parser.add_argument("--scenario", default=DEFAULT_SCENARIO,
                        help="scenario file (default: default_scenario.json)")
    parser.add_argument("--record", help="write one JSON line per received package here")
    parser.add_argument("--launch-info",
                        help="Base64 launch command passed as MAC_LAUNCH_MEETING_INFO=")
    parser.add_argument("--program", help="program to launch (e.g. build/src/main/lumora-meeting)")
    parser.add_argument("--automation", action="store_true",
                        help="start the program with its automation switch (--automation)")
    parser.add_argument("-q", "--quiet", action="store_true",
                        help="log only warnings and errors")
    return parser.parse_args(argv)


def _exit_code(returncode):
    return 128 - returncode if returncode < 0 else returncode


def main(argv=None):
    argv = list(sys.argv[1:] if argv is None else argv)
    program_args = []
    if "--" in argv:
        cut = argv.index("--")
        argv, program_args = argv[:cut], argv[cut + 1:]
    args = parse_args(argv)
    logging.basicConfig(
        stream=sys.stderr, level=logging.WARNING if args.quiet else logging.INFO,
        format="main_client %(asctime)s.%(msecs)03d %(levelname)s %(message)s",
        datefmt="%H:%M:%S")
    if program_args and not args.program:
        log.error("program arguments given without --program")
        return 2

    try:
        scenario = Scenario.load(args.scenario, STEP_OPS)
    except ScenarioError as e:
        log.error("%s", e)
        return 2
    events = EventWriter(sys.stdout.fileno())
    port_name = args.port or default_port_name()
    try:
        client = MainClient(scenario, port_name, args.record)
    except OSError as e:
        log.error("cannot open the record file: %s", e)
        return 2

    wake_r, wake_w = os.pipe()
    os.set_blocking(wake_w, False)

    def wake():
        try:
            os.write(wake_w, b"\0")
        except BlockingIOError:
            pass
    client.waker = wake
    signal.set_wakeup_fd(wake_w)
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: None)

    try:
        client.start()
    except TransportError as e:
        log.error("%s", e)
        client.stop()
        return 2
    events.emit({"event": "ready", "port": port_name, "socket": client.listener.path,
                 "pid": os.getpid()})
    threading.Thread(target=_control_loop, args=(client, events, sys.stdin.fileno()),
                     name="control", daemon=True).start()

    program = None
    program_done = threading.Event()
    launch_info = args.launch_info if args.launch_info is not None else scenario.launch_info
    if args.program:
        command = [args.program, "MAC_SERVER_PORT=" + port_name]
        if launch_info:
            command.append("MAC_LAUNCH_MEETING_INFO=" + launch_info)
        if args.automation:
            command.append("--automation")
        command += program_args
        try:
            # stdout carries our event lines; the program's output goes beside
            # our log.
            program = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=sys.stderr)
        except OSError as e:
            log.error("cannot launch %s: %s", args.program, e)
            client.stop()
            return 127
        log.info("launched %s as pid %d", args.program, program.pid)
        events.emit({"event": "launched", "pid": program.pid})

        def watch():
            program.wait()
            program_done.set()
            wake()
        threading.Thread(target=watch, name="program", daemon=True).start()

    code = 0
    while True:
        select.select([wake_r], [], [])
        woken_by = os.read(wake_r, 256)
        if any(b in (signal.SIGTERM, signal.SIGINT) for b in woken_by):
            log.info("stopping on signal")
            break
        if client.quit_code is not None:
            code = client.quit_code
            break
        if program_done.is_set():
            code = _exit_code(program.returncode)
            log.info("program exited with %d", program.returncode)
            events.emit({"event": "program_exited", "code": program.returncode})
            break

    if program is not None and not program_done.is_set():
        program.terminate()
        try:
            program.wait(SHUTDOWN_GRACE_SECONDS)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
    client.stop()
    events.flush()
    return code


if __name__ == "__main__":
    sys.exit(main())
