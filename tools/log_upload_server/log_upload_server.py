#!/usr/bin/python3
"""A loopback stand-in for the family's log-upload service, for the tests
and the demo. It speaks the upload wire from its own code.

    log_upload_server.py --tls CERT KEY --capture DIR [--bind 127.0.0.1]
                         [--port 0] [--ready-file F] [--mode ok|fail|garbage]

Upload: POST /cgi-bin/log_upload?outputf=json&inputc=utf-8&outputc=utf-8
&func=LogUploadNSid&rid=RID with a multipart/form-data body (the boundary
from the Content-Type header). Each request is kept in DIR as N.body (the
body exactly as received) and N.json (method, path, query, headers, and the
form's parts: name, file name, content type and length per part, text
values, in order); an uploaded file part is also saved as N.<file name>.
The answer is JSON:

    mode ok       200 {"ret": 0, "rid": RID, "msg": "ok"} for a well-formed
                  upload; 400 {"ret": -2, ...} for a malformed one
    mode fail     503 {"ret": -1, "msg": "service unavailable"}
    mode garbage  200 with a body that is not JSON

Bodies over 64 MiB are refused with 413. The ready file (JSON) holds
{"address", "port"} once the server listens. Runs until SIGTERM or SIGINT.
"""

import argparse
import json
import os
import signal
import socketserver
import ssl
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer

MAX_BODY = 64 << 20


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def parse_multipart(body, boundary):
    """The parts of a multipart body: a list of dicts, or None when the
    body does not follow the form encoding."""
    delimiter = b"--" + boundary
    if not body.startswith(delimiter):
        return None
    parts = []
    position = 0
    while True:
        if not body.startswith(delimiter, position):
            return None
        position += len(delimiter)
        if body.startswith(b"--", position):
            return parts
        if not body.startswith(b"\r\n", position):
            return None
        position += 2
        header_end = body.find(b"\r\n\r\n", position)
        if header_end < 0:
            return None
        headers = {}
        for line in body[position:header_end].split(b"\r\n"):
            key, _, value = line.decode("utf-8", "replace").partition(":")
            headers[key.strip().lower()] = value.strip()
        position = header_end + 4
        end = body.find(b"\r\n" + delimiter, position)
        if end < 0:
            return None
        disposition = headers.get("content-disposition", "")
        fields = {}
        for item in disposition.split(";")[1:]:
            key, _, value = item.strip().partition("=")
            fields[key] = value.strip('"')
        parts.append({"name": fields.get("name"), "filename": fields.get("filename"),
                      "content_type": headers.get("content-type"),
                      "data": body[position:end]})
        position = end + 2


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write("log_upload_server: " + (fmt % args) + "\n")

    def answer(self, status, payload):
        data = payload if isinstance(payload, bytes) else json.dumps(payload).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        state = self.server.state
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        try:
            length = int(self.headers.get("Content-Length", "-1"))
        except ValueError:
            length = -1
        if length < 0 or length > MAX_BODY:
            self.answer(413, {"ret": -3, "msg": "body too large or without length"})
            return
        body = self.rfile.read(length)
        with state["lock"]:
            state["count"] += 1
            number = state["count"]
        content_type = self.headers.get("Content-Type", "")
        boundary = None
        for item in content_type.split(";"):
            key, _, value = item.strip().partition("=")
            if key == "boundary":
                boundary = value.encode()
        parts = parse_multipart(body, boundary) if boundary else None
        record = {"method": "POST", "path": url.path, "query": query,
                  "headers": {k: v for k, v in self.headers.items()},
                  "parts": None}
        if parts is not None:
            record["parts"] = []
            for part in parts:
                entry = {"name": part["name"], "filename": part["filename"],
                         "content_type": part["content_type"], "length": len(part["data"])}
                if part["filename"] is None:
                    entry["value"] = part["data"].decode("utf-8", "replace")
                else:
                    safe = os.path.basename(part["filename"]) or "file"
                    with open(os.path.join(state["capture"], "%d.%s" % (number, safe)), "wb") as f:
                        f.write(part["data"])
                record["parts"].append(entry)
        with open(os.path.join(state["capture"], "%d.body" % number), "wb") as f:
            f.write(body)
        with open(os.path.join(state["capture"], "%d.json.tmp" % number), "w") as f:
            json.dump(record, f, indent=2)
        os.rename(os.path.join(state["capture"], "%d.json.tmp" % number),
                  os.path.join(state["capture"], "%d.json" % number))

        mode = state["mode"]
        if mode == "fail":
            self.answer(503, {"ret": -1, "msg": "service unavailable"})
        elif mode == "garbage":
            self.answer(200, b"<html>not json</html>")
        elif (url.path != "/cgi-bin/log_upload" or query.get("func") != "LogUploadNSid"
              or not query.get("rid") or not parts
              or not any(p["filename"] for p in parts)):
            self.answer(400, {"ret": -2, "msg": "malformed upload"})
        else:
            self.answer(200, {"ret": 0, "rid": query["rid"], "msg": "ok"})

    def do_GET(self):
        self.answer(405, {"ret": -4, "msg": "POST only"})


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--ready-file", default="")
    parser.add_argument("--mode", choices=["ok", "fail", "garbage"], default="ok")
    args = parser.parse_args()

    os.makedirs(args.capture, mode=0o700, exist_ok=True)
    server = Server((args.bind, args.port), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.tls[0], args.tls[1])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.state = {"lock": threading.Lock(), "count": 0, "capture": args.capture,
                    "mode": args.mode}

    def stop(signum, frame):
        threading.Thread(target=server.shutdown, daemon=True).start()
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    if args.ready_file:
        with open(args.ready_file + ".tmp", "w") as f:
            json.dump({"address": args.bind, "port": server.server_address[1]}, f)
        os.rename(args.ready_file + ".tmp", args.ready_file)
    print("log_upload_server listening on %s:%d" % (args.bind, server.server_address[1]),
          flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
