#!/usr/bin/python3
"""Runs scripts/build, scripts/test and scripts/demo, copied beside a tiny
project in place of the tree: a folder the build configures the first time
gets the shared settings (batches, line tables) and then keeps what it was
configured with until a -D names a setting; --target takes several names;
what the build cannot take is refused with one line.

  build_scripts_test.py <checkout>
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

CHECKOUT = None

# The tree's settings scripts/build sets, with the tree's defaults, and
# targets that leave a mark when built.
PROJECT = """cmake_minimum_required(VERSION 3.25)
project(fixture NONE)
option(LUMORA_UNITY_BUILD "" OFF)
set(LUMORA_DEBUG_INFO full CACHE STRING "")
set(SANITIZE "" CACHE STRING "")
foreach(target a b c demo)
  add_custom_target(${target} ALL COMMAND ${CMAKE_COMMAND} -E touch ${target}.built)
endforeach()
enable_testing()
add_test(NAME fixture_passes COMMAND ${CMAKE_COMMAND} -E true)
"""
TARGETS = {"a", "b", "c", "demo"}
SHARED = ("ON", "lines")
DEBUGGER = ["-DLUMORA_UNITY_BUILD=OFF", "-DLUMORA_DEBUG_INFO=full"]


def write(path, text, executable=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    if executable:
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class Checkout:
    """The scripts of the checkout beside PROJECT, set up and with a display
    server that only names a display: the demo gets no further than its
    stand-ins, which this copy lacks."""

    def __init__(self, folder):
        self.top = os.path.join(folder, "checkout")
        for script in ("build", "test", "demo", "check_skips.py"):
            target = os.path.join(self.top, "scripts", script)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(os.path.join(CHECKOUT, "scripts", script), target)
        write(os.path.join(self.top, "scripts", "setup"), "#!/bin/sh\nexit 0\n", True)
        write(os.path.join(self.top, "CMakeLists.txt"), PROJECT)
        programs = os.path.join(folder, "programs")
        write(os.path.join(programs, "Xvfb"), "#!/bin/sh\necho 99 >&3\nexec sleep 300\n", True)
        tmp = os.path.join(folder, "tmp")
        os.makedirs(tmp)
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ("DISPLAY", "LUMORA_BUILD_DIR", "CMAKE_BUILD_PARALLEL_LEVEL")}
        self.env.update(PATH=programs + os.pathsep + os.environ["PATH"], TMPDIR=tmp,
                        LUMORA_DEMO_SHOTS=os.path.join(folder, "shots"), LUMORA_TEST_JOBS="1")

    def run(self, script, *args, build=None):
        """Runs scripts/|script| from the checkout, in |build| (relative to
        it, as the README's sanitizer builds name theirs) or build/."""
        env = dict(self.env)
        if build:
            env["LUMORA_BUILD_DIR"] = build
        done = subprocess.run([os.path.join(self.top, "scripts", script)] + list(args),
                              cwd=self.top, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        return done.returncode, done.stdout, done.stderr

    def cache(self, build="build"):
        """The folder's (LUMORA_UNITY_BUILD, LUMORA_DEBUG_INFO, SANITIZE)."""
        values = {}
        with open(os.path.join(self.top, build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                name, _, value = line.rstrip("\n").partition("=")
                values[name.split(":")[0]] = value
        return values["LUMORA_UNITY_BUILD"], values["LUMORA_DEBUG_INFO"], values["SANITIZE"]

    def built(self, build="build"):
        return {t for t in TARGETS if os.path.exists(os.path.join(self.top, build, t + ".built"))}


class BuildScriptsTest(unittest.TestCase):
    def checkout(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        return Checkout(folder.name)

    def run_ok(self, checkout, script, *args, build=None):
        status, out, err = checkout.run(script, *args, build=build)
        self.assertEqual(0, status, "scripts/%s %s:\n%s%s" % (script, " ".join(args), out, err))
        return out

    def test_a_folder_keeps_what_it_was_configured_with(self):
        # (what, runs of (script, arguments) in one folder, the folder's
        # settings after them)
        cases = [
            ("a new folder gets the shared settings", [("build", [])], SHARED),
            ("a debugger's folder", [("build", DEBUGGER)], ("OFF", "full")),
            ("the debugger's folder after a plain build of a target",
             [("build", DEBUGGER), ("build", ["--target", "a"])], ("OFF", "full")),
            ("a -D changes the setting it names alone",
             [("build", DEBUGGER), ("build", ["-DLUMORA_DEBUG_INFO=lines", "--target", "a"])],
             ("OFF", "lines")),
            ("-D with its value apart", [("build", ["-D", "LUMORA_UNITY_BUILD=OFF"])],
             ("OFF", "lines")),
            ("--fresh configures anew with the shared settings",
             [("build", DEBUGGER), ("build", ["--fresh"])], SHARED),
            ("the debugger's folder after scripts/test", [("build", DEBUGGER), ("test", [])],
             ("OFF", "full")),
            ("the debugger's folder after scripts/demo", [("build", DEBUGGER), ("demo", [])],
             ("OFF", "full")),
            # CI builds, then tests; the tests after a demo build the rest
            # of the demo's folder.
            ("CI's build, then scripts/test", [("build", []), ("test", [])], SHARED),
            ("scripts/demo, then scripts/test", [("demo", []), ("test", [])], SHARED),
        ]
        for what, runs, settings in cases:
            with self.subTest(what):
                checkout = self.checkout()
                for script, args in runs:
                    if script == "demo":
                        # It stops at the stand-ins, once it built its target.
                        status, out, err = checkout.run("demo")
                        self.assertIn("the stand-in servers of ada did not start", out, err)
                        self.assertIn("demo", checkout.built())
                    else:
                        self.run_ok(checkout, script, *args)
                self.assertEqual(settings + ("",), checkout.cache())
                if runs[-1][0] == "test":
                    self.assertEqual(TARGETS, checkout.built())

    def test_the_readmes_sanitizer_folder_keeps_its_settings(self):
        checkout = self.checkout()
        self.run_ok(checkout, "test", "-DSANITIZE=address,undefined", build="build-asan")
        self.assertEqual(SHARED + ("address,undefined",), checkout.cache("build-asan"))
        self.run_ok(checkout, "build", "--target", "a", build="build-asan")
        self.run_ok(checkout, "test", build="build-asan")
        self.assertEqual(SHARED + ("address,undefined",), checkout.cache("build-asan"))
        self.assertFalse(os.path.exists(os.path.join(checkout.top, "build")))

    def test_every_target_named_is_built(self):
        cases = [
            (["--target", "a", "b", "c"], {"a", "b", "c"}),
            (["--target", "a", "--target", "b"], {"a", "b"}),
            (["--target", "a", "b", "-DLUMORA_DEBUG_INFO=full", "--target", "c"],
             {"a", "b", "c"}),
            (["--target", "demo"], {"demo"}),
            ([], TARGETS),
        ]
        for args, built in cases:
            with self.subTest(args=args):
                checkout = self.checkout()
                self.run_ok(checkout, "build", *args)
                self.assertEqual(built, checkout.built())

    def test_what_the_build_cannot_take_is_refused_with_one_line(self):
        cases = [
            (["--target"], "--target needs a name"),
            (["--target", "-DLUMORA_DEBUG_INFO=full"], "--target needs a name"),
            (["a"], '"a" is neither an option nor a target after --target'),
            (["--target", "a", "-DLUMORA_DEBUG_INFO=full", "b"],
             '"b" is neither an option nor a target after --target'),
            (["-D"], "-D needs a value"),
        ]
        for args, refusal in cases:
            with self.subTest(args=args):
                checkout = self.checkout()
                status, out, err = checkout.run("build", *args)
                self.assertEqual(2, status, out + err)
                self.assertEqual("", out)
                self.assertEqual(1, len(err.splitlines()), err)
                self.assertIn(refusal, err)
                # Nothing configured, nothing built.
                self.assertFalse(os.path.exists(os.path.join(checkout.top, "build")))


def main():
    global CHECKOUT
    CHECKOUT = os.path.abspath(sys.argv.pop(1))
    unittest.main()


if __name__ == "__main__":
    main()
