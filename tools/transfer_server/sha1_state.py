#!/usr/bin/python3
"""A plain SHA-1 that shows its chaining state, for checking the big-CDN
block digests ("sumsha") of the client.

    sha1_state.py FILE STEP [LENGTH ...]

Hashes FILE in order with a SHA-1 of its own and prints, for every
multiple of STEP bytes below the file's length, "state OFFSET HEX": the
five state words h0..h4 after that many bytes, each least significant byte
first. Then, for each LENGTH, "digest LENGTH HEX": the standard digest of
the first LENGTH bytes (from hashlib).
"""

import hashlib
import struct
import sys

MASK = 0xFFFFFFFF


def rotl(value, count):
    return ((value << count) | (value >> (32 - count))) & MASK


class Sha1:
    def __init__(self):
        self.h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0]

    def block(self, chunk):
        w = list(struct.unpack(">16I", chunk))
        for i in range(16, 80):
            w.append(rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1))
        a, b, c, d, e = self.h
        for i in range(80):
            if i < 20:
                f, k = (b & c) | (~b & d), 0x5A827999
            elif i < 40:
                f, k = b ^ c ^ d, 0x6ED9EBA1
            elif i < 60:
                f, k = (b & c) | (b & d) | (c & d), 0x8F1BBCDC
            else:
                f, k = b ^ c ^ d, 0xCA62C1D6
            a, b, c, d, e = (rotl(a, 5) + (f & MASK) + e + k + w[i]) & MASK, a, rotl(b, 30), c, d
        self.h = [(x + y) & MASK for x, y in zip(self.h, (a, b, c, d, e))]

    def state_le(self):
        """h0..h4, each least significant byte first."""
        return b"".join(struct.pack("<I", x) for x in self.h)


def main():
    path, step = sys.argv[1], int(sys.argv[2])
    if step <= 0 or step % 64:
        sys.stderr.write("STEP must be a positive multiple of 64\n")
        return 2
    with open(path, "rb") as f:
        data = f.read()
    sha = Sha1()
    for offset in range(0, len(data) - len(data) % 64, 64):
        sha.block(data[offset:offset + 64])
        done = offset + 64
        if done % step == 0 and done < len(data):
            print("state %d %s" % (done, sha.state_le().hex()))
    for length in sys.argv[3:]:
        print("digest %s %s" % (length, hashlib.sha1(data[:int(length)]).hexdigest()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
