#!/usr/bin/python3
"""A small HTTP/1.1 server on loopback for the transport tests: replies
that a well-behaved server never sends, crafted byte by byte.

    crafted_http_server.py [PORT] [--ready-file F]

Listens on 127.0.0.1:PORT (0, the default: a port the system gives) and
keeps connections alive; with --ready-file, F receives {"port": P} (JSON)
once it listens. Paths:

    /range_ignored      200 with the whole 1000-byte body, whatever Range says
    /short_body         Content-Length 1000, 10 bytes, then close
    /no_length          body without Content-Length, ended by closing
    /chunked            chunked body "hello, chunked"
    /slow?ms=N          waits N ms before the status line, then "slow"
    /echo               200; body: the request head, a blank line, the body
    /status/N           status N with body "status N"
    /set_cookie         200 with a Set-Cookie header
    /conn_id            200, "Connection: keep-alive"; body: the serial of the
                        TCP connection it came on (1, 2, ...)
    /drop_next          as /conn_id, then the next request on that
                        connection is read and the connection closed unanswered
    /chunked_keep       as /chunked, with "Connection: keep-alive"
    /signed_redirect    302 with a Set-Cookie header and a Location whose
                        query carries a signature
    /folded_redirect    302 with a Set-Cookie header folded over two lines
                        (obs-fold), a Location whose query carries a
                        signature and a page linking the same signed address
    /secret_fields      403 whose fields carry secrets the way a malformed or
                        unusual answer does: a Set-Cookie line indented under
                        a plain field, Refresh and Link values with signed
                        addresses, and a page naming a signed address
                        percent-encoded
    /user_parts         403 whose Refresh and Link values and page name an
                        address with a user and password, and whose
                        Set-Cookie and Authorization fields have a space
                        before the colon and " HTTP/" in the value
    /any_spelling       403 whose fields and page name an address with a
                        user and password in spellings other than the plain
                        one (JSON-escaped and percent-encoded slashes, no
                        scheme, a "?" in the password, a value folded inside
                        its user part), and whose fields named for a
                        credential are not the usual ones
    /missed_spellings   403 whose fields and page carry secrets in the
                        spellings once missed: a token in a fragment and in
                        a path parameter, user parts written with HTML
                        character references or without "//", a JSON-escaped
                        query mark, fields named for a credential by words
                        on no list; a Location with an "@" in its query, and
                        fields whose names only look like a credential's
    /folded_twice       403 whose Refresh is folded twice inside its user
                        part, once before the password's colon
    /long_page          403 with a page of 300 bytes naming an address whose
                        password runs over byte 200
    /folded_user_part   200 whose Location is folded onto the next line
                        inside its password
    /cut_head           a status line and one field line, then close: no
                        blank line ends the head
    /unlisted_fields    403 whose fields are named for a credential in ways
                        no list of secret words held whole (X-DeviceToken,
                        x-pushtoken, X-HMAC, ...), values of "FIELD-SECRET-n";
                        folds after an address, after a plain field and after
                        a field off any list ("FOLD-SECRET-n"); fields that
                        carry no secret; and a page with credentials in a
                        form, JSON and a query behind a script's escape
                        ("BODY-SECRET-n")
    /nul_name           403 with a field whose name holds a NUL byte
                        ("Set\\0Cookie: sid=NUL-SECRET")
    /seen               200; body: the targets of the requests other than
                        /seen received so far, one a line
"""

import argparse
import json
import os
import socket
import socketserver
import threading
import time
import urllib.parse

BODY_1000 = bytes((i % 251 for i in range(1000)))
# Fields named for a credential by words no list of secret words held
# whole, in the cases answers write them in.
UNLISTED_NAMES = ["X-DeviceToken", "x-pushtoken", "X-LOGINTOKEN", "X-SsoToken", "X-OAuth", "X-BasicAuth",
                  "X-ProxyAuth", "X-SessKey", "X-LoginKey", "X-Hmac", "x-hmac-sha256", "X-Mfa-Code", "X-2FA",
                  "X-Totp", "X-PIN", "X-Nonce", "X-Access", "X-Secure-Hash", "X-Macaroon", "X-Saml-Response",
                  "X-Recaptcha-Response", "X-Invite-Code"]
UNLISTED_FIELDS = b"".join(b"%s: %sFIELD-SECRET-%d\r\n" % (name.encode(), b"Bearer " if name == "X-Access" else b"", n)
                           for n, name in enumerate(UNLISTED_NAMES, 1))
UNLISTED_PAGE = (b'error=invalid_client&client_secret=BODY-SECRET-1&password=BODY-SECRET-2 '
                 b'{"access_token":"BODY-SECRET-3"} '
                 b'https://files.example.test/doc.pdf\\x3FX-Amz-Signature=BODY-SECRET-4')
