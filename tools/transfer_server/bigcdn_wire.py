"""The big-CDN upload wire of the transfer stand-in, in its own code: the
20-byte package head and the few protobuf messages it reads and writes
(proto2 wire format by hand: varints and length-delimited fields).

Package: marker 0xBD, total length, head length, body length (big-endian
32-bit), seven bytes of 0x01; then the head section (one Chirrac2cMsg) and
the body section (a part's bytes).

Chirrac2cMsg: 1 type; 50/51 handshake request/reply; 100/101 upload init;
102/103 upload part; 104/105 upload finish.
"""

import struct

MARKER = 0xBD
HEAD_SIZE = 20

HANDSHAKE_REQ, HANDSHAKE_RSP = 50, 51
INIT_REQ, INIT_RSP = 100, 101
PART_REQ, PART_RSP = 102, 103
FINISH_REQ, FINISH_RSP = 104, 105


def read_varint(data, at):
    value = shift = 0
    while True:
        if at >= len(data):
            raise ValueError("varint cut off")
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        if not byte & 0x80:
            return value, at
        shift += 7
        if shift > 63:
            raise ValueError("varint too long")


def decode(data):
    """{field number: [int or bytes, ...]} of one message."""
    fields = {}
    at = 0
    while at < len(data):
        key, at = read_varint(data, at)
        number, kind = key >> 3, key & 7
        if kind == 0:
            value, at = read_varint(data, at)
        elif kind == 2:
            length, at = read_varint(data, at)
            if at + length > len(data):
                raise ValueError("field cut off")
            value, at = data[at:at + length], at + length
        elif kind == 1:
            value, at = data[at:at + 8], at + 8
        elif kind == 5:
            value, at = data[at:at + 4], at + 4
        else:
            raise ValueError("wire type %d" % kind)
        fields.setdefault(number, []).append(value)
    return fields


def first(fields, number, default=None):
    values = fields.get(number)
    return values[0] if values else default


def varint(value):
    if value < 0:
        value += 1 << 64
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def encode(pairs):
    """A message of (field number, int or bytes) pairs, in order."""
    out = bytearray()
    for number, value in pairs:
        if isinstance(value, int):
            out += varint(number << 3) + varint(value)
        else:
            if isinstance(value, str):
                value = value.encode()
            out += varint((number << 3) | 2) + varint(len(value)) + value
    return bytes(out)


def pack(head, body=b""):
    return (struct.pack(">BIII", MARKER, HEAD_SIZE + len(head) + len(body), len(head), len(body))
            + b"\x01" * 7 + head + body)


def unpack(package):
    """(head section, body section) of a request package, or None."""
    if len(package) < HEAD_SIZE or package[0] != MARKER:
        return None
    total, head_length, body_length = struct.unpack(">III", package[1:13])
    if total != HEAD_SIZE + head_length + body_length or len(package) < total:
        return None
    head = package[HEAD_SIZE:HEAD_SIZE + head_length]
    return head, package[HEAD_SIZE + head_length:total]


def envelope(kind, number, message):
    return encode([(1, kind), (number, message)])
