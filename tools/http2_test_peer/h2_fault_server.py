#!/usr/bin/python3
"""An HTTP/2 server on loopback for the transport tests: the faults a real
server seldom shows on demand.

    h2_fault_server.py PORT [--max-streams N] [--tls CERT KEY] [--no-alpn]
                       [--ready-file F]

Listens on 127.0.0.1:PORT (0: a port the system gives) and speaks HTTP/2
from the first byte (with --tls, over TLS offering "h2" by ALPN, or
offering nothing with --no-alpn). --max-streams announces
SETTINGS_MAX_CONCURRENT_STREAMS. With --ready-file, F receives
{"port": P} (JSON) once it listens.
Paths:

    /echo            200; body: JSON of the request's headers (in order)
                     and the request body's length and SHA-256 (small
                     answers only: they go out in one DATA frame)
    /status/N        status N with body "status N"
    /denied          403 with a set-cookie header (session=top-secret)
    /signed_redirect 302 with location and content-location headers whose
                     queries carry a signature
    /secret_fields   403 with refresh and link values naming a signed
                     address, and a plain field whose value reads on as a
                     set-cookie field
    /user_parts      403 with refresh and link values naming an address
                     with a user and password
    /any_spelling    403 with location, refresh and link values naming an
                     address with a user and password in other spellings
                     (escaped or encoded slashes, no scheme, "?" or "#" in
                     the password), and fields named for a credential that
                     are not the usual ones
    /missed_spellings
                     403 with values carrying secrets in the spellings once
                     missed (a token in a fragment and in a path parameter,
                     a user part written with HTML character references or
                     without "//"), fields named for a credential by words
                     on no list, a location with an "@" in its query, and
                     fields whose names only look like a credential's
    /unlisted_fields 403 with fields named for a credential in ways no list
                     of secret words held whole (x-devicetoken, x-hmac, ...),
                     values of "FIELD-SECRET-n", and fields that carry no
                     secret
    /rst             RST_STREAM (INTERNAL_ERROR) once the request is in
    /goaway          GOAWAY once the request is in
    /silent          never answers
    /hold?ms=N       answers like /echo after N ms
    /trickle?ms=N&bytes=M
                     200 announcing M body bytes, then one byte every N ms
                     (a peer that never lets a read time-out pass)
    /stats           200; body: JSON with the peak number of open streams,
                     the number of connections accepted so far, the
                     number of requests other than /stats received so far
                     and the number of streams the client reset
"""

import hashlib
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse

import h2.config
import h2.connection
import h2.errors
import h2.events
import h2.settings

STATS = {"peak_streams": 0, "connections": 0, "requests": 0, "resets": 0}
# Fields named for a credential by words no list of secret words held
# whole; HTTP/2 writes names in lower case.
UNLISTED_NAMES = ["x-devicetoken", "x-pushtoken", "x-logintoken", "x-ssotoken", "x-oauth", "x-basicauth",
                  "x-proxyauth", "x-sesskey", "x-loginkey", "x-hmac", "x-hmac-sha256", "x-mfa-code", "x-2fa",
                  "x-totp", "x-pin", "x-nonce", "x-access", "x-secure-hash", "x-macaroon", "x-saml-response",
                  "x-recaptcha-response", "x-invite-code"]
STATS_LOCK = threading.Lock()


