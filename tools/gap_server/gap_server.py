#!/usr/bin/python3
"""A stand-in GAP server for the long-connection tests.

It speaks the GAP wire format from this file alone: 4-byte big-endian
frames; the first frame of a session is the 52-byte session start
enciphered with the servers' RSA public key (PKCS#1 v1.5), which this
server deciphers with the private half given on the command line; every
later frame, both ways, is a packet with the 14-byte session head
enciphered with AES-128-CBC (PKCS#7). The session-start answer goes out
under the client's key and carries a fresh server key that both sides use
from then on.

    gap_server.py --port P --control-port C --private-key key.pem [--ready-file F]

A port of 0 (the default of both) is one the system picks as the server
binds it, so no other program can take it in between; --ready-file F then
gets {"address", "port", "control_port"} (JSON) once both listen, which is
how a starter learns them.

A test drives the server through the control port: one JSON object per
line in, one JSON object per line out. Commands:

    {"cmd": "set", ...knobs}          change the knobs below
    {"cmd": "events"}                 packets seen so far (and "sessions")
    {"cmd": "clear"}                  forget the events
    {"cmd": "notify", "items": [{"id", "seq", "flag", "data"}]}
    {"cmd": "push", "items": [{"id", "seq", "record": {...}}]}
                                      notify items whose data is a pushed
                                      record enciphered with the given test
                                      keys (push_records.py)
    {"cmd": "qrcode_push", "id", "seq", "qrcode": {"status", "qrcode_key", ...}}
                                      a notify item whose data is a QR-code
                                      scan result (push_records.qrcode_status)
    {"cmd": "transfer", "seq", "items": [{"id", "data"}]}
    {"cmd": "heartbeat"}              the server asks for a heartbeat answer
    {"cmd": "service_notice", "type", "delay"}
    {"cmd": "typing", "type", "state", "ids": [a, b, c, d]}
    {"cmd": "fault", "kind": K}       K: close, bad_checksum, bad_padding,
                                      oversized, short_body, unknown_cmd
Data fields are hexadecimal text. Pushes go to every session that has
finished its session start; "close" reaches every connection.

Knobs (command "set" or the defaults below):
    on_start     "answer" | "silence" | "close" | "bad_key_checksum"
    biz_results  results of successive business connects; the last repeats
    hub_token, hub_token_time   sent with result 0
    heartbeat_reply   answer a client heartbeat (true)
    cgi          "echo" (the payload behind "gap:"), "empty" (no items),
                 "wrong" (a heartbeat answer with the request's seq),
                 "silence", "forward" (POST the payload to cgi_backend and
                 answer its reply body), "trickle" (the echo answer's
                 frame one byte every 100 ms), "route" (below)
    cgi_backend  URL of the CGI stand-in for "forward"; for "route" the
                 base the CGI's name is appended to ("https://h:p/cgi-bin/")
    cgi_hkey     "route": the head key the CGI packets' heads are sealed with
    cgi_routes   "route": CGI names by command ({"99": "get_all_config"});
                 CGI_ROUTES unless set
    cgi_ca_file  "route": the authority a TLS backend's chain is checked
                 against

"route" forwards each Transfer2Req as the server does: it reads the
command from the CGI packet's head (deciphered with cgi_hkey), POSTs the
packet to the CGI of that command and answers with the reply body. A
packet it cannot read, a command without a route or a backend that fails
is answered with a Transfer2Req without items and an error event.
The knobs also come from the command line: --cgi, --cgi-backend,
--cgi-hkey, --cgi-ca-file.

Every event records the command and its fields, e.g.
{"dir": "in", "cmd": 9, "seq": 5, "hub_token": 0, ...}.
"""

import argparse
import json
import os
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
import urllib.error
import urllib.request

import push_records

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

MAX_FRAME = 1 << 20
HEAD = struct.Struct(">BHHHIBH")  # version, head length, cmd, seq, body length, checksum, random

