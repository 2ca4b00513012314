"""Pushed records for the GAP stand-in: a record is what the push service
deciphers with the account's login keys, framed like a CGI reply.

    record(cmd=65540, seq=7, body=b"...", hkey=b"0123456789abcdef",
           sk2=b"fedcba9876543210", rsp_code=0)

Framing: a marker byte (0x2F when the head section is enciphered, else
0x1F), the big-endian 32-bit length of the head section, the head section,
the body section and a closing marker (0x2F when the body is enciphered).
The head is a response head written field by field here: cmd (5), seq (6),
rsp_code (7) and bodylen (8), the length of the body section. An enciphered
section is a random 16-byte IV and AES-128-CBC under the first 16 bytes of
the key of: the data, 4 filler bytes, the FNV-1a 32-bit checksum of data
and filler (big-endian) and PKCS#7 padding.

"garbage_body" replaces the body section by bytes that do not decipher.
"""

import os
import struct

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

MARK_PLAIN = 0x1F
MARK_CIPHER = 0x2F


def _varint(value):
    value &= (1 << 64) - 1
    out = b""
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out += bytes([byte | 0x80])
        else:
            return out + bytes([byte])


def _field(number, value):
    return _varint(number << 3) + _varint(value)


def _fnv1a32(data):
    value = 0x811C9DC5
    for byte in data:
        value ^= byte
        value = (value * 16777619) & 0xFFFFFFFF
    return value


def _envelope(key, data):
    checked = bytes(data) + os.urandom(4)
    plain = checked + struct.pack(">I", _fnv1a32(checked))
    pad = 16 - len(plain) % 16
    plain += bytes([pad]) * pad
    iv = os.urandom(16)
    encryptor = Cipher(algorithms.AES(bytes(key[:16])), modes.CBC(iv)).encryptor()
    return iv + encryptor.update(plain) + encryptor.finalize()


def record(cmd, seq, body, hkey, sk2, rsp_code=0, garbage_body=False):
    section = _envelope(sk2, body) if sk2 else bytes(body)
    if garbage_body:
        section = os.urandom(len(section))
    head = _field(5, cmd) + _field(6, seq)
    if rsp_code:
        head += _field(7, rsp_code)
    head += _field(8, len(section))
    head_section = _envelope(hkey, head) if hkey else head
    packet = bytes([MARK_CIPHER if hkey else MARK_PLAIN])
    packet += struct.pack(">I", len(head_section)) + head_section + section
    packet += bytes([MARK_CIPHER if sk2 else MARK_PLAIN])
    return packet


def from_command(item):
    """A record from a control command's item: {"cmd", "seq", "body" (hex),
    "hkey", "sk2" (text), "rsp_code", "garbage_body"}."""
    return record(item["cmd"], item.get("seq", 1), bytes.fromhex(item.get("body", "")),
                  item.get("hkey", "").encode(), item.get("sk2", "").encode(),
                  item.get("rsp_code", 0), item.get("garbage_body", False))


def _bytes_field(number, value):
    return _varint(number << 3 | 2) + _varint(len(value)) + value


# The QR-code scan result as the push carries it (jvkauth.CheckQrcodeRsp):
# the varint and the bytes fields by number.
QRCODE_VARINTS = {"status": 1, "vid": 4, "corpid": 11, "gid": 14, "is_bind_hcv": 16}
QRCODE_BYTES = {"nick_name": 5, "qrcode_key": 10, "tgt": 18, "sk1": 20}


def qrcode_status(fields):
    """A pushed QR-code scan result from a control command's "qrcode"
    object: the names of QRCODE_VARINTS (numbers) and QRCODE_BYTES (text)."""
    data = b""
    for name, value in sorted(fields.items(), key=lambda item: item[0]):
        if name in QRCODE_VARINTS:
            data += _field(QRCODE_VARINTS[name], int(value))
        elif name in QRCODE_BYTES:
            data += _bytes_field(QRCODE_BYTES[name], value.encode())
        else:
            raise ValueError("unknown QR-code field %s" % name)
    return data
