#!/usr/bin/python3
"""Lists the tests a ctest run skipped, with their reasons, and fails on
every skip whose reason is not one of ALLOWED.

  check_skips.py build/Testing/lumora-junit.xml

Reads the JUnit file of `ctest --output-junit`. A GoogleTest skip's reason
is the text between "Skipped" and "[  SKIPPED ]" in the test's output; a
skipped self-test (exit 77) prints "SKIPPED <case>: <reason>" lines.

scripts/setup installs every program and module the tests use, so a test
may skip only for what a machine may truly lack: a camera, or a second
user to act as. Anything else that cannot run is a failure.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

# The whole list: a reason must contain one of these texts.
ALLOWED = (
    # Hardware: no /dev/video* device.
    "no V4L2 camera on this machine",
    # Hardware the other way round: the fallback for a machine without a
    # camera cannot be seen on one that has it.
    "this machine has a V4L2 camera",
    # A second user: only root can act as the user "nobody".
    'needs root to act as the second user "nobody"',
)

# Tests that never run by themselves: the halves that a test starts as its
# own child process ("DISABLED_" in GoogleTest, which ctest reports as
# disabled, never as skipped).
CHILD_HALVES = re.compile(r"\.DISABLED_")


def gtest_reasons(output):
    """The reasons of the GoogleTest skips in |output|, in order."""
    reasons = []
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if not re.search(r"(^|: )Skipped$", line):
            continue
        text = []
        for follow in lines[i + 1:]:
            if follow.startswith("[  SKIPPED ]") or follow.startswith("[       OK ]"):
                break
            text.append(follow)
        reasons.append("\n".join(text).strip() or "(no reason given)")
    return reasons


def selftest_reasons(output):
    return [m.group(1).strip() for m in re.finditer(r"^SKIPPED [^:]+: (.*)$", output, re.M)]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    try:
        root = ElementTree.parse(sys.argv[1]).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print("check_skips: cannot read %s: %s" % (sys.argv[1], error))
        return 1
    skipped = []
    halves = 0
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        status = case.get("status", "")
        if status == "disabled" or CHILD_HALVES.search(name):
            halves += 1
            continue
        if status != "notrun":
            continue
        out = case.findtext("system-out") or ""
        reasons = gtest_reasons(out) or selftest_reasons(out)
        if not reasons:
            marker = case.find("skipped")
            reasons = [marker.get("message", status) if marker is not None else status]
        for reason in reasons:
            skipped.append((name, reason))

    if halves:
        print("(%d child half/halves of other tests, disabled on their own, not counted)" % halves)
    if not skipped:
        print("=== no test was skipped ===")
        return 0
    print("=== %d skipped test(s) and why ===" % len(skipped))
    refused = 0
    for name, reason in skipped:
        allowed = any(text in reason for text in ALLOWED)
        refused += 0 if allowed else 1
        print("%s %s: %s" % ("allowed  " if allowed else "NOT ALLOWED", name,
                             reason.replace("\n", " | ")))
    if refused:
        print("FAILED: %d test(s) skipped for a reason other than a missing camera or second "
              "user; a program or module scripts/setup installs must work, not skip" % refused)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