CMD_START = 0x8000
CMD_CONNECT_RSP = 2
CMD_HEARTBEAT_REQ = 3
CMD_HEARTBEAT_RSP = 4
CMD_NOTIFY_REQ = 5
CMD_NOTIFY_RSP = 6
CMD_TRANSFER_REQ = 7
CMD_TRANSFER_RSP = 8
CMD_CONNECT_BIZ_REQ = 9
CMD_CONNECT_BIZ_RSP = 10
CMD_TRANSFER2_REQ = 11
CMD_TYPING_REQ = 13
CMD_SERVICE_NOTICE_REQ = 15


# The account's CGIs by the command of their packet head, as the CGI
# stand-in answers them.
CGI_ROUTES = {
    22: "bzt_create_file",
    23: "get_bzt_download_url",
    25: "gap_bind_user",
    99: "get_all_config",
    1004: "MeetingSyncMessage",
    1006: "MeetingFetchSessionList",
    2016: "CMD_SDK_Auth",
    2238: "CMD_MEETING_RKV_APPOINT_GET_INFO",
    2239: "CMD_MEETING_RKV_APPOINT_REQ",
    2240: "CMD_MEETING_RKV_CREATE_VOIP",
    2243: "CMD_MEETING_RKV_ADD_MEMBER",
    2244: "CMD_MEETING_RKV_CONTROL_REQ",
    2245: "CMD_MEETING_RKV_CONTROL_ACK",
    2261: "CMD_MEETING_GET_SHARE_URL",
    2262: "CMD_MEETING_PERSONAL_RESEND",
    2266: "CMD_MEETING_OP_ACTIVE_BY_PRESENTER",
    # A file's upload (a presented document): the big-CDN key and route,
    # and the CDN file id into the service's.
    414: "CMD_GET_BIGCDN_AUTHKEY",
    415: "CMD_COVERT_CDNFILEID_2_QDXFILEID",
}
# The CGI packet: marker 0x2F (sealed head) or 0x1F, the head's length, the
# head, the body, a closing marker.
CGI_MARK_PLAIN = 0x1F
CGI_MARK_SEALED = 0x2F
CGI_HEAD_CMD_FIELD = 5


class ProtocolError(Exception):
    pass


def pkcs7_pad(data):
    n = 16 - len(data) % 16
    return data + bytes([n]) * n


def pkcs7_unpad(data):
    if not data or len(data) % 16:
        raise ProtocolError("cipher text is not whole blocks")
    n = data[-1]
    if n < 1 or n > 16 or data[-n:] != bytes([n]) * n:
        raise ProtocolError("bad padding")
    return data[:-n]


def aes_encrypt(key32, plain, pad=True):
    enc = Cipher(algorithms.AES(key32[:16]), modes.CBC(key32[16:32])).encryptor()
    return enc.update(pkcs7_pad(plain) if pad else plain) + enc.finalize()


def aes_decrypt(key32, cipher):
    dec = Cipher(algorithms.AES(key32[:16]), modes.CBC(key32[16:32])).decryptor()
    return pkcs7_unpad(dec.update(cipher) + dec.finalize())


def frame(payload):
    return struct.pack(">I", len(payload)) + payload


def session_packet(cmd, seq, body, checksum=None):
    if checksum is None:
        checksum = sum(body) & 0xFF
    rand = int.from_bytes(os.urandom(2), "big")
    return HEAD.pack(1, 14, cmd & 0xFFFF, seq & 0xFFFF, len(body), checksum, rand) + body


def parse_session_packet(plain):
    if len(plain) < 14:
        raise ProtocolError("packet shorter than its head")
    version, head_len, cmd, seq, body_len, checksum, _ = HEAD.unpack_from(plain)
    if version != 1 or head_len != 14:
        raise ProtocolError("bad head")
    body = plain[14:14 + body_len]
    if len(body) != body_len:
        raise ProtocolError("body runs past the packet")
    if sum(body) & 0xFF != checksum:
        raise ProtocolError("body checksum")
    return cmd, seq, body


def notify_body(items):
    body = struct.pack(">h", len(items))
    for item in items:
        data = bytes.fromhex(item.get("data", ""))
        body += struct.pack(">HHQIB", 0, len(data), item["id"], item["seq"], item.get("flag", 0))
        body += data
    return body


def transfer_body(items):
    body = struct.pack(">H", len(items))
    for item_id, data in items:
        body += struct.pack(">HIQ", 14, len(data), item_id) + data
    return body


