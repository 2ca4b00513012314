#!/usr/bin/python3
"""Runs scripts/check_sources_alone.py on small projects built with batches:
a source that leans on a mate before it, the first of a batch that leans
on a mate after it, a warning, and the same projects once each source
includes what it uses; and its record, which spares a source it holds
only while that source reads the same text.

  check_sources_alone_test.py <path of check_sources_alone.py>
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKER = None

# Sources in batch order; (name, text).
EARLIER_MATE = [
    ("owner.cc", "#include <vector>\nstd::vector<int> owned() { return {1}; }\n"),
    ("user.cc", "#include <string>\nint used() { std::vector<int> v{2}; return v[0]; }\n"),
]
# The first source's destructor of a unique_ptr member needs the full type,
# which only the later mate brings; the batch instantiates it at its end.
LATER_MATE_HEADERS = {
    "holder.h": "#pragma once\n#include <memory>\nstruct Later;\n"
                "struct Holder { Holder(); ~Holder(); std::unique_ptr<Later> later; };\n",
    "later.h": "#pragma once\nstruct Later { int x = 0; };\n",
}
LATER_MATE = [
    ("first.cc", '#include "holder.h"\nHolder::~Holder() = default;\n'),
    ("later.cc", '#include "holder.h"\n#include "later.h"\nHolder::Holder() : later(new Later) {}\n'),
]
MENDED = [
    ("owner.cc", EARLIER_MATE[0][1]),
    ("user.cc", "#include <string>\n#include <vector>\n"
                "int used() { std::vector<int> v{2}; return v[0]; }\n"),
    ("first.cc", '#include "holder.h"\n#include "later.h"\nHolder::~Holder() = default;\n'),
    ("later.cc", LATER_MATE[1][1]),
]
WARNS = [
    ("quiet.cc", "int quiet() { return 0; }\n"),
    ("loud.cc", "int loud() { int unused = 0; return 1; }\n"),
]


class Project:
    """A static library of |sources| in one batch, configured and built."""

    def __init__(self, folder, sources, headers=None, batches=True):
        self.source = os.path.join(folder, "src")
        self.build = os.path.join(folder, "build")
        self.record = os.path.join(folder, "record.txt")
        os.makedirs(self.source)
        for name, text in list(sources) + sorted((headers or {}).items()):
            with open(os.path.join(self.source, name), "w", encoding="utf-8") as f:
                f.write(text)
        with open(os.path.join(self.source, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write("cmake_minimum_required(VERSION 3.25)\nproject(fixture CXX)\n"
                    "set(CMAKE_CXX_STANDARD 17)\nset(CMAKE_EXPORT_COMPILE_COMMANDS ON)\n"
                    "set(CMAKE_UNITY_BUILD %s)\nset(CMAKE_UNITY_BUILD_BATCH_SIZE 8)\n"
                    "add_library(fixture STATIC %s)\n"
                    "target_compile_options(fixture PRIVATE -Wall -Wextra)\n"
                    % ("ON" if batches else "OFF", " ".join(name for name, _ in sources)))
        env = dict(os.environ, CCACHE_DISABLE="1")
        for command in (["cmake", "-S", self.source, "-B", self.build, "-G", "Ninja"],
                        ["cmake", "--build", self.build]):
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True, env=env)
            if done.returncode != 0:
                raise AssertionError("%s failed:\n%s" % (" ".join(command), done.stdout))

    def write(self, name, text):
        with open(os.path.join(self.source, name), "w", encoding="utf-8") as f:
            f.write(text)

    def check(self, *args):
        done = subprocess.run([sys.executable, CHECKER, self.build, "-j", "2",
                               "--record", self.record] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return done.returncode, done.stdout


class CheckSourcesAloneTest(unittest.TestCase):
    def project(self, sources, headers=None, batches=True):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        return Project(folder.name, sources, headers, batches)

    def test_sources_that_lean_on_a_mate_fail(self):
        cases = [
            ("a mate before it", EARLIER_MATE, None, "user.cc", "owner.cc"),
            ("a mate after it, as the batch's first", LATER_MATE, LATER_MATE_HEADERS,
             "first.cc", "later.cc"),
        ]
        for what, sources, headers, leaning, sound in cases:
            with self.subTest(what):
                status, output = self.project(sources, headers).check()
                self.assertEqual(1, status, output)
                self.assertIn("%s does not compile on its own" % leaning, output)
                self.assertNotIn("%s does not" % sound, output)
                self.assertIn("1 failed", output)

    def test_sources_that_include_what_they_use_pass(self):
        status, output = self.project(MENDED, LATER_MATE_HEADERS).check()
        self.assertEqual(0, status, output)
        self.assertIn("compiled alone: 4, 0 failed", output)

    def test_a_warning_of_a_source_alone_fails(self):
        status, output = self.project(WARNS).check()
        self.assertEqual(1, status, output)
        self.assertIn("loud.cc warns on its own", output)
        self.assertIn("unused", output)
        self.assertNotIn("quiet.cc", output.split("failed")[0])

    def test_only_checks_the_named_sources(self):
        project = self.project(EARLIER_MATE)
        status, output = project.check("--only", "owner.cc")
        self.assertEqual(0, status, output)
        self.assertIn("compiled alone: 1, 0 failed", output)
        status, output = project.check("--only", "absent.cc")
        self.assertEqual(2, status, output)

    def test_the_record_spares_only_sources_that_read_the_same_text(self):
        project = self.project(MENDED, LATER_MATE_HEADERS)
        status, output = project.check("--update-record")
        self.assertEqual(0, status, output)
        self.assertIn("compiled alone: 4, 0 failed", output)
        status, output = project.check()
        self.assertEqual(0, status, output)
        self.assertIn("the record): 4, compiled alone: 0, 0 failed", output)
        # The record never decides against a run that asks for none.
        status, output = project.check("--no-record")
        self.assertIn("compiled alone: 4, 0 failed", output)

        # A source whose own text changes, or a header it reads, is
        # compiled again, and fails when it leans on a mate now.
        cases = [
            ("its own text", "first.cc", LATER_MATE[0][1], "first.cc"),
            ("a header it reads", "later.h", "#pragma once\nstruct Later;\n", None),
        ]
        for what, name, text, leaning in cases:
            with self.subTest(what):
                project = self.project(MENDED, LATER_MATE_HEADERS)
                self.assertEqual(0, project.check("--update-record")[0])
                project.write(name, text)
                status, output = project.check()
                if leaning:
                    self.assertEqual(1, status, output)
                    self.assertIn("%s does not compile on its own" % leaning, output)
                    self.assertIn("the record): 3, compiled alone: 1, 1 failed", output)
                else:
                    # Every source that reads later.h is compiled again
                    # (and fails: the complete type is gone from the tree).
                    self.assertIn("the record): 2, compiled alone: 2", output)

    def test_update_record_with_only_keeps_the_other_sources_entries(self):
        # The named source's entry follows the run (a new fingerprint, or
        # none once it fails); every other source's stays as it was.
        cases = [
            ("it passes as before", None, None, True),
            ("its text changed and it passes", "first.cc",
             MENDED[2][1] + "int more() { return 2; }\n", True),
            ("it leans on a mate now", "first.cc", LATER_MATE[0][1], False),
        ]
        for what, name, text, passes in cases:
            with self.subTest(what):
                project = self.project(MENDED, LATER_MATE_HEADERS)
                self.assertEqual(0, project.check("--update-record")[0])
                before = record_entries(project.record)
                self.assertEqual(4, len(before))
                if name:
                    project.write(name, text)
                status, output = project.check("--only", "first.cc", "--update-record")
                self.assertEqual(0 if passes else 1, status, output)
                after = record_entries(project.record)
                others = {e for e in before if not e[1].endswith("/first.cc")}
                self.assertEqual(3, len(others))
                self.assertEqual(others, {e for e in after if not e[1].endswith("/first.cc")})
                first = {e for e in after if e[1].endswith("/first.cc")}
                if not passes:
                    self.assertEqual(set(), first)
                elif name:
                    self.assertEqual(1, len(first))
                    self.assertNotIn(first.pop(), before)
                else:
                    self.assertEqual({e for e in before if e[1].endswith("/first.cc")}, first)
                # A full run then compiles only what the record lacks.
                status, output = project.check()
                self.assertIn("the record): %d, compiled alone: %d"
                              % (4 if passes else 3, 0 if passes else 1), output)

    def test_a_missing_compiler_is_one_line_and_a_failure(self):
        project = self.project(MENDED, LATER_MATE_HEADERS)
        commands = os.path.join(project.build, "compile_commands.json")
        with open(commands, encoding="utf-8") as f:
            entries = json.load(f)
        absent = os.path.join(os.path.dirname(project.build), "absent", "c++")
        for entry in entries:
            entry["command"] = absent + " " + entry["command"].split(" ", 1)[1]
        with open(commands, "w", encoding="utf-8") as f:
            json.dump(entries, f)
        for args in ([], ["--update-record"], ["--no-record"]):
            with self.subTest(args=args):
                status, output = project.check(*args)
                self.assertEqual(2, status, output)
                self.assertEqual(1, len(output.splitlines()), output)
                self.assertIn("cannot be run: " + absent, output)
                self.assertFalse(os.path.exists(project.record))

    def test_the_record_holds_in_another_clone(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        first = Project(os.path.join(folder.name, "one"), MENDED, LATER_MATE_HEADERS)
        self.assertEqual(0, first.check("--update-record")[0])
        second = Project(os.path.join(folder.name, "second_clone"), MENDED, LATER_MATE_HEADERS)
        shutil.copy(first.record, second.record)
        status, output = second.check()
        self.assertEqual(0, status, output)
        self.assertIn("the record): 4, compiled alone: 0, 0 failed", output)

    def test_a_build_without_batches_is_refused(self):
        status, output = self.project(EARLIER_MATE[:1], batches=False).check()
        self.assertEqual(2, status, output)
        self.assertIn("no batches", output)


def record_entries(path):
    """(fingerprint, source) of each entry of the record at |path|."""
    with open(path, encoding="utf-8") as f:
        return {tuple(line.split()) for line in f if not line.startswith("#")}


def main():
    global CHECKER
    CHECKER = os.path.abspath(sys.argv.pop(1))
    unittest.main()


if __name__ == "__main__":
    main()
