#!/usr/bin/python3
"""Starts the family's stand-in servers on loopback for a run of the real
program, and writes the settings files the program reads from its folder.

    family_stand_ins.py --build BUILD --folder FOLDER [--code CODE] [--program PATH]
                        [--meeting ID] [--account VID] [--media-relay HOST:PORT] [--video]
                        [--peer VID]...

The program reads its settings files from its own folder (the folder of
the executable), so --program copies it into FOLDER (which must exist),
with the picture decoder beside it; the copy is then the one to start. In
FOLDER it also writes:

    cgi_endpoints.json       the CGI stand-in (TLS) and trusted_roots.pem;
                             the CGI stand-in is the report service too
    trusted_roots.pem        the test authority the stand-ins' leaf chains to
    httpdns_settings.json    the HTTP DNS stand-in
    gap_settings.json        the GAP stand-in and its test RSA key; it
                             forwards each CGI that comes over the long
                             connection to the CGI stand-in by its command
    voip_settings.json       the signalling stand-in's long link, its
                             address as the short-link host, the test
                             application id and the signalling test keys;
                             the stand-in answers the talk session's
                             activation, key and certificate refresh
    main_client_scenario.json  a scenario for tools/main_client: the main
                             client runs the stand-in grand account's app
                             account and hands out a code pair the CGI
                             stand-in accepts (CODE; "refuse" is refused)
    launch_command.txt       with --meeting: the launch command (Base64)
                             that joins the scripted meeting, which the
                             scenario also hands to the program
    transfer_settings.json   the transfer stand-in: downloads under
                             /files/ (Range and 206), the piece upload and
                             the big-CDN upload over TLS ("bigcdn_port");
                             it also serves, over TLS, the page pictures
                             every shared document is converted into
                             (transfer_files/stand-in-doc-page-N.png)
    plan.pdf                 the document the scenario's picker answers with
    log_upload_settings.json the log-upload stand-in (TLS) that takes the
                             crash and stall reports (FOLDER/log_uploads)
    stand_ins.json           written last: the ports, once every server
                             listens, and the pid of the process that
                             started them ("pid"): a starter waits for the
                             one that names the process it started, not
                             one an earlier run in FOLDER left there
                             (show_stand_ins.py ready)

With --meeting ID the stand-ins play one booked meeting: the CGI stand-in
adds the account to meeting ID (its ticket names the room "group-ID"), the
signalling stand-in plays that room with the account and two colleagues
(the accounts 5150, 5151 and 5152: --account picks which one this run's
program logs in as, the other two are its colleagues),
and the main client launches the program with a launch command that joins
it (built from voip_app.proto with protoc --encode).

--video makes the meeting a video meeting (the launch command's default
video mode and open camera) with every member on the stage; each --peer
account (one another program plays) has its camera on.

Two programs in one meeting: start one set per account, the second with
--media-relay naming the first set's relay (its stand_ins.json), so both
rooms' media meet there, and --peer-signalling naming the first set's
signalling control port, so the two signalling stand-ins hand each other
the members' share messages, and --authority naming the first set's FOLDER,
so one test authority signs both sets' servers (a member downloads the
pages of a document the other presents from the other's transfer
stand-in); the CGI tickets of one meeting name the same room id and key.

The servers:
    127.0.0.1  tools/cgi_server      (TLS, the test session keys)
    127.0.0.2  tools/httpdns_server  (queries in the clear, BGP list over TLS)
    127.0.0.3  tools/gap_server      (the test RSA key)
    127.0.0.4  tools/signalling_server
    127.0.0.5  tools/media_relay     (UDP; the rooms' media relay)
    127.0.0.6  tools/transfer_server (files of FOLDER/transfer_files)
    127.0.0.1  tools/log_upload_server (TLS; a port of its own)

Their output goes to FOLDER/stand_ins_log/. The script runs until SIGTERM
or SIGINT and then stops them all. Exit 2 when one does not start.
Test values only: the keys and accounts are the stand-ins' own.
"""

