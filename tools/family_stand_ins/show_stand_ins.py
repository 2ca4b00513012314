#!/usr/bin/python3
"""What scripts/demo shows of a run of family_stand_ins.py, and the
scenario it hands the stand-in main client.

    show_stand_ins.py ready FOLDER PID          status 0 once FOLDER's stand_ins.json
                                                is that of the run PID started
                                                (not one an earlier run left)
    show_stand_ins.py ports FOLDER              where each server listens
    show_stand_ins.py scenario FOLDER SECONDS   the main client's scenario,
                                                closing its port SECONDS after
                                                the meeting window opened
    show_stand_ins.py requests FOLDER           what the CGI stand-in answered
    show_stand_ins.py frames FOLDER             the requests the signalling
                                                stand-in saw on its long link
    show_stand_ins.py gap FOLDER                the CGIs the GAP stand-in
                                                carried, by command
"""

import json
import os
import socket
import sys
import urllib.request


def load(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        return json.load(f)


def written_by(folder, pid):
    """Whether |folder|'s stand_ins.json is whole and names |pid|: until the
    run of |pid| writes it, it is missing, half written or an earlier run's."""
    try:
        ports = load(folder, "stand_ins.json")
    except (OSError, ValueError):
        return False
    return isinstance(ports, dict) and ports.get("pid") == pid


def servers(ports):
    """(name, where) of each server in a stand_ins.json."""
    return [(name, where) for name, where in ports.items() if isinstance(where, dict)]


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    what, folder = sys.argv[1], sys.argv[2]
    if what == "ready" and len(sys.argv) == 4 and sys.argv[3].isdigit():
        return 0 if written_by(folder, int(sys.argv[3])) else 1
    if what == "ports":
        for name, where in servers(load(folder, "stand_ins.json")):
            ports = ", ".join("%s %s" % (k, v) for k, v in sorted(where.items()) if k != "address")
            print("   %-10s %s (%s)" % (name, where["address"], ports))
    elif what == "scenario" and len(sys.argv) == 4:
        scenario = load(folder, "main_client_scenario.json")
        # Counted from the meeting window's first request (it asks for the
        # dock window as it opens), not from the launch: a busy machine
        # can take tens of seconds to log in and join.
        scenario["steps"] = [{"after": {"command": "lumora_showDockWindow", "count": 1},
                              "delay": int(sys.argv[3]), "op": "close_server_port"}]
        print(json.dumps(scenario))
    elif what == "requests":
        cgi = load(folder, "stand_ins.json")["cgi"]
        url = "http://%s:%d/requests" % (cgi["address"], cgi["control_port"])
        with urllib.request.urlopen(url, timeout=5) as reply:
            for seen in json.load(reply).get("requests", []):
                head = seen.get("head") or {}
                print("   %-24s cmd %-5s %s" % (seen.get("cgi"), head.get("cmd", "-"),
                                              seen.get("result", "")))
    elif what == "frames":
        signalling = load(folder, "stand_ins.json")["signalling"]
        with socket.create_connection((signalling["address"], signalling["control_port"]),
                                      timeout=5) as s:
            s.sendall(b'{"op": "log"}\n')
            with s.makefile("rb") as answer:
                log = json.loads(answer.readline())
        for frame in log.get("frames", []):
            head = frame.get("head") or {}
            print("   frame %-10s seq %-5s cmd %s" % (frame.get("command"), frame.get("seq"),
                                                   head.get("cmd", frame.get("error", "-"))))
    elif what == "gap":
        gap = load(folder, "stand_ins.json")["gap"]
        with socket.create_connection((gap["address"], gap["control_port"]), timeout=5) as s:
            s.sendall(b'{"cmd": "events"}\n')
            with s.makefile("rb") as answer:
                events = json.loads(answer.readline()).get("events", [])
        for event in events:
            if event.get("dir") == "route":
                print("   gap %-32s cmd %s" % (event.get("cgi"), event.get("cgi_cmd")))
            elif event.get("dir") == "error":
                print("   gap error %s" % event.get("what"))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
