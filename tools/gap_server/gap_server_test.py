#!/usr/bin/python3
"""Self-test of the stand-in GAP server: bodies too short for their command
end the session with an error event, and the "route" mode forwards a CGI
packet to the CGI its head's command names.

    gap_server_test.py
"""

import http.server
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(TOP, "tools", "test_support"))
sys.path.insert(0, os.path.join(TOP, "tools", "cgi_server"))

import cgi_framing  # noqa: E402
import gap_server  # noqa: E402
import stand_in_ports  # noqa: E402
import test_time  # noqa: E402

from cryptography.hazmat.primitives import serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import padding  # noqa: E402

PRIVATE_KEY = os.path.join(TOP, "libs/base/lumora_ios/src/mobile_framework/protocol/gap/"
                           "gap_rsa.test_private.pem")
HKEY = b"hkey-from-stand-in"


def start_server(folder, backend_port):
    """gap_server.py routing to the backend on |backend_port|, on ports it
    picks itself; (the process, its port, its control port)."""
    process, ports = stand_in_ports.start(
        [test_time.SYSTEM_PYTHON, os.path.join(HERE, "gap_server.py"), "--port", "0",
         "--control-port", "0", "--private-key", PRIVATE_KEY, "--cgi", "route",
         "--cgi-backend", "http://127.0.0.1:%d/cgi-bin/" % backend_port,
         "--cgi-hkey", HKEY.decode()],
        os.path.join(folder, "ready.json"), stdout=subprocess.DEVNULL)
    return process, ports["port"], ports["control_port"]


def control(port, command):
    with socket.create_connection(("127.0.0.1", port), timeout=test_time.scaled()) as sock:
        sock.sendall((json.dumps(command) + "\n").encode())
        with sock.makefile("rb") as answer:
            return json.loads(answer.readline())


def stop(process):
    process.terminate()
    process.wait()


def varint(value):
    out = b""
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out += bytes([byte | 0x80])
        else:
            return out + bytes([byte])


def cgi_packet(cmd, body=b"request", hkey=HKEY):
    """A CGI packet whose head (vid 42, cmd, bodylen) is sealed under hkey."""
    head = b"\x18" + varint(42) + b"\x28" + varint(cmd) + b"\x38" + varint(len(body))
    section = cgi_framing.envelope_encrypt(hkey, head) if hkey else head
    mark = bytes([0x2F if hkey else 0x1F])
    return mark + struct.pack(">I", len(section)) + section + body + b"\x1f"


class ParseTest(unittest.TestCase):
    def test_short_transfer_bodies_are_refused(self):
        for body in (b"", b"\x00", b"\x00\x01" + b"\x00" * 13):
            with self.assertRaises(gap_server.ProtocolError):
                gap_server.parse_transfer_items(body)
        self.assertEqual([], gap_server.parse_transfer_items(b"\x00\x00"))

    def test_the_command_is_read_from_sealed_and_plain_heads(self):
        self.assertEqual(2243, gap_server.cgi_command(cgi_packet(2243), HKEY))
        self.assertEqual(25, gap_server.cgi_command(cgi_packet(25, hkey=b""), b""))
        for packet, key in ((cgi_packet(25), b"0123456789abcdef"), (b"", HKEY),
                            (b"\x2f\x00\x00\x00\x40" + b"x" * 20, HKEY), (b"\x1f\x00\x00\x00\x01\x28", b"")):
            with self.assertRaises(gap_server.ProtocolError):
                gap_server.cgi_command(packet, key)


class StartTest(unittest.TestCase):
    def test_the_server_starts_while_others_take_ports_found_free(self):
        # Another program takes each port the moment it is found free: the
        # server still starts, since it is never handed one.
        with tempfile.TemporaryDirectory() as folder:
            with stand_in_ports.taken_once_found_free() as taker:
                process, port, control_port = start_server(folder, 9)
                try:
                    self.assertNotIn(port, taker.ports)
                    self.assertNotIn(control_port, taker.ports)
                    self.assertEqual([], control(control_port, {"cmd": "events"})["events"])
                    socket.create_connection(("127.0.0.1", port), timeout=test_time.scaled()).close()
                finally:
                    stop(process)