import argparse
import base64
import contextlib
import datetime
import http.client
import ipaddress
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FRAMEWORK = os.path.join(TOP, "libs/base/lumora_ios/src/mobile_framework")
sys.path.insert(0, os.path.join(TOP, "tools", "test_support"))
import test_time  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import document_pages  # noqa: E402

PYTHON = test_time.SYSTEM_PYTHON

# The CGI stand-in's session keys and test account
# (tools/cgi_server/grand_login_cgis.py).
HKEY = "hkey-from-stand-in"
SK2 = "fedcba9876543210"
APP_ACCOUNT_VID = "5150"
VCODE = "stand-in-vcode"
# The signalling application id the CGI stand-in's SDK auth accepts (any of
# 19 characters), and the session the signalling stand-in hands out.
VOIP_APP_ID = "0123456789abcdefghi"
SIGNALLING_SESSION_CHAIN = {"uuid": 7000, "session_key": "abcdef0123456789",
                            "r_key": "stand-in-rkey", "cert": "stand-in-cert",
                            "cert_version": 1}
# Room shares: the signalling stand-in relays share messages between the
# members and converts every shared document into the page pictures of
# document_pages.py, which the transfer stand-in serves over TLS.
DOCUMENT_PAGES = 3
HTTPDNS_KEY = "Lm7dns#2"
# The service hosts of the HTTP DNS settings; they never resolve outside.
SERVICE_HOSTS = ("mail.lumora.invalid", "call-short.lumora.invalid", "call-long.lumora.invalid")

CGI_ADDRESS = "127.0.0.1"
HTTPDNS_ADDRESS = "127.0.0.2"
GAP_ADDRESS = "127.0.0.3"
SIGNALLING_ADDRESS = "127.0.0.4"
MEDIA_RELAY_ADDRESS = "127.0.0.5"
TRANSFER_ADDRESS = "127.0.0.6"

# The scripted meeting's members besides the account, as the signalling
# stand-in plays them.
MEETING_ACCOUNTS = ({"vid": 5150, "memberId": 1, "uuid": 7000},
                    {"vid": 5151, "memberId": 2, "uuid": 7001},
                    {"vid": 5152, "memberId": 3, "uuid": 7002})
MEETING_COLLEAGUES = MEETING_ACCOUNTS[1:]
# The program's picture decoder, which it starts from beside itself.
PICTURE_DECODER = "lumora-picture-decoder"

# When a peer program's camera comes on, seconds into the room; the room is
# nudged to sync its members this often meanwhile.
PEER_CAMERA_AFTER_SECONDS = 4
NUDGE_SECONDS = 3
MEETING_TOPIC = "Stand-in weekly meeting"
LAUNCH_SCHEMA_DIR = os.path.join(TOP, "src/logic/appcmd")
MEETING_SCHEMA_DIR = os.path.join(TOP, "src/logic/voiptalk/meeting/protocol")


