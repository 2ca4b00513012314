"""Tests of the stand-in main client as a separate process.

Each test starts main_client.py on a private socket folder and plays the
meeting program's side with fake_program's own transport code.
"""

import base64
import json
import os
import pwd
import queue
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import fake_program
import port_transport
import test_time
from other_user import needs_other_user
from fake_program import ProgramSide, frame, package, request

HERE = os.path.dirname(os.path.abspath(__file__))
MAIN_CLIENT = os.path.join(HERE, "main_client.py")
SELF_VID = "8444249301320681"


class StandIn:
    """One main_client.py process with its control channel and record file."""

    def __init__(self, runtime_dir, scenario=None, args=(), port="stand-in", env_extra=None):
        self.port = port
        self.runtime_dir = runtime_dir
        self.record_path = os.path.join(runtime_dir, "record-%s.jsonl" % port)
        command = [test_time.SYSTEM_PYTHON, MAIN_CLIENT, "--port", port, "--record", self.record_path]
        if scenario is not None:
            path = os.path.join(runtime_dir, "scenario-%s.json" % port)
            with open(path, "w") as f:
                json.dump(scenario, f)
            command += ["--scenario", path]
        command += list(args)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir, PYTHONDONTWRITEBYTECODE="1")
        env.update(env_extra or {})
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env, text=True)
        self.lines = queue.Queue()
        self._stderr = []
        threading.Thread(target=self._pump_stdout, daemon=True).start()
        self._stderr_thread = threading.Thread(target=self._pump_stderr, daemon=True)
        self._stderr_thread.start()

    def _pump_stdout(self):
        for line in self.proc.stdout:
            self.lines.put(json.loads(line))
        self.lines.put(None)

    def _pump_stderr(self):
        for line in self.proc.stderr:
            self._stderr.append(line)

    def next_line(self, timeout=None):
        line = self.lines.get(timeout=test_time.scaled() if timeout is None else timeout)
        if line is None:
            raise AssertionError("stand-in ended: %s" % self.stderr())
        return line

    def wait_ready(self):
        line = self.next_line()
        assert line.get("event") == "ready", line
        return line

    def control(self, op, timeout=None):
        self.proc.stdin.write(json.dumps(op) + "\n")
        self.proc.stdin.flush()
        while True:
            line = self.next_line(timeout)
            if "event" not in line:
                return line

    def records(self):
        with open(self.record_path) as f:
            return [json.loads(line) for line in f]

    def finish(self, sig=signal.SIGTERM, timeout=None):
        if self.proc.poll() is None and sig is not None:
            self.proc.send_signal(sig)
        code = self.proc.wait(test_time.scaled() if timeout is None else timeout)
        self._stderr_thread.join(test_time.scaled())
        return code

    def stderr(self):
        return "".join(self._stderr)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            stream.close()


