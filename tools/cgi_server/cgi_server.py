#!/usr/bin/python3
"""Stand-in for the framework's CGI server, on loopback, for the tests.

    cgi_server.py --port P --control-port C --proto-dir DIR
                  [--tls CERT KEY] [--hkey TEXT] [--sk2 TEXT] [--ready-file F]

Serves POST /cgi-bin/<name> on 127.0.0.1:P: with --tls over TLS, offering
"h2" and "http/1.1" by ALPN (a client that offers nothing gets HTTP/1.1);
without it in the clear, HTTP/2 by prior knowledge or HTTP/1.1. Requests
are unframed under the test keys, answered by the handler of the CGI
(handlers/) and framed back. The control port (plain HTTP/1.1, JSON) sets
faults, keys and reads what arrived; see README.md.

--proto-dir is the folder of the Python modules protoc generated from the
project's schema files (the build makes it).

A port of 0 (the default of both) is one the system picks as the server
binds it, so no other program can take it in between; --ready-file F then
gets {"address", "port", "control_port"} (JSON) once both listen, which is
how a starter learns them.
"""

import argparse
import base64
import json
import os
import socket
import ssl
import sys
import threading
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def parse_args(argv):
    parser = argparse.ArgumentParser(description="Stand-in CGI server")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--control-port", type=int, default=0)
    parser.add_argument("--ready-file", default="",
                        help="written with the ports once both listen")
    parser.add_argument("--proto-dir", required=True)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--hkey", default="", help="head key (text)")
    parser.add_argument("--sk2", default="", help="body key (text)")
    parser.add_argument("--bind", default="127.0.0.1")
    return parser.parse_args(argv)


ARGS = parse_args(sys.argv[1:]) if __name__ == "__main__" else None
if ARGS is not None:
    sys.path.insert(0, os.path.abspath(ARGS.proto_dir))
sys.path.insert(0, HERE)

import cgi_framing  # noqa: E402
from cgi_registry import CgiRequest, FaultPlan, HandlerRegistry, RawRequest  # noqa: E402

MAX_BODY = 64 * 1024 * 1024
COMPRESS_THRESHOLD = 100


