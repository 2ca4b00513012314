"""Runs the self-tests of the stand-in; a case that skips where it should run fails.

  python3 selftest.py                     every case but those of other_user.py;
                                          none may skip
  python3 selftest.py --other-user-cases  the cases that act as another user:
                                          exit 77 (skipped) where this process
                                          cannot, else none may skip

Every skipped case is listed with its reason.
"""

import argparse
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "test_support"))

import other_user  # noqa: E402

SKIPPED_EXIT = 77


def flatten(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from flatten(item)
        else:
            yield item


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--other-user-cases", action="store_true")
    args = parser.parse_args()

    suite = unittest.TestLoader().discover(HERE, pattern="*_test.py", top_level_dir=HERE)
    chosen = [case for case in flatten(suite)
              if other_user.is_marked(case) == args.other_user_cases]
    if not chosen:
        print("no cases found")
        return 1
    if args.other_user_cases and not other_user.can_become_nobody():
        for case in chosen:
            print("SKIPPED %s: %s" % (case.id(), other_user.REASON))
        return SKIPPED_EXIT

    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(
        unittest.TestSuite(chosen))
    for case, reason in result.skipped:
        print("SKIPPED where it should run: %s: %s" % (case.id(), reason))
    if result.skipped:
        print("FAILED: %d case(s) skipped" % len(result.skipped))
        return 1
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
