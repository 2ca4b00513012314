#!/usr/bin/python3
"""A loopback stand-in for the family's file-transfer server, for the tests
and the demo. It speaks the transfer wire from its own code.

    transfer_server.py --root DIR [--bind 127.0.0.6] [--port 0] [--ready-file F]
                       [--tls-cert PEM --tls-key PEM --tls-port P --tls-bind A[,B...]]

Downloads: GET /files/NAME serves DIR/NAME, read afresh for every request,
with a strong ETag (from its bytes) and a Last-Modified date (its mtime);
a "Range" of "bytes=A-" or "bytes=A-B" is answered with 206 and
Content-Range, one past the end with 416; an "If-Range" naming another
ETag or date turns the range into a 200 with the whole file. The query is
ignored (signed addresses carry their tokens there).

Piece upload: POST /bzt_handler/MD5?bmd5=MD5 takes one piece package (a
16-byte big-endian head: magic 0xABCD9876, command 1007, 0, body length;
then key length (2), key, SHA-1 length (2), SHA-1, size low (4), offset
low (4), data length (4), size high (4), offset high (4), data; low and
high split by 0xFFFFFFFF) and answers with a head of command 0 and a body
of a flag byte (1 once the whole file is held) and two words whose
difference is the offset wanted next. Uploaded files land in DIR/uploads,
named by the key in hex.

With a certificate the same requests are also answered over TLS on
--tls-port of every --tls-bind address (one address per big-CDN route).

Big-CDN upload (TLS): POST /handshake, /uploadinit, /uploadpart and
/uploadfinish (query ignored) take one package (bigcdn_wire.py) and answer
one. An init names the upload id and the parts held (resume); a part is
kept under its number; the finish joins the parts, checks size and SHA-1
and stores the file as DIR/<file id>, downloadable under /files/. A file
whose SHA-1 is held already is answered by the init (existflag 1).

Control (same port, JSON):
    POST /control {"cut_after": N, "count": K}   the next K downloads send
                                                 N body bytes, then close
    POST /control {"ignore_range": true}         answer every download with
                                                 200 and the whole file
    POST /control {"rate": BYTES_PER_SECOND}     pace the bodies (0: off)
    POST /control {"validators": "date"}         downloads carry Last-Modified
                                                 only ("none": neither header,
                                                 "both": the default)
    POST /control {"ignore_if_range": true}      serve ranges whatever If-Range
                                                 says
    POST /control {"date_form": F}               Last-Modified written with a
                                                 two-digit year: "rfc1123_yy"
                                                 ("Sun, 06 Nov 94 08:49:37 GMT")
                                                 or "asctime_yy" ("Sun Nov  6
                                                 08:49:37 94"); "imf" (default)
    POST /control {"answer_date": S}             downloads carry a Date S seconds
                                                 after their Last-Modified
                                                 ("none": no Date at all)
    POST /control {"hold_answers": true}         downloads are recorded, then
                                                 wait unanswered until it is
                                                 set false
    POST /control {"piece_replies": [{"complete": 0, "next": N}, ...]}
                                                 answer the next piece uploads
                                                 so, one entry each, after
                                                 storing their data; an entry
                                                 {"raw": HEX, "status": S}
                                                 answers exactly those bytes
                                                 under status S (200)
    POST /control {"piece_repeat": N}            answer every piece with
                                                 "continue at N"
    POST /control {"route_faults": {ADDRESS: {COMMAND: RULE}}}
                                                 big-CDN requests arriving on
                                                 ADDRESS: RULE {"status": S}
                                                 answers a good package under
                                                 status S, {"retcode": R} with
                                                 that code, {"seq": Q} a
                                                 handshake of another seq,
                                                 {"drop": true} closes without
                                                 an answer, {"garbage": true}
                                                 answers bytes without the
                                                 marker; with "part": N an
                                                 "uploadpart" rule holds for
                                                 part N only
    POST /control {"tls_delay": {ADDRESS: S}}    a slow peer: the TLS handshake
                                                 of the next connection to
                                                 ADDRESS begins S seconds late
                                                 (60 at most)
    POST /control {"part_fileid": true}          the last part reply carries
                                                 the file id
    POST /control {"hold_parts": true}           every piece upload and
                                                 big-CDN part is read, listed
                                                 with status 0, then held
                                                 unanswered until a release
                                                 (at most 60 s); then its
                                                 connection closes
    POST /control {"hold_part": N}               the same for big-CDN part N
                                                 only (listed with its number)
    POST /control {"release": true}              let the held requests go
    POST /control {"reset": true}                drop all of the above
    POST /control {"forget": true}               drop the big-CDN uploads and
                                                 files held
    GET /requests                                what arrived: method, path
                                                 without query, range, if_range,
                                                 status, body bytes sent,
                                                 local address, piece offset
                                                 or big-CDN part / upload id
"""

