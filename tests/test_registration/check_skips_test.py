#!/usr/bin/python3
"""Runs scripts/check_skips.py on small JUnit files of ctest's form.

  check_skips_test.py <path of check_skips.py>
"""

import os
import subprocess
import sys
import tempfile
import unittest
from xml.sax.saxutils import escape

CHECKER = None

OK_TEST = """[ RUN      ] CameraTest.ListsDevices
[       OK ] CameraTest.ListsDevices (3 ms)
"""


def gtest_skip(test, reason):
    return ("[ RUN      ] %s\n/src/camera_unittest.cc:103: Skipped\n%s\n"
            "[  SKIPPED ] %s (0 ms)\n" % (test, reason, test))


def junit(*cases):
    """|cases|: (entry name, ctest status, output)."""
    body = "".join(
        '<testcase name="%s" classname="%s" time="0.1" status="%s">'
        '<system-out>%s</system-out></testcase>\n' % (name, name, status, escape(out))
        for name, status, out in cases)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<testsuite name="(empty)" tests="%d">\n%s</testsuite>\n' % (len(cases), body))


class CheckSkipsTest(unittest.TestCase):

    def run_checker(self, xml, sanitize=None):
        with tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False) as f:
            f.write(xml)
        args = [] if sanitize is None else ["--sanitize=" + sanitize]
        try:
            done = subprocess.run([sys.executable, CHECKER] + args + [f.name],
                                  capture_output=True, text=True, timeout=60)
        finally:
            os.unlink(f.name)
        return done.returncode, done.stdout

    def test_cases(self):
        camera = "no V4L2 camera on this machine (no /dev/video*)"
        cases = [
            # (what, entries, exit code, lines the output must hold)
            ("a suite that passes with an allowed skip beside passing tests",
             [("camera_unittests:CameraTest", "run",
               OK_TEST + gtest_skip("CameraTest.RealCamera", camera) + OK_TEST)],
             0, ["allowed   CameraTest.RealCamera: " + camera]),
            ("a suite that passes with a skip for a reason not allowed",
             [("net_unittests:ProxyTest", "run",
               OK_TEST + gtest_skip("ProxyTest.ThroughTinyproxy", "tinyproxy not found"))],
             1, ["NOT ALLOWED ProxyTest.ThroughTinyproxy: tinyproxy not found", "FAILED: 1 test"]),
            ("two skips in one suite, each judged on its own",
             [("camera_unittests:CameraTest", "run",
               gtest_skip("CameraTest.RealCamera", camera) +
               gtest_skip("CameraTest.Mirror", "flaky here"))],
             1, ["allowed   CameraTest.RealCamera", "NOT ALLOWED CameraTest.Mirror: flaky here"]),
            ("a passing test that logs a line ending in Skipped",
             [("sync_unittests:SyncTest", "run",
               "[ RUN      ] SyncTest.Idle\nsync.cc:40: Skipped\nnothing to upload\n"
               "[       OK ] SyncTest.Idle (1 ms)\n")],
             0, ["=== no test was skipped ==="]),
            ("a self-test that exits 77 with its reason",
             [("main_client_selftest_other_user", "notrun",
               'SKIPPED other_user: needs root to act as the second user "nobody"\n')],
             0, ['allowed   main_client_selftest_other_user: needs root']),
            ("a self-test skipped without a reason",
             [("gap_server_selftest", "notrun", "")],
             1, ["NOT ALLOWED gap_server_selftest: notrun"]),
            ("entries ctest reports as disabled are not skips",
             [("demo_unittests:Halves", "disabled", "")],
             0, ["=== no test was skipped ==="]),
        ]
        for what, entries, code, lines in cases:
            with self.subTest(what):
                rc, out = self.run_checker(junit(*entries))
                self.assertEqual(rc, code, out)
                for line in lines:
                    self.assertIn(line, out)

    def test_sanitizer_skips(self):
        tsan = "Qt's D-Bus thread is invisible under ThreadSanitizer"
        asan = "the crash handler cannot see its own signal under AddressSanitizer"
        ubsan = "a deliberate overflow trips the UndefinedBehaviorSanitizer"
        cases = [
            # (what, SANITIZE or None for no argument, skip reason, exit code, lines)
            ("a ThreadSanitizer skip in a thread build", "thread", tsan, 0,
             ["allowed   BusTest.Inhibit: " + tsan]),
            ("the same skip in a normal build", None, tsan, 1,
             ["NOT ALLOWED BusTest.Inhibit: " + tsan, "FAILED: 1 test"]),
            ("the same skip with an empty SANITIZE", "", tsan, 1,
             ["NOT ALLOWED BusTest.Inhibit"]),
            ("the same skip in an address build", "address,undefined", tsan, 1,
             ["NOT ALLOWED BusTest.Inhibit",
              "or this build's sanitizer (address,undefined)"]),
            ("an AddressSanitizer skip in an address build", "address,undefined", asan, 0,
             ["allowed   BusTest.Inhibit"]),
            ("an UndefinedBehaviorSanitizer skip in an address build", "address,undefined",
             ubsan, 0, ["allowed   BusTest.Inhibit"]),
            ("an AddressSanitizer skip in a thread build", "thread", asan, 1,
             ["NOT ALLOWED BusTest.Inhibit"]),
            ("the short name is not the sanitizer's name", "thread",
             "QtDBus's thread is invisible to TSan", 1, ["NOT ALLOWED BusTest.Inhibit"]),
            ("the camera's reason holds in a sanitizer build too", "thread",
             "no V4L2 camera on this machine", 0, ["allowed   BusTest.Inhibit"]),
            ("a sanitizer this script does not know", "memory", tsan, 2,
             ["unknown sanitizer in --sanitize=memory"]),
        ]
        for what, sanitize, reason, code, lines in cases:
            with self.subTest(what):
                entries = [("bus_unittests:BusTest", "run",
                            OK_TEST + gtest_skip("BusTest.Inhibit", reason) + OK_TEST)]
                rc, out = self.run_checker(junit(*entries), sanitize)
                self.assertEqual(rc, code, out)
                for line in lines:
                    self.assertIn(line, out)

    def test_unreadable_file_fails(self):
        rc, out = self.run_checker("<testsuite><testcase")
        self.assertEqual(rc, 1)
        self.assertIn("check_skips: cannot read", out)


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
