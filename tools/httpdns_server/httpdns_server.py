#!/usr/bin/python3
"""A stand-in HTTP DNS service on loopback for the resolver's tests.

    httpdns_server.py CONFIG_JSON READY_FILE

Queries: plain HTTP GETs on every listener address, all on one port,

    /d?dn=<hex of DES-ECB(name)>&id=2&ttl=1&type=a|aaaa

The name is deciphered with the service key (single DES, ECB, PKCS#5
padding), looked up in the answers table, and the answer text
"ip;ip,ttl" goes back as the lowercase hex of its DES-ECB encipherment.
A name without an answer gets an empty body.

The server list (BGP list): an HTTPS GET of /zh_CN/app_bgp.js on the TLS
listener, answered with the plain text of "bgp.body".

CONFIG_JSON is read again on every request, so a test changes answers and
faults by rewriting it:

    {"key": "8 chars!",
     "listeners": {"127.0.0.2": "normal", "127.0.0.3": "empty"},
     "port": 0,
     "answers": {"gap.example": {"a": ["10.0.0.1"], "aaaa": ["fd00::1"], "ttl": 600}},
     "wrong_answers": {"a": ["192.0.2.66"], "aaaa": ["2001:db8::66"]},
     "hold_seconds": 30,
     "bgp": {"address": "127.0.0.1", "port": 0, "cert": "leaf.pem",
             "key": "leaf.key", "body": "127.0.0.2;127.0.0.3;3", "mode": "normal"},
     "log": "requests.jsonl"}

Listener modes (faults):
    normal   the answer from the table
    empty    an answer that holds no address: "no-address;no-address,600"
    wrong    the addresses of "wrong_answers" instead of the table's
    garbage  a body that is not hexadecimal
    badkey   the answer enciphered under another key
    error    HTTP 500
    timeout  holds the connection "hold_seconds", then closes it unanswered
    drop     closes the connection unanswered
The BGP listener knows normal, error, garbage ("no addresses here") and
timeout.

Each request is appended to the log as one JSON object per line:
{"listener": address, "path": path, "name": deciphered name or null,
 "type": "a"|"aaaa"|null, "id": id or null, "mode": mode}.

When every listener is bound, READY_FILE receives {"port": P, "bgp_port": Q}.
"""

import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "test_support"))
import stand_in_ports  # noqa: E402

CONFIG_PATH = sys.argv[1] if len(sys.argv) > 1 else ""
_log_lock = threading.Lock()


def load_config():
    with open(CONFIG_PATH, "r", encoding="utf-8") as f:
        return json.load(f)


def des(key):
    # Triple DES with K1 = K2 = K3 is single DES.
    return Cipher(algorithms.TripleDES(key.encode("latin-1") * 3), modes.ECB())


def encipher(key, text):
    padder = padding.PKCS7(64).padder()
    data = padder.update(text) + padder.finalize()
    encryptor = des(key).encryptor()
    return encryptor.update(data) + encryptor.finalize()


def decipher(key, data):
    decryptor = des(key).decryptor()
    plain = decryptor.update(data) + decryptor.finalize()
    unpadder = padding.PKCS7(64).unpadder()
    return unpadder.update(plain) + unpadder.finalize()


def log_request(config, entry):
    path = config.get("log")
    if not path:
        return
    with _log_lock:
        with open(path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


class QueryHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        config = load_config()
        listener = self.server.server_address[0]
        mode = config.get("listeners", {}).get(listener, "normal")
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        entry = {"listener": listener, "path": self.path, "name": None,
                 "type": query.get("type", [None])[0], "id": query.get("id", [None])[0],
                 "mode": mode}
        key = config["key"]
        try:
            entry["name"] = decipher(key, bytes.fromhex(query.get("dn", [""])[0])).decode("utf-8")
        except Exception:
            entry["name"] = None
        log_request(config, entry)

        if mode == "drop":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if mode == "timeout":
            time.sleep(float(config.get("hold_seconds", 30)))
            self.close_connection = True
            return
        if mode == "error":
            self.reply(500, b"server error")
            return
        if mode == "garbage":
            self.reply(200, b"this is not hexadecimal")
            return
        if url.path != "/d" or entry["name"] is None or entry["type"] not in ("a", "aaaa") \
                or entry["id"] != "2":
            self.reply(400, b"")
            return

        answer = config.get("answers", {}).get(entry["name"])
        if mode == "empty":
            text = "no-address;no-address,600"
        elif answer is None:
            self.reply(200, b"")
            return
        else:
            ips = answer.get(entry["type"], [])
            if mode == "wrong":
                ips = config.get("wrong_answers", {}).get(entry["type"], [])
            text = ";".join(ips) + "," + str(answer.get("ttl", 600))
        answer_key = key if mode != "badkey" else "Wr0ngKey"
        self.reply(200, encipher(answer_key, text.encode("utf-8")).hex().encode("ascii"))


class BgpHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        config = load_config()
        bgp = config.get("bgp", {})
        mode = bgp.get("mode", "normal")
        log_request(config, {"listener": "bgp", "path": self.path, "name": None, "type": None,
                             "id": None, "mode": mode})
        if mode == "timeout":
            time.sleep(float(config.get("hold_seconds", 30)))
            self.close_connection = True
            return
        if self.path != "/zh_CN/app_bgp.js" or mode == "error":
            status, body = (404 if mode != "error" else 500), b"not here"
        elif mode == "garbage":
            status, body = 200, b"no addresses here"
        else:
            status, body = 200, bgp.get("body", "").encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/javascript")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def bind_listeners(addresses, port):
    """All listeners on one port (stand_in_ports.sockets_on_one_port()):
    with port 0, one free on every address."""
    if not addresses:
        return [], port
    sockets = stand_in_ports.sockets_on_one_port(
        [(address, socket.SOCK_STREAM) for address in addresses], port,
        backlog=Server.request_queue_size)
    return [stand_in_ports.serve_on(Server, sock, QueryHandler) for sock in sockets], \
        sockets[0].getsockname()[1]


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    config = load_config()
    servers, port = bind_listeners(list(config.get("listeners", {}).keys()), config.get("port", 0))
    bgp_port = 0
    bgp = config.get("bgp")
    if bgp:
        bgp_server = Server((bgp.get("address", "127.0.0.1"), bgp.get("port", 0)), BgpHandler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(bgp["cert"], bgp["key"])
        bgp_server.socket = context.wrap_socket(bgp_server.socket, server_side=True)
        bgp_port = bgp_server.server_address[1]
        servers.append(bgp_server)
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    ready = sys.argv[2]
    with open(ready + ".tmp", "w", encoding="utf-8") as f:
        json.dump({"port": port, "bgp_port": bgp_port}, f)
    os.rename(ready + ".tmp", ready)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    sys.exit(main())
