"""The framework's CGI packet framing, written from the wire format alone.

A packet is: a marker byte, the big-endian 32-bit length L of the head
section, the head section (a serialized head, AES-enciphered under the head
key when one is known), the body section (enciphered under the body key
when one is known; its length is the head's bodylen) and a closing marker.
The opening marker is 0x2F when the head is enciphered, else 0x1F; the
closing one is 0x2F when the body is enciphered, else 0x1F.

The envelope of an enciphered section: a random 16-byte IV in the clear,
then AES-128-CBC under the key and that IV of: the data, 4 filler bytes,
the FNV-1a 32-bit checksum (big-endian) over data and filler, and PKCS#7
padding.

Head and body codecs are passed in (the generated protobuf classes), so
this module needs only the cryptography package.
"""

import os
import struct

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

MARK_PLAIN = 0x1F
MARK_CIPHER = 0x2F

# The framing's result codes.
OK = 0
SERIALIZE_FAILED = -10001
ENCRYPT_FAILED = -10002
DIRTY_DATA = -10003
BAD_FORMAT = -10005
NO_HEAD_KEY = -10006
DECRYPT_FAILED = -10007


class EnvelopeError(Exception):
    def __init__(self, code):
        super().__init__("envelope error %d" % code)
        self.code = code


def fnv1a32(data, seed=0x811C9DC5):
    value = seed
    for byte in data:
        value ^= byte
        value = (value * 16777619) & 0xFFFFFFFF
    return value


def _key16(key):
    if len(key) < 16:
        raise EnvelopeError(-2)
    return bytes(key[:16])


def envelope_encrypt(key, data):
    """Options 3: filler and checksum."""
    filler = os.urandom(4)
    checked = bytes(data) + filler
    plain = checked + struct.pack(">I", fnv1a32(checked))
    pad = 16 - len(plain) % 16
    plain += bytes([pad]) * pad
    iv = os.urandom(16)
    encryptor = Cipher(algorithms.AES(_key16(key)), modes.CBC(iv)).encryptor()
    return iv + encryptor.update(plain) + encryptor.finalize()


def envelope_decrypt(key, envelope):
    """Inverse of envelope_encrypt; raises EnvelopeError with the code."""
    if len(envelope) < 32 or (len(envelope) - 16) % 16:
        raise EnvelopeError(-3)
    decryptor = Cipher(algorithms.AES(_key16(key)), modes.CBC(envelope[:16])).decryptor()
    plain = decryptor.update(envelope[16:]) + decryptor.finalize()
    pad = plain[-1]
    if pad < 1 or pad > 16 or plain[-pad:] != bytes([pad]) * pad:
        raise EnvelopeError(-6)
    unpadded = plain[:-pad]
    if len(unpadded) < 8:
        raise EnvelopeError(-6)
    checked, checksum = unpadded[:-4], unpadded[-4:]
    if fnv1a32(checked) != struct.unpack(">I", checksum)[0]:
        raise EnvelopeError(-8)
    return checked[:-4]


def frame(head, body, hkey=b"", sk2=b""):
    """Frames |body| under |head| (a protobuf message with a bodylen field,
    which is set to the body section's length). Returns (code, packet,
    head bytes as they stand in the packet before encipherment)."""
    section = bytes(body)
    if sk2:
        try:
            section = envelope_encrypt(sk2, section)
        except EnvelopeError:
            return ENCRYPT_FAILED, b"", b""
    head.bodylen = len(section)
    head_bytes = head.SerializeToString()
    head_section = head_bytes
    if hkey:
        try:
            head_section = envelope_encrypt(hkey, head_bytes)
        except EnvelopeError:
            return ENCRYPT_FAILED, b"", b""
    packet = bytes([MARK_CIPHER if hkey else MARK_PLAIN])
    packet += struct.pack(">I", len(head_section)) + head_section + section
    packet += bytes([MARK_CIPHER if sk2 else MARK_PLAIN])
    return OK, packet, head_bytes


def unframe(packet, head, hkey=b"", sk2=b""):
    """Reads |packet| into |head| (an empty protobuf message with a bodylen
    field). Returns (code, plain body)."""
    packet = bytes(packet)
    if not packet or packet[0] not in (MARK_PLAIN, MARK_CIPHER):
        return BAD_FORMAT, b""
    if packet[-1] not in (MARK_PLAIN, MARK_CIPHER):
        return BAD_FORMAT, b""
    if packet[0] == MARK_CIPHER and not hkey:
        return NO_HEAD_KEY, b""
    if len(packet) < 5:
        return DIRTY_DATA, b""
    head_len = struct.unpack(">I", packet[1:5])[0]
    if 5 + head_len > len(packet):
        return DIRTY_DATA, b""
    head_section = packet[5:5 + head_len]
    if packet[0] == MARK_CIPHER:
        try:
            head_section = envelope_decrypt(hkey, head_section)
        except EnvelopeError:
            return DECRYPT_FAILED, b""
    try:
        head.ParseFromString(head_section)
    except Exception:  # protobuf's DecodeError and friends
        return DIRTY_DATA, b""
    end = 5 + head_len + head.bodylen
    if end > len(packet):
        return BAD_FORMAT, b""
    section = packet[5 + head_len:end]
    if sk2:
        try:
            section = envelope_decrypt(sk2, section)
        except EnvelopeError:
            return DECRYPT_FAILED, b""
    return OK, section