class StandInTestCase(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.runtime_dir = self._tmp.name
        self.folder = os.path.join(self.runtime_dir, "lumora-ipc")
        self._stand_ins = []
        self._sides = []
        self._env_saved = os.environ.get("XDG_RUNTIME_DIR")
        os.environ["XDG_RUNTIME_DIR"] = self.runtime_dir

    def tearDown(self):
        for side in self._sides:
            side.close()
        for stand_in in self._stand_ins:
            stand_in.kill()
        if self._env_saved is None:
            del os.environ["XDG_RUNTIME_DIR"]
        else:
            os.environ["XDG_RUNTIME_DIR"] = self._env_saved
        self._tmp.cleanup()

    def start(self, scenario=None, args=(), port="stand-in", **kw):
        stand_in = StandIn(self.runtime_dir, scenario, args, port, **kw)
        self._stand_ins.append(stand_in)
        stand_in.wait_ready()
        return stand_in

    def program(self):
        side = ProgramSide(self.folder)
        self._sides.append(side)
        return side

    def connected(self, scenario=None):
        """A stand-in and a program side that it has learned the reply port of."""
        stand_in = self.start(scenario)
        side = self.program()
        side.send_packages(stand_in.port, request("lumora_isActive", "10001"))
        side.next_package()
        return stand_in, side


class RequestAndReplyTest(StandInTestCase):
    def test_answers_carry_the_request_ac_id_and_the_scenario_payload(self):
        stand_in = self.start()
        side = self.program()
        side.send_packages(stand_in.port, request("lumora_isActive", "10001"))
        frames = side.next_frames()
        self.assertEqual(len(frames), 1)
        message_id, reply_port, components = frames[0]
        self.assertEqual((message_id, reply_port, len(components)), (1, "stand-in", 1))
        self.assertEqual(fake_program.unpackage(components[0]), [{
            "command": "lumora_isActive",
            "data": {"ac_id": "10001", "message": "", "data": {"vid": SELF_VID}}}])

        cases = [
            ("lumora_getSoloAppVCode", "0010002", {},
             {"vcode": "stand-in-vcode-0001", "code": "stand-in-code-0001"}),
            ("lumora_getPlennoEnabled", "10003", {}, {"plenno_enabled": True}),
            ("lumora_rwConferenceQuitKey", "10004", {"read_flag": "1"},
             {"HasReadConferenceQuitTips": True}),
            ("lumora_getContactsInfo", "10005",
             {"contacts": ["8444249301320682", "42"], "applyExternalVidList": ["9288674231451655"],
              "docId": "", "no_encrypt_response": True},
             {"contacts": [{"vid": "8444249301320682", "name": "Colleague One"},
                           {"vid": "42", "name": "User 42"}],
              "applyExternalVidList": [{"vid": "9288674231451655", "name": "Partner Guest"}]}),
        ]
        for command, ac_id, members, expected in cases:
            with self.subTest(command):
                side.send_packages(stand_in.port, request(command, ac_id, **members))
                answer = side.next_package()
                self.assertEqual(answer["command"], command)
                self.assertEqual(answer["data"]["ac_id"], ac_id)
                got = answer["data"]["data"]
                if command == "lumora_getContactsInfo":
                    got = {k: [{"vid": r["vid"], "name": r["name"]} for r in v]
                           for k, v in got.items()}
                self.assertEqual(got, expected)

        records = stand_in.records()
        self.assertEqual([(r["command"], r["ac_id"]) for r in records],
                         [("lumora_isActive", "10001")] + [(c[0], c[1]) for c in cases])
        self.assertEqual(records[3]["data"], {"read_flag": "1", "ac_id": "10004", "message": ""})
        self.assertTrue(all(r["reply_port"] == side.name and r["time"] > 0 for r in records))

    def test_split_frames_and_packages_sharing_a_chunk(self):
        stand_in = self.start()
        side = self.program()
        first = package(request("lumora_isActive", "10001"))
        second = package(request("lumora_getPlennoEnabled", "10002"))
        third = package(request("lumora_hasMeetingDevice", "10003"))
        # The first package over three frames, each on its own connection;
        # its tail shares the last frame with the two packages behind it.
        side.send(stand_in.port,
                  frame([first[:3]], side.name),
                  frame([first[3:20]], side.name),
                  frame([first[20:] + second + third], side.name))
        answers = [side.next_package() for _ in range(3)]
        self.assertEqual([(a["command"], a["data"]["ac_id"]) for a in answers],
                         [("lumora_isActive", "10001"), ("lumora_getPlennoEnabled", "10002"),
                          ("lumora_hasMeetingDevice", "10003")])
        self.assertEqual([r["command"] for r in stand_in.records()],
                         ["lumora_isActive", "lumora_getPlennoEnabled", "lumora_hasMeetingDevice"])

    def test_command_missing_from_the_scenario_gets_an_error_answer(self):
        stand_in = self.start(scenario={"replies": {"lumora_isActive": {"data": {"vid": "7"}}}})
        side = self.program()
        side.send_packages(stand_in.port, request("lumora_getSoloAppVCode", "10001"),
                           request("lumora_isActive", "10002"))
        error = side.next_package()
        self.assertEqual(error["data"]["ac_id"], "10001")
        self.assertNotIn("data", error["data"])
        self.assertIn("lumora_getSoloAppVCode", error["data"]["message"])
        self.assertEqual(side.next_package()["data"]["data"], {"vid": "7"})
        stand_in.finish()
        self.assertRegex(stand_in.stderr(), r"ERROR .*lumora_getSoloAppVCode")

    def test_unusable_and_oversized_packages_are_recorded_and_skipped(self):
        stand_in = self.start()
        side = self.program()
        over = fake_program.package(body=b"x" * (10 * 1024 * 1024 + 1))
        side.send(stand_in.port, frame([package(body=b"not json") + over
                                        + package(request("lumora_isActive", "10002"))],
                                       side.name))
        self.assertEqual(side.next_package()["data"]["ac_id"], "10002")
        records = stand_in.records()
        self.assertEqual(len(records), 3)
        self.assertIn("not JSON", records[0]["error"])
        self.assertEqual(records[1]["length"], 10 * 1024 * 1024 + 1)
        self.assertEqual(records[2]["command"], "lumora_isActive")

    def test_meeting_configuration_is_kept_between_set_and_get(self):
        stand_in, side = self.connected()
        side.send_packages(stand_in.port,
                           request("lumora_setZuvMeetingConfig", "10002",
                                   meeting_facebeauty_level=35),
                           request("lumora_getZuvMeetingConfig", "10003"))
        self.assertEqual(side.next_package()["data"]["data"], {})
        self.assertEqual(side.next_package()["data"]["data"],
                         {"meeting_facebeauty_level": 35, "meeting_enable_video_mirror": True})

    def test_contact_picker_answers_what_the_request_allows(self):
        offered = {"isOkClick": True,
                   "selectedContacts": [{"id": "1"}, {"id": "2"}, {"id": "3"}],
                   "selectedExternalContacts": [{"id": "4"}],
                   "selectedChirraContacts": [{"id": "5"}]}
        stand_in, side = self.connected({"extends": "default", "replies": {
            "lumora_selectContacts": {"handler": "select_contacts", "data": offered}}})
        everything = {"selectedContacts": ["1", "2", "3"], "selectedExternalContacts": ["4"],
                      "selectedChirraContacts": ["5"]}
        cases = [
            ("no options", {}, everything),
            ("disabled ids", {"disabledUserIds": ["2", "5", 7]},
             {"selectedContacts": ["1", "3"], "selectedExternalContacts": ["4"],
              "selectedChirraContacts": []}),
            ("hidden lists", {"showExternalUsers": False, "showChirraUsers": False},
             {"selectedContacts": ["1", "2", "3"], "selectedExternalContacts": [],
              "selectedChirraContacts": []}),
            ("cap counts across lists", {"maxSelectCount": 4, "disabledUserIds": ["1"]},
             {"selectedContacts": ["2", "3"], "selectedExternalContacts": ["4"],
              "selectedChirraContacts": ["5"]}),
            ("single choice", {"allowMultiSelect": False, "maxSelectCount": 9},
             {"selectedContacts": ["1"], "selectedExternalContacts": [],
              "selectedChirraContacts": []}),
            ("cap of zero or of another type", {"maxSelectCount": True}, everything),
        ]
        for index, (name, members, expected) in enumerate(cases):
            with self.subTest(name):
                side.send_packages(stand_in.port,
                                   request("lumora_selectContacts", str(10002 + index), **members))
                got = side.next_package()["data"]["data"]
                self.assertTrue(got["isOkClick"])
                self.assertEqual({k: [c["id"] for c in got[k]] for k in expected}, expected)

        stand_in.control({"op": "set_reply", "command": "lumora_selectContacts", "reply": {
            "handler": "select_contacts", "data": dict(offered, isOkClick=False)}})
        side.send_packages(stand_in.port, request("lumora_selectContacts", "10100",
                                                  disabledUserIds=["1"]))
        self.assertEqual(side.next_package()["data"]["data"], dict(offered, isOkClick=False))

    def test_silent_delayed_and_verbatim_answers(self):
        scenario = {"extends": "default", "replies": {
            "lumora_isActive": {"silent": True},
            "lumora_getPlennoEnabled": {"delay": 0.3, "data": {"plenno_enabled": False}},
            "lumora_getSoloAppVCode": {"body": {"command": "lumora_getSoloAppVCode",
                                                "data": {"ac_id": "$ac_id", "extra": 1}}},
        }}
        stand_in = self.start(scenario)
        side = self.program()
        sent_at = time.monotonic()
        side.send_packages(stand_in.port, request("lumora_isActive", "10001"),
                           request("lumora_getPlennoEnabled", "10002"),
                           request("lumora_getSoloAppVCode", "10003"))
        self.assertEqual(side.next_package()["data"], {"ac_id": "10003", "extra": 1})
        delayed = side.next_package()
        self.assertGreaterEqual(time.monotonic() - sent_at, 0.3)
        self.assertEqual(delayed["data"]["ac_id"], "10002")
        with self.assertRaises(socket.timeout):
            side.next_frames(timeout=0.3)  # the silent one never answers
        self.assertEqual(len(stand_in.records()), 3)


class PushTest(StandInTestCase):
    def test_pushed_commands_reach_the_program_reply_port(self):
        stand_in, side = self.connected()
        cases = [
            ({"op": "logout"}, "lumora_didLogout", {}),
            ({"op": "avatar", "vid": SELF_VID, "imagePath": "/a.png"}, "lumora_didRefreshAvatar",
             {"vid": SELF_VID, "imagePath": "/a.png", "smallImagePath": ""}),
            ({"op": "invoke", "command": "raiseHand", "args": {"on": "1"}}, "lumora_zuv_invoke",
             {"command": "raiseHand", "args": {"on": "1"}}),
            ({"op": "push", "command": "lumora_isActive", "ac_id": "10001x",
              "data": {"vid": "1"}}, "lumora_isActive", {"vid": "1"}),
        ]
        for op, command, payload in cases:
            with self.subTest(op["op"]):
                self.assertEqual(stand_in.control(op), {"ok": True, "port": side.name})
                pushed = side.next_package()
                self.assertEqual(pushed["command"], command)
                self.assertEqual(pushed["data"]["data"], payload)
                self.assertEqual(pushed["data"]["ac_id"], op.get("ac_id", "0"))

    def test_notifications_travel_with_a_meta_component(self):
        stand_in, side = self.connected()
        cases = [
            ({"op": "notify", "name": "lumora_dockWindowAction",
              "payload_json": {"windowAction": "closeApp"}},
             base64.b64encode(b'{"windowAction":"closeApp"}'),
             {"isNoti": "true", "notiName": "lumora_dockWindowAction"}),
            ({"op": "notify", "name": "lumora_openIndieMeeting", "payload": "QUJD"}, b"QUJD",
             {"isNoti": "true", "notiName": "lumora_openIndieMeeting"}),
            ({"op": "notify", "name": "lumora_didLogout", "meta": {"isNoti": True}}, b"",
             {"isNoti": True}),
        ]
        for op, payload, meta in cases:
            with self.subTest(op["name"]):
                self.assertTrue(stand_in.control(op)["ok"])
                [(message_id, reply_port, components)] = side.next_frames()
                self.assertEqual(reply_port, "stand-in")
                self.assertEqual(components[0], payload)
                self.assertEqual(json.loads(components[1]), meta)

    def test_raw_frames_split_a_package_for_the_program(self):
        stand_in, side = self.connected()
        logout = {"json": {"command": "lumora_didLogout", "data": {"ac_id": "0", "data": {}}}}
        big = {"json": {"command": "lumora_didLogout", "data": {}}, "pad_to": 1000}
        result = stand_in.control({"op": "send", "frames": [
            {"components": [{"packages": [logout, big], "slice": [0, 7]}]},
            {"components": [{"packages": [logout, big], "slice": [7, None]}]},
            {"raw_base64": base64.b64encode(b"LPM1").decode()},
        ]})
        self.assertTrue(result["ok"], result)
        stream = b"".join(side.next_frames()[0][2][0] for _ in range(2))
        docs = fake_program.unpackage(stream)
        self.assertEqual([d["command"] for d in docs], ["lumora_didLogout"] * 2)
        self.assertEqual(len(stream) - len(package(docs[0])) - 5, 1000)
        self.assertEqual(side.next_raw(), b"LPM1")

    def test_bad_control_requests_are_answered_not_fatal(self):
        stand_in = self.start()
        cases = [
            ("not json", "not JSON"),
            ('{"op":"fly"}', "unknown op"),
            ('{"op":"logout"}', "no reply port"),
            ('{"op":"push"}', "command"),
            ('{"op":"send","frames":[{"components":[{"base64":"%%%"}]}]}', "base64"),
            ('{"op":"set_reply","command":"x","reply":{"handler":"nope"}}', "handler"),
            ('{"op":"logout","port":"a/b"}', "not a plain file name"),
            ('{"op":"wait","count":1,"timeout":0.1}', "timed out"),
        ]
        for line, error in cases:
            with self.subTest(line):
                stand_in.proc.stdin.write(line + "\n")
                stand_in.proc.stdin.flush()
                answer = stand_in.next_line()
                self.assertFalse(answer["ok"])
                self.assertIn(error, answer["error"])
        self.assertEqual(stand_in.control({"op": "status", "id": 7})["id"], 7)

    @needs_other_user
    def test_push_as_another_user_carries_that_user_credentials(self):
        stand_in, side = self.connected()
        self.assertTrue(stand_in.control({"op": "logout", "as_user": "nobody"})["ok"])
        self.assertEqual(side.next_package()["command"], "lumora_didLogout")
        self.assertEqual(side.peer_uids[-1], pwd.getpwnam("nobody").pw_uid)


class TransportGuardTest(StandInTestCase):
    def test_bad_magic_and_oversized_frames_close_the_connection(self):
        stand_in = self.start()
        side = self.program()
        header = b"LPM1" + struct.pack("<IH", 1, 0)
        cases = {
            "bad magic": b"LPX1" + b"\0" * 12,
            "bad magic after a good frame": frame([b""]) + b"JUNKJUNK",
            "component over 64 MiB": header + struct.pack("<II", 1, 64 * 1024 * 1024),
        }
        for label, data in cases.items():
            with self.subTest(label):
                conn = side.connect(stand_in.port)
                conn.sendall(data)
                try:
                    self.assertEqual(conn.recv(16), b"")  # closed by the stand-in
                except ConnectionResetError:
                    pass  # also closed, with bytes left unread
                conn.close()
        side.send_packages(stand_in.port, request("lumora_isActive", "10001"))
        self.assertEqual(side.next_package()["data"]["ac_id"], "10001")
        stand_in.finish()
        self.assertEqual(stand_in.stderr().count("ERROR closing connection"), 3)

    @needs_other_user
    def test_peer_of_another_user_is_refused_unread(self):
        stand_in = self.start()
        side = self.program()
        nobody = pwd.getpwnam("nobody")
        # The sender keeps root's file-system uid, so it reaches the socket
        # wherever the temporary folder lives, while its peer credentials
        # name "nobody".
        try:
            port_transport.send_as_user(
                nobody.pw_uid, nobody.pw_gid, stand_in.port,
                [frame([package(request("lumora_getCommandInfo", "10001"))], side.name)],
                env={"XDG_RUNTIME_DIR": self.runtime_dir})
        except port_transport.TransportError:
            pass  # the stand-in may close before the bytes are written
        side.send_packages(stand_in.port, request("lumora_isActive", "10002"))
        self.assertEqual(side.next_package()["data"]["ac_id"], "10002")
        self.assertEqual([r["command"] for r in stand_in.records()], ["lumora_isActive"])
        stand_in.finish()
        self.assertRegex(stand_in.stderr(), r"ERROR refused connection from pid \d+ "
                                            r"running as uid %d" % nobody.pw_uid)

    def test_unsafe_socket_folder_is_refused(self):
        os.mkdir(self.folder, 0o700)
        os.chmod(self.folder, 0o777)
        stand_in = StandIn(self.runtime_dir)
        self._stand_ins.append(stand_in)
        self.assertEqual(stand_in.finish(sig=None), 2)
        self.assertIn("world-writable", stand_in.stderr())

    def test_bad_scenarios_are_refused_with_a_reason(self):
        cases = [
            ({"replies": {"x": {"dta": {}}}}, "unknown keys"),
            ({"steps": [{"op": "logout"}]}, "exactly one of"),
            ({"steps": [{"at": 1, "op": "wait"}]}, "unknown op"),
            ({"extends": "missing.json"}, "cannot read scenario"),
        ]
        for scenario, reason in cases:
            with self.subTest(reason):
                stand_in = StandIn(self.runtime_dir, scenario)
                self._stand_ins.append(stand_in)
                self.assertEqual(stand_in.finish(sig=None), 2)
                self.assertIn(reason, stand_in.stderr())


class StepsAndLifeTest(StandInTestCase):
    def test_steps_follow_the_beats_and_the_clock(self):
        scenario = {"extends": "default", "steps": [
            {"after": {"command": "lumora_isActive", "count": 1}, "op": "logout"},
            {"after": {"command": "lumora_isActive", "count": 2}, "op": "set_reply",
             "command": "lumora_isActive", "reply": {"data": {"vid": "2"}}},
            {"after": {"command": "lumora_getSoloAppVCode", "count": 1}, "op": "close_server_port"},
        ]}
        stand_in = self.start(scenario)
        side = self.program()
        socket_path = os.path.join(self.folder, stand_in.port)
        side.send_packages(stand_in.port, request("lumora_isActive", "10001"))
        self.assertEqual(side.next_package()["data"]["data"]["vid"], SELF_VID)
        self.assertEqual(side.next_package()["command"], "lumora_didLogout")
        side.send_packages(stand_in.port, request("lumora_isActive", "10002"))
        self.assertEqual(side.next_package()["data"]["data"]["vid"], SELF_VID)
        side.send_packages(stand_in.port, request("lumora_isActive", "10003"))
        self.assertEqual(side.next_package()["data"]["data"]["vid"], "2")
        self.assertTrue(os.path.exists(socket_path))
        side.send_packages(stand_in.port, request("lumora_getSoloAppVCode", "10004"))
        side.next_package()
        deadline = time.monotonic() + 5
        while os.path.exists(socket_path) and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertFalse(os.path.exists(socket_path))

    def test_timed_step_runs_after_its_delay(self):
        started = time.monotonic()
        self.connected({"extends": "default", "steps": [{"at": 0.5, "op": "logout"}]})
        pushed = self._sides[0].next_package()
        self.assertEqual(pushed["command"], "lumora_didLogout")
        self.assertGreaterEqual(time.monotonic() - started, 0.5)

    def launch_fake_program(self, options):
        """Launches fake_program.py with |options|; its exit code and what it saw."""
        out = os.path.join(self.runtime_dir, "program.json")
        launcher = os.path.join(self.runtime_dir, "program.sh")
        with open(launcher, "w") as f:
            f.write("#!/bin/sh\nexec '%s' '%s' \"$@\"\n"
                    % (test_time.SYSTEM_PYTHON, os.path.join(HERE, "fake_program.py")))
        os.chmod(launcher, 0o755)
        stand_in = StandIn(self.runtime_dir, args=["--program", launcher] + options,
                           env_extra={"FAKE_PROGRAM_OUT": out, "FAKE_PROGRAM_EXIT": "7"})
        self._stand_ins.append(stand_in)
        code = stand_in.finish(sig=None)
        with open(out) as f:
            return stand_in, code, json.load(f)

    def test_launches_the_program_and_exits_with_its_code(self):
        stand_in, code, seen = self.launch_fake_program(
            ["--launch-info", "QUJD", "--", "warmup_child_app"])
        self.assertEqual(code, 7)
        # No automation switch unless asked for.
        self.assertEqual(seen["argv"], ["MAC_SERVER_PORT=stand-in",
                                        "MAC_LAUNCH_MEETING_INFO=QUJD", "warmup_child_app"])
        self.assertEqual(seen["answer"]["data"]["data"], {"vid": SELF_VID})
        events = [stand_in.lines.get(timeout=test_time.scaled()) for _ in range(3)]
        self.assertEqual([e["event"] for e in events], ["ready", "launched", "program_exited"])
        self.assertFalse(os.path.exists(os.path.join(self.folder, "stand-in")))

    def test_the_automation_switch_goes_to_the_program_only_when_asked(self):
        _, code, seen = self.launch_fake_program(["--launch-info", "QUJD", "--automation"])
        self.assertEqual(code, 7)
        self.assertEqual(seen["argv"], ["MAC_SERVER_PORT=stand-in",
                                        "MAC_LAUNCH_MEETING_INFO=QUJD", "--automation"])

    def test_sigterm_removes_the_socket(self):
        stand_in = self.start()
        socket_path = os.path.join(self.folder, stand_in.port)
        self.assertTrue(os.path.exists(socket_path))
        self.assertEqual(stand_in.finish(signal.SIGTERM), 0)
        self.assertFalse(os.path.exists(socket_path))

    def test_quit_and_wait_ops(self):
        stand_in = self.start()
        side = self.program()
        side.send_packages(stand_in.port, request("lumora_isActive", "10001"),
                           request("lumora_isActive", "10002"))
        waited = stand_in.control({"op": "wait", "command": "lumora_isActive", "count": 2})
        self.assertEqual((waited["ok"], waited["count"], waited["reply_port"]),
                         (True, 2, side.name))
        self.assertEqual(stand_in.control({"op": "quit", "code": 3}), {"ok": True})
        self.assertEqual(stand_in.finish(sig=None), 3)


if __name__ == "__main__":
    unittest.main()
