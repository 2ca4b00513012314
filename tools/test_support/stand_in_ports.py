"""Starting a stand-in on ports it picks itself, and the race that rule
keeps out.

A port found free by a starter (bound with port 0, read back, closed) can
be taken by another program before the stand-in binds it, and the stand-in
then ends with "Address already in use". So a stand-in binds port 0 itself
and writes the ports it got to a ready file, which the starter waits for:

    process, ports = stand_in_ports.start(
        [test_time.SYSTEM_PYTHON, "cgi_server.py", "--port", "0", ...], ready_file)
    ports["port"], ports["control_port"]

taken_once_found_free() plays the other program for a test: while it is
active, every port this process finds free that way is taken by a listener
of its own as soon as the finding socket closes.
"""

import contextlib
import json
import os
import socket
import subprocess
import time

import test_time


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
    def __init__(self):
        self.listeners = []
        self.ports = []

    def take(self, address):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            listener.bind(address)
            listener.listen(1)
        except OSError:
            listener.close()
            return
        self.listeners.append(listener)
        self.ports.append(address[1])


@contextlib.contextmanager
def taken_once_found_free():
    """Within the block, a TCP socket of this process that is bound (not to
    a port of its own choosing), neither listens nor connects, and closes
    has its port taken by another listener at once. Yields the taker, whose
    |ports| lists the ports it took; its listeners close after the block."""
    taker = _Taker()
    original = socket.socket

    class FindingSocket(original):
        _found = None

        def bind(self, address):
            super().bind(address)
            if self.family == socket.AF_INET and self.type == socket.SOCK_STREAM and address[1] == 0:
                self._found = self.getsockname()

        def listen(self, *args):
            self._found = None
            return super().listen(*args)

        def connect(self, address):
            self._found = None
            return super().connect(address)

        def close(self):
            found, self._found = self._found, None
            super().close()
            if found:
                taker.take(found)

    socket.socket = FindingSocket
    try:
        yield taker
    finally:
        socket.socket = original
        for listener in taker.listeners:
            listener.close()
