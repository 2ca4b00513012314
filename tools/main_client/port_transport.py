"""Port transport between the meeting program and its main client.

A port is a Unix-domain stream socket named by a port name inside one
per-user socket folder:

    $XDG_RUNTIME_DIR/lumora-ipc/<name>     (or /tmp/lumora-ipc-<uid>/<name>)

A port message travels as one frame on a connection:

    "LPM1" | message id u32 LE | reply-port name length u16 LE | name
           | component count u32 LE | { component length u32 LE | bytes }*

A sender connects, writes its frame, and closes, all within 3 seconds.
The listener checks the peer's credentials (SO_PEERCRED) on every accepted
connection and closes connections of another user id without reading.

Usage:
    folder = ensure_socket_folder()
    frame = encode_frame([package_bytes], reply_port="zuv-42-0a1b2c3d")
    send_frames("main-client-7", [frame])
    reader = FrameReader()
    for frame in reader.feed(chunk): ...

Run as a script (`python3 port_transport.py send-as ...`) it sends frames
with the peer credentials of another user; the main client stand-in uses
that to play a foreign process.
"""

import base64
import ctypes
import json
import os
import socket
import stat
import struct
import sys
import time
from collections import namedtuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "test_support"))
import test_time  # noqa: E402

MAGIC = b"LPM1"
MAX_FRAME_SIZE = 64 * 1024 * 1024
# A test peer's sends end only to keep a hung test from hanging: a 10 MB
# frame to a program on a busy machine takes its time.
SEND_DEADLINE_SECONDS = test_time.scaled()
SEND_MESSAGE_ID = 1
# sun_path holds 108 bytes including the terminating zero.
MAX_SOCKET_PATH_BYTES = 107

Frame = namedtuple("Frame", ["message_id", "reply_port", "components"])


class TransportError(Exception):
    """A port could not be named, reached or set up."""


class FrameError(Exception):
    """The byte stream of a connection is not a valid frame sequence."""


def socket_folder(env=None):
    """Returns the socket folder path for the current user."""
    env = os.environ if env is None else env
    runtime_dir = env.get("XDG_RUNTIME_DIR", "")
    if runtime_dir:
        return os.path.join(runtime_dir, "lumora-ipc")
    return "/tmp/lumora-ipc-%d" % os.geteuid()


def check_socket_folder(path):
    """Raises TransportError unless path is a folder this user may trust."""
    try:
        st = os.lstat(path)
    except OSError as e:
        raise TransportError("socket folder %s: %s" % (path, e.strerror))
    if not stat.S_ISDIR(st.st_mode):
        raise TransportError("socket folder %s is not a directory" % path)
    if st.st_uid != os.geteuid():
        raise TransportError(
            "socket folder %s is owned by uid %d, not by us (uid %d)"
            % (path, st.st_uid, os.geteuid()))
    if st.st_mode & (stat.S_IWGRP | stat.S_IWOTH):
        raise TransportError(
            "socket folder %s is group- or world-writable (mode %o)"
            % (path, stat.S_IMODE(st.st_mode)))


def ensure_socket_folder(env=None):
    """Creates the socket folder (mode 0700) when missing and checks it."""
    path = socket_folder(env)
    try:
        os.mkdir(path, 0o700)
    except FileExistsError:
        pass
    except OSError as e:
        raise TransportError("cannot create socket folder %s: %s" % (path, e.strerror))
    check_socket_folder(path)
    return path


def check_port_name(name, folder):
    """Raises TransportError for a name that cannot name a port in folder."""
    if not isinstance(name, str) or not name:
        raise TransportError("empty port name")
    if "/" in name or "\0" in name or name in (".", ".."):
        raise TransportError("port name %r is not a plain file name" % name)
    path = os.path.join(folder, name)
    if len(os.fsencode(path)) > MAX_SOCKET_PATH_BYTES:
        raise TransportError("port name %r is too long for a socket path" % name)


def port_path(name, env=None):
    """Checks the folder and the name and returns the port's socket path."""
    folder = socket_folder(env)
    check_port_name(name, folder)
    check_socket_folder(folder)
    return os.path.join(folder, name)