import argparse
import email.utils
import hashlib
import json
import os
import re
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer

import bigcdn_wire as wire

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "test_support"))
import stand_in_ports  # noqa: E402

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
        self.cdn_uploads = {}   # upload id -> {"sha", "size", "parts": {n: bytes}}
        self.cdn_files = {}     # SHA-1 -> file id
        self.next_upload = 1
        self.release = threading.Event()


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

    def setup(self):
        # The TLS handshake runs at the first read, so holding off that read
        # makes the handshake late.
        if isinstance(self.request, ssl.SSLSocket):
            with self.state.lock:
                delay = self.state.faults.get("tls_delay", {}).pop(self.request.getsockname()[0], 0)
            if delay:
                time.sleep(min(float(delay), 60.0))
        super().setup()

    def record(self, status, **extra):
        entry = {"method": self.command, "path": self.path.split("?")[0],
                 "range": self.headers.get("Range", ""),
                 "if_range": self.headers.get("If-Range", ""), "status": status,
                 "address": self.connection.getsockname()[0],
                 "tls": isinstance(self.connection, ssl.SSLSocket)}
        entry.update(extra)
        with self.state.lock:
            self.state.requests.append(entry)
        return entry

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
                mtime = os.fstat(f.fileno()).st_mtime
        except OSError:
            self.record(404)
            self.reply(404)
            return
        self.serve_file(data, mtime)

    def serve_file(self, data, mtime):
        with self.state.lock:
            faults = self.state.faults
            cut = None
            if faults.get("count", 0) > 0:
                faults["count"] -= 1
                cut = faults.get("cut_after")
            ignore_range = faults.get("ignore_range", False)
            rate = faults.get("rate", 0)
            validators = faults.get("validators", "both")
            ignore_if_range = faults.get("ignore_if_range", False)
            answer_date = faults.get("answer_date")
            date_form = faults.get("date_form", "imf")
        etag = '"%s"' % hashlib.sha1(data).hexdigest()[:20]
        date = email.utils.formatdate(mtime, usegmt=True)
        if date_form == "rfc1123_yy":
            date = time.strftime("%a, %d %b %y %H:%M:%S GMT", time.gmtime(mtime))
        elif date_form == "asctime_yy":
            date = time.strftime("%a %b %e %H:%M:%S %y", time.gmtime(mtime))
        sent = []
        if validators == "both":
            sent.append(("ETag", etag))
        if validators in ("both", "date"):
            sent.append(("Last-Modified", date))
        start, end, status = 0, len(data) - 1, 200
        wanted = self.headers.get("Range", "")
        match = re.fullmatch(r"bytes=(\d+)-(\d*)", wanted)
        condition = self.headers.get("If-Range")
        if condition is not None and not ignore_if_range and \
                condition not in [value for _, value in sent]:
            match = None  # another file now: the whole of it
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
        entry = self.record(status, sent=0)
        while True:
            with self.state.lock:
                if not self.state.faults.get("hold_answers"):
                    break
            time.sleep(0.01)
        if answer_date is None:
            self.send_response(status)
        else:
            # send_response's own lines, with the Date chosen.
            self.log_request(status)
            self.send_response_only(status)
            self.send_header("Server", self.version_string())
            if answer_date != "none":
                self.send_header("Date", email.utils.formatdate(int(mtime) + answer_date,
                                                                usegmt=True))
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, len(data)))
        for header, value in sent:
            self.send_header(header, value)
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
                with self.state.lock:
                    entry["sent"] = sent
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
                if request.get("reset") or request.get("release"):
                    self.state.release.set()
                if request.get("reset"):
                    self.state.faults = {}
                    self.state.requests = []
                if request.get("hold_parts") or request.get("hold_part"):
                    self.state.release = threading.Event()
                if request.get("forget"):
                    self.state.cdn_uploads = {}
                    self.state.cdn_files = {}
                for key in ("cut_after", "count", "ignore_range", "rate", "piece_replies",
                            "piece_repeat", "route_faults", "part_fileid", "validators",
                            "ignore_if_range", "answer_date", "date_form", "hold_answers", "hold_parts",
                            "tls_delay", "hold_part"):
                    if key in request:
                        self.state.faults[key] = request[key]
            self.reply(200, b'{"ok": true}', "application/json")
            return
        if path.startswith("/bzt_handler/") or path == "/uploadpart":
            if self.held():
                return
        if path.startswith("/bzt_handler/"):
            self.upload_piece(body)
            return
        if path in ("/handshake", "/uploadinit", "/uploadpart", "/uploadfinish"):
            self.big_cdn(path[1:], body)
            return
        self.record(404)
        self.reply(404)

    def held(self, part=None):
        """True when the request was held (and is over): nothing is answered."""
        with self.state.lock:
            faults = self.state.faults
            if not faults.get("hold_parts") and (part is None or faults.get("hold_part") != part):
                return False
            release = self.state.release
        if part is None:
            self.record(0, on_hold=True)
        else:
            self.record(0, on_hold=True, command="uploadpart", part=part)
        release.wait(60)
        self.close_connection = True
        try:
            self.connection.shutdown(2)
        except OSError:
            pass
        return True

    def upload_piece(self, body):
        piece = parse_piece(body)
        if piece is None:
            self.record(400)
            self.reply(400)
            return
        key, _, size, offset, data = piece
        with self.state.lock:
            held = self.state.uploads.setdefault(key, bytearray())
            # A piece at or before the end (re)writes its bytes; one beyond
            # the end leaves a gap, so it is not kept.
            if offset <= len(held):
                held[offset:offset + len(data)] = data
            complete = len(held) >= size
            next_offset = len(held)
            faults = self.state.faults
            scripted = None
            if faults.get("piece_replies"):
                scripted = faults["piece_replies"].pop(0)
            elif "piece_repeat" in faults:
                scripted = {"complete": 0, "next": faults["piece_repeat"]}
            if scripted is not None:
                complete = bool(scripted.get("complete", 0))
                next_offset = scripted.get("next", next_offset)
            if complete:
                folder = os.path.join(self.state.root, "uploads")
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, key.hex()), "wb") as f:
                    f.write(bytes(held))
        if scripted is not None and "raw" in scripted:
            status = scripted.get("status", 200)
            self.record(status, offset=offset, length=len(data))
            self.reply(status, bytes.fromhex(scripted["raw"]))
            return
        self.record(200, offset=offset, length=len(data))
        reply_body = struct.pack(">BII", 1 if complete else 0, next_offset & 0xFFFFFFFF, 0)
        head = struct.pack(">4I", MAGIC, 0, 0, len(reply_body))
        self.reply(200, head + reply_body)

    def big_cdn(self, command, body):
        address = self.connection.getsockname()[0]
        with self.state.lock:
            rule = dict(self.state.faults.get("route_faults", {}).get(address, {}).get(command, {}))
        if rule.get("drop"):
            self.record(0, command=command)
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if rule.get("garbage"):
            self.record(200, command=command)
            self.reply(200, b"not a package at all, sorry")
            return
        cut = wire.unpack(body)
        try:
            envelope = wire.decode(cut[0]) if cut else None
        except ValueError:
            envelope = None
        if envelope is None:
            self.record(400, command=command)
            self.reply(400)
            return
        if command == "uploadpart":
            try:
                part = wire.first(wire.decode(wire.first(envelope, wire.PART_REQ, b"")), 5, 0)
            except ValueError:
                part = None  # answered as a bad part below
            if part is not None and self.held(part):
                return
        status = rule.get("status", 200)
        retcode = rule.get("retcode", 0)
        try:
            answer, extra = getattr(self, "cdn_" + command)(envelope, cut[1], retcode, rule)
        except (ValueError, KeyError, IndexError) as e:
            sys.stderr.write("transfer_server: bad %s: %s\n" % (command, e))
            self.record(400, command=command)
            self.reply(400)
            return
        self.record(status, command=command, **extra)
        self.reply(status, wire.pack(answer))

    def cdn_handshake(self, envelope, _, retcode, rule):
        request = wire.decode(wire.first(envelope, wire.HANDSHAKE_REQ, b""))
        seq = rule.get("seq", wire.first(request, 1, 0))
        return wire.envelope(wire.HANDSHAKE_RSP, wire.HANDSHAKE_RSP,
                             wire.encode([(1, seq), (2, retcode)])), {}

    def cdn_uploadinit(self, envelope, _, retcode, rule):
        request = wire.decode(wire.first(envelope, wire.INIT_REQ, b""))
        sha = wire.first(request, 2, b"")
        size = wire.first(request, 4, 0)
        asked = wire.first(request, 5, b"").decode(errors="replace")
        pairs = [(1, 0), (2, retcode)]
        with self.state.lock:
            if retcode == 0 and sha in self.state.cdn_files:
                pairs += [(3, 1), (4, self.state.cdn_files[sha])]
                return wire.envelope(wire.INIT_RSP, wire.INIT_RSP, wire.encode(pairs)), \
                    {"uploadid": asked, "exist": 1}
            upload = self.state.cdn_uploads.get(asked)
            if upload is None or upload["sha"] != sha or upload["size"] != size:
                asked = "up-%d-%s" % (self.state.next_upload, sha.hex()[:8])
                self.state.next_upload += 1
                upload = {"sha": sha, "size": size, "parts": {}}
                self.state.cdn_uploads[asked] = upload
            held = sorted(upload["parts"].items())
        pairs += [(3, 0), (5, asked)]
        for number, data in held:
            pairs.append((6, wire.encode([(1, number), (2, hashlib.md5(data).hexdigest())])))
        return wire.envelope(wire.INIT_RSP, wire.INIT_RSP, wire.encode(pairs)), \
            {"uploadid": asked, "held": [n for n, _ in held]}

    def cdn_uploadpart(self, envelope, data, retcode, rule):
        request = wire.decode(wire.first(envelope, wire.PART_REQ, b""))
        start = wire.first(request, 3, 0)
        end = wire.first(request, 4, 0)
        number = wire.first(request, 5, 0)
        upload_id = wire.first(request, 6, b"").decode(errors="replace")
        if end - start + 1 != len(data):
            raise ValueError("part %d holds %d bytes for %d-%d" % (number, len(data), start, end))
        if rule.get("part", number) != number:
            retcode = 0
        pairs = [(1, 0), (2, retcode)]
        with self.state.lock:
            upload = self.state.cdn_uploads[upload_id]
            if retcode == 0:
                upload["parts"][number] = bytes(data)
            file_id = ""
            if retcode == 0 and self.state.faults.get("part_fileid"):
                file_id = self.store_if_whole(upload)
        pairs.append((3, wire.encode([(1, number), (2, hashlib.md5(data).hexdigest())])))
        if file_id:
            pairs.append((4, file_id))
        return wire.envelope(wire.PART_RSP, wire.PART_RSP, wire.encode(pairs)), \
            {"part": number, "uploadid": upload_id}

    def store_if_whole(self, upload):
        """The file id once the parts make the whole file, else ""; under the lock."""
        joined = b"".join(data for _, data in sorted(upload["parts"].items()))
        digest = hashlib.sha1(joined).digest()
        # An empty file's digest may come as no bytes at all.
        if len(joined) != upload["size"] or (digest != upload["sha"] and (joined or upload["sha"])):
            return ""
        file_id = "cdn-" + hashlib.sha1(joined).hexdigest()
        with open(os.path.join(self.state.root, file_id), "wb") as f:
            f.write(joined)
        self.state.cdn_files[upload["sha"]] = file_id
        return file_id

    def cdn_uploadfinish(self, envelope, _, retcode, rule):
        request = wire.decode(wire.first(envelope, wire.FINISH_REQ, b""))
        upload_id = wire.first(request, 3, b"").decode(errors="replace")
        pairs = [(1, 0), (2, retcode)]
        with self.state.lock:
            upload = self.state.cdn_uploads.get(upload_id)
            file_id = self.store_if_whole(upload) if upload and retcode == 0 else ""
        if retcode == 0 and not file_id:
            pairs[1] = (2, 4001)
        elif file_id:
            pairs.append((3, file_id))
        return wire.envelope(wire.FINISH_RSP, wire.FINISH_RSP, wire.encode(pairs)), \
            {"uploadid": upload_id, "fileid": file_id}


