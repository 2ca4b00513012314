#!/usr/bin/python3
"""Lists the tests a ctest run skipped, with their reasons, and fails on
every skip whose reason is not one of ALLOWED.

  check_skips.py [--sanitize=SANITIZERS] build/Testing/lumora-junit.xml

SANITIZERS is the build's SANITIZE value (CMakeCache.txt), e.g.
"address,undefined" or "thread"; empty or absent for a normal build.

Reads the JUnit file of `ctest --output-junit`. A ctest entry runs a
whole GoogleTest suite and passes when its tests pass or skip, so every
entry's output is read: a skip's reason is the text between "Skipped" and
"[  SKIPPED ] <test>". A skipped self-test (exit 77) prints
"SKIPPED <case>: <reason>" lines.

scripts/setup installs every program and module the tests use, so a test
may skip only for what a machine may truly lack: a camera, or a second
user to act as. Anything else that cannot run is a failure. In a sanitizer
build a test may also skip for what cannot hold under that sanitizer; its
reason names it ("... under ThreadSanitizer"), and the same reason in a
build without that sanitizer is a failure.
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

# A sanitizer's name in a skip's reason, for each value of SANITIZE.
SANITIZER_NAMES = {
    "address": "AddressSanitizer",
    "thread": "ThreadSanitizer",
    "undefined": "UndefinedBehaviorSanitizer",
}

SKIPPED_LINE = re.compile(r"^\[  SKIPPED \] (\S+)")


def gtest_skips(output):
    """(test, reason) for each GoogleTest skip in |output|, in order. The
    text after a "Skipped" line counts only if "[  SKIPPED ]" closes it: a
    test that merely logs such a line and passes is no skip."""
    skips = []
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if not re.search(r"(^|: )Skipped$", line):
            continue
        text = []
        for follow in lines[i + 1:]:
            closing = SKIPPED_LINE.match(follow)
            if closing:
                skips.append((closing.group(1), "\n".join(text).strip() or "(no reason given)"))
                break
            if follow.startswith("[       OK ]") or follow.startswith("[  FAILED  ]"):
                break
            text.append(follow)
    return skips


def selftest_reasons(output):
    return [m.group(1).strip() for m in re.finditer(r"^SKIPPED [^:]+: (.*)$", output, re.M)]


def allowed_texts(sanitize):
    """ALLOWED, and the names of the sanitizers in |sanitize| (SANITIZE's
    value), or None when |sanitize| names one this script does not know."""
    texts = list(ALLOWED)
    for part in filter(None, (p.strip() for p in sanitize.split(","))):
        if part not in SANITIZER_NAMES:
            return None
        texts.append(SANITIZER_NAMES[part])
    return texts


def main():
    args = sys.argv[1:]
    sanitize = ""
    if args and args[0].startswith("--sanitize="):
        sanitize = args.pop(0)[len("--sanitize="):]
    if len(args) != 1:
        print(__doc__)
        return 2
    allowed_reasons = allowed_texts(sanitize)
    if allowed_reasons is None:
        print("check_skips: unknown sanitizer in --sanitize=%s (known: %s)" %
              (sanitize, ", ".join(sorted(SANITIZER_NAMES))))
        return 2
    try:
        root = ElementTree.parse(args[0]).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print("check_skips: cannot read %s: %s" % (args[0], error))
        return 1
    skipped = []
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        status = case.get("status", "")
        if status == "disabled":
            continue
        out = case.findtext("system-out") or ""
        skips = gtest_skips(out)
        if not skips and status == "notrun":
            reasons = selftest_reasons(out)
            if not reasons:
                marker = case.find("skipped")
                reasons = [marker.get("message", status) if marker is not None else status]
            skips = [(name, reason) for reason in reasons]
        skipped.extend(skips)

    if not skipped:
        print("=== no test was skipped ===")
        return 0
    print("=== %d skipped test(s) and why ===" % len(skipped))
    refused = 0
    for name, reason in skipped:
        allowed = any(text in reason for text in allowed_reasons)
        refused += 0 if allowed else 1
        print("%s %s: %s" % ("allowed  " if allowed else "NOT ALLOWED", name,
                             reason.replace("\n", " | ")))
    if refused:
        print("FAILED: %d test(s) skipped for a reason other than a missing camera or second "
              "user%s; a program or module scripts/setup installs must work, not skip" %
              (refused, " or this build's sanitizer (%s)" % sanitize if sanitize else ""))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
