"""Cases of the self-test that act as another user.

  @needs_other_user
  def test_...(self): ...

marks a case for the runner (selftest.py), which runs such cases apart from
the rest, and skips it where this process cannot switch a child to the user
"nobody".
"""

import os
import pwd
import unittest

REASON = "needs root to act as the second user \"nobody\" (a child process switched to it)"


def can_become_nobody():
    """True when this process may switch a child to the user "nobody".

    Root inside a user namespace that maps no other uid may not.
    """
    if os.geteuid() != 0:
        return False
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        return False
    child = os.fork()
    if child == 0:
        try:
            os.setgroups([])
            os.setresgid(nobody.pw_gid, nobody.pw_gid, nobody.pw_gid)
            os.setresuid(nobody.pw_uid, nobody.pw_uid, nobody.pw_uid)
        except OSError:
            os._exit(1)
        os._exit(0)
    _, status = os.waitpid(child, 0)
    return os.waitstatus_to_exitcode(status) == 0


def needs_other_user(test):
    if not can_become_nobody():
        test = unittest.skip(REASON)(test)
    test.needs_other_user = True
    return test


def is_marked(case):
    """Whether a loaded test case is one of these."""
    method = getattr(case, getattr(case, "_testMethodName", ""), None)
    return bool(getattr(method, "needs_other_user", False))
