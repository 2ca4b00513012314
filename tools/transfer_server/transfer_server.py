#!/usr/bin/python3
"""A loopback stand-in for the family's file-transfer server, for the tests
and the demo. It speaks the transfer wire from its own code.

    transfer_server.py --root DIR [--bind 127.0.0.6] [--port 0] [--ready-file F]

Downloads: GET /files/NAME serves DIR/NAME; a "Range" of "bytes=A-" or
"bytes=A-B" is answered with 206 and Content-Range, one past the end with
416. The query is ignored (signed addresses carry their tokens there).

Piece upload: POST /bzt_handler/MD5?bmd5=MD5 takes one piece package (a
16-byte big-endian head: magic 0xABCD9876, command 1007, 0, body length;
then key length (2), key, SHA-1 length (2), SHA-1, size low (4), offset
low (4), data length (4), size high (4), offset high (4), data; low and
high split by 0xFFFFFFFF) and answers with a head of command 0 and a body
of a flag byte (1 once the whole file is held) and two words whose
difference is the offset wanted next. Uploaded files land in DIR/uploads,
named by the key in hex.

Control (same port, JSON):
    POST /control {"cut_after": N, "count": K}   the next K downloads send
                                                 N body bytes, then close
    POST /control {"ignore_range": true}         answer every download with
                                                 200 and the whole file
    POST /control {"rate": BYTES_PER_SECOND}     pace the bodies (0: off)
    POST /control {"reset": true}                drop all of the above
    GET /requests                                what arrived: method, path
                                                 without query, range, status
"""

import argparse
import json
import os
import re
import socketserver
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer

MAGIC = 0xABCD9876
PIECE_COMMAND = 1007
SPLIT = 0xFFFFFFFF


class State:
    def __init__(self, root):
        self.root = root
        self.lock = threading.Lock()
        self.faults = {}
        self.requests = []
        self.uploads = {}


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def parse_piece(body):
    """(key, sha1, size, offset, data) of a piece package, or None."""
    if len(body) < 16:
        return None
    magic, command, _, length = struct.unpack(">4I", body[:16])
    if magic != MAGIC or command != PIECE_COMMAND or len(body) - 16 < length:
        return None
    payload = body[16:16 + length]
    at = 0
    try:
        (key_len,) = struct.unpack_from(">H", payload, at)
        at += 2
        key = payload[at:at + key_len]
        at += key_len
        (sha_len,) = struct.unpack_from(">H", payload, at)
        at += 2
        sha = payload[at:at + sha_len]
        at += sha_len
        size_low, offset_low, data_len, size_high, offset_high = struct.unpack_from(">5I", payload, at)
        at += 20
    except struct.error:
        return None
    data = payload[at:at + data_len]
    if len(data) != data_len:
        return None
    return key, sha, size_high * SPLIT + size_low, offset_high * SPLIT + offset_low, data


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write("transfer_server: " + (fmt % args) + "\n")

    @property
    def state(self):
        return self.server.state

    def record(self, status):
        with self.state.lock:
            self.state.requests.append({"method": self.command, "path": self.path.split("?")[0],
                                        "range": self.headers.get("Range", ""), "status": status})

    def reply(self, status, body=b"", content_type="application/octet-stream", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/requests":
            with self.state.lock:
                body = json.dumps(self.state.requests).encode()
            self.reply(200, body, "application/json")
            return
        if not path.startswith("/files/"):
            self.record(404)
            self.reply(404)
            return
        name = path[len("/files/"):]
        if not name or "/" in name or name.startswith("."):
            self.record(404)
            self.reply(404)
            return
        try:
            with open(os.path.join(self.state.root, name), "rb") as f:
                data = f.read()
        except OSError:
            self.record(404)
            self.reply(404)
            return
        self.serve_file(data)

    def serve_file(self, data):
        with self.state.lock:
            faults = self.state.faults
            cut = None
            if faults.get("count", 0) > 0:
                faults["count"] -= 1
                cut = faults.get("cut_after")
            ignore_range = faults.get("ignore_range", False)
            rate = faults.get("rate", 0)
        start, end, status = 0, len(data) - 1, 200
        wanted = self.headers.get("Range", "")
        match = re.fullmatch(r"bytes=(\d+)-(\d*)", wanted)
        if match and not ignore_range:
            start = int(match.group(1))
            if match.group(2):
                end = min(int(match.group(2)), len(data) - 1)
            if start >= len(data) or start > end:
                self.record(416)
                self.reply(416, headers=[("Content-Range", "bytes */%d" % len(data))])
                return
            status = 206
        body = data[start:end + 1]
        self.record(status)
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, len(data)))
        self.end_headers()
        limit = len(body) if cut is None else min(cut, len(body))
        chunk = 16384
        sent = 0
        try:
            while sent < limit:
                piece = body[sent:min(limit, sent + chunk)]
                self.wfile.write(piece)
                self.wfile.flush()
                sent += len(piece)
                if rate:
                    time.sleep(len(piece) / rate)
        except OSError:
            return
        if cut is not None and limit < len(body):
            self.close_connection = True
            self.connection.shutdown(2)

    def do_POST(self):
        path = self.path.split("?")[0]
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        if path == "/control":
            try:
                request = json.loads(body or b"{}")
            except ValueError:
                self.reply(400)
                return
            with self.state.lock:
                if request.get("reset"):
                    self.state.faults = {}
                    self.state.requests = []
                for key in ("cut_after", "count", "ignore_range", "rate"):
                    if key in request:
                        self.state.faults[key] = request[key]
            self.reply(200, b'{"ok": true}', "application/json")
            return
        if path.startswith("/bzt_handler/"):
            self.upload_piece(body)
            return
        self.record(404)
        self.reply(404)

    def upload_piece(self, body):
        piece = parse_piece(body)
        if piece is None:
            self.record(400)
            self.reply(400)
            return
        key, _, size, offset, data = piece
        with self.state.lock:
            held = self.state.uploads.setdefault(key, bytearray())
            if offset == len(held):
                held.extend(data)
            complete = len(held) >= size
            next_offset = len(held)
            if complete:
                folder = os.path.join(self.state.root, "uploads")
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, key.hex()), "wb") as f:
                    f.write(bytes(held))
        self.record(200)
        reply_body = struct.pack(">BII", 1 if complete else 0, next_offset & 0xFFFFFFFF, 0)
        head = struct.pack(">4I", MAGIC, 0, 0, len(reply_body))
        self.reply(200, head + reply_body)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--ready-file", default="")
    args = parser.parse_args()
    server = Server((args.bind, args.port), Handler)
    server.state = State(os.path.abspath(args.root))
    port = server.server_address[1]
    if args.ready_file:
        with open(args.ready_file + ".tmp", "w", encoding="utf-8") as f:
            json.dump({"address": args.bind, "port": port}, f)
        os.rename(args.ready_file + ".tmp", args.ready_file)
    print("transfer_server listening on %s:%d" % (args.bind, port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
