"""Tests of the media relay's counts: what it forwards, what its rules turn
away and what the kernel dropped while it could not read.

    /usr/bin/python3 tools/media_relay/media_relay_test.py
"""

import json
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RELAY = os.path.join(HERE, "media_relay.py")
HEADER = struct.Struct(">4sBBHIQII")
HELLO, ACK, AUDIO, VIDEO, BYE = 1, 2, 3, 4, 5
COUNTS = re.compile(r"media_relay counts: received (\d+) forwarded (\d+) dropped (\d+) "
                    r"kernel_dropped (\d+)")
DEADLINE = 60


def datagram(kind, member, payload=b"", room=(5, 6)):
    return HEADER.pack(b"LMR1", kind, 0, 0, room[0], room[1], member, 0) + payload


class MediaRelayCountsTest(unittest.TestCase):
    def setUp(self):
        self.relay = subprocess.Popen([sys.executable, "-u", RELAY, "--host", "127.0.0.1",
                                       "--port", "0"], stdout=subprocess.PIPE, text=True)
        line = self.relay.stdout.readline()
        self.assertTrue(line.startswith("media_relay listening on "), line)
        self.address = ("127.0.0.1", int(line.rsplit(":", 1)[1]))
        self.sockets = []

    def tearDown(self):
        if self.relay.poll() is None:
            self.relay.kill()
        self.relay.wait()
        self.relay.stdout.close()
        for sock in self.sockets:
            sock.close()

    def member(self, member_id):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.settimeout(DEADLINE)
        self.sockets.append(sock)
        sock.sendto(datagram(HELLO, member_id), self.address)
        self.assertEqual(HEADER.unpack(sock.recv(100))[1], ACK)
        return sock

    def counts(self):
        with socket.create_connection(self.address, timeout=DEADLINE) as control:
            control.sendall(b'{"op": "counts"}\n')
            return json.loads(control.makefile().readline())

    def wait_counts(self, **wanted):
        deadline = time.monotonic() + DEADLINE
        while True:
            counts = self.counts()
            if all(counts[key] >= value for key, value in wanted.items()):
                return counts
            self.assertLess(time.monotonic(), deadline, counts)
            time.sleep(0.05)

    def printed_counts(self):
        match = COUNTS.search(self.relay.stdout.readline())
        self.assertIsNotNone(match)
        return [int(value) for value in match.groups()]

    def test_rule_drops_counted_and_printed_on_request_and_at_the_end(self):
        first, second = self.member(1), self.member(2)
        first.sendto(datagram(AUDIO, 1, b"a"), self.address)
        self.assertEqual(second.recv(100)[HEADER.size:], b"a")
        stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sockets.append(stranger)
        cases = [b"short", b"XXXX" + datagram(AUDIO, 1)[4:],   # too short, wrong magic
                 datagram(AUDIO, 1, b"forged"),                 # not from member 1's address
                 datagram(AUDIO, 7, b"unknown")]                # no such member
        for data in cases:
            stranger.sendto(data, self.address)
        counts = self.wait_counts(received=3 + len(cases), dropped=len(cases))
        self.assertEqual((counts["forwarded"], counts["dropped"], counts["kernel_dropped"]),
                         (1, len(cases), 0))
        self.relay.send_signal(signal.SIGUSR1)
        self.assertEqual(self.printed_counts(), [3 + len(cases), 1, len(cases), 0])
        self.relay.send_signal(signal.SIGTERM)
        self.assertEqual(self.printed_counts(), [3 + len(cases), 1, len(cases), 0])
        self.assertEqual(self.relay.wait(DEADLINE), 0)

    def test_kernel_drops_counted_while_the_relay_cannot_read(self):
        first = self.member(1)
        self.member(2)
        self.relay.send_signal(signal.SIGSTOP)
        try:
            # Far more than any receive queue holds.
            payload = b"v" * 8000
            for _ in range(8000):
                first.sendto(datagram(VIDEO, 1, payload), self.address)
        finally:
            self.relay.send_signal(signal.SIGCONT)
        deadline = time.monotonic() + DEADLINE
        while True:
            counts = self.counts()
            if counts["received"] + counts["kernel_dropped"] >= 2 + 8000:
                break
            self.assertLess(time.monotonic(), deadline, counts)
            time.sleep(0.05)
        self.assertGreater(counts["kernel_dropped"], 0, counts)
        self.assertEqual(counts["received"] + counts["kernel_dropped"], 2 + 8000, counts)
        self.relay.send_signal(signal.SIGTERM)
        printed = self.printed_counts()
        self.assertEqual(printed[3], counts["kernel_dropped"])


if __name__ == "__main__":
    unittest.main()