def log(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class CgiServer:
    """The state shared by every connection."""

    def __init__(self, hkey=b"", sk2=b""):
        from login.auth import qdxcgi_pb2
        self.qdxcgi = qdxcgi_pb2
        self.registry = HandlerRegistry()
        self.registry.load_package("handlers")
        self.faults = FaultPlan()
        self.lock = threading.Lock()
        self.keys = (hkey, sk2)
        self.requests = []          # what arrived, for GET /requests
        self.release = threading.Event()
        self.state = {}             # for handlers that keep state

    # ---- requests -------------------------------------------------------

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)

    def note(self, entry, **fields):
        with self.lock:
            entry.update(fields)

    def serve(self, method, path, headers, body, channel):
        """Returns (status, headers, body), None to close without an answer."""
        route = path.split("?", 1)[0]
        if method != "POST" or not route.startswith("/cgi-bin/"):
            return 404, [], b"not found"
        cgi = route[len("/cgi-bin/"):]
        for name, value in headers:
            if name.lower() == "cgi_name" and value:
                cgi = value
        handler = self.registry.find(cgi)
        # Logged at once, so a test sees a held request; filled in as it goes.
        entry = {"cgi": cgi, "path": path, "channel": channel,
                 "headers": [[n, v] for n, v in headers], "body_length": len(body),
                 "result": "received"}
        self.record(entry)
        if handler is None:
            self.note(entry, result="no handler")
            return 404, [], b"no such CGI"

        rule = self.faults.take(cgi) or {}
        if rule.get("hold"):
            self.release.wait(60)
        elif rule.get("hold_ms"):
            threading.Event().wait(rule["hold_ms"] / 1000.0)
        if rule.get("close"):
            self.note(entry, result="closed")
            return None

        if hasattr(handler, "handle_raw"):
            request = RawRequest(self, cgi, method, path, headers, body, channel)
            # A raw handler that unframes may log the head and plain request.
            request.note_unframed = lambda head, plain: self.note(
                entry, head=head_to_json(head), plain_hex=plain.hex(), unframe=cgi_framing.OK)
            raw = handler.handle_raw(request)
            self.note(entry, result="raw %d" % raw.status)
            return raw.status, raw.headers, raw.body

        hkey, sk2 = self.keys
        head = self.qdxcgi.QdxReqHead()
        code, plain = cgi_framing.unframe(body, head, hkey, sk2)
        self.note(entry, unframe=code)
        if code != cgi_framing.OK:
            self.note(entry, result="bad packet")
            return 400, [], b"bad packet %d" % code
        self.note(entry, head=head_to_json(head),
                  head_hex_matches=self.head_hex_matches(headers, head))
        if head.is_compress and plain:
            try:
                plain = zlib.decompress(plain)
            except zlib.error:
                self.note(entry, result="bad compression")
                return 400, [], b"bad compression"
        self.note(entry, plain_hex=plain.hex())

        if rule.get("http_status"):
            self.note(entry, result="status %d" % rule["http_status"])
            return rule["http_status"], fault_headers(rule), b"status %d" % rule["http_status"]

        request = CgiRequest(self, cgi, head, plain, headers, channel)
        request.rule = rule
        reply = handler.handle(request)
        self.apply_rule(reply, rule)
        self.note(entry, result="rsp_code %d" % reply.rsp_code)
        if reply.http_status != 200:
            return reply.http_status, reply.headers, reply.body
        return 200, reply.headers, self.frame_reply(head, reply, rule)

    def head_hex_matches(self, headers, packet_head):
        """The "HeadHex" head is the packet's, but for bodylen."""
        text = next((v for n, v in headers if n.lower() == "headhex"), None)
        if text is None:
            return False
        hkey = self.keys[0]
        try:
            raw = base64.b64decode(text, validate=True)
            if hkey:
                raw = cgi_framing.envelope_decrypt(hkey, raw)
            head = self.qdxcgi.QdxReqHead()
            head.ParseFromString(raw)
        except Exception:
            return False
        head.bodylen = packet_head.bodylen
        return head == packet_head

    @staticmethod
    def apply_rule(reply, rule):
        for field in ("rsp_code", "sys_rsp_code", "noticeid", "rsp_code_detail_type"):
            if field in rule:
                setattr(reply, field, rule[field])
        if "error_msg" in rule:
            reply.error_msg = rule["error_msg"].encode()
        if reply.rsp_code or reply.sys_rsp_code:
            reply.body = b""
        if "cut_body" in rule:
            reply.body = reply.body[:rule["cut_body"]]
        if "compress" in rule:
            reply.compress = rule["compress"]
        reply.headers.extend(fault_headers(rule))

    def frame_reply(self, request_head, reply, rule):
        if rule.get("garbage"):
            return b"this is not a packet"
        head = self.qdxcgi.QdxRspHead()
        head.version = 1
        head.appid = request_head.appid
        head.vid = request_head.vid
        head.cmd = request_head.cmd
        head.seq = request_head.seq
        head.rsp_code = reply.rsp_code
        head.sys_rsp_code = reply.sys_rsp_code
        head.error_msg = reply.error_msg
        head.noticeid = reply.noticeid
        head.rsp_code_detail_type = reply.rsp_code_detail_type
        body = reply.body
        compress = reply.compress
        if compress is None:
            compress = request_head.accept_compress and len(body) > COMPRESS_THRESHOLD
        if rule.get("bad_compress"):
            head.is_compress = True
            body = b"not deflated at all"
        elif compress and body:
            head.uncompress_size = len(body)
            head.is_compress = True
            body = zlib.compress(body)
        hkey, sk2 = self.keys
        code, packet, _ = cgi_framing.frame(head, body, hkey, sk2)
        if code != cgi_framing.OK:
            log("framing the reply failed: %d" % code)
        return packet

    # ---- control --------------------------------------------------------

    def control(self, method, path, body):
        try:
            data = json.loads(body.decode() or "{}")
        except ValueError:
            return 400, {"error": "body is not JSON"}
        if method == "POST" and path == "/faults":
            try:
                self.faults.add(data.get("cgi", "*"), data.get("rules", []))
            except ValueError as error:
                return 400, {"error": str(error)}
            return 200, {}
        if method == "POST" and path == "/reset":
            self.faults.clear()
            with self.lock:
                self.requests = []
            self.release.set()
            self.release = threading.Event()
            return 200, {}
        if method == "POST" and path == "/release":
            self.release.set()
            self.release = threading.Event()
            return 200, {}
        if method == "POST" and path == "/keys":
            self.keys = (bytes.fromhex(data.get("hkey_hex", "")),
                         bytes.fromhex(data.get("sk2_hex", "")))
            return 200, {}
        if method == "POST" and path == "/handler":
            handler = self.registry.find(data.get("cgi", ""))
            if handler is None or not hasattr(handler, "control"):
                return 404, {"error": "no handler control for %r" % data.get("cgi")}
            try:
                return 200, handler.control(self, data)
            except (KeyError, TypeError, ValueError) as error:
                return 400, {"error": str(error)}
        if method == "GET" and path == "/requests":
            with self.lock:
                return 200, {"requests": [dict(entry) for entry in self.requests]}
        if method == "POST" and path == "/unframe":
            head = self.qdxcgi.QdxReqHead() if data.get("head") != "rsp" else self.qdxcgi.QdxRspHead()
            code, plain = cgi_framing.unframe(bytes.fromhex(data["packet_hex"]), head,
                                              bytes.fromhex(data.get("hkey_hex", "")),
                                              bytes.fromhex(data.get("sk2_hex", "")))
            return 200, {"code": code, "head": head_to_json(head), "body_hex": plain.hex()}
        if method == "POST" and path == "/frame":
            head = self.qdxcgi.QdxRspHead()
            for field, value in data.get("head", {}).items():
                setattr(head, field, value.encode() if field == "error_msg" else value)
            code, packet, _ = cgi_framing.frame(head, bytes.fromhex(data.get("body_hex", "")),
                                                bytes.fromhex(data.get("hkey_hex", "")),
                                                bytes.fromhex(data.get("sk2_hex", "")))
            return 200, {"code": code, "packet_hex": packet.hex()}
        return 404, {"error": "unknown control path"}


