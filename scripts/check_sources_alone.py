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

Compiling every source alone costs about as much as the batched build, so a
record (scripts/check_sources_alone.record) keeps a fingerprint of each
source that compiled alone: its preprocessed text alone (line markers
included, so every header it reads and where each line came from), its
command and the compiler's identity, with the checkout's and the build's
folders written as placeholders. A source whose fingerprint is in the
record would be compiled from the same input by the same compiler as
before, so it is not compiled again; preprocessing is a small part of a
compile. Any change to the source, to a header it reads, to its flags or
to the compiler gives a new fingerprint, and the source is compiled alone.
--update-record writes the record anew from a run (the passing sources
only); with --only it replaces the entries of the sources it checked and
keeps the others. A stale record costs time, never a missed source.

usage: scripts/check_sources_alone.py [BUILD_DIR] [-j JOBS] [--only SOURCE...]
                                      [--record FILE | --no-record] [--update-record]
(--only: just the batches' sources whose paths end so, e.g. after a mend)
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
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


def compiler_identity(compiler):
    done = subprocess.run([compiler, "--version"], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    return os.path.realpath(compiler).encode() + b"\0" + done.stdout


class Fingerprints:
    """What a source compiled alone reads, with this checkout's folders
    written as placeholders, so another clone gives the same text."""

    def __init__(self, top, build):
        folders = {os.path.abspath(build): b"@BUILD@", os.path.realpath(build): b"@BUILD@",
                   os.path.abspath(top): b"@TOP@", os.path.realpath(top): b"@TOP@"}
        # The longer first: the build folder may lie inside the checkout.
        self.folders = sorted(((path.encode(), mark) for path, mark in folders.items()),
                              key=lambda item: -len(item[0]))
        self.compilers = {}

    def placeholders(self, text):
        for path, mark in self.folders:
            text = text.replace(path, mark)
        return text

    def of(self, check):
        """The fingerprint of |check|, or None when it does not preprocess
        (then compiling it alone tells why)."""
        _, directory, command = check
        compiler = command[0]
        if compiler not in self.compilers:
            self.compilers[compiler] = compiler_identity(compiler)
        preprocess = [arg for arg in command if arg != "-fsyntax-only"] + ["-E", "-o", "-"]
        done = subprocess.run(preprocess, cwd=directory, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            return None
        digest = hashlib.sha256()
        for part in (self.compilers[compiler], directory.encode(),
                     "\0".join(command).encode(), done.stdout):
            digest.update(self.placeholders(part))
            digest.update(b"\0\0")
        return digest.hexdigest()


def missing_compilers(found):
    """The compilers of |found|'s commands that cannot be run."""
    missing = set()
    for _, directory, command in found:
        compiler = command[0]
        if os.sep in compiler:
            compiler = os.path.join(directory, compiler)
        if not shutil.which(compiler):
            missing.add(command[0])
    return sorted(missing)


def read_record(path):
    """The record's entries, (fingerprint, source as written)."""
    if not path or not os.path.isfile(path):
        return set()
    entries = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            entry = tuple(line.rstrip("\n").split(" ", 1))
            if len(entry) == 2 and not line.startswith("#"):
                entries.add(entry)
    return entries


def write_record(path, entries):
    """Writes (fingerprint, source as written) |entries|."""
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write("# Sources that compiled without their batch-mates, by fingerprint\n"
                "# (scripts/check_sources_alone.py --update-record writes this file).\n")
        for fingerprint, source in sorted(entries, key=lambda item: (item[1], item[0])):
            f.write("%s %s\n" % (fingerprint, source))
    os.replace(path + ".new", path)


def source_folder(build, default):
    """The checkout |build| was configured from (its CMakeCache says)."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("CMAKE_HOME_DIRECTORY:INTERNAL="):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return default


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
    parser.add_argument("--record", default=os.path.join(top, "scripts",
                                                         "check_sources_alone.record"))
    parser.add_argument("--no-record", action="store_true",
                        help="compile every source alone, whatever the record holds")
    parser.add_argument("--update-record", action="store_true",
                        help="write the record anew with the sources that passed")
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
    missing = missing_compilers(found)
    if missing:
        print("%s's commands name a compiler that cannot be run: %s"
              % (args.build, ", ".join(missing)))
        return 2

    start = time.monotonic()
    failed = []
    passed = []
    known = 0
    entries = read_record(args.record)
    record = set() if args.no_record else {fingerprint for fingerprint, _ in entries}
    fingerprints = Fingerprints(source_folder(args.build, top), args.build)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        prints = list(pool.map(fingerprints.of, found))
        to_compile = []
        for check, fingerprint in zip(found, prints):
            if fingerprint is not None and fingerprint in record:
                known += 1
                passed.append((fingerprint, check[0]))
            else:
                to_compile.append((check, fingerprint))
        results = pool.map(run_one, [check for check, _ in to_compile])
        for (check, fingerprint), (source, status, output) in zip(to_compile, results):
            if status != 0 or output.strip():
                failed.append((source, status, output))
            elif fingerprint is not None:
                passed.append((fingerprint, source))
    took = time.monotonic() - start
    if args.update_record:
        written = {(fingerprint, os.path.relpath(source, top)) for fingerprint, source in passed}
        if args.only:
            # A run of some sources says nothing of the others' entries.
            checked = {os.path.relpath(check[0], top) for check in found}
            written |= {entry for entry in entries if entry[1] not in checked}
        write_record(args.record, written)

    for source, status, output in sorted(failed):
        kind = "does not compile" if status != 0 else "warns"
        print("=== %s %s on its own:" % (os.path.relpath(source, top), kind))
        lines = output.rstrip().splitlines()
        print("\n".join(lines[:40]))
        if len(lines) > 40:
            print("... (%d more lines)" % (len(lines) - 40))
    print("sources of %d batches: %d, as compiled alone before (the record): %d, "
          "compiled alone: %d, %d failed, in %d s with %d jobs"
          % (batches, len(found), known, len(found) - known, len(failed), round(took),
             args.jobs))
    if not args.no_record and not args.update_record and len(found) - known > len(failed):
        print("%d sources passed that the record does not hold: after a change, "
              "scripts/check_sources_alone.py --update-record keeps them"
              % (len(found) - known - len(failed)))
    if failed:
        print("each source must include what it uses; these compile only beside their batch-mates:")
        for source, _, _ in sorted(failed):
            print("  " + os.path.relpath(source, top))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
