"""Tests of scripts/demo as a user meets it, and of its closing summary.

    LUMORA_BUILD_DIR=build /usr/bin/python3 tools/demo_summary/demo_summary_test.py

The main case runs the demo itself for 20 s against the built tree (no
setup, no build), on a display that cannot be opened, and reads what it
printed: the programs' standard error, then the summary of a real run of
two programs in the stand-ins' meeting.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TOP, "tools", "test_support"))

import test_time  # noqa: E402

DEMO = os.path.join(TOP, "scripts", "demo")
SUMMARY = os.path.join(HERE, "demo_summary.py")
BUILD = os.environ.get("LUMORA_BUILD_DIR", os.path.join(TOP, "build"))


def block_of(output, name):
    """The summary's lines about program |name|."""
    lines = output.split("== what happened\n", 1)[-1].splitlines()
    block = []
    for line in lines:
        if line.startswith(name + " (account "):
            block = [line]
        elif block and line.startswith(" "):
            block.append(line)
        elif block:
            break
    return block


def field(block, label):
    """The text of the first line of |block| labelled |label|."""
    for line in block:
        if line.strip().startswith(label + ":"):
            return line.split(":", 1)[1].strip()
    return None


class DemoRunTest(unittest.TestCase):
    """One real run: two programs, 20 s in meeting 880042."""

    @classmethod
    def setUpClass(cls):
        program = os.path.join(BUILD, "src", "main", "lumora-meeting")
        reader = os.path.join(BUILD, "tools", "log_reader", "log_reader")
        for path in (program, reader):
            if not os.access(path, os.X_OK):
                raise AssertionError("%s is not built (LUMORA_BUILD_DIR=%s)" % (path, BUILD))
        cls.folder = tempfile.mkdtemp(prefix="demo_summary_test.")
        cls.shots = os.path.join(cls.folder, "shots")
        cls.tmp = os.path.join(cls.folder, "tmp")
        os.mkdir(cls.tmp)
        env = dict(os.environ)
        env.update({
            "LUMORA_DEMO_SKIP_BUILD": "1",
            "LUMORA_BUILD_DIR": BUILD,
            "LUMORA_DEMO_SHOTS": cls.shots,
            "TMPDIR": cls.tmp,
            # Not a display anyone could open: the demo falls back to its
            # own Xvfb instead of ending with Qt's abort.
            "DISPLAY": "no-such-display",
        })
        done = subprocess.run([DEMO, "20"], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=test_time.scaled(240))
        cls.status = done.returncode
        cls.output = done.stdout.decode("utf-8", "replace")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_run_succeeds_on_a_private_display(self):
        self.assertEqual(0, self.status, self.output)
        self.assertIn('the display "no-such-display" cannot be opened; each program runs on a '
                      "private Xvfb instead", self.output)

    def test_the_live_part_shows_each_programs_milestones_not_its_standard_error(self):
        live = self.output.split("== what happened\n", 1)[0]
        peers = {"ada": ("5150", "bo"), "bo": ("5151", "ada")}
        for name, (vid, peer) in peers.items():
            milestones = re.findall(r"(?m)^   \d\d:\d\d:\d\d %s: (.*)$" % name, live)
            for expected in ("logged in as vid " + vid, "joined meeting 880042",
                             "first audio from " + peer, "first video frame from " + peer):
                self.assertIn(expected, milestones, live)
            self.assertLess(milestones.index("logged in as vid " + vid),
                            milestones.index("joined meeting 880042"))
            self.assertEqual(len(milestones), len(set(milestones)), milestones)
            # Standard error stays in its file, for the summary.
            with open(os.path.join(self.shots, name + ".stderr.txt")) as kept:
                self.assertIn("[runtime] InitCrossPlatformSDK BEGIN", kept.read())
        self.assertNotIn("InitCrossPlatformSDK", live)
        self.assertNotIn(":E:", live)

    def test_the_summary_names_the_meeting_and_both_colleagues(self):
        colleagues = {"ada": ("5151 (bo)", "5152"), "bo": ("5150 (ada)", "5152")}
        for name, others in colleagues.items():
            block = block_of(self.output, name)
            self.assertTrue(block, self.output)
            self.assertEqual("succeeded, vid %s" % ("5150" if name == "ada" else "5151"),
                             field(block, "login"))
            meeting = field(block, "meeting")
            self.assertTrue(meeting.startswith("880042, with "), meeting)
            for other in others:
                self.assertIn(other, meeting)

    def test_audio_and_video_flow_both_ways(self):
        peers = {"ada": "5151 (bo)", "bo": "5150 (ada)"}
        for name, peer in peers.items():
            block = "\n".join(block_of(self.output, name))
            sent = re.search(r"sent:\s+(\d+) audio packets, (\d+) video frames", block)
            self.assertTrue(sent, block)
            self.assertGreater(int(sent.group(1)), 0)
            self.assertGreater(int(sent.group(2)), 0)
            received = re.search(r"from %s: (\d+) audio packets, (\d+) video frames"
                                 % re.escape(peer), block)
            self.assertTrue(received, block)
            self.assertGreater(int(received.group(1)), 0)
            self.assertGreater(int(received.group(2)), 0)

    def test_both_end_cleanly_and_the_files_are_named(self):
        for name in ("ada", "bo"):
            block = block_of(self.output, name)
            self.assertEqual("cleanly (client threads stopped, exit code 0)",
                             field(block, "ended"))
            self.assertEqual(os.path.join(self.shots, name + ".log.txt"), field(block, "log"))
            self.assertTrue(os.path.isfile(field(block, "log")))
            pictures = field(block, "pictures")
            self.assertTrue(pictures.startswith(os.path.join(self.shots, name + "-0001.png")),
                            pictures)
        self.assertIn("== ada and bo logged in, met in meeting 880042, heard and saw each "
                      "other, and ended cleanly", self.output)

    def test_every_error_line_is_of_a_normal_run(self):
        for name in ("ada", "bo"):
            block = block_of(self.output, name)
            self.assertRegex(field(block, "errors"),
                             r"^(none on standard error|\d+ lines? on standard error, all of "
                             r"kinds a normal run writes)$", "\n".join(block))
            with open(os.path.join(self.shots, name + ".stderr.txt")) as kept:
                self.assertNotIn("cannot be deciphered", kept.read())

    def test_nothing_is_left_in_the_temporary_folder(self):
        self.assertEqual([], os.listdir(self.tmp))