def head_to_json(head):
    out = {}
    for field, value in head.ListFields():
        out[field.name] = value.hex() if isinstance(value, bytes) else value
    return out


def fault_headers(rule):
    return [(str(name), str(value)) for name, value in rule.get("headers", {}).items()]


# ---- HTTP/1.1 ---------------------------------------------------------------

class Http1Reader:
    def __init__(self, sock, initial=b""):
        self.sock = sock
        self.buffer = initial

    def fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError()
        self.buffer += data

    def read_head(self):
        while b"\r\n\r\n" not in self.buffer:
            if len(self.buffer) > 65536:
                raise EOFError()
            self.fill()
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        return head.decode("latin-1")

    def read_body(self, length):
        while len(self.buffer) < length:
            self.fill()
        body, self.buffer = self.buffer[:length], self.buffer[length:]
        return body


def send_http1(sock, status, headers, body, keep_alive):
    lines = ["HTTP/1.1 %d %s" % (status, "OK" if status == 200 else "Error")]
    lines += ["%s: %s" % (name, value) for name, value in headers]
    lines.append("Content-Type: application/octet-stream")
    lines.append("Content-Length: %d" % len(body))
    lines.append("Connection: %s" % ("keep-alive" if keep_alive else "close"))
    sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)


def serve_http1(sock, handle, initial=b""):
    """|handle|(method, path, headers, body) -> (status, headers, body) or None."""
    reader = Http1Reader(sock, initial)
    try:
        while True:
            head = reader.read_head()
            request_line, *header_lines = head.split("\r\n")
            parts = request_line.split(" ")
            if len(parts) != 3:
                send_http1(sock, 400, [], b"bad request line", False)
                return
            method, path, _ = parts
            headers = []
            for line in header_lines:
                name, _, value = line.partition(":")
                headers.append((name.strip(), value.strip()))
            lookup = {name.lower(): value for name, value in headers}
            try:
                length = int(lookup.get("content-length", "0"))
            except ValueError:
                length = -1
            if length < 0 or length > MAX_BODY:
                send_http1(sock, 400, [], b"bad length", False)
                return
            body = reader.read_body(length)
            answer = handle(method, path, headers, body)
            if answer is None:
                return
            keep_alive = lookup.get("connection", "").lower() != "close"
            send_http1(sock, answer[0], answer[1], answer[2], keep_alive)
            if not keep_alive:
                return
    except (EOFError, OSError, ssl.SSLError):
        return
    finally:
        try:
            sock.close()
        except OSError:
            pass


# ---- HTTP/2 -----------------------------------------------------------------