def parse_transfer_items(body):
    if len(body) < 2:
        raise ProtocolError("transfer body without its item count")
    (count,) = struct.unpack_from(">H", body)
    pos, items = 2, []
    for _ in range(count):
        if pos + 14 > len(body):
            raise ProtocolError("transfer item head runs past the body")
        _, length, item_id = struct.unpack_from(">HIQ", body, pos)
        pos += 14
        if pos + length > len(body):
            raise ProtocolError("transfer item runs past the body")
        items.append((item_id, body[pos:pos + length]))
        pos += length
    return items


def _open_cgi_envelope(key, sealed):
    """A sealed CGI section: IV, then AES-128-CBC of the data, 4 filler
    bytes, their FNV-1a checksum and PKCS#7 padding."""
    if len(key) < 16 or len(sealed) < 32 or (len(sealed) - 16) % 16:
        raise ProtocolError("sealed CGI head of %d bytes" % len(sealed))
    dec = Cipher(algorithms.AES(key[:16]), modes.CBC(sealed[:16])).decryptor()
    plain = pkcs7_unpad(dec.update(sealed[16:]) + dec.finalize())
    if len(plain) < 8:
        raise ProtocolError("sealed CGI head too short")
    checked, checksum = plain[:-4], plain[-4:]
    value = 0x811C9DC5
    for byte in checked:
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    if value != struct.unpack(">I", checksum)[0]:
        raise ProtocolError("CGI head checksum")
    return checked[:-4]


def _varint(data, pos):
    value, shift = 0, 0
    while True:
        if pos >= len(data) or shift > 63:
            raise ProtocolError("CGI head field runs past the head")
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, pos


def cgi_command(packet, hkey):
    """The command field of a CGI packet's head."""
    if len(packet) < 6 or packet[0] not in (CGI_MARK_PLAIN, CGI_MARK_SEALED):
        raise ProtocolError("not a CGI packet")
    (head_len,) = struct.unpack_from(">I", packet, 1)
    if 5 + head_len > len(packet):
        raise ProtocolError("CGI head runs past the packet")
    head = packet[5:5 + head_len]
    if packet[0] == CGI_MARK_SEALED:
        head = _open_cgi_envelope(hkey, head)
    pos = 0
    while pos < len(head):
        key, pos = _varint(head, pos)
        field, wire = key >> 3, key & 7
        if wire == 0:
            value, pos = _varint(head, pos)
            if field == CGI_HEAD_CMD_FIELD:
                return value
        elif wire == 2:
            length, pos = _varint(head, pos)
            pos += length
        elif wire == 1:
            pos += 8
        elif wire == 5:
            pos += 4
        else:
            raise ProtocolError("CGI head field of wire type %d" % wire)
    raise ProtocolError("CGI head without a command")


class Knobs:
    def __init__(self):
        self.on_start = "answer"
        self.biz_results = [0]
        self.hub_token = 0x1122334455667788
        self.hub_token_time = 1700000000
        self.heartbeat_reply = True
        self.cgi = "echo"
        self.cgi_backend = ""
        self.cgi_hkey = ""
        self.cgi_routes = {}
        self.cgi_ca_file = ""

    def update(self, values):
        for key, value in values.items():
            if key == "cmd":
                continue
            if not hasattr(self, key):
                raise ValueError("unknown knob %s" % key)
            setattr(self, key, value)


class GapState:
    def __init__(self, private_key):
        self.private_key = private_key
        self.lock = threading.Lock()
        self.knobs = Knobs()
        self.events = []
        self.connections = []  # every client connection
        self.sessions = []     # those past the session start
        self.biz_count = 0

    def record(self, event):
        with self.lock:
            self.events.append(event)

    def next_biz_result(self):
        with self.lock:
            results = self.knobs.biz_results or [0]
            result = results[min(self.biz_count, len(results) - 1)]
            self.biz_count += 1
            return result


