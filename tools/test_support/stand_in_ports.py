"""Starting a stand-in on ports it picks itself, and the race that rule
keeps out.

A port found free by a starter (bound with port 0, read back, closed) can
be taken by another program before the stand-in binds it, and the stand-in
then ends with "Address already in use". So a stand-in binds port 0 itself
and writes the ports it got to a ready file, which the starter waits for:

    process, ports = stand_in_ports.start(
        [test_time.SYSTEM_PYTHON, "cgi_server.py", "--port", "0", ...], ready_file)
    ports["port"], ports["control_port"]

A stand-in reached at one port number on several addresses (or over TCP
and UDP) binds them with sockets_on_one_port(): the system gives the first
its port, the others take that number, and a number another program holds
on one of them is drawn again.

taken_once_found_free() plays the other program for a test: while it is
active, every port this process finds free that way is taken by a listener
of its own the moment the finding socket closes.
"""

import contextlib
import errno
import http.server
import json
import os
import socket
import subprocess
import time

import test_time

PORT_DRAWS = 20


def _bound(address, kind, port, backlog):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    sock = socket.socket(family, kind)
    try:
        if kind == socket.SOCK_STREAM:
            # As a server binds: a connection of an earlier run in TIME_WAIT
            # is no reason to refuse the port.
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if family == socket.AF_INET6:
            sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        sock.bind((address, port))
        if kind == socket.SOCK_STREAM:
            sock.listen(backlog)
    except OSError:
        sock.close()
        raise
    return sock


def sockets_on_one_port(endpoints, port=0, backlog=64, draws=PORT_DRAWS):
    """Sockets at one port number on each of |endpoints|, (address, socket
    type) pairs; the stream sockets listen. With |port| 0 the system gives
    the first its port and the others take that number; where one of them
    has it taken, the system draws again, at most |draws| times, and a
    number given up stays held until the draw ends, so that it is not drawn
    twice. A fixed |port| is tried once. OSError (EADDRINUSE) when no draw
    fits, or the bind's own error for anything else."""
    given_up = []
    try:
        for _ in range(draws if port == 0 else 1):
            sockets = []
            try:
                for address, kind in endpoints:
                    number = port or (sockets[0].getsockname()[1] if sockets else 0)
                    sockets.append(_bound(address, kind, number, backlog))
                return sockets
            except OSError as e:
                if port or e.errno != errno.EADDRINUSE or not sockets:
                    for sock in sockets:
                        sock.close()
                    raise
                given_up.append(sockets[0])
                for sock in sockets[1:]:
                    sock.close()
        raise OSError(errno.EADDRINUSE, "no port of %d drawn was free on every one of %s"
                      % (draws, ", ".join("%s (%s)" % (a, k.name) for a, k in endpoints)))
    finally:
        for sock in given_up:
            sock.close()


def serve_on(server_class, sock, handler):
    """A socketserver server of |server_class| on the bound (and, for a
    stream, listening) |sock|, which it then owns."""
    server = server_class(sock.getsockname()[:2], handler, bind_and_activate=False)
    server.socket.close()
    server.socket = sock
    server.server_address = sock.getsockname()
    if isinstance(server, http.server.HTTPServer):
        # What HTTPServer.server_bind() would have set, without its lookup.
        server.server_name, server.server_port = server.server_address[:2]
    return server


def start(argv, ready_file, **popen_args):
    """Runs |argv| with "--ready-file |ready_file|" and waits until the
    stand-in has written it; (the process, the ready file's object).
    RuntimeError when the stand-in ends first or is not ready in time."""
    with contextlib.suppress(FileNotFoundError):
        os.unlink(ready_file)
    process = subprocess.Popen(list(argv) + ["--ready-file", ready_file], **popen_args)
    deadline = time.monotonic() + test_time.scaled()
    while process.poll() is None:
        try:
            with open(ready_file, encoding="utf-8") as f:
                return process, json.load(f)
        except (OSError, ValueError):
            pass
        if time.monotonic() > deadline:
            process.kill()
            process.wait()
            raise RuntimeError("%s was not ready within %.0f s" % (argv[1], test_time.scaled()))
        time.sleep(0.05)
    raise RuntimeError("%s ended before it was ready: exit status %d" % (argv[1], process.returncode))


class _Taker:
    def __init__(self, original):
        self._original = original
        self.listeners = []
        self.ports = []

    def hold(self, address):
        """A socket bound beside the finding one (both SO_REUSEPORT), so
        that the port is never free between the finder's close and the
        take; None when it cannot be bound."""
        hold = self._original(socket.AF_INET, socket.SOCK_STREAM)
        try:
            hold.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
            hold.bind(address)
        except OSError:
            hold.close()
            return None
        return hold

    def take(self, hold, address):
        try:
            hold.listen(1)
        except OSError:
            hold.close()
            return
        self.listeners.append(hold)
        self.ports.append(address[1])


@contextlib.contextmanager
def taken_once_found_free():
    """Within the block, a TCP socket of this process that is bound (not to
    a port of its own choosing), neither listens nor connects, and closes
    has its port taken by another listener at once: the taker holds the
    port from the bind on, beside the finding socket, and listens there
    when that closes. Yields the taker, whose |ports| lists the ports it
    took; its listeners close after the block."""
    original = socket.socket
    taker = _Taker(original)

    class FindingSocket(original):
        _found = None
        _hold = None

        def bind(self, address):
            finding = (self.family == socket.AF_INET and self.type == socket.SOCK_STREAM
                       and address[1] == 0)
            if finding:
                self.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
            super().bind(address)
            if finding:
                self._found = self.getsockname()
                self._hold = taker.hold(self._found)

        def _not_finding(self):
            self._found = None
            if self._hold is not None:
                self._hold.close()
                self._hold = None

        def listen(self, *args):
            self._not_finding()
            return super().listen(*args)

        def connect(self, address):
            self._not_finding()
            return super().connect(address)

        def close(self):
            found, self._found = self._found, None
            hold, self._hold = self._hold, None
            super().close()
            if found and hold is not None:
                taker.take(hold, found)

    socket.socket = FindingSocket
    try:
        yield taker
    finally:
        socket.socket = original
        for listener in taker.listeners:
            listener.close()
