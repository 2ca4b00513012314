#!/usr/bin/python3
"""Runs cmake/expect_failed_check.py on small commands that end each way a
checker can end on its planted case.

  expect_failed_check_test.py <path of expect_failed_check.py>
"""

import subprocess
import sys
import unittest

WRAPPER = None

# A stand-in checker: prints its text, then ends as told.
CHECKER = r"""
import os, signal, sys
sys.stdout.write(sys.argv[1].replace("\\n", "\n"))
sys.stdout.flush()
end = sys.argv[2]
if end == "signal":
    os.kill(os.getpid(), signal.SIGKILL)
sys.exit(int(end))
"""


class ExpectFailedCheckTest(unittest.TestCase):

    def run_wrapper(self, pattern, text, end):
        done = subprocess.run(
            [sys.executable, WRAPPER, "1", pattern, sys.executable, "-c", CHECKER, text, end],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
        return done.returncode, done.stdout

    def test_cases(self):
        cases = [
            # (what, pattern, checker's text, checker's end, wrapper's status)
            ("status 1 naming the case passes", "link cycle: b -> c", "link cycle: b -> c -> b", "1", 0),
            ("the pattern may span lines", "first.*second", "first\\nsecond", "1", 0),
            ("status 1 without the case fails", "link cycle: b -> c", "no cycle", "1", 1),
            ("status 0 naming the case fails", "link cycle", "link cycle: b -> c -> b", "0", 1),
            ("status 2 naming the case fails", "link cycle", "link cycle: b -> c -> b", "2", 1),
            ("a signal naming the case fails", "link cycle", "link cycle: b -> c -> b", "signal", 1),
        ]
        for what, pattern, text, end, want in cases:
            with self.subTest(what):
                status, output = self.run_wrapper(pattern, text, end)
                self.assertEqual(want, status, output)
                # The checker's own output is passed on.
                self.assertIn(text.split("\\n")[0], output)
                if want:
                    self.assertIn("did not fail as it must", output)

    def test_without_a_command_it_says_how_to_use_it(self):
        done = subprocess.run([sys.executable, WRAPPER, "1"], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60)
        self.assertEqual(2, done.returncode)
        self.assertIn("expect_failed_check.py STATUS PATTERN COMMAND", done.stdout)


if __name__ == "__main__":
    WRAPPER = sys.argv.pop(1)
    unittest.main()
