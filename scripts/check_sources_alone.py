#!/usr/bin/python3
"""Fails when a source compiles only beside its batch-mates.

A unity build (LUMORA_UNITY_BUILD) compiles each batch of a target's sources
as one file that includes them in turn, so a source that forgot an include
still compiles there when an earlier mate brought the header in, and the
first batch's source can even lean on a later mate (a template is
instantiated at the end of the batch, where the later mate's types are
complete). A build without batches then fails on it.

This reads the batches of a configured and built unity build directory from
its compile_commands.json and checks every source of every batch on its own
with the batch's own command and -fsyntax-only: the same preprocessor,
language and warning flags, no code generation. Every source that sits in a
batch is checked, the first of a batch included, so nothing a batch can
hide escapes. Sources outside batches (excluded from them, of targets
without batches, or alone in a batch) are compiled alone by the build
itself. Sources the build
generates (protobuf's) are left out: they are protoc's output, not ours.

A source fails on an error and on any warning: the build has none, and a
warning that shows only alone is a mate's header doing the source's work
too. The build's generated headers must exist, so run this after the build.

usage: scripts/check_sources_alone.py [BUILD_DIR] [-j JOBS] [--only SOURCE...]
(--only: just the batches' sources whose paths end so, e.g. after a mend)
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import time

UNITY_FILE = re.compile(r"/Unity/unity_[0-9]+_(cxx|c)\.(cxx|c)$")
INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)


def batch_sources(unity_file):
    with open(unity_file, encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


def alone_command(command, unity_file, source):
    """The batch's command, for |source| alone and without an output."""
    args = shlex.split(command)
    result = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        result.append(source if arg == unity_file else arg)
    if source not in result:
        raise ValueError("no %s in the command of its batch" % unity_file)
    return result + ["-fsyntax-only"]


def checks(build):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    build_real = os.path.realpath(build) + os.sep
    found = []
    seen = set()
    batches = 0
    for entry in entries:
        unity_file = entry["file"]
        if not UNITY_FILE.search(unity_file):
            continue
        batches += 1
        sources = batch_sources(unity_file)
        if len(sources) == 1:
            # A batch of one: the build compiled it alone already.
            continue
        for source in sources:
            if os.path.realpath(source).startswith(build_real):
                continue
            command = alone_command(entry["command"], unity_file, source)
            key = (entry["directory"], tuple(command))
            if key in seen:
                continue
            seen.add(key)
            found.append((source, entry["directory"], command))
    return batches, found


def run_one(check):
    source, directory, command = check
    done = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, errors="replace")
    return source, done.returncode, done.stdout


def default_jobs():
    value = os.environ.get("LUMORA_CHECK_JOBS")
    if value:
        return int(value)
    return len(os.sched_getaffinity(0))


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?",
                        default=os.environ.get("LUMORA_BUILD_DIR", os.path.join(top, "build")))
    parser.add_argument("-j", "--jobs", type=int, default=default_jobs())
    parser.add_argument("--only", nargs="+", default=[], metavar="SOURCE")
    args = parser.parse_args()

    if not os.path.isfile(os.path.join(args.build, "compile_commands.json")):
        print("%s has no compile_commands.json: configure and build it first" % args.build)
        return 2
    batches, found = checks(args.build)
    if batches == 0:
        print("%s has no batches: configure it with -DLUMORA_UNITY_BUILD=ON" % args.build)
        return 2
    if args.only:
        found = [check for check in found if check[0].endswith(tuple(args.only))]
        if not found:
            print("no source of a batch ends with %s" % " or ".join(args.only))
            return 2

    start = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for source, status, output in pool.map(run_one, found):
            if status != 0 or output.strip():
                failed.append((source, status, output))
    took = time.monotonic() - start

    for source, status, output in sorted(failed):
        kind = "does not compile" if status != 0 else "warns"
        print("=== %s %s on its own:" % (os.path.relpath(source, top), kind))
        lines = output.rstrip().splitlines()
        print("\n".join(lines[:40]))
        if len(lines) > 40:
            print("... (%d more lines)" % (len(lines) - 40))
    print("sources of %d batches compiled alone: %d, %d failed, in %d s with %d jobs"
          % (batches, len(found), len(failed), round(took), args.jobs))
    if failed:
        print("each source must include what it uses; these compile only beside their batch-mates:")
        for source, _, _ in sorted(failed):
            print("  " + os.path.relpath(source, top))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