class Connection:
    def __init__(self, sock, max_streams):
        self.sock = sock
        self.lock = threading.Lock()
        config = h2.config.H2Configuration(client_side=False, header_encoding="utf-8",
                                           validate_inbound_headers=False)
        self.conn = h2.connection.H2Connection(config=config)
        self.max_streams = max_streams
        self.requests = {}
        self.open_streams = set()

    def flush(self):
        data = self.conn.data_to_send()
        if data:
            self.sock.sendall(data)

    def respond_later(self, stream_id, status, body):
        with self.lock:
            self.respond(stream_id, status, body)
            try:
                self.flush()
            except OSError:
                pass

    def respond(self, stream_id, status, body, extra_headers=()):
        """With the lock held."""
        try:
            self.conn.send_headers(stream_id, [(":status", str(status)),
                                               ("content-length", str(len(body))),
                                               ("content-type", "application/octet-stream")]
                                   + list(extra_headers))
            self.conn.send_data(stream_id, body, end_stream=True)
        except Exception:
            pass
        self.open_streams.discard(stream_id)

    def trickle(self, stream_id, interval, count):
        for sent in range(count):
            time.sleep(interval)
            with self.lock:
                try:
                    self.conn.send_data(stream_id, b"t", end_stream=sent + 1 == count)
                    self.flush()
                except Exception:
                    return

    def answer(self, stream_id):
        headers, body = self.requests.pop(stream_id)
        path = dict(headers).get(":path", "/")
        parsed = urllib.parse.urlparse(path)
        query = urllib.parse.parse_qs(parsed.query)
        if parsed.path != "/stats":
            with STATS_LOCK:
                STATS["requests"] += 1
        if parsed.path == "/rst":
            self.conn.reset_stream(stream_id, h2.errors.ErrorCodes.INTERNAL_ERROR)
            self.open_streams.discard(stream_id)
            return
        if parsed.path == "/goaway":
            self.conn.close_connection(h2.errors.ErrorCodes.NO_ERROR)
            return
        if parsed.path == "/silent":
            return
        if parsed.path.startswith("/status/"):
            status = int(parsed.path[len("/status/"):])
            self.respond(stream_id, status, ("status %d" % status).encode())
            return
        if parsed.path == "/signed_redirect":
            self.respond(stream_id, 302, b"moved",
                         [("location", "https://files.example.test/doc.pdf?sign=SIGNED-TOKEN"),
                          ("content-location", "/doc.pdf?sign=CONTENT-TOKEN")])
            return
        if parsed.path == "/secret_fields":
            self.respond(stream_id, 403, b"denied",
                         [("x-plain", "ok set-cookie: sid=JOINED-SECRET"),
                          ("refresh", "0; url=https://files.example.test/doc.pdf?sign=REFRESH-TOKEN"),
                          ("link", "<https://files.example.test/doc.pdf?sign=LINK-TOKEN>; rel=preload")])
            return
        if parsed.path == "/user_parts":
            self.respond(stream_id, 403, b"denied",
                         [("refresh", "0; url=https://u:REFRESH-PASSWORD@files.example.test/doc.pdf"),
                          ("link", "<https://u:LINK-PASSWORD@files.example.test/doc.pdf>; rel=preload")])
            return
        if parsed.path == "/missed_spellings":
            self.respond(stream_id, 403, b"denied",
                         [("location", "https://api.example.com?email=bob@corp.example"),
                          ("refresh", "0; url=https://files.example.test/cb#access_token=FRAGMENT-TOKEN"),
                          ("link", "<https://files.example.test/app;jsessionid=PARAM-TOKEN>; rel=preload"),
                          ("content-location", "https:&#x2F;&#x2F;u:ENTITY-PASSWORD@files.example.test&#x2F;doc.pdf"),
                          ("x-credentials", "Basic CRED-SECRET"),
                          ("x-passwd", "PASSWD-SECRET"),
                          ("x-api-sig", "SIG-SECRET"),
                          ("x-proxy", "u:PROXY-PASSWORD@127.0.0.1:9"),
                          ("x-request-id", "r-134"),
                          ("public-key-pins", "max-age=10")])
            return
        if parsed.path == "/any_spelling":
            self.respond(stream_id, 403, b"denied",
                         [("location", "https:\\/\\/ALICEUSER:PWSECRETPW@files.example.test\\/doc.pdf"),
                          ("refresh", "0; url=https:%2F%2FALICEUSER:PWSEC?RETPW@files.example.test/doc.pdf"),
                          ("link", "<//ALICEUSER:PWSEC#RETPW@files.example.test/doc.pdf>; rel=preload"),
                          ("x-api-key", "KEY-SECRET"),
                          ("www-authenticate", "Bearer realm=\"files\", token=\"TOKEN-SECRET\""),
                          ("www-authenticate", "Negotiate YIIGNEGO-SECRET= x"),
                          ("authentication-info", "nextnonce=\"NONCE-SECRET\"")])
            return
        if parsed.path == "/unlisted_fields":
            self.respond(stream_id, 403, b"denied",
                         [(name, ("Bearer " if name == "x-access" else "") + "FIELD-SECRET-%d" % n)
                          for n, name in enumerate(UNLISTED_NAMES, 1)] +
                         [("x-request-id", "r-139"), ("vary", "accept-encoding")])
            return
        if parsed.path == "/denied":
            self.respond(stream_id, 403, b"denied", [("set-cookie", "session=top-secret")])
            return
        if parsed.path == "/trickle":
            interval = int(query.get("ms", ["500"])[0]) / 1000.0
            count = int(query.get("bytes", ["240"])[0])
            self.conn.send_headers(stream_id, [(":status", "200"),
                                               ("content-length", str(count))])
            threading.Thread(target=self.trickle, args=(stream_id, interval, count),
                             daemon=True).start()
            return
        if parsed.path == "/stats":
            with STATS_LOCK:
                text = json.dumps(STATS).encode()
            self.respond(stream_id, 200, text)
            return
        text = json.dumps({"headers": headers, "body_length": len(body),
                           "body_sha256": hashlib.sha256(body).hexdigest()}).encode()
        delay = int(query.get("ms", ["0"])[0]) / 1000.0 if parsed.path == "/hold" else 0
        if delay:
            threading.Timer(delay, self.respond_later, (stream_id, 200, text)).start()
            return
        self.respond(stream_id, 200, text)

    def run(self):
        with self.lock:
            self.conn.initiate_connection()
            if self.max_streams:
                self.conn.update_settings(
                    {h2.settings.SettingCodes.MAX_CONCURRENT_STREAMS: self.max_streams})
            self.flush()
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                break
            if not data:
                break
            with self.lock:
                try:
                    events = self.conn.receive_data(data)
                except Exception:
                    self.flush()
                    break
                for event in events:
                    if isinstance(event, h2.events.RequestReceived):
                        self.requests[event.stream_id] = (list(event.headers), b"")
                        self.open_streams.add(event.stream_id)
                        with STATS_LOCK:
                            STATS["peak_streams"] = max(STATS["peak_streams"],
                                                        len(self.open_streams))
                    elif isinstance(event, h2.events.DataReceived):
                        headers, body = self.requests.get(event.stream_id, ([], b""))
                        self.requests[event.stream_id] = (headers, body + event.data)
                        self.conn.acknowledge_received_data(event.flow_controlled_length,
                                                            event.stream_id)
                    elif isinstance(event, h2.events.StreamEnded):
                        if event.stream_id in self.requests:
                            self.answer(event.stream_id)
                    elif isinstance(event, h2.events.StreamReset):
                        if event.remote_reset:
                            with STATS_LOCK:
                                STATS["resets"] += 1
                        self.open_streams.discard(event.stream_id)
                        self.requests.pop(event.stream_id, None)
                try:
                    self.flush()
                except OSError:
                    break
        try:
            self.sock.close()
        except OSError:
            pass


def main():
    port = int(sys.argv[1])
    args = sys.argv[2:]
    max_streams = 0
    context = None
    if "--max-streams" in args:
        max_streams = int(args[args.index("--max-streams") + 1])
    if "--tls" in args:
        index = args.index("--tls")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args[index + 1], args[index + 2])
        if "--no-alpn" not in args:
            context.set_alpn_protocols(["h2"])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(64)
    if "--ready-file" in args:
        ready = args[args.index("--ready-file") + 1]
        with open(ready + ".tmp", "w", encoding="utf-8") as f:
            json.dump({"port": listener.getsockname()[1]}, f)
        os.rename(ready + ".tmp", ready)
    while True:
        sock, _ = listener.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with STATS_LOCK:
            STATS["connections"] += 1

        def serve(sock=sock):
            if context is not None:
                try:
                    sock = context.wrap_socket(sock, server_side=True)
                except (ssl.SSLError, OSError):
                    sock.close()
                    return
            Connection(sock, max_streams).run()

        threading.Thread(target=serve, daemon=True).start()


if __name__ == "__main__":
    main()
