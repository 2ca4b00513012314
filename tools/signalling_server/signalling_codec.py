"""The signalling wire format, written from the protocol description.

Two layers:

* The long-link frame: a 16-byte big-endian header (total length with the
  header, header length 16, version 10, command, sequence) and a body.
* The package: a serialized ``Package`` (``Head`` and body) whose body is the
  command message, deflated and then enciphered as the command requires.

The generated modules of the schema (``meeting_voipsdk_cgi_pb2``) must be
importable; the build makes them with protoc from the project's schema files.

Keys: the constant AES key halves come from the public settings file, the
RSA private halves from the private test file.
"""

import json
import struct
import zlib

from cryptography.hazmat.primitives import padding as sym_padding
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import padding as rsa_padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

import meeting_voipsdk_cgi_pb2 as cgi_pb2

FRAME_HEADER = struct.Struct(">IHHII")
FRAME_HEADER_LENGTH = 16
FRAME_VERSION = 10
MAX_FRAME_LENGTH = 4 << 20

CMD_KEEPALIVE = 6
CMD_KEEPALIVE_ANSWER = 1000000006
CMD_REQUEST = 1000
CMD_SESSION = 1001
CMD_PUSH = 10000

COMPRESS_NONE = 0
COMPRESS_ZLIB = 1
CRYPT_NONE = 0
CRYPT_AES_CONSTKEY = 3
CRYPT_AES_SESSIONKEY = 4
CRYPT_RSA_PUBKEY = 5
CRYPT_RSA_BASEPUBKEY = 7

COMPRESS_THRESHOLD = 200
RSA_BLOCK = 256

# command -> (compress method, crypt method); 31 and 32 depend on the uuid.
_SESSION = (COMPRESS_ZLIB, CRYPT_AES_SESSIONKEY)
CODING = {
    5: _SESSION, 6: _SESSION,
    57: (COMPRESS_NONE, CRYPT_RSA_PUBKEY), 58: (COMPRESS_NONE, CRYPT_RSA_PUBKEY),
    59: (COMPRESS_NONE, CRYPT_RSA_BASEPUBKEY), 60: (COMPRESS_NONE, CRYPT_RSA_BASEPUBKEY),
    75: (COMPRESS_NONE, CRYPT_AES_SESSIONKEY), 76: (COMPRESS_NONE, CRYPT_AES_SESSIONKEY),
    135: _SESSION, 136: _SESSION,
    219: (COMPRESS_ZLIB, CRYPT_RSA_PUBKEY), 220: (COMPRESS_ZLIB, CRYPT_RSA_PUBKEY),
    351: _SESSION, 352: _SESSION,
    429: (COMPRESS_ZLIB, CRYPT_NONE), 430: (COMPRESS_ZLIB, CRYPT_NONE),
}
for _cmd in range(415, 433):
    if _cmd not in (429, 430):
        CODING[_cmd] = _SESSION


def coding_of(cmd, uuid):
    if cmd in (31, 32):
        return COMPRESS_ZLIB, (CRYPT_AES_SESSIONKEY if uuid else CRYPT_AES_CONSTKEY)
    return CODING.get(cmd, (COMPRESS_NONE, CRYPT_NONE))


class CodecError(Exception):
    pass


# Frames ---------------------------------------------------------------------

def make_frame(command, seq, body=b"", total=None, header_length=FRAME_HEADER_LENGTH,
               version=FRAME_VERSION):
    """A frame; |total| and |header_length| may be forged for fault tests."""
    if total is None:
        total = len(body) + FRAME_HEADER_LENGTH
    return FRAME_HEADER.pack(total & 0xFFFFFFFF, header_length & 0xFFFF, version & 0xFFFF,
                             command & 0xFFFFFFFF, seq & 0xFFFFFFFF) + body


class FrameReader:
    """Cuts frames from a byte stream; raises CodecError on a malformed one."""

    def __init__(self):
        self._buffer = b""

    def feed(self, data):
        self._buffer += data
        frames = []
        while len(self._buffer) >= FRAME_HEADER_LENGTH:
            total, header_length, version, command, seq = FRAME_HEADER.unpack_from(self._buffer)
            if (total < FRAME_HEADER_LENGTH or total > MAX_FRAME_LENGTH
                    or header_length < FRAME_HEADER_LENGTH or header_length > total):
                raise CodecError("malformed frame header %d/%d" % (total, header_length))
            if len(self._buffer) < total:
                break
            frames.append({
                "total": total, "header_length": header_length, "version": version,
                "command": command, "seq": seq,
                "body": self._buffer[header_length:total],
            })
            self._buffer = self._buffer[total:]
        return frames


# Ciphers --------------------------------------------------------------------

def _aes_key_block(key):
    return (key[:16] + b"\0" * 16)[:16]


