#!/usr/bin/python3
"""Tells what happened in a run of scripts/demo, in a few lines per program.

    demo_summary.py --folder DIR --program NAME ACCOUNT EVENTS [--program ...]
    demo_summary.py --folder DIR --milestones NAME --program NAME ACCOUNT EVENTS ...

DIR is the demo's folder of pictures and logs: NAME.log.txt (the program's
log as tools/log_reader prints it), NAME.stderr.txt (its standard error)
and NAME-0001.png, ... EVENTS is the stand-in main client's standard output
(one JSON event a line; "program_exited" carries the exit code).

For each program it reads from the log:
  the login        "login finish, vid:5150, ..."
  the meeting      "[logic] JoinIn with id == 880042"
  its members      "[MainController::OnMemberJoinedBatch] members:5151,5152,"
  room member ids  "NewMemberAdded. [ vid:5151 status:.. member_id:2 ..."
  media            the loopback engine's statistics when it closes a room:
                   "loopback engine: statistics room R member 1 (self) audio_sent:A video_sent:V"
                   "loopback engine: statistics room R member 2 audio_recv:A video_recv:V"
  a clean end      "[runtime] client threads stopped" and exit code 0.

and from its standard error the ERROR lines ("[...:E:file.cc(12)] text"):
how many, and those that are not of the kinds a normal run writes
(NORMAL_ERRORS), each named.

With --milestones it prints only what program NAME's log shows of the
run's milestones so far, one short line each, in the log's order (the demo
shows them while the programs run): logged in, joined a meeting, the first
audio and the first video frame from each other member, as the media engine
logs them ("loopback engine: first audio from member 2 of room R"), and
each screen share or document seen ("[MainController::OnScreenShareStart]
sharer:5150 ..."). The other --program entries name the vids.

Exit status 0 when every program logged in, joined a meeting, received
audio and video from every other program and ended cleanly; 1 otherwise;
2 for a usage error.
"""

import argparse
import collections
import glob
import json
import os
import re
import sys

LOGIN = re.compile(r"login finish, vid:(\d+)")
JOIN = re.compile(r"\[logic\] JoinIn with id == (\d+)")
MEMBERS = re.compile(r"\[MainController::OnMemberJoinedBatch\] members:([0-9,]*)")
MEMBER_ID = re.compile(r"NewMemberAdded\. \[ vid:(\d+) status:\S+ member_id:(\d+)")
SENT = re.compile(r"loopback engine: statistics room (\d+) member (\d+) \(self\) "
                  r"audio_sent:(\d+) video_sent:(\d+)")
RECEIVED = re.compile(r"loopback engine: statistics room (\d+) member (\d+) "
                      r"audio_recv:(\d+) video_recv:(\d+)")
FIRST_MEDIA = re.compile(r"loopback engine: first (audio|video frame) from member (\d+) of room \d+")
SHARE_START = re.compile(r"\[MainController::On(Screen|Doc)ShareStart\] sharer:(\d+)")
THREADS_STOPPED = "[runtime] client threads stopped"
# An ERROR line as the program writes it: the prefix, then the text.
ERROR_LINE = re.compile(r"^\[[^\]]*:E:[^\]]*\] (.*)$")
# The ERROR lines a normal run writes, by their text.
NORMAL_ERRORS = (
    # The grand session starts without stored keys, before the login.
    re.compile(r"^vid: \d+ tgt: \d+ sk1: \d+ gid: \d+$"),
    # The code-pair login goes out without login keys, so without a device id.
    re.compile(r"^ProtobufTask req_head deviceid 0!$"),
    # What is asked before the first login waits for keys on the first,
    # empty session (the profile's, or the grand one's for the signalling
    # sync); the login brings new sessions, and an old one that goes fails
    # what waited on it. The profile and the signalling ask again on the new.
    re.compile(r"^(get_all_config|get_global|CMD_SDK_Auth):\d+ login keys incomplete$"),
    re.compile(r"^CGI (get_all_config|get_global|CMD_SDK_Auth):\d+ failed 0, error_msg: $"),
    re.compile(r"^Task: Cmd_CSSyncReq:\d+ authentication failed, code 100$"),
    # The same sync when the empty session's back end goes before its
    # authentication is answered: the session answers its waiting tasks
    # "failed" (1) then. It is that back end's first request, so number 0.
    re.compile(r"^Task: Cmd_CSSyncReq:0 authentication failed, code 1$"),
    re.compile(r"^CGI Cmd_CSSyncReq:\d+ failed,svr_error_: 0, http_status_: 200$"),
    # The main client leaves first; the closing window's notice finds it gone.
    re.compile(r"^no sendport with Name: "),
    re.compile(r"^\[IPC\] request \S+ not sent: send failed$"),
)
# The lines of standard error shown for a program that did not end cleanly.
LAST_ERROR_LINES = 10