def meeting_description(text):
    """A meeting.model.pb.MeetingAppoint in protobuf text form, as hex."""
    protoc = shutil.which("protoc")
    if not protoc:
        raise RuntimeError("protoc is missing")
    encoded = subprocess.run(
        [protoc, "--encode=meeting.model.pb.MeetingAppoint", "-I" + MEETING_SCHEMA_DIR,
         "meeting_model.proto"],
        input=text.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if encoded.returncode != 0:
        raise RuntimeError("protoc --encode failed: %s" % encoded.stderr.decode(errors="replace"))
    return encoded.stdout.hex()


def launch_command(text):
    """The Base64 launch command of a voipapp.CmdInfo in protobuf text form."""
    protoc = shutil.which("protoc")
    if not protoc:
        raise RuntimeError("protoc is missing")
    encoded = subprocess.run(
        [protoc, "--encode=voipapp.CmdInfo", "-I" + LAUNCH_SCHEMA_DIR, "voip_app.proto"],
        input=text.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if encoded.returncode != 0:
        raise RuntimeError("protoc --encode failed: %s" % encoded.stderr.decode(errors="replace"))
    return base64.b64encode(encoded.stdout).decode()


def write_json(path, value):
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(value, f, indent=2)
    os.rename(path + ".tmp", path)


def make_authority(folder, authority_folder=""):
    """A test CA and one leaf for the loopback addresses that speak TLS; with
    |authority_folder| (another set's folder) that set's CA signs the leaf,
    so the programs of both sets trust the servers of both."""
    now = datetime.datetime.utcnow()
    certs = os.path.join(folder, "stand_ins_certs")
    os.makedirs(certs, mode=0o700, exist_ok=True)
    if authority_folder:
        with open(os.path.join(authority_folder, "stand_ins_certs", "ca.key"), "rb") as f:
            ca_key = serialization.load_pem_private_key(f.read(), password=None)
        with open(os.path.join(authority_folder, "trusted_roots.pem"), "rb") as f:
            ca = x509.load_pem_x509_certificate(f.read())
        ca_name = ca.subject
    else:
        ca_key = ec.generate_private_key(ec.SECP256R1())
        ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Stand-in Test Authority")])
        ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name)
              .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
              .not_valid_before(now - datetime.timedelta(hours=1))
              .not_valid_after(now + datetime.timedelta(days=2))
              .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
              .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False,
                                           False), critical=True)
              .sign(ca_key, hashes.SHA256()))
    # The authority's key stays beside the leaf's (owner only) for a second set.
    fd = os.open(os.path.join(certs, "ca.key"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(ca_key.private_bytes(serialization.Encoding.PEM,
                                     serialization.PrivateFormat.PKCS8,
                                     serialization.NoEncryption()))
    leaf_key = ec.generate_private_key(ec.SECP256R1())
    addresses = [CGI_ADDRESS, HTTPDNS_ADDRESS, GAP_ADDRESS, SIGNALLING_ADDRESS, TRANSFER_ADDRESS]
    leaf = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, CGI_ADDRESS)]))
            .issuer_name(ca_name).public_key(leaf_key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(hours=1))
            .not_valid_after(now + datetime.timedelta(days=1))
            .add_extension(x509.SubjectAlternativeName(
                [x509.IPAddress(ipaddress.ip_address(a)) for a in addresses]), critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .sign(ca_key, hashes.SHA256()))
    leaf_pem = os.path.join(certs, "leaf.pem")
    leaf_key_pem = os.path.join(certs, "leaf.key")
    with open(leaf_pem, "wb") as f:
        f.write(leaf.public_bytes(serialization.Encoding.PEM))
    fd = os.open(leaf_key_pem, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(leaf_key.private_bytes(serialization.Encoding.PEM,
                                       serialization.PrivateFormat.PKCS8,
                                       serialization.NoEncryption()))
    with open(os.path.join(folder, "trusted_roots.pem"), "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    return leaf_pem, leaf_key_pem


def wait_for(predicate, process, what, seconds=None):
    deadline = time.monotonic() + (test_time.scaled() if seconds is None else seconds)
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError("%s exited with %s" % (what, process.returncode))
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise RuntimeError("%s did not start in time" % what)


def relay_port_from(log_path):
    """The port the media relay prints once it listens."""
    def check():
        try:
            with open(log_path, encoding="utf-8") as f:
                for line in f:
                    if line.startswith("media_relay listening on "):
                        return int(line.rsplit(":", 1)[1])
        except OSError:
            pass
        return None
    return check


def control(address, port, request):
    """One request on a stand-in's line-based JSON control port."""
    with socket.create_connection((address, port), timeout=test_time.scaled()) as s:
        s.sendall((json.dumps(request) + "\n").encode())
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
    try:
        reply = json.loads(answer)
    except ValueError:
        reply = None
    if not isinstance(reply, dict) or not reply.get("ok"):
        raise RuntimeError("control request %s refused: %r" % (request.get("op"), answer))


def configure_uploads(ports):
    """Points the CGI stand-in's upload CGIs at the transfer stand-in: the
    piece upload and the one big-CDN route over TLS, and the downloads of
    converted files in the clear."""
    transfer = ports["transfer"]
    request = json.dumps({
        "cgi": "bzt_create_file",
        "upload_host": "%s:%d" % (TRANSFER_ADDRESS, transfer["tls_port"]),
        "route": {"front": [TRANSFER_ADDRESS], "domain": TRANSFER_ADDRESS},
        "download_base": "http://%s:%d/files/" % (TRANSFER_ADDRESS, transfer["port"])})
    connection = http.client.HTTPConnection(CGI_ADDRESS, ports["cgi"]["control_port"],
                                            timeout=test_time.scaled())
    try:
        connection.request("POST", "/handler", request, {"Content-Type": "application/json"})
        answer = connection.getresponse()
        body = answer.read()
    finally:
        connection.close()
    if answer.status != 200:
        raise RuntimeError("the CGI stand-in refused the upload set-up: %r" % body)


def cgi_handler(port, request):
    """One handler control call on the CGI stand-in's control port."""
    connection = http.client.HTTPConnection(CGI_ADDRESS, port, timeout=test_time.scaled())
    try:
        connection.request("POST", "/handler", json.dumps(request), {"Content-Type": "application/json"})
        answer = connection.getresponse()
        body = answer.read()
    finally:
        connection.close()
    if answer.status != 200:
        raise RuntimeError("the CGI stand-in refused %s: %r" % (request.get("cgi"), body))
    return json.loads(body.decode() or "{}")


def relay_controls(from_ports, to_ports, to_vid):
    """The host controls granted by one set's CGI stand-in reach |to_vid|
    through the other set's stream and push (meeting_cgis.py)."""
    cgi_handler(from_ports["cgi"]["control_port"], {
        "cgi": "CMD_MEETING_RKV_CONTROL_REQ",
        "relay": {"members": {str(to_vid): {
            "cgi": "%s:%d" % (CGI_ADDRESS, to_ports["cgi"]["control_port"]),
            "gap": "%s:%d" % (to_ports["gap"]["address"], to_ports["gap"]["control_port"])}},
            "hkey": HKEY, "sk2": SK2}})


def read_json_file(path):
    def check():
        try:
            with open(path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None
    return check


class StandIns:
    def __init__(self, build, folder, code, meeting=0, account=5150, media_relay="", video=False,
                 peers=(), authority=""):
        self.build = build
        self.folder = folder
        self.code = code
        self.meeting = meeting
        self.account = next(a for a in MEETING_ACCOUNTS if a["vid"] == account)
        self.colleagues = [a for a in MEETING_ACCOUNTS if a["vid"] != account]
        self.media_relay = media_relay
        self.video = video
        self.peers = set(peers)
        self.authority = authority
        self.logs = os.path.join(folder, "stand_ins_log")
        os.makedirs(self.logs, exist_ok=True)
        self.processes = []

    def start(self, name, argv, env=None):
        log = open(os.path.join(self.logs, name + ".log"), "wb")
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True, env=env)
        log.close()
        self.processes.append(process)
        return process

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=test_time.scaled(5))
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def ready_file(self, name):
        """The path of a server's ready file, with what an earlier run in
        this folder left there removed: the wait reads whatever the file
        holds, and a stale one names ports nobody listens on."""
        path = os.path.join(self.folder, name)
        with contextlib.suppress(FileNotFoundError):
            os.unlink(path)
        return path

    def run(self, program):
        # Written last, once every server listens. The last run's goes, but
        # only once this process runs: a starter that waits from the launch
        # on tells them apart by the pid the file names.
        self.ready_file("stand_ins.json")
        if program:
            shutil.copy2(program, os.path.join(self.folder, os.path.basename(program)))
            # The program starts its picture decoder from beside itself.
            decoder = os.path.join(os.path.dirname(program), PICTURE_DECODER)
            if os.path.exists(decoder):
                shutil.copy2(decoder, os.path.join(self.folder, PICTURE_DECODER))
        leaf, leaf_key = make_authority(self.folder, self.authority)
        ports = {}

        # Every server binds port 0 and says in its ready file what it got:
        # a port found free here could be taken by another program before
        # the server bound it.
        cgi_ready = self.ready_file("stand_ins_cgi_ready.json")
        cgi = self.start("cgi_server", [
            PYTHON, os.path.join(TOP, "tools/cgi_server/cgi_server.py"),
            "--port", "0", "--control-port", "0", "--ready-file", cgi_ready,
            "--proto-dir", os.path.join(self.build, "tools/cgi_server/proto"),
            "--tls", leaf, leaf_key, "--hkey", HKEY, "--sk2", SK2, "--bind", CGI_ADDRESS],
            env=dict(os.environ, LUMORA_STAND_IN_ACCOUNT_VID=str(self.account["vid"])))
        cgi_ports = wait_for(read_json_file(cgi_ready), cgi, "cgi_server")
        cgi_port = cgi_ports["port"]
        ports["cgi"] = {"address": CGI_ADDRESS, "port": cgi_port,
                        "control_port": cgi_ports["control_port"]}

        httpdns_config = os.path.join(self.folder, "stand_ins_httpdns.json")
        write_json(httpdns_config, {
            "key": HTTPDNS_KEY, "listeners": {HTTPDNS_ADDRESS: "normal"}, "port": 0,
            "answers": {h: {"a": [CGI_ADDRESS], "aaaa": [], "ttl": 600}
                        for h in SERVICE_HOSTS},
            "bgp": {"address": HTTPDNS_ADDRESS, "port": 0, "cert": leaf, "key": leaf_key,
                    "body": HTTPDNS_ADDRESS + ",3", "mode": "normal"},
            "log": os.path.join(self.logs, "httpdns_requests.jsonl")})
        httpdns_ready = self.ready_file("stand_ins_httpdns_ready.json")
        httpdns = self.start("httpdns_server", [
            PYTHON, os.path.join(TOP, "tools/httpdns_server/httpdns_server.py"),
            httpdns_config, httpdns_ready])
        dns = wait_for(read_json_file(httpdns_ready), httpdns, "httpdns_server")
        ports["httpdns"] = {"address": HTTPDNS_ADDRESS, "port": dns["port"],
                            "bgp_port": dns["bgp_port"]}

        gap_ready = self.ready_file("stand_ins_gap_ready.json")
        gap = self.start("gap_server", [
            PYTHON, os.path.join(TOP, "tools/gap_server/gap_server.py"),
            "--host", GAP_ADDRESS, "--port", "0", "--control-port", "0",
            "--ready-file", gap_ready,
            "--private-key", os.path.join(FRAMEWORK, "protocol/gap/gap_rsa.test_private.pem"),
            "--cgi", "route", "--cgi-backend", "https://%s:%d/cgi-bin/" % (CGI_ADDRESS, cgi_port),
            "--cgi-hkey", HKEY, "--cgi-ca-file", os.path.join(self.folder, "trusted_roots.pem")])
        gap_ports = wait_for(read_json_file(gap_ready), gap, "gap_server")
        ports["gap"] = {"address": GAP_ADDRESS, "port": gap_ports["port"],
                        "control_port": gap_ports["control_port"]}

        if self.media_relay:
            # Another set's relay: both rooms' media meet there.
            relay_address, relay_port = self.media_relay.rsplit(":", 1)
            relay_port = int(relay_port)
        else:
            relay = self.start("media_relay", [
                PYTHON, "-u", os.path.join(TOP, "tools/media_relay/media_relay.py"),
                "--host", MEDIA_RELAY_ADDRESS, "--port", "0"])
            relay_address = MEDIA_RELAY_ADDRESS
            relay_port = wait_for(relay_port_from(os.path.join(self.logs, "media_relay.log")),
                                  relay, "media_relay")
        ports["media_relay"] = {"address": relay_address, "port": relay_port}

        helper = os.path.join(TOP, "src/logic/voiptalk/voipsdk/protocol/helper")
        signalling_ready = self.ready_file("stand_ins_signalling_ready.json")
        signalling = self.start("signalling_server", [
            PYTHON, os.path.join(TOP, "tools/signalling_server/signalling_server.py"),
            "--ready-file", signalling_ready,
            "--public-keys", os.path.join(helper, "voip_keys.test.json"),
            "--private-keys", os.path.join(helper, "voip_keys.test_private.json"),
            "--pypath", os.path.join(self.build,
                                     "src/logic/voiptalk/voipsdk/protoctask/signalling_py"),
            "--tls-cert", leaf, "--tls-key", leaf_key, "--host", SIGNALLING_ADDRESS,
            "--media-relay", "%s:%d" % (relay_address, relay_port)])
        ports["signalling"] = dict(
            wait_for(read_json_file(signalling_ready), signalling, "signalling_server"),
            address=SIGNALLING_ADDRESS)
        self.signalling_control = ports["signalling"]["control_port"]
        control(SIGNALLING_ADDRESS, ports["signalling"]["control_port"],
                dict(SIGNALLING_SESSION_CHAIN, op="session_chain", uuid=self.account["uuid"]))
        if self.meeting:
            # The room the CGI stand-in's ticket for this meeting names.
            room = {"op": "room", "group_id": "group-%d" % self.meeting,
                    "self": self.room_member(self.account),
                    "members": [self.room_member(m) for m in self.colleagues], "sync_seq": 1,
                    "qdx_meeting_id": self.meeting}
            if self.video:
                room["meeting_info"] = meeting_description(
                    'meeting_id: %d theme: "%s" b_open_video: 1 creator: %d'
                    % (self.meeting, MEETING_TOPIC, MEETING_ACCOUNTS[0]["vid"]))
                # The creator hosts; the talk began as the stand-ins came up.
                room["presenter"] = MEETING_ACCOUNTS[0]["vid"]
            control(SIGNALLING_ADDRESS, ports["signalling"]["control_port"], room)
            # The windows look the running meeting up by that id.
            cgi_handler(ports["cgi"]["control_port"], {
                "cgi": "CMD_MEETING_RKV_APPOINT_GET_INFO", "booked": meeting_description(
                    'meeting_id: %d status: 1 theme: "%s" b_open_video: %d creator: %d'
                    % (self.meeting, MEETING_TOPIC, 1 if self.video else 0,
                       MEETING_ACCOUNTS[0]["vid"]))})
            # The room's message sync: nothing to hand out, nothing to follow.
            control(SIGNALLING_ADDRESS, ports["signalling"]["control_port"], {
                "op": "sync", "sync_key": "01", "continue": 0, "messages": []})
            # The account's conversation stream starts with one record that
            # carries nothing for the meeting; its key stays 1, so that the
            # first push teaches the program key 1 and the host controls
            # relayed later (seq 2 on) are fetched.
            cgi_handler(ports["cgi"]["control_port"], {
                "cgi": "MeetingSyncMessage", "clear": True, "session_sync_key": 1,
                "records": [{"id": 1, "seq": 1, "messagetype": 3, "contenttype": 1,
                             "sender": self.account["vid"], "receiver": self.account["vid"]}]})

        files = os.path.join(self.folder, "transfer_files")
        os.makedirs(files, exist_ok=True)
        transfer_ready = self.ready_file("stand_ins_transfer_ready.json")
        transfer = self.start("transfer_server", [
            PYTHON, os.path.join(TOP, "tools/transfer_server/transfer_server.py"),
            "--root", files, "--bind", TRANSFER_ADDRESS, "--ready-file", transfer_ready,
            "--tls-cert", leaf, "--tls-key", leaf_key, "--tls-bind", TRANSFER_ADDRESS])
        ports["transfer"] = wait_for(read_json_file(transfer_ready), transfer, "transfer_server")
        configure_uploads(ports)
        # Every shared document becomes these pages, served over TLS under
        # the test authority.
        pages = document_pages.write_pages(files, DOCUMENT_PAGES)
        control(SIGNALLING_ADDRESS, ports["signalling"]["control_port"], {
            "op": "share", "pages": pages,
            "url_prefix": "https://%s:%d/files/" % (TRANSFER_ADDRESS, ports["transfer"]["tls_port"])})

        log_upload_ready = self.ready_file("stand_ins_log_upload_ready.json")
        log_upload = self.start("log_upload_server", [
            PYTHON, os.path.join(TOP, "tools/log_upload_server/log_upload_server.py"),
            "--tls", leaf, leaf_key, "--bind", CGI_ADDRESS,
            "--capture", os.path.join(self.folder, "log_uploads"), "--ready-file", log_upload_ready])
        ports["log_upload"] = wait_for(read_json_file(log_upload_ready), log_upload,
                                       "log_upload_server")

        self.write_settings(ports)
        write_json(os.path.join(self.folder, "stand_ins.json"), dict(ports, pid=os.getpid()))

    def room_member(self, member):
        # A video meeting puts everybody on the stage; the accounts other
        # programs play film with their cameras.
        if not self.video:
            return dict(member)
        if member["vid"] not in self.peers:
            return dict(member, ability=2)
        # Its camera comes on once both programs are in the room, as a
        # program's camera does after its engine opened.
        return dict(member, ability=2, camera=True, camera_after=PEER_CAMERA_AFTER_SECONDS)

    def nudge_room(self):
        """A basic-sync push: the programs sync the room's members again."""
        signalling = getattr(self, "signalling_control", None)
        if signalling:
            try:
                control(SIGNALLING_ADDRESS, signalling, {"op": "push", "type": 3, "data": ""})
            except (RuntimeError, OSError):
                pass

    def write_settings(self, ports):
        write_json(os.path.join(self.folder, "cgi_endpoints.json"), {
            "cgi_server_host": "%s:%d" % (CGI_ADDRESS, ports["cgi"]["port"]),
            # The statistics batches go to the CGI stand-in's oss_report.
            "report_service_host": "%s:%d" % (CGI_ADDRESS, ports["cgi"]["port"]),
            "trusted_roots_file": "trusted_roots.pem"})
        write_json(os.path.join(self.folder, "httpdns_settings.json"), {
            "httpdns_service_key": HTTPDNS_KEY,
            "httpdns_servers": [HTTPDNS_ADDRESS],
            "httpdns_server_port": ports["httpdns"]["port"],
            "httpdns_bgp_host": "%s:%d" % (HTTPDNS_ADDRESS, ports["httpdns"]["bgp_port"]),
            "mail_host": SERVICE_HOSTS[0],
            "call_short_link_host": SERVICE_HOSTS[1],
            "call_long_link_host": SERVICE_HOSTS[2]})
        # The GAP stand-in hands each CGI it carries to the CGI stand-in.
        with open(os.path.join(FRAMEWORK, "protocol/gap/gap_settings.test.json"),
                  encoding="utf-8") as f:
            gap_key = json.load(f)["gap_rsa_public_key"]
        write_json(os.path.join(self.folder, "gap_settings.json"), {
            "gap_host": GAP_ADDRESS, "gap_port": ports["gap"]["port"],
            "gap_rsa_public_key": gap_key})
        with open(os.path.join(TOP, "src/logic/voiptalk/voipsdk/protocol/helper/voip_keys.test.json"),
                  encoding="utf-8") as f:
            voip_keys = json.load(f)
        write_json(os.path.join(self.folder, "voip_settings.json"), dict(voip_keys, **{
            "voip_long_link_host": SIGNALLING_ADDRESS,
            "voip_long_link_port": ports["signalling"]["link_port"],
            "voip_short_link_host": SIGNALLING_ADDRESS,
            "voip_sdk_app_id": VOIP_APP_ID}))
        scenario = {
            "extends": "default",
            "replies": {
                "lumora_isActive": {"data": {"vid": str(self.account["vid"])}},
                "lumora_getSoloAppVCode": {"data": {"vcode": VCODE, "code": self.code}},
                # The document picker answers with the sample document.
                "lumora_selectDocuments": {"data": {"selectDoc": document_pages.write_document(
                    os.path.join(self.folder, "plan.pdf"))}}}}
        if self.meeting:
            # A booked meeting: the ticket comes with the add-member answer.
            command = launch_command(
                'cmd_type: 0 meeting_info { meeting_id: %d meeting_type: 2 topic: "%s" '
                'vid_list: %s vid_list: %d%s } sender_info { vid: %s } config { language: 0 }'
                % (self.meeting, MEETING_TOPIC, self.account["vid"], self.colleagues[0]["vid"],
                   " default_video_mode: 1 open_video: true" if self.video else "",
                   self.account["vid"]))
            with open(os.path.join(self.folder, "launch_command.txt"), "w") as f:
                f.write(command + "\n")
            scenario["launch_info"] = command
        write_json(os.path.join(self.folder, "main_client_scenario.json"), scenario)
        write_json(os.path.join(self.folder, "transfer_settings.json"), {
            "transfer_server_host": "%s:%d" % (TRANSFER_ADDRESS, ports["transfer"]["port"]),
            "transfer_download_path": "/files/",
            "transfer_upload_path": "/bzt_handler/",
            "bigcdn_port": ports["transfer"]["tls_port"]})
        write_json(os.path.join(self.folder, "log_upload_settings.json"), {
            "log_upload_host": "%s:%d" % (CGI_ADDRESS, ports["log_upload"]["port"])})


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--code", default="stand-in-code-0001")
    parser.add_argument("--program", default="")
    parser.add_argument("--meeting", type=int, default=0,
                        help="play this booked meeting and launch the program into it")
    parser.add_argument("--account", type=int, default=int(APP_ACCOUNT_VID),
                        choices=[a["vid"] for a in MEETING_ACCOUNTS],
                        help="the account the program logs in as")
    parser.add_argument("--video", action="store_true",
                        help="a video meeting: every member on the stage with the camera on")
    parser.add_argument("--peer", type=int, action="append", default=[],
                        help="an account another program plays in this meeting (its camera is on)")
    parser.add_argument("--media-relay", default="",
                        help="HOST:PORT of another set's media relay to use instead of one's own")
    parser.add_argument("--peer-stand-ins", default="",
                        help="FOLDER of another set (its stand_ins.json): the host controls "
                             "granted by either CGI stand-in reach the other set's account "
                             "(the single --peer) through its stream and push")
    parser.add_argument("--peer-signalling", default="",
                        help="HOST:PORT, another set's signalling control port: the two "
                             "signalling stand-ins hand each other their rooms' share messages")
    parser.add_argument("--authority", default="",
                        help="another set's FOLDER: its test authority signs this set's servers "
                             "too, so each set's program trusts the other's page pictures")
    args = parser.parse_args()
    stand_ins = StandIns(os.path.abspath(args.build), os.path.abspath(args.folder), args.code,
                         args.meeting, args.account, args.media_relay, args.video, args.peer,
                         os.path.abspath(args.authority) if args.authority else "")

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(True))
    try:
        stand_ins.run(args.program)
        if args.peer_signalling:
            peer_host, peer_port = args.peer_signalling.rsplit(":", 1)
            control(SIGNALLING_ADDRESS, stand_ins.signalling_control,
                    {"op": "forward_shares", "address": peer_host, "port": int(peer_port)})
            control(peer_host, int(peer_port),
                    {"op": "forward_shares", "address": SIGNALLING_ADDRESS,
                     "port": stand_ins.signalling_control})
        if args.peer_stand_ins and len(args.peer) == 1:
            with open(os.path.join(args.peer_stand_ins, "stand_ins.json"), encoding="utf-8") as f:
                peer_ports = json.load(f)
            with open(os.path.join(args.folder, "stand_ins.json"), encoding="utf-8") as f:
                own_ports = json.load(f)
            relay_controls(own_ports, peer_ports, args.peer[0])
            relay_controls(peer_ports, own_ports, args.account)
    except (RuntimeError, OSError) as e:
        sys.stderr.write("family_stand_ins: %s (logs in %s)\n" % (e, stand_ins.logs))
        stand_ins.stop()
        return 2
    next_nudge = time.monotonic() + NUDGE_SECONDS
    while not stopping and all(p.poll() is None for p in stand_ins.processes):
        time.sleep(0.2)
        if stand_ins.peers and stand_ins.video and time.monotonic() >= next_nudge:
            stand_ins.nudge_room()
            next_nudge = time.monotonic() + NUDGE_SECONDS
    stand_ins.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