def aes_encrypt(data, key):
    if not data or not key:
        raise CodecError("nothing to encipher or no key")
    block = _aes_key_block(key)
    padder = sym_padding.PKCS7(128).padder()
    padded = padder.update(data) + padder.finalize()
    encryptor = Cipher(algorithms.AES(block), modes.CBC(block)).encryptor()
    return encryptor.update(padded) + encryptor.finalize()


def aes_decrypt(data, key):
    if not data or not key or len(data) % 16:
        raise CodecError("AES input is not whole blocks")
    block = _aes_key_block(key)
    decryptor = Cipher(algorithms.AES(block), modes.CBC(block)).decryptor()
    padded = decryptor.update(data) + decryptor.finalize()
    unpadder = sym_padding.PKCS7(128).unpadder()
    try:
        return unpadder.update(padded) + unpadder.finalize()
    except ValueError as error:
        raise CodecError("bad AES padding") from error


def rsa_decrypt(data, private_key):
    if not data or len(data) % RSA_BLOCK:
        raise CodecError("RSA input is not whole blocks")
    plain = b""
    for offset in range(0, len(data), RSA_BLOCK):
        try:
            plain += private_key.decrypt(data[offset:offset + RSA_BLOCK], rsa_padding.PKCS1v15())
        except ValueError as error:
            raise CodecError("RSA block does not decipher") from error
    return plain


class Keys:
    def __init__(self, public_path, private_path):
        with open(public_path, encoding="utf-8") as f:
            public = json.load(f)
        with open(private_path, encoding="utf-8") as f:
            private = json.load(f)
        self.const_aes = (bytes.fromhex(public["voip_aes_const_key_first_half"])
                          + bytes.fromhex(public["voip_aes_const_key_second_half"]))
        self.rsa = serialization.load_pem_private_key(
            private["voip_rsa_private_pem"].encode(), password=None)
        self.base_rsa = serialization.load_pem_private_key(
            private["voip_base_rsa_private_pem"].encode(), password=None)


# Packages -------------------------------------------------------------------

def decode_request(data, keys, session_key):
    """(head, body) of a request package; raises CodecError."""
    package = cgi_pb2.Package()
    try:
        package.ParseFromString(data)
    except Exception as error:  # the runtime raises DecodeError
        raise CodecError("package does not parse") from error
    head = package.head
    body = package.body
    if body:
        method = head.cryptMethod
        if method == CRYPT_AES_CONSTKEY:
            body = aes_decrypt(body, keys.const_aes)
        elif method == CRYPT_AES_SESSIONKEY:
            body = aes_decrypt(body, session_key)
        elif method == CRYPT_RSA_PUBKEY:
            body = rsa_decrypt(body, keys.rsa)
        elif method == CRYPT_RSA_BASEPUBKEY:
            body = rsa_decrypt(body, keys.base_rsa)
        if head.compressMethod == COMPRESS_ZLIB:
            try:
                body = zlib.decompress(body)
            except zlib.error as error:
                raise CodecError("body does not inflate") from error
    if head.HasField("uncompressedLen") and head.uncompressedLen != len(body):
        raise CodecError("uncompressedLen %d but %d bytes" % (head.uncompressedLen, len(body)))
    return head, body


def encode_reply(request_head, ret, body, keys, session_key, cmd=None):
    """The reply package to |request_head|; the body is coded by the reply's
    command as a client would code a request, except that RSA methods leave
    it plain (no client deciphers them)."""
    head = cgi_pb2.Head()
    head.cmd = cmd if cmd is not None else request_head.cmd + 1
    head.seqNo = request_head.seqNo
    head.uuid = request_head.uuid
    head.ret = ret
    compress, crypt = coding_of(head.cmd, request_head.uuid)
    coded = body
    if compress == COMPRESS_ZLIB and len(body) > COMPRESS_THRESHOLD:
        coded = zlib.compress(body)
    else:
        compress = COMPRESS_NONE
    if coded and crypt == CRYPT_AES_CONSTKEY:
        coded = aes_encrypt(coded, keys.const_aes)
    elif coded and crypt == CRYPT_AES_SESSIONKEY:
        coded = aes_encrypt(coded, session_key)
    head.compressMethod = compress
    head.cryptMethod = crypt
    head.uncompressedLen = len(body)
    head.checkedTimeMs = 1700000000000
    package = cgi_pb2.Package()
    package.head.CopyFrom(head)
    package.body = coded
    return package.SerializeToString()


def head_fields(head):
    """The present fields of a head, by name; bytes as text or hex."""
    fields = {}
    for descriptor, value in head.ListFields():
        if isinstance(value, bytes):
            try:
                value = value.decode("ascii")
            except UnicodeDecodeError:
                value = value.hex()
        fields[descriptor.name] = value
    return fields