def encode_frame(components, reply_port="", message_id=SEND_MESSAGE_ID):
    """Returns the bytes of one frame holding the given byte components."""
    name = reply_port.encode("utf-8")
    if len(name) > 0xFFFF:
        raise TransportError("reply port name too long")
    parts = [MAGIC, struct.pack("<IH", message_id, len(name)), name,
             struct.pack("<I", len(components))]
    for component in components:
        parts.append(struct.pack("<I", len(component)))
        parts.append(bytes(component))
    return b"".join(parts)


class FrameReader:
    """Cuts the byte stream of one connection into frames.

    feed() returns every frame completed by the new bytes and raises
    FrameError on a bad magic or a frame larger than MAX_FRAME_SIZE; the
    caller then closes the connection. Oversize is detected from the
    announced lengths, before the bytes arrive.
    """

    def __init__(self, max_frame_size=MAX_FRAME_SIZE):
        self._max = max_frame_size
        self._buf = bytearray()
        self._start_frame()

    def _start_frame(self):
        self._pos = 0          # parse cursor inside _buf
        self._stage = "head"
        self._size = 0         # bytes of the frame announced so far
        self._message_id = 0
        self._name_len = 0
        self._reply_port = ""
        self._count = 0
        self._components = []
        self._comp_len = 0

    def pending_bytes(self):
        return len(self._buf)

    def _need(self, n):
        return len(self._buf) - self._pos >= n

    def _check_size(self, at_least):
        if at_least > self._max:
            raise FrameError("frame of at least %d bytes is over the %d-byte limit"
                             % (at_least, self._max))

    def feed(self, data):
        self._buf += data
        frames = []
        while True:
            frame = self._step()
            if frame is None:
                return frames
            frames.append(frame)

    def _step(self):
        while True:
            buf, pos = self._buf, self._pos
            if self._stage == "head":
                head = bytes(buf[pos:pos + 4])
                if head != MAGIC[:len(head)]:
                    raise FrameError("bad magic %r" % head)
                if not self._need(10):
                    return None
                self._message_id, self._name_len = struct.unpack_from("<IH", buf, pos + 4)
                self._pos += 10
                self._size = 10
                self._check_size(self._size + self._name_len + 4)
                self._stage = "name"
            elif self._stage == "name":
                if not self._need(self._name_len):
                    return None
                raw = bytes(buf[pos:pos + self._name_len])
                self._reply_port = raw.decode("utf-8", "replace")
                self._pos += self._name_len
                self._size += self._name_len
                self._stage = "count"
            elif self._stage == "count":
                if not self._need(4):
                    return None
                (self._count,) = struct.unpack_from("<I", buf, pos)
                self._pos += 4
                self._size += 4
                self._check_size(self._size + 4 * self._count)
                self._stage = "comp_len" if self._count else "done"
            elif self._stage == "comp_len":
                if not self._need(4):
                    return None
                (self._comp_len,) = struct.unpack_from("<I", buf, pos)
                self._pos += 4
                self._size += 4 + self._comp_len
                still_to_come = self._count - len(self._components) - 1
                self._check_size(self._size + 4 * still_to_come)
                self._stage = "comp_data"
            elif self._stage == "comp_data":
                if not self._need(self._comp_len):
                    return None
                self._components.append(bytes(buf[pos:pos + self._comp_len]))
                self._pos += self._comp_len
                done = len(self._components) == self._count
                self._stage = "done" if done else "comp_len"
            else:
                frame = Frame(self._message_id, self._reply_port, self._components)
                del self._buf[:self._pos]
                self._start_frame()
                return frame


def peer_credentials(conn):
    """Returns (pid, uid, gid) of the process at the other end of conn."""
    raw = conn.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
    return struct.unpack("3i", raw)