class DemoUsageTest(unittest.TestCase):
    def test_help_prints_the_usage_and_succeeds(self):
        for flag in ("--help", "-h"):
            done = subprocess.run([DEMO, flag], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=test_time.scaled())
            self.assertEqual(0, done.returncode)
            self.assertTrue(done.stdout.startswith(b"usage: scripts/demo [SECONDS]"), done.stdout)
            self.assertEqual(b"", done.stderr)

    def test_a_wrong_argument_prints_the_usage_and_fails(self):
        done = subprocess.run([DEMO, "soon"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=test_time.scaled())
        self.assertEqual(2, done.returncode)
        self.assertTrue(done.stderr.startswith(b"usage: scripts/demo [SECONDS]"), done.stderr)


class SummaryOfAProgramThatNeverRanTest(unittest.TestCase):
    """A program that aborted before its log existed: the summary says so
    and shows why, from its standard error."""

    def test_the_reason_is_shown(self):
        folder = tempfile.mkdtemp(prefix="demo_summary_test.")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "ada.stderr.txt"), "w") as errors:
            errors.write("[runtime] InitCrossPlatformSDK BEGIN\n"
                         "qt.qpa.xcb: could not connect to display nowhere:0\n")
        events = os.path.join(folder, "events.jsonl")
        with open(events, "w") as out:
            out.write(json.dumps({"event": "launched", "pid": 1}) + "\n")
            out.write(json.dumps({"event": "program_exited", "code": -6}) + "\n")
        done = subprocess.run([sys.executable, SUMMARY, "--folder", folder,
                               "--program", "ada", "5150", events],
                              stdout=subprocess.PIPE, timeout=test_time.scaled())
        text = done.stdout.decode()
        self.assertEqual(1, done.returncode, text)
        block = block_of(text, "ada")
        self.assertEqual("none (the program wrote no log)", field(block, "log"))
        self.assertEqual("did not finish", field(block, "login"))
        self.assertEqual("none joined", field(block, "meeting"))
        self.assertEqual("killed by signal 6; its standard error ended with:",
                         field(block, "ended"))
        ended = block.index("  ended:     killed by signal 6; its standard error ended with:")
        self.assertEqual(["             | [runtime] InitCrossPlatformSDK BEGIN",
                          "             | qt.qpa.xcb: could not connect to display nowhere:0"],
                         block[ended + 1:ended + 3])
        self.assertIn("== ada did not log in", text)


