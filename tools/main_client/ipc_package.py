"""Packages of the main-client IPC: framing, cutting and parsing.

A package is a 4-byte little-endian body length, one zero byte and a
compact JSON body. Requests of the meeting program look like

    {"command":"lumora_isActive","data":{...,"ac_id":"10001","message":""}}

and the main client answers with the same command name and the same
"ac_id" text, its own payload under "data"."data".

Usage:
    reader = PackageReader()
    for item in reader.feed(component_bytes):
        if isinstance(item, Oversized): ...   # skipped, item.length bytes
        else: request = parse_request(item)
"""

import json
import re
import struct

HEADER_SIZE = 5
MAX_BODY_SIZE = 10 * 1024 * 1024

_DIGITS = re.compile(r"[0-9]+")


class PackageError(Exception):
    """A package body is not a usable request."""


def encode_body(obj):
    """Compact JSON text of obj, as UTF-8 bytes."""
    return json.dumps(obj, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def encode_package(body):
    """Frames one body (bytes) as a package."""
    return struct.pack("<IB", len(body), 0) + bytes(body)


def padded_body(obj, size):
    """Compact JSON of obj grown to exactly size bytes.

    obj must be an object; a string member "pad" made of spaces is added to
    its "data" object (or to obj itself when it has none) to reach the size.
    """
    if not isinstance(obj, dict):
        raise PackageError("only an object can be padded")
    obj = json.loads(json.dumps(obj))
    holder = obj["data"] if isinstance(obj.get("data"), dict) else obj
    holder["pad"] = ""
    shortfall = size - len(encode_body(obj))
    if shortfall < 0:
        raise PackageError("body is already %d bytes, over %d" % (size - shortfall, size))
    holder["pad"] = " " * shortfall
    body = encode_body(obj)
    assert len(body) == size
    return body


def parse_ac_id(value):
    """The request id an "ac_id" names; 0 (no request) unless plain digits."""
    if isinstance(value, str) and _DIGITS.fullmatch(value):
        return int(value)
    return 0


class Oversized:
    """Stands in a reader's output for a package skipped as too large."""

    def __init__(self, length):
        self.length = length

    def __eq__(self, other):
        return isinstance(other, Oversized) and other.length == self.length

    def __repr__(self):
        return "Oversized(%d)" % self.length


class PackageReader:
    """Cuts a received byte stream into package bodies.

    feed() returns, in stream order, the body (bytes) of every package the
    new bytes complete, and an Oversized for each package announced larger
    than MAX_BODY_SIZE. Such a package is skipped exactly, so the package
    behind it is still read.
    """

    def __init__(self, max_body_size=MAX_BODY_SIZE):
        self._max = max_body_size
        self._buf = bytearray()
        self._skip = 0

    def pending_bytes(self):
        return len(self._buf)

    def feed(self, data):
        data = memoryview(data)
        if self._skip:
            dropped = min(self._skip, len(data))
            self._skip -= dropped
            data = data[dropped:]
        self._buf += data
        out = []
        while len(self._buf) >= HEADER_SIZE:
            (length,) = struct.unpack_from("<I", self._buf, 0)
            if length > self._max:
                whole = HEADER_SIZE + length
                dropped = min(whole, len(self._buf))
                del self._buf[:dropped]
                self._skip = whole - dropped
                out.append(Oversized(length))
                continue
            if len(self._buf) < HEADER_SIZE + length:
                break
            out.append(bytes(self._buf[HEADER_SIZE:HEADER_SIZE + length]))
            del self._buf[:HEADER_SIZE + length]
        return out


def parse_request(body):
    """Returns (command, data, ac_id text) of a request body.

    Raises PackageError when the body is not a JSON object with a string
    "command" and an object "data". ac_id text is "" when missing or not a
    string.
    """
    try:
        doc = json.loads(bytes(body).decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        raise PackageError("body is not JSON: %s" % e)
    if not isinstance(doc, dict):
        raise PackageError("body is not a JSON object")
    command, data = doc.get("command"), doc.get("data")
    if not isinstance(command, str):
        raise PackageError("body has no string \"command\"")
    if not isinstance(data, dict):
        raise PackageError("body has no object \"data\"")
    ac_id = data.get("ac_id")
    return command, data, ac_id if isinstance(ac_id, str) else ""


def reply_body(command, ac_id, payload=None, message="", with_payload=True):
    """Body of the main client's answer to a request, or of a pushed command."""
    data = {"ac_id": ac_id, "message": message}
    if with_payload:
        data["data"] = {} if payload is None else payload
    return {"command": command, "data": data}
