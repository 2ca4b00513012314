"""The meeting program's side of the port transport, for the self-tests.

Written apart from the stand-in's own transport code, straight from the
wire format, so that a fault shared by the stand-in's encoder and decoder
cannot hide itself.

As a module: ProgramSide listens on a local port "zuv-<pid>-<hex>" and
sends frames to the stand-in's server port.

As a script it plays a launched program: it reads "MAC_SERVER_PORT=" and
"MAC_LAUNCH_MEETING_INFO=" from its arguments, asks "lumora_isActive" once,
writes its arguments and the answer as JSON to $FAKE_PROGRAM_OUT and exits
with $FAKE_PROGRAM_EXIT.
"""

import json
import os
import secrets
import socket
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "test_support"))
import test_time  # noqa: E402


def socket_folder():
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if runtime:
        return os.path.join(runtime, "lumora-ipc")
    return "/tmp/lumora-ipc-%d" % os.geteuid()


def frame(components, reply_port="", message_id=1):
    name = reply_port.encode()
    out = b"LPM1" + struct.pack("<I", message_id) + struct.pack("<H", len(name)) + name
    out += struct.pack("<I", len(components))
    for c in components:
        out += struct.pack("<I", len(c)) + c
    return out


def parse_frames(data):
    """Every frame in data, which must hold whole frames only."""
    frames, pos = [], 0
    while pos < len(data):
        assert data[pos:pos + 4] == b"LPM1", "bad magic in %r" % data[pos:pos + 16]
        message_id, name_len = struct.unpack_from("<IH", data, pos + 4)
        pos += 10
        reply_port = data[pos:pos + name_len].decode()
        pos += name_len
        (count,) = struct.unpack_from("<I", data, pos)
        pos += 4
        components = []
        for _ in range(count):
            (size,) = struct.unpack_from("<I", data, pos)
            pos += 4
            components.append(data[pos:pos + size])
            pos += size
        assert len(components) == count and pos <= len(data), "truncated frame"
        frames.append((message_id, reply_port, components))
    return frames


def package(obj=None, body=None):
    if body is None:
        body = json.dumps(obj, separators=(",", ":")).encode()
    return struct.pack("<I", len(body)) + b"\0" + body


def unpackage(data):
    """The JSON documents of the whole packages in data."""
    docs, pos = [], 0
    while pos < len(data):
        (size,) = struct.unpack_from("<I", data, pos)
        docs.append(json.loads(data[pos + 5:pos + 5 + size]))
        pos += 5 + size
    return docs


def request(command, ac_id, **members):
    data = dict(members)
    data["ac_id"] = ac_id
    data["message"] = ""
    return {"command": command, "data": data}


class ProgramSide:
    """A local port of the program plus the means to reach the server port."""

    def __init__(self, folder=None):
        self.folder = folder or socket_folder()
        self.name = "zuv-%d-%s" % (os.getpid(), secrets.token_hex(4))
        self.path = os.path.join(self.folder, self.name)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(self.path)
        self.sock.listen(16)
        self.peer_uids = []

    def close(self):
        self.sock.close()
        try:
            os.unlink(self.path)
        except OSError:
            pass

    def connect(self, server):
        conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        conn.settimeout(test_time.scaled())
        conn.connect(os.path.join(self.folder, server))
        return conn

    def send(self, server, *frames):
        """Each frame on a connection of its own, in order."""
        for f in frames:
            conn = self.connect(server)
            conn.sendall(f)
            conn.close()

    def send_packages(self, server, *docs):
        """All packages in one frame with this port as the reply port."""
        self.send(server, frame([b"".join(package(d) for d in docs)], self.name))

    def next_frames(self, timeout=None):
        """Accepts one connection and returns the frames written on it."""
        return parse_frames(self.next_raw(timeout))

    def next_raw(self, timeout=None):
        """Accepts one connection and returns every byte written on it."""
        timeout = test_time.scaled() if timeout is None else timeout
        self.sock.settimeout(timeout)
        conn, _ = self.sock.accept()
        uid = struct.unpack("3i", conn.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))[1]
        self.peer_uids.append(uid)
        conn.settimeout(timeout)
        data = b""
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            data += chunk
        conn.close()
        return data

    def next_package(self, timeout=None):
        """The single package of the next single-frame connection."""
        frames = self.next_frames(timeout)
        assert len(frames) == 1, frames
        message_id, reply_port, components = frames[0]
        assert len(components) == 1, components
        docs = unpackage(components[0])
        assert len(docs) == 1, docs
        return docs[0]


def _run_as_program(argv):
    server = None
    for arg in argv:
        if "MAC_SERVER_PORT=" in arg:
            server = arg.split("MAC_SERVER_PORT=", 1)[1]
    side = ProgramSide()
    try:
        side.send_packages(server, request("lumora_isActive", "10001"))
        answer = side.next_package()
    finally:
        side.close()
    with open(os.environ["FAKE_PROGRAM_OUT"], "w") as f:
        json.dump({"argv": argv, "answer": answer}, f)
    return int(os.environ.get("FAKE_PROGRAM_EXIT", "0"))


if __name__ == "__main__":
    sys.exit(_run_as_program(sys.argv[1:]))
