#!/usr/bin/python3
"""Passes when a check fails on its planted case, as it must.

    expect_failed_check.py STATUS PATTERN COMMAND [ARG ...]

Runs COMMAND and exits 0 only when it exits with STATUS and its output
(standard output and error together) matches PATTERN, a Python regular
expression where "." also matches a line's end. ctest's
PASS_REGULAR_EXPRESSION alone ignores the status, so it would pass a check
that names the planted case and still lets it through.
"""
import re
import subprocess
import sys


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip())
        return 2
    want, pattern, command = int(argv[0]), argv[1], argv[2:]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = run.stdout.decode("utf-8", errors="replace")
    sys.stdout.write(output)
    problems = []
    if run.returncode != want:
        problems.append("exited with status %d, not %d" % (run.returncode, want))
    if not re.search(pattern, output, re.DOTALL):
        problems.append("its output does not match %r" % pattern)
    if problems:
        print("the check did not fail as it must on its planted case: " + "; ".join(problems))
        return 1
    print("the check failed as it must, with status %d" % want)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
