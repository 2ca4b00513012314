#!/usr/bin/python3
"""Self-test of the family stand-ins' start: the servers come up on ports
they pick themselves, even while another program takes every port this
process finds free, and again in the folder of an earlier run, where a
starter that waits from the launch on takes only its own run's ports.

    family_stand_ins_test.py --build BUILD
"""

import argparse
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(TOP, "tools", "test_support"))

import family_stand_ins  # noqa: E402
import stand_in_ports  # noqa: E402
import test_time  # noqa: E402

BUILD = None


class StartTest(unittest.TestCase):
    def test_the_servers_start_while_others_take_ports_found_free(self):
        with tempfile.TemporaryDirectory() as folder:
            stand_ins = family_stand_ins.StandIns(BUILD, folder, "stand-in-code-0001")
            try:
                with stand_in_ports.taken_once_found_free() as taker:
                    stand_ins.run("")
                for address, port in served_ports(read_ports(folder)):
                    with self.subTest(address=address, port=port):
                        self.assertNotIn(port, taker.ports)
                        # The taker's listeners are closed: what answers is
                        # the stand-in.
                        socket.create_connection((address, port),
                                                 timeout=test_time.scaled()).close()
            finally:
                stand_ins.stop()

    def test_a_second_start_in_the_same_folder_waits_for_its_own_servers(self):
        # The first set's ready files and stand_ins.json stay in the folder
        # after it stopped, as they do after a kill; the second start must
        # not take their ports for its servers'.
        with tempfile.TemporaryDirectory() as folder:
            first_ports = ports_of_a_stopped_run(folder)
            self.assertTrue(os.path.exists(os.path.join(folder, "stand_ins_cgi_ready.json")))
            second = family_stand_ins.StandIns(BUILD, folder, "stand-in-code-0001")
            try:
                second.run("")
                ports = read_ports(folder)
                self.assertNotEqual(ports, first_ports)
                self.assert_served(ports)
            finally:
                second.stop()

    def test_a_starter_waiting_from_the_launch_on_takes_its_own_runs_ports(self):
        # As scripts/demo waits: from the launch on, while the last run's
        # stand_ins.json is still there until the new process removes it.
        with tempfile.TemporaryDirectory() as folder:
            first_ports = ports_of_a_stopped_run(folder)
            with open(os.path.join(folder, "second.txt"), "wb") as output:
                second = subprocess.Popen(
                    [test_time.SYSTEM_PYTHON, os.path.join(HERE, "family_stand_ins.py"),
                     "--build", BUILD, "--folder", folder],
                    stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT)
            try:
                deadline = time.monotonic() + test_time.scaled()
                while ready(folder, second.pid) != 0:
                    self.assertIsNone(second.poll(), read_text(folder, "second.txt"))
                    self.assertLess(time.monotonic(), deadline, "the second set never got ready")
                    time.sleep(0.05)
                ports = read_ports(folder)
                self.assertEqual(second.pid, ports["pid"])
                self.assertNotEqual(first_ports["cgi"], ports["cgi"])
                self.assert_served(ports)
            finally:
                second.terminate()
                second.wait(timeout=test_time.scaled())

    def test_ready_only_for_the_file_of_the_run_named(self):
        pid = 4242
        ports = {"cgi": {"address": "127.0.0.1", "port": 1, "control_port": 2}}
        # (what, stand_ins.json's text or None for no file, ready's status)
        cases = [
            ("no file yet", None, 1),
            ("an earlier run's", json.dumps(dict(ports, pid=pid + 1)), 1),
            ("one that names no run", json.dumps(ports), 1),
            ("a pid that is no number", json.dumps(dict(ports, pid=str(pid))), 1),
            ("half written", json.dumps(dict(ports, pid=pid))[:20], 1),
            ("no object", json.dumps([pid]), 1),
            ("the run's own", json.dumps(dict(ports, pid=pid)), 0),
        ]
        for what, text, status in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                if text is not None:
                    with open(os.path.join(folder, "stand_ins.json"), "w") as f:
                        f.write(text)
                self.assertEqual(status, ready(folder, pid))
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(2, ready(folder, "not-a-pid"))

    def assert_served(self, ports):
        for address, port in served_ports(ports):
            with self.subTest(address=address, port=port):
                socket.create_connection((address, port), timeout=test_time.scaled()).close()


def ports_of_a_stopped_run(folder):
    """The ports of a set started and stopped in |folder|, whose ready files
    and stand_ins.json stay there, as they do after a kill."""
    first = family_stand_ins.StandIns(BUILD, folder, "stand-in-code-0001")
    try:
        first.run("")
        return read_ports(folder)
    finally:
        first.stop()


def ready(folder, pid):
    """show_stand_ins.py ready's status, as scripts/demo asks it."""
    return subprocess.run([test_time.SYSTEM_PYTHON, os.path.join(HERE, "show_stand_ins.py"),
                           "ready", folder, str(pid)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def read_text(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
        return f.read()


def read_ports(folder):
    with open(os.path.join(folder, "stand_ins.json"), encoding="utf-8") as f:
        return json.load(f)


def served_ports(ports):
    """(address, port) of every TCP port of the set that listens."""
    return [(ports[name]["address"], ports[name][key])
            for name, keys in (("cgi", ("port", "control_port")),
                               ("gap", ("port", "control_port")),
                               ("signalling", ("control_port",)),
                               ("transfer", ("port", "tls_port")))
            for key in keys]


def main():
    global BUILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