KEEP = b"Connection: keep-alive\r\n"

_serial_lock = threading.Lock()
_serial = [0]
_seen_lock = threading.Lock()
_seen = []


def next_serial():
    with _serial_lock:
        _serial[0] += 1
        return _serial[0]


def read_request(stream):
    """(request line, header lines, body) or None at end of stream."""
    request_line = stream.readline()
    if not request_line:
        return None
    headers = []
    length = 0
    while True:
        line = stream.readline()
        if not line or line in (b"\r\n", b"\n"):
            break
        headers.append(line.rstrip(b"\r\n"))
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or 0)
    body = stream.read(length) if length else b""
    return request_line.rstrip(b"\r\n"), headers, body


def reply(status, body, extra=b"", length=True):
    head = b"HTTP/1.1 %d X\r\n" % status + extra
    if length:
        head += b"Content-Length: %d\r\n" % len(body)
    return head + b"\r\n" + body


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        serial = next_serial()
        drop_next = False
        while True:
            request = read_request(self.rfile)
            if request is None or drop_next:
                return
            request_line, headers, body = request
            target = request_line.split(b" ")[1].decode()
            url = urllib.parse.urlsplit(target)
            path = url.path
            out = self.wfile
            if path != "/seen":
                with _seen_lock:
                    _seen.append(target)
            if path == "/range_ignored":
                out.write(reply(200, BODY_1000))
            elif path == "/short_body":
                out.write(b"HTTP/1.1 200 X\r\nContent-Length: 1000\r\n\r\n" + BODY_1000[:10])
                out.flush()
                return
            elif path == "/no_length":
                out.write(b"HTTP/1.1 200 X\r\nConnection: close\r\n\r\n" + BODY_1000)
                out.flush()
                return
            elif path == "/chunked":
                out.write(b"HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\n\r\n"
                          b"7\r\nhello, \r\n7\r\nchunked\r\n0\r\n\r\n")
            elif path == "/slow":
                query = urllib.parse.parse_qs(url.query)
                time.sleep(int(query.get("ms", ["0"])[0]) / 1000.0)
                out.write(reply(200, b"slow"))
            elif path == "/echo":
                out.write(reply(200, b"\r\n".join([request_line] + headers) + b"\r\n\r\n" + body))
            elif path.startswith("/status/"):
                code = int(path[len("/status/"):])
                out.write(reply(code, b"status %d" % code))
            elif path in ("/conn_id", "/drop_next"):
                out.write(reply(200, b"%d" % serial, KEEP))
                drop_next = path == "/drop_next"
            elif path == "/chunked_keep":
                out.write(b"HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\n" + KEEP + b"\r\n"
                          b"7\r\nhello, \r\n7\r\nchunked\r\n0\r\n\r\n")
            elif path == "/signed_redirect":
                out.write(reply(302, b"moved", b"Set-Cookie: session=top-secret; HttpOnly\r\n"
                                b"Location: https://files.example.test/doc.pdf?sign=SIGNED-TOKEN&t=1\r\n"))
            elif path == "/folded_redirect":
                out.write(reply(302, b'<html><body><a href="https://files.example.test/doc.pdf'
                                b'?sign=PAGE-TOKEN&amp;t=1">moved</a></body></html>',
                                b"Set-Cookie: session=top-secret;\r\n"
                                b" folded=FOLDED-SECRET; HttpOnly\r\n"
                                b"Location: https://files.example.test/doc.pdf?sign=SIGNED-TOKEN&t=1\r\n"))
            elif path == "/secret_fields":
                out.write(reply(403, b"next=https%3A%2F%2Ffiles.example.test%2Fdoc.pdf"
                                b"%3Fsign%3DENCODED-TOKEN%26t%3D1 denied",
                                b"X-Plain: ok\r\n"
                                b" Set-Cookie: sid=JOINED-SECRET\r\n"
                                b"Refresh: 0; url=https://files.example.test/doc.pdf?sign=REFRESH-TOKEN\r\n"
                                b"Link: <https://files.example.test/doc.pdf?sign=LINK-TOKEN>; rel=preload\r\n"))
            elif path == "/user_parts":
                out.write(reply(403, b"<a href='https://u:BODY-PASSWORD@files.example.test/doc.pdf'>"
                                b"denied</a>",
                                b"Set-Cookie : sid=SPACED-SECRET; Comment=\"a HTTP/1\"\r\n"
                                b"Authorization : Basic SPACED-SECRET HTTP/x\r\n"
                                b"Refresh: 0; url=https://u:REFRESH-PASSWORD@files.example.test/doc.pdf\r\n"
                                b"Link: <https://u:LINK-PASSWORD@files.example.test/doc.pdf>; rel=preload\r\n"))
            elif path == "/any_spelling":
                out.write(reply(403, b'{"url":"https:\\/\\/ALICEUSER:PWSECRETPW@files.example.test\\/doc.pdf",'
                                b'"next":"https:\\u002F\\u002FALICEUSER:PWSEC?RETPW@files.example.test\\u002Fp"}',
                                b"Location: https:%2F%2FALICEUSER:PWSECRETPW@files.example.test/doc.pdf\r\n"
                                b"Refresh: 0; url=https://ALICEUSER:PWSEC\r\n RETPW@files.example.test/doc.pdf\r\n"
                                b"Link: <//ALICEUSER:PWSEC#RETPW@files.example.test/doc.pdf>; rel=preload\r\n"
                                b"X-Api-Key: KEY-SECRET\r\n"
                                b"WWW-Authenticate: Bearer realm=\"files\", token=\"TOKEN-SECRET\"\r\n"
                                b"Authentication-Info: nextnonce=\"NONCE-SECRET\"\r\n"))
            elif path == "/missed_spellings":
                out.write(reply(403, b'<a href="https:&#x2F;&#x2F;u:PAGE-PASSWORD@files.example.test&#x2F;doc.pdf">a</a> '
                                b'<a href="https://files.example.test/cb#access_token=PAGE-TOKEN">b</a> '
                                b'{"next":"https:\\/\\/files.example.test\\/p\\u003Ftoken=JSON-TOKEN"}',
                                b"Location: https://api.example.com?email=bob@corp.example\r\n"
                                b"Refresh: 0; url=https://files.example.test/cb#access_token=FRAGMENT-TOKEN\r\n"
                                b"Link: <https://files.example.test/app;jsessionid=PARAM-TOKEN>; rel=preload\r\n"
                                b"Content-Location: https:&#x2F;&#x2F;u:ENTITY-PASSWORD@files.example.test&#x2F;doc.pdf\r\n"
                                b"X-Credentials: Basic CRED-SECRET\r\n"
                                b"X-Passwd: PASSWD-SECRET\r\n"
                                b"X-Api-Sig: SIG-SECRET\r\n"
                                b"X-Proxy: u:PROXY-PASSWORD@127.0.0.1:9\r\n"
                                b"X-Request-Id: r-134\r\n"
                                b"Public-Key-Pins: max-age=10\r\n"))
            elif path == "/folded_twice":
                out.write(reply(403, b"denied", b"Refresh: 0; url=https://ALICE\r\n USER:PWSEC\r\n RETPW@files.example.test/doc.pdf\r\n"
                                b"X-After: shown\r\n"))
            elif path == "/long_page":
                # "https://u:" ends at byte 195: the password runs over byte 200.
                page = (b"x" * 185 + b"https://u:LONGPAGEPASSWORD@files.example.test/doc.pdf ").ljust(300, b"y")
                out.write(reply(403, page))
            elif path == "/folded_user_part":
                out.write(reply(200, b"ok", b"Location: https://ALICEUSER:PWSEC\r\n RETPW@files.example.test/doc.pdf\r\n"
                                b"X-After: shown\r\n"))
            elif path == "/cut_head":
                out.write(b"HTTP/1.1 200 X\r\nX-Last: shown-at-the-close\r\n")
                out.flush()
                return
            elif path == "/unlisted_fields":
                out.write(reply(403, UNLISTED_PAGE, UNLISTED_FIELDS +
                                b"Location: https://files.example.test/doc.pdf\r\n"
                                b" Set-Cookie: sid=FOLD-SECRET-1\r\n"
                                b"Vary: Accept-Encoding\r\n"
                                b" Authorization: Bearer FOLD-SECRET-2\r\n"
                                b"X-Token: FOLD-SECRET-3\r\n"
                                b"\tFOLD-SECRET-4\r\n"
                                b"X-Request-Id: r-139\r\n"
                                b"Content-Type: text/plain\r\n"))
            elif path == "/nul_name":
                out.write(reply(403, b"denied", b"Set\0Cookie: sid=NUL-SECRET\r\nX-Request-Id: r-139\r\n"))
            elif path == "/seen":
                with _seen_lock:
                    text = "".join(line + "\n" for line in _seen)
                out.write(reply(200, text.encode()))
            elif path == "/set_cookie":
                out.write(reply(200, b"cookie", b"Set-Cookie: session=top-secret\r\n"))
            else:
                out.write(reply(404, b"no such path"))
            out.flush()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("port", type=int, nargs="?", default=0)
    parser.add_argument("--ready-file", default="")
    args = parser.parse_args()
    server = Server(("127.0.0.1", args.port), Handler)
    port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    if args.ready_file:
        with open(args.ready_file + ".tmp", "w", encoding="utf-8") as f:
            json.dump({"port": port}, f)
        os.rename(args.ready_file + ".tmp", args.ready_file)
    print("listening on %d" % port, flush=True)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
