"""Real-time limits of the Python self-tests and stand-ins.

A test waits for a condition, never for a fixed time; the limit on such a
wait only ends a test that would otherwise hang, so it is generous (60 s)
and never decides a result on a slow, busy machine. Machines slower still
stretch every limit by the factor in LUMORA_TEST_TIME_SCALE: a positive
number, 1 when unset, empty or unreadable, and never below 1. The C++ tests
read it the same way (platform/base/test/test_timeouts.h).

    import test_time
    proc.wait(test_time.scaled())        # 60 s times the factor
    sock.settimeout(test_time.scaled(10))

SYSTEM_PYTHON is the interpreter every Python peer runs under: the one
scripts/setup installs the modules for, never whatever "python3" PATH finds
first.
"""

import os

VARIABLE = "LUMORA_TEST_TIME_SCALE"
DEADLINE_SECONDS = 60.0
SYSTEM_PYTHON = "/usr/bin/python3"


def scale():
    """The factor from the environment, at least 1."""
    text = os.environ.get(VARIABLE, "")
    try:
        value = float(text)
    except ValueError:
        return 1.0
    # A typo must not shorten the limits nor make them endless.
    if not 1.0 <= value <= 1000.0:
        return 1.0
    return value


def scaled(seconds=DEADLINE_SECONDS):
    """|seconds| stretched by the factor."""
    return seconds * scale()