class Run:
    """What one program's log, events and folder tell."""

    def __init__(self, name, account):
        self.name = name
        self.account = account
        self.log_path = None
        self.stderr_path = None
        self.pictures = []
        self.login_vid = None
        self.meetings = []
        self.members = []
        self.vid_of_member_id = {}
        self.sent = None  # [audio packets, video frames], summed over rooms
        self.received = collections.OrderedDict()  # room member id -> [audio, video]
        self.threads_stopped = False
        self.exit_code = None
        self.last_error_lines = []
        self.error_count = 0
        self.unexpected_errors = collections.OrderedDict()  # text -> times
        # (kind, value) in the log's order: ("login", vid), ("join", meeting),
        # ("audio" or "video frame", room member id), ("Screen" or "Doc", vid).
        self.milestones = []

    def received_by_vid(self):
        """(vid or "member N", [audio, video]) in the engine's order."""
        out = collections.OrderedDict()
        for member_id, counts in self.received.items():
            vid = self.vid_of_member_id.get(member_id)
            key = vid if vid is not None else "member %s" % member_id
            total = out.setdefault(key, [0, 0])
            total[0] += counts[0]
            total[1] += counts[1]
        return out


def read_log(run, path):
    run.log_path = path
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log:
            match = LOGIN.search(line)
            if match:
                run.login_vid = match.group(1)
                run.milestones.append(("login", match.group(1)))
                continue
            match = JOIN.search(line)
            if match:
                if match.group(1) not in run.meetings:
                    run.meetings.append(match.group(1))
                run.milestones.append(("join", match.group(1)))
                continue
            match = FIRST_MEDIA.search(line)
            if match:
                run.milestones.append((match.group(1), match.group(2)))
                continue
            match = SHARE_START.search(line)
            if match:
                run.milestones.append((match.group(1), match.group(2)))
                continue
            match = MEMBERS.search(line)
            if match:
                for vid in match.group(1).split(","):
                    if vid and vid not in run.members:
                        run.members.append(vid)
                continue
            match = MEMBER_ID.search(line)
            if match:
                run.vid_of_member_id[match.group(2)] = match.group(1)
                continue
            match = SENT.search(line)
            if match:
                if run.sent is None:
                    run.sent = [0, 0]
                run.sent[0] += int(match.group(3))
                run.sent[1] += int(match.group(4))
                continue
            match = RECEIVED.search(line)
            if match:
                counts = run.received.setdefault(match.group(2), [0, 0])
                counts[0] += int(match.group(3))
                counts[1] += int(match.group(4))
                continue
            if THREADS_STOPPED in line:
                run.threads_stopped = True


def milestone_texts(run, names_by_vid):
    """The run's milestones, each once, in the order they happened."""
    def who(vid):
        return names_by_vid.get(vid, "vid %s" % vid)

    texts = []
    for kind, value in run.milestones:
        if kind == "login":
            text = "logged in as vid %s" % value
        elif kind == "join":
            text = "joined meeting %s" % value
        elif kind in ("audio", "video frame"):
            vid = run.vid_of_member_id.get(value)
            text = "first %s from %s" % (kind, who(vid) if vid else "member %s" % value)
        elif value == run.login_vid:
            text = "shares its screen" if kind == "Screen" else "presents a document"
        elif kind == "Screen":
            text = "sees the screen %s shares" % who(value)
        else:
            text = "sees the document %s presents" % who(value)
        if text not in texts:
            texts.append(text)
    return texts


def is_normal_error(text):
    return any(pattern.search(text) for pattern in NORMAL_ERRORS)


def read_errors(run, lines):
    """Counts the ERROR lines of standard error; keeps the unexpected ones."""
    for line in lines:
        match = ERROR_LINE.match(line)
        if not match:
            continue
        run.error_count += 1
        text = match.group(1)
        if not is_normal_error(text):
            run.unexpected_errors[text] = run.unexpected_errors.get(text, 0) + 1


def errors_text(run):
    """The summary's errors line and the lines naming unexpected ones."""
    if run.error_count == 0:
        return ["  errors:    none on standard error"]
    lines_word = "line" if run.error_count == 1 else "lines"
    if not run.unexpected_errors:
        return ["  errors:    %d %s on standard error, all of kinds a normal run writes"
                % (run.error_count, lines_word)]
    unexpected = sum(run.unexpected_errors.values())
    out = ["  errors:    %d %s on standard error, %d not of a normal run:"
           % (run.error_count, lines_word, unexpected)]
    for text, times in run.unexpected_errors.items():
        out.append("             ! %s%s" % (text, " (%d times)" % times if times > 1 else ""))
    return out


def read_events(run, path):
    try:
        with open(path, encoding="utf-8", errors="replace") as events:
            for line in events:
                try:
                    event = json.loads(line)
                except ValueError:
                    continue
                if isinstance(event, dict) and event.get("event") == "program_exited":
                    code = event.get("code")
                    if isinstance(code, int):
                        run.exit_code = code
    except OSError:
        pass