class SummaryOfErrorLinesTest(unittest.TestCase):
    """The ERROR lines of a program's standard error: counted, and each one
    that a normal run does not write named once, with how often."""

    PREFIX = "[27451:1217/21:04:08.024:E:%s(81)] "

    def summary(self, stderr_lines):
        folder = tempfile.mkdtemp(prefix="demo_summary_test.")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "bo.stderr.txt"), "w") as errors:
            errors.write("".join(line + "\n" for line in stderr_lines))
        done = subprocess.run([sys.executable, SUMMARY, "--folder", folder,
                               "--program", "bo", "5151", os.path.join(folder, "none.jsonl")],
                              stdout=subprocess.PIPE, timeout=test_time.scaled())
        block = block_of(done.stdout.decode(), "bo")
        start = [i for i, line in enumerate(block) if line.startswith("  errors:")]
        self.assertEqual(1, len(start), block)
        rest = block[start[0] + 1:]
        named = []
        for line in rest:
            if not line.startswith("             ! "):
                break
            named.append(line[len("             ! "):])
        return field(block, "errors"), named

    def test_lines_are_counted_and_the_unexpected_ones_named(self):
        normal = [self.PREFIX % "grand_session_core.cc" + "vid: 0 tgt: 0 sk1: 0 gid: 0",
                  self.PREFIX % "protobuf_task.cc" + "ProtobufTask req_head deviceid 0!",
                  self.PREFIX % "port_message_worker.cc" + "no sendport with Name: lumora-main-1",
                  self.PREFIX % "ipc_package.cc"
                  + "[IPC] request lumora_closeDockWindow not sent: send failed",
                  self.PREFIX % "lumora_protocol_task.cc" + "get_all_config:1 login keys incomplete",
                  self.PREFIX % "lumora_protocol_task.cc" + "CGI get_global:2 failed 0, error_msg: ",
                  self.PREFIX % "voip_protocol_task.cc"
                  + "Task: Cmd_CSSyncReq:0 authentication failed, code 100",
                  self.PREFIX % "voip_protocol_task.cc"
                  + "Task: Cmd_CSSyncReq:0 authentication failed, code 1",
                  self.PREFIX % "voip_protocol_task.cc"
                  + "CGI Cmd_CSSyncReq:0 failed,svr_error_: 0, http_status_: 200"]
        failed = (self.PREFIX % "lumora_protocol_task.cc"
                  + "CGI CMD_MEETING_RKV_APPOINT_GET_INFO:32 failed 13, error_msg: ")
        # A reply that does not decipher is never of a normal run, the
        # session's refreshes included.
        undeciphered = [self.PREFIX % "voip_protocol_task.cc"
                        + "Task: Cmd_%sReq:%d reply body cannot be deciphered" % (cmd, seq)
                        for cmd, seq in (("SCSync", 7), ("CSRefreshKey", 3), ("CSRefreshCert", 0))]
        # A failed authentication is of a normal run only for that first
        # sync of the empty session as it goes.
        auth_failed = [self.PREFIX % "voip_protocol_task.cc"
                       + "Task: Cmd_%s authentication failed, code %s" % pair
                       for pair in (("CSSyncReq:4", "1"), ("RKV_CSVoiceAckReq:0", "1"),
                                    ("CSSyncReq:0", "14001"))]
        other = ["[1217/21:04:07.997:W:zuv_application.cc(194)] [runtime] InitCrossPlatformSDK BEGIN",
                 "qt.qpa.xcb: could not connect to display",
                 # An error's text that merely mentions a normal one is no normal one.
                 self.PREFIX % "x.cc" + "late: ProtobufTask req_head deviceid 0!"]
        cases = [
            ([], "none on standard error", []),
            (other[:2], "none on standard error", []),
            (normal[:1], "1 line on standard error, all of kinds a normal run writes", []),
            (normal + other[:2], "9 lines on standard error, all of kinds a normal run writes", []),
            (normal + [failed] + undeciphered + [failed] + auth_failed + other,
             "18 lines on standard error, 9 not of a normal run:",
             ["CGI CMD_MEETING_RKV_APPOINT_GET_INFO:32 failed 13, error_msg:  (2 times)",
              "Task: Cmd_SCSyncReq:7 reply body cannot be deciphered",
              "Task: Cmd_CSRefreshKeyReq:3 reply body cannot be deciphered",
              "Task: Cmd_CSRefreshCertReq:0 reply body cannot be deciphered",
              "Task: Cmd_CSSyncReq:4 authentication failed, code 1",
              "Task: Cmd_RKV_CSVoiceAckReq:0 authentication failed, code 1",
              "Task: Cmd_CSSyncReq:0 authentication failed, code 14001",
              "late: ProtobufTask req_head deviceid 0!"]),
        ]
        for lines, errors, named in cases:
            with self.subTest(lines=lines):
                self.assertEqual((errors, named), self.summary(lines))