def serve_h2(sock, server, initial=b""):
    import h2.config
    import h2.connection
    import h2.errors
    import h2.events

    config = h2.config.H2Configuration(client_side=False, header_encoding="utf-8",
                                       validate_inbound_headers=False)
    conn = h2.connection.H2Connection(config=config)
    lock = threading.Lock()
    streams = {}

    def flush():
        data = conn.data_to_send()
        if data:
            sock.sendall(data)

    def answer(stream_id, headers, body):
        pseudo = dict(headers)
        plain = [(n, v) for n, v in headers if not n.startswith(":")]
        result = server.serve(pseudo.get(":method", ""), pseudo.get(":path", "/"), plain, body, "h2")
        with lock:
            try:
                if result is None:
                    conn.reset_stream(stream_id, h2.errors.ErrorCodes.INTERNAL_ERROR)
                else:
                    status, extra, payload = result
                    conn.send_headers(stream_id, [(":status", str(status))] +
                                      [(n.lower(), v) for n, v in extra] +
                                      [("content-length", str(len(payload))),
                                       ("content-type", "application/octet-stream")])
                    send_body(stream_id, payload)
                flush()
            except Exception:
                pass

    def send_body(stream_id, payload):
        # Frames of at most the peer's frame size; a reply beyond the flow
        # window fails the stream (the stand-in's replies are small).
        offset = 0
        while True:
            window = min(conn.local_flow_control_window(stream_id), conn.max_outbound_frame_size)
            if window <= 0 and offset < len(payload):
                raise RuntimeError("flow control window exhausted")
            chunk = payload[offset:offset + window]
            offset += len(chunk)
            conn.send_data(stream_id, chunk, end_stream=offset >= len(payload))
            if offset >= len(payload):
                return

    with lock:
        conn.initiate_connection()
        flush()
    try:
        data = initial
        while True:
            if not data:
                data = sock.recv(65536)
                if not data:
                    break
            with lock:
                events = conn.receive_data(data)
                data = b""
                for event in events:
                    if isinstance(event, h2.events.RequestReceived):
                        streams[event.stream_id] = (list(event.headers), b"")
                    elif isinstance(event, h2.events.DataReceived):
                        headers, body = streams.get(event.stream_id, ([], b""))
                        streams[event.stream_id] = (headers, body + event.data)
                        conn.acknowledge_received_data(event.flow_controlled_length,
                                                       event.stream_id)
                    elif isinstance(event, h2.events.StreamEnded):
                        if event.stream_id in streams:
                            headers, body = streams.pop(event.stream_id)
                            threading.Thread(target=answer, args=(event.stream_id, headers, body),
                                             daemon=True).start()
                    elif isinstance(event, h2.events.StreamReset):
                        streams.pop(event.stream_id, None)
                flush()
    except Exception:
        pass
    finally:
        try:
            sock.close()
        except OSError:
            pass


# ---- listeners --------------------------------------------------------------

H2_PREFACE = b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"


def serve_connection(sock, server, context):
    handle = lambda m, p, h, b: server.serve(m, p, h, b, "http/1.1")  # noqa: E731
    if context is not None:
        try:
            sock = context.wrap_socket(sock, server_side=True)
        except (ssl.SSLError, OSError) as error:
            log("TLS handshake failed: %s" % error)
            sock.close()
            return
        if sock.selected_alpn_protocol() == "h2":
            serve_h2(sock, server)
        else:
            serve_http1(sock, handle)
        return
    initial = b""
    try:
        while len(initial) < len(H2_PREFACE) and H2_PREFACE.startswith(initial):
            data = sock.recv(len(H2_PREFACE) - len(initial))
            if not data:
                break
            initial += data
    except OSError:
        sock.close()
        return
    if initial == H2_PREFACE:
        serve_h2(sock, server, initial)
    else:
        serve_http1(sock, handle, initial)


def serve_control_connection(sock, server):
    def handle(method, path, headers, body):
        status, answer = server.control(method, path, body)
        return status, [], json.dumps(answer).encode()
    serve_http1(sock, handle)


def listen(address, port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(64)
    return listener


def accept_loop(listener, serve):
    while True:
        sock, _ = listener.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=serve, args=(sock,), daemon=True).start()


def main():
    context = None
    if ARGS.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(ARGS.tls[0], ARGS.tls[1])
        context.set_alpn_protocols(["h2", "http/1.1"])
    server = CgiServer(ARGS.hkey.encode("latin-1"), ARGS.sk2.encode("latin-1"))
    # The control port first: the main port accepting means both are up.
    control = listen(ARGS.bind, ARGS.control_port)
    threading.Thread(target=accept_loop,
                     args=(control, lambda s: serve_control_connection(s, server)),
                     daemon=True).start()
    main_listener = listen(ARGS.bind, ARGS.port)
    port = main_listener.getsockname()[1]
    control_port = control.getsockname()[1]
    if ARGS.ready_file:
        with open(ARGS.ready_file + ".tmp", "w", encoding="utf-8") as f:
            json.dump({"address": ARGS.bind, "port": port, "control_port": control_port}, f)
        os.rename(ARGS.ready_file + ".tmp", ARGS.ready_file)
    log("cgi_server: %d CGIs on %s:%d, control on %d"
        % (len(server.registry.handlers), ARGS.bind, port, control_port))
    accept_loop(main_listener, lambda s: serve_connection(s, server, context))


if __name__ == "__main__":
    main()