def bind_tls(context, addresses, port):
    """One TLS server on each address, all on |port|; with port 0, on a
    port free on every one (stand_in_ports.sockets_on_one_port())."""
    sockets = stand_in_ports.sockets_on_one_port(
        [(address, socket.SOCK_STREAM) for address in addresses], port,
        backlog=Server.request_queue_size)
    servers = []
    for sock in sockets:
        tls = stand_in_ports.serve_on(Server, sock, Handler)
        tls.socket = context.wrap_socket(tls.socket, server_side=True,
                                         do_handshake_on_connect=False)
        servers.append(tls)
    return servers


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--ready-file", default="")
    parser.add_argument("--tls-cert", default="")
    parser.add_argument("--tls-key", default="")
    parser.add_argument("--tls-port", type=int, default=0)
    parser.add_argument("--tls-bind", default="",
                        help="comma-separated addresses; --bind when empty")
    args = parser.parse_args()
    state = State(os.path.abspath(args.root))
    server = Server((args.bind, args.port), Handler)
    server.state = state
    port = server.server_address[1]
    tls_port = 0
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        servers = bind_tls(context, (args.tls_bind or args.bind).split(","), args.tls_port)
        for tls in servers:
            tls.state = state
            threading.Thread(target=tls.serve_forever, daemon=True).start()
        tls_port = servers[0].server_address[1]
    if args.ready_file:
        with open(args.ready_file + ".tmp", "w", encoding="utf-8") as f:
            json.dump({"address": args.bind, "port": port, "tls_port": tls_port}, f)
        os.rename(args.ready_file + ".tmp", args.ready_file)
    print("transfer_server listening on %s:%d (TLS %d)" % (args.bind, port, tls_port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