class MilestonesTest(unittest.TestCase):
    """What --milestones reads from a program's log: each milestone once,
    in the log's order, the other programs named."""

    W = "[1218/06:36:55.592:W:%s(12)] "

    def milestones(self, log_lines):
        folder = tempfile.mkdtemp(prefix="demo_summary_test.")
        self.addCleanup(shutil.rmtree, folder, True)
        if log_lines is not None:
            with open(os.path.join(folder, "ada.log.txt"), "w") as log:
                log.write("".join(line + "\n" for line in log_lines))
        done = subprocess.run([sys.executable, SUMMARY, "--folder", folder, "--milestones", "ada",
                               "--program", "ada", "5150", "-", "--program", "bo", "5151", "-"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=test_time.scaled())
        self.assertEqual(0, done.returncode, done.stderr)
        return done.stdout.decode().splitlines()

    def test_the_milestones_of_a_log(self):
        w = self.W
        login = w % "zuv_application.cc" + "login finish, vid:5150, corp:1"
        join = w % "join_in_meeting.cc" + "[logic] JoinIn with id == 880042"
        members = [w % "voip_lumora_members.cc"
                   + "NewMemberAdded. [ vid:%s status:1 member_id:%s uuid:9 is_self:0 ]" % pair
                   for pair in (("5150", "1"), ("5151", "2"), ("5152", "3"))]
        audio = w % "loopback_live_con_engine.cc" + "loopback engine: first audio from member %s of room 7"
        video = (w % "loopback_live_con_engine.cc"
                 + "loopback engine: first video frame from member %s of room 7")
        screen = w % "main_controller.cc" + "[MainController::OnScreenShareStart] sharer:%s topic:x"
        doc = w % "main_controller.cc" + "[MainController::OnDocShareStart] sharer:%s topic:y"
        cases = [
            ("no log yet", None, []),
            ("before the login", [w % "zuv_application.cc" + "[runtime] InitCrossPlatformSDK BEGIN"],
             []),
            ("logged in only", [login], ["logged in as vid 5150"]),
            ("a whole run, repeats shown once",
             [login, join] + members + [audio % "2", audio % "2", video % "2", audio % "3",
                                        screen % "5151", join, audio % "2"],
             ["logged in as vid 5150", "joined meeting 880042", "first audio from bo",
              "first video frame from bo", "first audio from vid 5152",
              "sees the screen bo shares"]),
            ("media before the member is known", [login, audio % "4"],
             ["logged in as vid 5150", "first audio from member 4"]),
            ("its own shares", [login, screen % "5150", doc % "5150", doc % "5151"],
             ["logged in as vid 5150", "shares its screen", "presents a document",
              "sees the document bo presents"]),
        ]
        for what, lines, expected in cases:
            with self.subTest(what):
                self.assertEqual(expected, self.milestones(lines))


if __name__ == "__main__":
    unittest.main()
