#!/usr/bin/python3
"""Fails when code of ours hands work to Qt's global thread pool.

    check_global_pool_tasks.py ROOT [ROOT ...]

In ThreadSanitizer builds the global pool's workers ignore every access
(qt_worker_threads.h): a task of ours running there would never be checked.
Our tasks go to pools of their own, so no source under the roots may name
the global pool or QtConcurrent's calls that default to it; only
qt_worker_threads.cc, which starts the workers, does, and picture_decode.cc,
whose process (the picture decoder, the picture fuzz target) keeps that pool
to one thread it decodes on and starts no ignored workers. Planted cases
(testdata folders) are passed as roots of their own.
"""
import os
import re
import sys

ALLOWED = {"qt_worker_threads.cc", "picture_decode.cc"}
GLOBAL_POOL = re.compile(r"QThreadPool\s*::\s*globalInstance|QtConcurrent\s*::")
SOURCE = (".cc", ".cpp", ".h", ".hpp")


def findings(roots):
    for root in roots:
        for folder, dirs, files in os.walk(root):
            dirs[:] = sorted(d for d in dirs
                             if not d.startswith((".", "build")) and d != "testdata")
            for name in sorted(files):
                if not name.endswith(SOURCE) or name in ALLOWED:
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        if GLOBAL_POOL.search(line.split("//", 1)[0]):
                            yield "%s:%d: %s" % (path, number, line.strip())


def main(roots):
    found = list(findings(roots))
    for line in found:
        print(line)
    if found:
        print("%d place(s) hand work to Qt's global thread pool, whose threads "
              "ThreadSanitizer ignores; use a pool of our own" % len(found))
        return 1
    print("no task of ours goes to Qt's global thread pool")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
