#!/usr/bin/python3
"""Runs check_setup_packages.py on a small configured project and a small
Python peer, against the real set-up list and against copies of it with
packages taken out.

  check_setup_packages_test.py <checker> <scripts/setup>
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

CHECKER = None
SETUP = None
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "testdata")


def setup_without(names, folder):
    """A copy of the set-up script whose list lacks |names|."""
    with open(SETUP, encoding="utf-8") as f:
        text = f.read()
    for name in names:
        text, count = re.subn(r"(?m)(^\s+[^#\n]*?)(?<=\s)%s(?=\s|$)" % re.escape(name), r"\1", text)
        assert count == 1, "%s is not in the set-up list once" % name
    path = os.path.join(folder, "setup")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def check(*args):
    done = subprocess.run([sys.executable, CHECKER] + list(args), capture_output=True,
                          text=True, timeout=600)
    return done.returncode, done.stdout + done.stderr


class PlantedProjectTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.build = os.path.join(cls.folder.name, "build")
        done = subprocess.run(["cmake", "-S", os.path.join(DATA, "planted_project"),
                               "-B", cls.build, "-G", "Ninja"],
                              capture_output=True, text=True, timeout=600)
        if done.returncode != 0:
            raise AssertionError("the planted project did not configure:\n" + done.stdout + done.stderr)
        cls.cache = os.path.join(cls.build, "CMakeCache.txt")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_passes_with_the_real_list(self):
        status, out = check("--setup", SETUP, "--cache", self.cache)
        self.assertEqual(status, 0, out)
        self.assertRegex(out, r"all \d+ things found come with the \d+ set-up packages")

    def test_names_each_package_that_left_the_list(self):
        with tempfile.TemporaryDirectory() as folder:
            setup = setup_without(["libqt5svg5-dev", "libopus-dev", "socat", "rapidjson-dev"],
                                  folder)
            status, out = check("--setup", setup, "--cache", self.cache,
                                "--program", "socat")
        self.assertEqual(status, 1, out)
        named = set(re.findall(r"^package (\S+) is neither in setup", out, re.M))
        self.assertEqual(named, {"libqt5svg5-dev", "libopus-dev", "socat", "rapidjson-dev"}, out)
        self.assertIn("Qt5Svg_DIR=", out)
        self.assertIn("pkg-config module opus", out)
        self.assertIn("program socat", out)
        # The include folder stands for the header its find_path() looked for.
        self.assertIn("PLANTED_RAPIDJSON_INCLUDE_DIR=/usr/include (rapidjson/document.h)", out)

    def edited_cache(self, folder, edit):
        with open(self.cache, encoding="utf-8") as f:
            text = f.read()
        path = os.path.join(folder, "CMakeCache.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(edit(text))
        return path

    def test_a_pkg_config_module_it_cannot_resolve_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            cache = self.edited_cache(folder, lambda text: text + (
                "__pkg_config_arguments_PLANTED_NOBODY:INTERNAL="
                "REQUIRED;IMPORTED_TARGET;lumora-module-nobody-installs>=1\n"))
            status, out = check("--setup", SETUP, "--cache", cache)
        self.assertEqual(status, 1, out)
        self.assertIn("pkg-config module lumora-module-nobody-installs: pkg-config cannot "
                      "resolve it", out)
        self.assertIn("1 problem(s)", out)

    def test_a_folder_whose_header_no_find_path_names_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            cache = self.edited_cache(folder, lambda text: text.replace(
                "PLANTED_RAPIDJSON_INCLUDE_DIR:PATH=", "PLANTED_UNKNOWN_INCLUDE_DIR:PATH="))
            status, out = check("--setup", SETUP, "--cache", cache)
        self.assertEqual(status, 1, out)
        self.assertIn("PLANTED_UNKNOWN_INCLUDE_DIR=/usr/include: no find_path() under", out)

    def test_an_empty_or_foreign_cache_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            cache = self.edited_cache(folder, lambda text: "")
            status, out = check("--setup", SETUP, "--cache", cache)
            self.assertEqual(status, 1, out)
            self.assertIn("0 Qt package(s) and 0 pkg-config module(s) found, fewer than 3 and 3",
                          out)
            cache = self.edited_cache(folder, lambda text: re.sub(
                r"(?m)^(Qt5\w*_DIR|__pkg_config_arguments_PLANTED_MEDIA)\b.*\n", "", text))
            status, out = check("--setup", SETUP, "--cache", cache)
            self.assertEqual(status, 1, out)
            self.assertIn("0 Qt package(s) and 1 pkg-config module(s) found", out)

    def test_a_program_that_is_not_installed_is_named(self):
        status, out = check("--setup", SETUP, "--program", "lumora-program-nobody-installs")
        self.assertEqual(status, 1, out)
        self.assertIn("program lumora-program-nobody-installs, which the tests start, "
                      "is not installed", out)


class PlantedPythonPeerTest(unittest.TestCase):

    def test_names_the_package_and_the_missing_module_only(self):
        root = os.path.join(DATA, "planted_python")
        with tempfile.TemporaryDirectory() as folder:
            setup = setup_without(["python3-h2"], folder)
            status, out = check("--setup", setup, "--python-root", root)
        self.assertEqual(status, 1, out)
        self.assertRegex(out, r"(?m)^package python3-h2 is neither in setup .*"
                              r"Python module h2 \(imported by .*peer\.py:5\)")
        self.assertRegex(out, r"Python module lumora_module_nobody_installs "
                              r"\(imported by .*peer\.py:6\) is not installed")
        for fine in ("json", "os", "sibling"):
            self.assertNotIn("Python module %s " % fine, out)
        self.assertIn("2 problem(s)", out)


if __name__ == "__main__":
    CHECKER, SETUP = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