def read_run(folder, name, account, events_path):
    run = Run(name, account)
    log_path = os.path.join(folder, name + ".log.txt")
    if os.path.isfile(log_path):
        read_log(run, log_path)
    stderr_path = os.path.join(folder, name + ".stderr.txt")
    if os.path.isfile(stderr_path):
        run.stderr_path = stderr_path
        with open(stderr_path, encoding="utf-8", errors="replace") as errors:
            lines = [line.rstrip("\n") for line in errors if line.strip()]
        run.last_error_lines = lines[-LAST_ERROR_LINES:]
        read_errors(run, lines)
    run.pictures = sorted(glob.glob(os.path.join(glob.escape(folder), glob.escape(name) + "-*.png")))
    read_events(run, events_path)
    return run


def counts_text(audio, video):
    if audio == 0 and video == 0:
        return "nothing"
    return "%d audio packets, %d video frames" % (audio, video)


def exit_text(code):
    if code is None:
        return "no exit reported (stopped from outside?)"
    if code < 0:
        return "killed by signal %d" % -code
    return "exit code %d" % code


def ended_cleanly(run):
    return run.exit_code == 0 and run.threads_stopped


def describe(run, names_by_vid):
    def who(vid):
        name = names_by_vid.get(vid)
        return "%s (%s)" % (vid, name) if name else vid

    lines = ["%s (account %s)" % (run.name, run.account)]
    if run.log_path is None:
        lines.append("  log:       none (the program wrote no log)")
    if run.login_vid is not None:
        lines.append("  login:     succeeded, vid %s" % run.login_vid)
    else:
        lines.append("  login:     did not finish")
    if run.meetings:
        others = [who(vid) for vid in run.members if vid != run.login_vid]
        with_text = ", with " + ", ".join(others) if others else ", alone"
        lines.append("  meeting:   %s%s" % (", ".join(run.meetings), with_text))
    else:
        lines.append("  meeting:   none joined")
    if run.sent is None:
        lines.append("  media:     no statistics (the media engine closed no room)")
    else:
        lines.append("  sent:      %s" % counts_text(*run.sent))
        received = run.received_by_vid()
        if not received:
            lines.append("  received:  nobody else in the room")
        for index, (vid, counts) in enumerate(received.items()):
            label = "  received:  " if index == 0 else "             "
            lines.append("%sfrom %s: %s" % (label, who(vid), counts_text(*counts)))
    if ended_cleanly(run):
        lines.append("  ended:     cleanly (client threads stopped, exit code 0)")
    else:
        detail = exit_text(run.exit_code)
        if run.exit_code == 0 and not run.threads_stopped:
            detail += ", but the client threads were not stopped"
        if run.last_error_lines:
            detail += "; its standard error ended with:"
        lines.append("  ended:     %s" % detail)
        for text in run.last_error_lines:
            lines.append("             | %s" % text)
    if run.stderr_path:
        lines.extend(errors_text(run))
    if run.log_path:
        lines.append("  log:       %s" % run.log_path)
    if run.stderr_path:
        lines.append("  stderr:    %s" % run.stderr_path)
    if run.pictures:
        first = run.pictures[0]
        last = os.path.basename(run.pictures[-1])
        lines.append("  pictures:  %s ... %s (%d)" % (first, last, len(run.pictures)))
    else:
        lines.append("  pictures:  none")
    return lines


def verdict(runs):
    """One line on the whole run, and whether everything worked."""
    problems = []
    for run in runs:
        if run.login_vid is None:
            problems.append("%s did not log in" % run.name)
        elif not run.meetings:
            problems.append("%s joined no meeting" % run.name)
        received = run.received_by_vid()
        for other in runs:
            if other is run:
                continue
            counts = received.get(other.account, [0, 0])
            if counts[0] == 0:
                problems.append("%s heard nothing from %s" % (run.name, other.name))
            if counts[1] == 0:
                problems.append("%s saw nothing of %s" % (run.name, other.name))
        if not ended_cleanly(run):
            problems.append("%s did not end cleanly" % run.name)
    meetings = sorted({meeting for run in runs for meeting in run.meetings})
    if len(meetings) > 1:
        problems.append("the programs joined different meetings (%s)" % ", ".join(meetings))
    names = " and ".join(run.name for run in runs)
    if not problems:
        return ("%s logged in, met in meeting %s, heard and saw each other, and ended cleanly"
                % (names, meetings[0] if meetings else "?")), True
    return "; ".join(problems), False


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--folder", required=True,
                        help="the demo's folder of pictures and logs")
    parser.add_argument("--program", nargs=3, action="append", required=True,
                        metavar=("NAME", "ACCOUNT", "EVENTS"),
                        help="a program's name, account and main client events")
    parser.add_argument("--milestones", metavar="NAME",
                        help="print only the milestones of program NAME so far")
    args = parser.parse_args(argv)
    names_by_vid = {account: name for name, account, _ in args.program}
    if args.milestones is not None:
        run = Run(args.milestones, None)
        log_path = os.path.join(args.folder, args.milestones + ".log.txt")
        if os.path.isfile(log_path):
            read_log(run, log_path)
        for text in milestone_texts(run, names_by_vid):
            print(text)
        return 0
    runs = [read_run(args.folder, name, account, events)
            for name, account, events in args.program]
    print("== what happened")
    for run in runs:
        for line in describe(run, names_by_vid):
            print(line)
    text, good = verdict(runs)
    print("== " + text)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