class GapSession(socketserver.BaseRequestHandler):
    """One client connection."""

    def setup(self):
        self.state = self.server.state
        self.key = None
        self.send_lock = threading.Lock()
        self.alive = True
        with self.state.lock:
            self.state.connections.append(self)

    def send_raw(self, data):
        with self.send_lock:
            try:
                self.request.sendall(data)
            except OSError:
                self.alive = False

    def send_packet(self, cmd, seq, body, checksum=None):
        plain = session_packet(cmd, seq, body, checksum)
        self.state.record({"dir": "out", "cmd": cmd, "seq": seq})
        self.send_raw(frame(aes_encrypt(self.key, plain)))

    def read_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.request.recv(n - len(data))
            if not chunk:
                raise EOFError()
            data += chunk
        return data

    def read_frame(self):
        (length,) = struct.unpack(">I", self.read_exact(4))
        if length > MAX_FRAME:
            raise ProtocolError("frame of %d bytes" % length)
        return self.read_exact(length)

    def handle(self):
        try:
            self.start_session(self.read_frame())
            with self.state.lock:
                self.state.sessions.append(self)
            while self.alive:
                packet = parse_session_packet(aes_decrypt(self.key, self.read_frame()))
                try:
                    self.on_packet(*packet)
                except struct.error as error:
                    # A body shorter than its command's fields.
                    raise ProtocolError("cmd %d: %s" % (packet[0], error)) from error
        except (EOFError, ConnectionError, OSError):
            pass
        except ProtocolError as error:
            self.state.record({"dir": "error", "what": str(error)})
        finally:
            with self.state.lock:
                if self in self.state.sessions:
                    self.state.sessions.remove(self)
                self.state.connections.remove(self)

    def start_session(self, cipher):
        plain = self.state.private_key.decrypt(cipher, padding.PKCS1v15())
        if len(plain) != 52:
            raise ProtocolError("session start of %d bytes" % len(plain))
        version, length, cmd, seq, zero4, zero1 = struct.unpack_from(">BHHHIB", plain)
        client_key = plain[12:44]
        seconds, millis = struct.unpack_from(">II", plain, 44)
        self.state.record({"dir": "in", "cmd": cmd, "seq": seq, "version": version,
                           "length": length, "zeros": zero4 + zero1,
                           "client_key": client_key.hex(),
                           "client_time_ms": seconds * 1000 + millis})
        mode = self.state.knobs.on_start
        if mode == "silence":
            while self.read_exact(1):
                pass
        if mode == "close":
            raise EOFError()
        server_key = os.urandom(32)
        checksum = sum(server_key) & 0xFF
        if mode == "bad_key_checksum":
            checksum = (checksum + 1) & 0xFF
        now = time.time()
        answer = struct.pack(">BHHHIBIII", 1, 56, CMD_START, seq, 0, checksum,
                             int(now), int(now * 1000) % 1000, 0) + server_key
        self.state.record({"dir": "out", "cmd": CMD_START, "seq": seq,
                           "server_key": server_key.hex()})
        self.send_raw(frame(aes_encrypt(client_key, answer)))
        self.key = server_key

    def on_packet(self, cmd, seq, body):
        event = {"dir": "in", "cmd": cmd, "seq": seq, "body_length": len(body)}
        if cmd == CMD_CONNECT_BIZ_REQ:
            token, token_time, notify_seq, first, second = struct.unpack(">QIIHH", body)
            event.update(hub_token=token, hub_token_time=token_time, notify_seq=notify_seq,
                         first=first, second=second)
            self.state.record(event)
            result = self.state.next_biz_result()
            knobs = self.state.knobs
            token, token_time = (knobs.hub_token, knobs.hub_token_time) if result == 0 else (0, 0)
            self.send_packet(CMD_CONNECT_BIZ_RSP, seq, struct.pack(">IQI", result, token, token_time))
        elif cmd == CMD_HEARTBEAT_REQ:
            self.state.record(event)
            if self.state.knobs.heartbeat_reply:
                self.send_packet(CMD_HEARTBEAT_RSP, seq, b"")
        elif cmd == CMD_NOTIFY_RSP:
            event["notify_seq"] = struct.unpack(">I", body)[0]
            self.state.record(event)
        elif cmd == CMD_TYPING_REQ:
            ids = list(struct.unpack_from(">QQ", body))
            typing_type, typing_state = struct.unpack_from(">II", body, 16)
            if len(body) >= 40:
                ids += list(struct.unpack_from(">QQ", body, 24))
            event.update(type=typing_type, state=typing_state, ids=ids)
            self.state.record(event)
        elif cmd == CMD_TRANSFER2_REQ:
            items = parse_transfer_items(body)
            event["items"] = [{"id": i, "data": d.hex()} for i, d in items]
            self.state.record(event)
            self.answer_cgi(seq, items)
        else:
            self.state.record(event)

    def answer_cgi(self, seq, items):
        mode = self.state.knobs.cgi
        item_id, payload = items[0] if items else (0, b"")
        if mode == "silence":
            return
        if mode == "wrong":
            self.send_packet(CMD_HEARTBEAT_RSP, seq, b"")
        elif mode == "empty":
            self.send_packet(CMD_TRANSFER2_REQ, seq, transfer_body([]))
        elif mode == "forward":
            request = urllib.request.Request(self.state.knobs.cgi_backend, data=payload,
                                             method="POST")
            with urllib.request.urlopen(request, timeout=10) as reply:
                answer = reply.read()
            self.send_packet(CMD_TRANSFER2_REQ, seq, transfer_body([(item_id, answer)]))
        elif mode == "route":
            threading.Thread(target=self.route_cgi, args=(seq, item_id, payload),
                             daemon=True).start()
        elif mode == "trickle":
            plain = session_packet(CMD_TRANSFER2_REQ, seq,
                                   transfer_body([(item_id, b"gap:" + payload)]))
            data = frame(aes_encrypt(self.key, plain))
            threading.Thread(target=self.trickle, args=(data,), daemon=True).start()
        else:
            self.send_packet(CMD_TRANSFER2_REQ, seq, transfer_body([(item_id, b"gap:" + payload)]))

    def route_cgi(self, seq, item_id, payload):
        """Forwards one CGI packet to the CGI its head's command names."""
        knobs = self.state.knobs
        try:
            cmd = cgi_command(payload, knobs.cgi_hkey.encode())
            routes = {int(k): v for k, v in knobs.cgi_routes.items()} or CGI_ROUTES
            if cmd not in routes:
                raise ProtocolError("no CGI for command %d" % cmd)
            context = None
            if knobs.cgi_backend.startswith("https:"):
                context = ssl.create_default_context(cafile=knobs.cgi_ca_file or None)
            request = urllib.request.Request(knobs.cgi_backend + routes[cmd], data=payload,
                                             method="POST")
            with urllib.request.urlopen(request, timeout=30, context=context) as reply:
                answer = reply.read()
        except (ProtocolError, OSError, ValueError, urllib.error.URLError) as error:
            self.state.record({"dir": "error", "what": "route: %s" % error, "seq": seq})
            self.send_packet(CMD_TRANSFER2_REQ, seq, transfer_body([]))
            return
        self.state.record({"dir": "route", "seq": seq, "cgi_cmd": cmd, "cgi": routes[cmd],
                           "reply_length": len(answer)})
        self.send_packet(CMD_TRANSFER2_REQ, seq, transfer_body([(item_id, answer)]))

    def trickle(self, data):
        for i in range(len(data)):
            time.sleep(0.1)
            if not self.alive:
                return
            self.send_raw(data[i:i + 1])

    def fault(self, kind):
        if kind == "close":
            self.alive = False
            try:
                self.request.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        elif kind == "bad_checksum":
            self.send_packet(CMD_SERVICE_NOTICE_REQ, 1, struct.pack(">II", 1, 5000),
                             checksum=0x55)
        elif kind == "bad_padding":
            plain = session_packet(CMD_HEARTBEAT_REQ, 1, b"")
            self.send_raw(frame(aes_encrypt(self.key, plain + b"\x00\x00", pad=False)))
        elif kind == "oversized":
            self.send_raw(struct.pack(">I", 0x7FFFFFF0))
        elif kind == "short_body":
            plain = HEAD.pack(1, 14, CMD_NOTIFY_REQ, 1, 40, 0, 0)
            self.send_raw(frame(aes_encrypt(self.key, plain)))
        elif kind == "unknown_cmd":
            self.send_packet(CMD_NOTIFY_RSP, 1, struct.pack(">I", 9))
        else:
            raise ValueError("unknown fault %s" % kind)


class GapServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


class ControlHandler(socketserver.StreamRequestHandler):
    def handle(self):
        state = self.server.state
        for line in self.rfile:
            try:
                reply = self.run(state, json.loads(line))
            except Exception as error:  # answered, never fatal
                reply = {"ok": False, "error": str(error)}
            self.wfile.write((json.dumps(reply) + "\n").encode())
            self.wfile.flush()

    def run(self, state, command):
        name = command.get("cmd")
        if name == "set":
            state.knobs.update(command)
            if "biz_results" in command:
                state.biz_count = 0
            return {"ok": True}
        if name == "events":
            with state.lock:
                return {"ok": True, "events": list(state.events), "sessions": len(state.sessions)}
        if name == "clear":
            with state.lock:
                state.events = []
            return {"ok": True}
        with state.lock:
            # A fault reaches connections still in their session start too.
            sessions = list(state.connections if name == "fault" else state.sessions)
        for session in sessions:
            if name == "notify":
                session.send_packet(CMD_NOTIFY_REQ, command.get("seq", 1),
                                    notify_body(command["items"]))
            elif name == "qrcode_push":
                data = push_records.qrcode_status(command["qrcode"]).hex()
                items = [{"id": command.get("id", 1), "seq": command.get("seq", 1), "data": data}]
                session.send_packet(CMD_NOTIFY_REQ, command.get("seq", 1), notify_body(items))
            elif name == "push":
                items = [dict(i, data=push_records.from_command(i["record"]).hex())
                         for i in command["items"]]
                session.send_packet(CMD_NOTIFY_REQ, command.get("seq", 1), notify_body(items))
            elif name == "transfer":
                items = [(i["id"], bytes.fromhex(i.get("data", ""))) for i in command["items"]]
                session.send_packet(CMD_TRANSFER_REQ, command.get("seq", 1), transfer_body(items))
            elif name == "heartbeat":
                session.send_packet(CMD_HEARTBEAT_REQ, command.get("seq", 1), b"")
            elif name == "service_notice":
                session.send_packet(CMD_SERVICE_NOTICE_REQ, 1,
                                    struct.pack(">II", command["type"], command["delay"]))
            elif name == "typing":
                ids = command.get("ids", [0, 0, 0, 0])
                body = struct.pack(">QQII", ids[0], ids[1], command["type"], command["state"])
                if ids[2]:
                    body += struct.pack(">QQ", ids[2], ids[3])
                session.send_packet(CMD_TYPING_REQ, 1, body)
            elif name == "fault":
                session.fault(command["kind"])
            else:
                raise ValueError("unknown command %s" % name)
        return {"ok": True, "sessions": len(sessions)}


class ControlServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--control-port", type=int, default=0)
    parser.add_argument("--ready-file", default="",
                        help="written with the ports once both listen")
    parser.add_argument("--private-key", required=True)
    parser.add_argument("--cgi", default="echo", help="the cgi knob's first value")
    parser.add_argument("--cgi-backend", default="")
    parser.add_argument("--cgi-hkey", default="")
    parser.add_argument("--cgi-ca-file", default="")
    args = parser.parse_args()
    with open(args.private_key, "rb") as key_file:
        private_key = serialization.load_pem_private_key(key_file.read(), password=None)
    state = GapState(private_key)
    state.knobs.update({"cgi": args.cgi, "cgi_backend": args.cgi_backend,
                        "cgi_hkey": args.cgi_hkey, "cgi_ca_file": args.cgi_ca_file})
    gap = GapServer((args.host, args.port), GapSession)
    gap.state = state
    control = ControlServer((args.host, args.control_port), ControlHandler)
    control.state = state
    threading.Thread(target=gap.serve_forever, name="gap", daemon=True).start()
    port = gap.server_address[1]
    control_port = control.server_address[1]
    if args.ready_file:
        with open(args.ready_file + ".tmp", "w", encoding="utf-8") as f:
            json.dump({"address": args.host, "port": port, "control_port": control_port}, f)
        os.rename(args.ready_file + ".tmp", args.ready_file)
    print("gap_server listening on %s:%d, control %d" % (args.host, port, control_port),
          flush=True)
    control.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
