#!/usr/bin/python3
"""Fails when a ctest entry has no time limit of its own.

    check_test_timeouts.py BUILD_DIR        (asks ctest of that tree)
    check_test_timeouts.py --json FILE      (a saved `ctest --show-only=json-v1`)

Exits 0 when every entry has a TIMEOUT above zero, 1 naming each one that
has none (ctest's own default would let a hang run for 25 minutes), 2 when
the listing cannot be had.
"""
import json
import subprocess
import sys


def entries_without_timeout(listing):
    missing = []
    for test in listing.get("tests", []):
        properties = {p.get("name"): p.get("value") for p in test.get("properties", [])}
        timeout = properties.get("TIMEOUT")
        if not isinstance(timeout, (int, float)) or timeout <= 0:
            missing.append(test.get("name", "(unnamed)"))
    return missing


def main(argv):
    if len(argv) == 2 and argv[0] == "--json":
        with open(argv[1], encoding="utf-8") as f:
            text = f.read()
    elif len(argv) == 1:
        run = subprocess.run(["ctest", "--show-only=json-v1"], cwd=argv[0],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            print("ctest --show-only=json-v1 failed (%d): %s" % (run.returncode, run.stderr))
            return 2
        text = run.stdout
    else:
        print(__doc__.strip())
        return 2
    try:
        listing = json.loads(text)
    except ValueError as error:
        print("the test listing is not JSON: %s" % error)
        return 2
    missing = entries_without_timeout(listing)
    for name in missing:
        print("no time limit: %s" % name)
    if missing:
        return 1
    print("every one of %d entries has a time limit" % len(listing.get("tests", [])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