class Backend(http.server.BaseHTTPRequestHandler):
    seen = []

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        Backend.seen.append((self.path, body))
        answer = b"answer of " + self.path.encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.backend = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Backend)
        threading.Thread(target=cls.backend.serve_forever, daemon=True).start()
        cls.folder = tempfile.TemporaryDirectory()
        cls.process, cls.port, cls.control_port = start_server(
            cls.folder.name, cls.backend.server_address[1])

    @classmethod
    def tearDownClass(cls):
        stop(cls.process)
        cls.folder.cleanup()
        cls.backend.shutdown()

    def control(self, command):
        return control(self.control_port, command)

    def setUp(self):
        self.control({"cmd": "clear"})
        with open(PRIVATE_KEY, "rb") as f:
            public = serialization.load_pem_private_key(f.read(), password=None).public_key()
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=test_time.scaled())
        client_key = os.urandom(32)
        start = struct.pack(">BHHHIB", 1, 52, 0x8000, 1, 0, 0) + client_key + struct.pack(">II", 1, 2)
        self.sock.sendall(gap_server.frame(public.encrypt(start, padding.PKCS1v15())))
        answer = gap_server.aes_decrypt(client_key, self.read_frame())
        self.key = answer[24:56]

    def tearDown(self):
        self.sock.close()

    def read_frame(self):
        data = b""
        while len(data) < 4:
            data += self.sock.recv(4 - len(data))
        (length,) = struct.unpack(">I", data)
        body = b""
        while len(body) < length:
            chunk = self.sock.recv(length - len(body))
            if not chunk:
                raise EOFError()
            body += chunk
        return body

    def send(self, cmd, seq, body):
        plain = gap_server.session_packet(cmd, seq, body)
        self.sock.sendall(gap_server.frame(gap_server.aes_encrypt(self.key, plain)))

    def receive(self):
        return gap_server.parse_session_packet(gap_server.aes_decrypt(self.key, self.read_frame()))

    def wait_for_event(self, predicate):
        deadline = time.monotonic() + test_time.scaled()
        while time.monotonic() < deadline:
            events = self.control({"cmd": "events"})["events"]
            if any(predicate(e) for e in events):
                return events
            time.sleep(0.05)
        self.fail("no such event in %s" % events)

    def test_bodies_too_short_for_their_command_end_the_session_with_an_error(self):
        for cmd, body in ((gap_server.CMD_TRANSFER2_REQ, b""),
                          (gap_server.CMD_CONNECT_BIZ_REQ, b"\x00" * 5)):
            with self.subTest(cmd=cmd):
                self.control({"cmd": "clear"})
                if cmd != gap_server.CMD_TRANSFER2_REQ:
                    self.tearDown()
                    self.setUp()
                self.send(cmd, 3, body)
                self.wait_for_event(lambda e: e.get("dir") == "error")
                self.assertEqual(b"", self.sock.recv(1))  # closed

    def test_route_forwards_each_cgi_by_its_command(self):
        Backend.seen = []
        packet = cgi_packet(2243)
        self.send(gap_server.CMD_TRANSFER2_REQ, 7,
                  gap_server.transfer_body([(5150, packet)]))
        cmd, seq, body = self.receive()
        self.assertEqual((gap_server.CMD_TRANSFER2_REQ, 7), (cmd, seq))
        self.assertEqual([(5150, b"answer of /cgi-bin/CMD_MEETING_RKV_ADD_MEMBER")],
                         gap_server.parse_transfer_items(body))
        self.assertEqual([("/cgi-bin/CMD_MEETING_RKV_ADD_MEMBER", packet)], Backend.seen)
        # A command without a route, and a packet sealed under another key:
        # an answer without items and an error event; nothing forwarded.
        for packet in (cgi_packet(4444), cgi_packet(25, hkey=b"0123456789abcdef")):
            self.send(gap_server.CMD_TRANSFER2_REQ, 8, gap_server.transfer_body([(5150, packet)]))
            cmd, seq, body = self.receive()
            self.assertEqual([], gap_server.parse_transfer_items(body))
        self.assertEqual(1, len(Backend.seen))
        events = self.control({"cmd": "events"})["events"]
        self.assertEqual(2, sum(1 for e in events if e.get("dir") == "error"))


if __name__ == "__main__":
    unittest.main()