def send_frames(name, frames, one_connection=False, env=None,
                deadline_seconds=SEND_DEADLINE_SECONDS):
    """Delivers frames to the port `name`.

    Each frame goes on a connection of its own, unless one_connection is set;
    the port is looked up anew for every connection. Everything must be done
    within deadline_seconds, else TransportError.
    """
    send_frames_to_path(port_path(name, env), frames, one_connection, deadline_seconds)


def send_frames_to_path(path, frames, one_connection=False,
                        deadline_seconds=SEND_DEADLINE_SECONDS):
    deadline = time.monotonic() + deadline_seconds
    batches = [list(frames)] if one_connection else [[f] for f in frames]
    for batch in batches:
        _send_batch(path, batch, deadline)


def _send_batch(path, batch, deadline):
    def remaining():
        left = deadline - time.monotonic()
        if left <= 0:
            raise TransportError("send deadline passed")
        return left

    try:
        st = os.lstat(path)
    except OSError:
        raise TransportError("no port at %s" % path)
    if not stat.S_ISSOCK(st.st_mode):
        raise TransportError("%s is not a socket" % path)
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        sock.settimeout(remaining())
        sock.connect(path)
        for frame in batch:
            view = memoryview(frame)
            while view:
                sock.settimeout(remaining())
                sent = sock.send(view)
                view = view[sent:]
    except (OSError, socket.timeout) as e:
        raise TransportError("send to %s failed: %s" % (path, e))
    finally:
        sock.close()


def connectable(path, timeout=1.0):
    """True when something accepts connections on the socket at path."""
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.settimeout(timeout)
    try:
        sock.connect(path)
        return True
    except OSError:
        return False
    finally:
        sock.close()


def listen_on_port(name, env=None, backlog=64):
    """Binds and listens on the port `name`; returns (socket, path).

    A stale socket file left by a dead listener is replaced; a live one is
    refused.
    """
    path = port_path(name, env)
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        st = None
    if st is not None:
        if not stat.S_ISSOCK(st.st_mode):
            raise TransportError("%s exists and is not a socket" % path)
        if connectable(path):
            raise TransportError("port %s is in use" % name)
        os.unlink(path)
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        sock.bind(path)
        sock.listen(backlog)
    except OSError as e:
        sock.close()
        raise TransportError("cannot listen on %s: %s" % (path, e.strerror))
    return sock, path


def send_as_user(uid, gid, name, frames, one_connection=False, env=None, timeout=None):
    """Sends frames from a child process whose credentials are uid/gid.

    The child keeps root's file-system uid, so it still reaches a 0700
    socket folder, while the peer credentials the listener reads name the
    other user. Needs root. Raises TransportError on failure.
    """
    if os.geteuid() != 0:
        raise TransportError("sending as another user needs root")
    request = json.dumps({
        "uid": uid, "gid": gid, "path": port_path(name, env),
        "one_connection": one_connection,
        "frames": [base64.b64encode(f).decode("ascii") for f in frames],
    })
    import subprocess
    try:
        done = subprocess.run([test_time.SYSTEM_PYTHON, os.path.abspath(__file__), "send-as"],
                              input=request.encode("utf-8"), capture_output=True,
                              timeout=test_time.scaled() if timeout is None else timeout)
    except subprocess.TimeoutExpired:
        raise TransportError("send as uid %d timed out" % uid)
    if done.returncode != 0:
        raise TransportError("send as uid %d failed: %s"
                             % (uid, done.stderr.decode("utf-8", "replace").strip()))


def _send_as_child():
    request = json.loads(sys.stdin.buffer.read().decode("utf-8"))
    uid, gid = int(request["uid"]), int(request["gid"])
    os.setgroups([])
    os.setresgid(0, gid, 0)
    os.setresuid(0, uid, 0)
    libc = ctypes.CDLL(None, use_errno=True)
    libc.setfsuid(0)
    frames = [base64.b64decode(f) for f in request["frames"]]
    try:
        send_frames_to_path(request["path"], frames, bool(request["one_connection"]))
    except TransportError as e:
        print(str(e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["send-as"]:
        sys.exit(_send_as_child())
    print("usage: port_transport.py send-as  (request as JSON on stdin)", file=sys.stderr)
    sys.exit(2)
