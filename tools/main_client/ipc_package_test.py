"""Tests of the package layer: cutting, size limit, ac_id, request parsing."""

import json
import struct
import unittest

import fake_program
import ipc_package as ip


def body_of(size, command="c"):
    return ip.padded_body({"command": command, "data": {}}, size)


class PackageReaderTest(unittest.TestCase):
    def test_split_package_is_cut_once_when_its_last_byte_arrives(self):
        pkg = fake_program.package({"command": "a", "data": {}})
        reader = ip.PackageReader()
        for i in range(len(pkg) - 1):
            self.assertEqual(reader.feed(pkg[i:i + 1]), [])
        self.assertEqual(reader.feed(pkg[-1:]), [pkg[5:]])

    def test_two_packages_in_one_chunk_come_out_in_order(self):
        a = fake_program.package({"command": "a", "data": {}})
        b = fake_program.package({"command": "b", "data": {}})
        self.assertEqual(ip.PackageReader().feed(a + b), [a[5:], b[5:]])

    def test_short_buffers_and_empty_bodies(self):
        reader = ip.PackageReader()
        self.assertEqual(reader.feed(b"\x02\0\0\0"), [])
        self.assertEqual(reader.pending_bytes(), 4)
        self.assertEqual(reader.feed(b"\0{}"), [b"{}"])
        self.assertEqual(ip.PackageReader().feed(b"\0\0\0\0\0"), [b""])

    def test_body_at_the_limit_is_kept_one_over_is_skipped_exactly(self):
        limit = ip.MAX_BODY_SIZE
        at_limit = body_of(limit)
        over = body_of(limit + 1)
        after = fake_program.package({"command": "after", "data": {}})
        reader = ip.PackageReader()
        self.assertEqual(reader.feed(ip.encode_package(at_limit)), [at_limit])
        stream = ip.encode_package(over) + after
        # The oversized package arrives in pieces; the skip spans the feeds.
        got = []
        for start in range(0, len(stream), 1 << 20):
            got += reader.feed(stream[start:start + (1 << 20)])
        self.assertEqual(got, [ip.Oversized(limit + 1), after[5:]])
        self.assertEqual(reader.pending_bytes(), 0)
        # Announced in one chunk, behind a package that came with it.
        self.assertEqual(reader.feed(after + struct.pack("<IB", limit + 1, 0) + b"x"),
                         [after[5:], ip.Oversized(limit + 1)])

    def test_header_written_by_encode_package(self):
        self.assertEqual(ip.encode_package(b"{}"), b"\x02\0\0\0\0{}")


class AcIdTest(unittest.TestCase):
    def test_only_plain_digits_name_a_request(self):
        cases = [("10001", 10001), ("0010001", 10001), ("0", 0), ("", 0), ("-1", 0),
                 ("10001x", 0), (" 10001", 0), ("+5", 0), ("\u0661", 0), (10001, 0),
                 (None, 0)]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(ip.parse_ac_id(text), expected)


class ParseRequestTest(unittest.TestCase):
    def test_valid_request(self):
        body = b'{"command":"lumora_isActive","data":{"ac_id":"10001","message":""}}'
        command, data, ac_id = ip.parse_request(body)
        self.assertEqual((command, ac_id), ("lumora_isActive", "10001"))
        self.assertEqual(data, {"ac_id": "10001", "message": ""})
        _, _, ac_id = ip.parse_request(b'{"command":"x","data":{"ac_id":5}}')
        self.assertEqual(ac_id, "")

    def test_unusable_bodies(self):
        cases = [b"", b"not json", b"\xff\xfe", b"[1]", b'{"data":{}}',
                 b'{"command":1,"data":{}}', b'{"command":"x"}', b'{"command":"x","data":[]}']
        for body in cases:
            with self.subTest(body=body):
                with self.assertRaises(ip.PackageError):
                    ip.parse_request(body)

    def test_bodies_are_compact_and_padding_is_exact(self):
        self.assertEqual(ip.encode_body({"a": [1, 2], "b": "é"}), '{"a":[1,2],"b":"é"}'.encode())
        body = ip.padded_body({"command": "x", "data": {"ac_id": "1"}}, 100)
        self.assertEqual(len(body), 100)
        self.assertEqual(json.loads(body)["data"]["ac_id"], "1")
        with self.assertRaises(ip.PackageError):
            ip.padded_body({"command": "x", "data": {}}, 10)


if __name__ == "__main__":
    unittest.main()
