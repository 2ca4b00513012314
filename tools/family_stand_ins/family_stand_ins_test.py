#!/usr/bin/python3
"""Self-test of the family stand-ins' start: the servers come up on ports
they pick themselves, even while another program takes every port this
process finds free.

    family_stand_ins_test.py --build BUILD
"""

import argparse
import json
import os
import socket
import sys
import tempfile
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
                with open(os.path.join(folder, "stand_ins.json"), encoding="utf-8") as f:
                    ports = json.load(f)
                served = [(ports[name]["address"], ports[name][key])
                          for name, keys in (("cgi", ("port", "control_port")),
                                             ("gap", ("port", "control_port")),
                                             ("transfer", ("port", "tls_port")))
                          for key in keys]
                for address, port in served:
                    with self.subTest(address=address, port=port):
                        self.assertNotIn(port, taker.ports)
                        # The taker's listeners are closed: what answers is
                        # the stand-in.
                        socket.create_connection((address, port),
                                                 timeout=test_time.scaled()).close()
            finally:
                stand_ins.stop()


def main():
    global BUILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
