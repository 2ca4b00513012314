#!/usr/bin/python3
"""Self-test of the stand-in CGI server: starts it in the clear, sends
framed requests over HTTP/1.1 and HTTP/2, and checks replies, faults and
the control port.

    cgi_server_test.py --proto-dir DIR
"""

import argparse
import http.client
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "test_support"))

import cgi_framing  # noqa: E402
import stand_in_ports  # noqa: E402
import test_time  # noqa: E402

PROTO_DIR = None
HKEY = b"0123456789abcdef"
SK2 = b"fedcba9876543210"


def start_server(folder):
    """cgi_server.py in the clear on ports it picks itself; (the process,
    its port, its control port)."""
    process, ports = stand_in_ports.start(
        [test_time.SYSTEM_PYTHON, os.path.join(HERE, "cgi_server.py"), "--port", "0",
         "--control-port", "0", "--proto-dir", PROTO_DIR, "--hkey", HKEY.decode(),
         "--sk2", SK2.decode()], os.path.join(folder, "ready.json"))
    return process, ports["port"], ports["control_port"]


def stop(process):
    process.terminate()
    process.wait()


class EnvelopeTest(unittest.TestCase):
    def test_sizes_follow_the_padding_rule(self):
        self.assertEqual(32, len(cgi_framing.envelope_encrypt(HKEY, b"")))
        self.assertEqual(48, len(cgi_framing.envelope_encrypt(HKEY, b"8 bytes!")))

    def test_round_trip_and_tampering(self):
        sealed = cgi_framing.envelope_encrypt(HKEY, b"hello")
        self.assertEqual(b"hello", cgi_framing.envelope_decrypt(HKEY, sealed))
        flipped = sealed[:-1] + bytes([sealed[-1] ^ 1])
        with self.assertRaises(cgi_framing.EnvelopeError) as caught:
            cgi_framing.envelope_decrypt(HKEY, flipped)
        self.assertIn(caught.exception.code, (-6, -8))

    def test_fnv1a_known_value(self):
        self.assertEqual(0x811C9DC5, cgi_framing.fnv1a32(b""))
        self.assertEqual(0xE40C292C, cgi_framing.fnv1a32(b"a"))


class StartTest(unittest.TestCase):
    """Another program takes each port the moment it is found free: the
    server still starts, since it is never handed one."""

    def test_a_port_found_free_is_taken(self):
        with stand_in_ports.taken_once_found_free() as taker:
            with socket.socket() as sock:
                sock.bind(("127.0.0.1", 0))
                port = sock.getsockname()[1]
            with socket.socket() as sock, self.assertRaises(OSError):
                sock.bind(("127.0.0.1", port))
        self.assertEqual([port], taker.ports)

    def test_the_server_starts_while_others_take_ports_found_free(self):
        with tempfile.TemporaryDirectory() as folder:
            with stand_in_ports.taken_once_found_free() as taker:
                process, port, control_port = start_server(folder)
                try:
                    self.assertNotIn(port, taker.ports)
                    self.assertNotIn(control_port, taker.ports)
                    conn = http.client.HTTPConnection("127.0.0.1", control_port,
                                                      timeout=test_time.scaled())
                    conn.request("GET", "/requests")
                    answer = conn.getresponse()
                    self.assertEqual(200, answer.status)
                    self.assertEqual([], json.loads(answer.read())["requests"])
                    conn.close()
                    socket.create_connection(("127.0.0.1", port), timeout=test_time.scaled()).close()
                finally:
                    stop(process)


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        sys.path.insert(0, PROTO_DIR)
        from login.auth import qdxcgi_pb2
        cls.qdxcgi = qdxcgi_pb2
        cls.folder = tempfile.TemporaryDirectory()
        cls.process, cls.port, cls.control_port = start_server(cls.folder.name)

    @classmethod
    def tearDownClass(cls):
        stop(cls.process)
        cls.folder.cleanup()

    def setUp(self):
        self.control("POST", "/reset", {})

    def control(self, method, path, data=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.control_port, timeout=test_time.scaled())
        conn.request(method, path, json.dumps(data).encode() if data is not None else None)
        answer = conn.getresponse()
        text = answer.read()
        conn.close()
        return answer.status, json.loads(text)

    def packet(self, body, compress=False, cmd=7):
        head = self.qdxcgi.QdxReqHead(version=1, appid=6, vid=42, cmd=cmd, seq=9,
                                      accept_compress=True, is_compress=compress)
        plain = zlib.compress(body) if compress else body
        code, packet, head_bytes = cgi_framing.frame(head, plain, HKEY, SK2)
        self.assertEqual(0, code)
        return packet, head_bytes

    def post(self, cgi, body=b"request", compress=False, cmd=7):
        packet, _ = self.packet(body, compress, cmd)
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=test_time.scaled())
        conn.request("POST", "/cgi-bin/%s?outputf=pb&inputf=pb" % cgi, packet)
        answer = conn.getresponse()
        data = answer.read()
        conn.close()
        return answer.status, answer.getheaders(), data

    def reply(self, data):
        head = self.qdxcgi.QdxRspHead()
        code, plain = cgi_framing.unframe(data, head, HKEY, SK2)
        self.assertEqual(0, code)
        if head.is_compress:
            plain = zlib.decompress(plain)
        return head, plain

    def test_echo_answers_the_request_inside_a_response(self):
        for compress in (False, True):
            status, _, data = self.post("lumora_echo", b"x" * 300, compress)
            self.assertEqual(200, status)
            head, plain = self.reply(data)
            self.assertEqual(0, head.rsp_code)
            self.assertEqual(9, head.seq)
            response = self.qdxcgi.QdxResponse()
            response.ParseFromString(plain)
            self.assertEqual(b"x" * 300, response.tail)
        _, log = self.control("GET", "/requests")
        self.assertEqual(2, len(log["requests"]))
        self.assertEqual("http/1.1", log["requests"][0]["channel"])
        self.assertEqual(42, log["requests"][0]["head"]["vid"])

    def test_sdk_auth_answers_a_code_for_a_known_app_id(self):
        import meeting_cgi_pb2
        ask = meeting_cgi_pb2.PVMergeAuthReq(appid="0123456789abcdefghi")
        status, _, data = self.post("CMD_SDK_Auth", ask.SerializeToString())
        self.assertEqual(200, status)
        head, plain = self.reply(data)
        self.assertEqual(0, head.rsp_code)
        answer = meeting_cgi_pb2.PVMergeAuthResp()
        answer.ParseFromString(plain)
        self.assertTrue(answer.code.startswith("act-"))
        self.assertEqual(16, len(answer.code))
        for app_id in ("", "short"):
            ask = meeting_cgi_pb2.PVMergeAuthReq(appid=app_id)
            head, _ = self.reply(self.post("CMD_SDK_Auth", ask.SerializeToString())[2])
            self.assertEqual(-1, head.rsp_code)

    def test_gap_bind_user_answers_with_its_result_codes(self):
        from push.protobuf import gap_cgi_pb2
        ask = gap_cgi_pb2.GapBindUserReq(appid=6, hubtoken=77, machine_type=b"m;h;os")
        status, _, data = self.post("gap_bind_user", ask.SerializeToString(), cmd=25)
        self.assertEqual(200, status)
        head, plain = self.reply(data)
        self.assertEqual(0, head.rsp_code)
        answer = gap_cgi_pb2.GapBindUserResp()
        answer.ParseFromString(plain)
        self.assertEqual(b"msgkey-77", answer.msgkey)
        self.assertEqual(0, answer.error_code)
        # The server's own error code, set by the test, travels in the answer.
        self.assertEqual(200, self.control("POST", "/handler", {
            "cgi": "gap_bind_user", "error_code": -3, "error_message": "busy"})[0])
        answer.ParseFromString(self.reply(self.post("gap_bind_user", ask.SerializeToString(),
                                                    cmd=25)[2])[1])
        self.assertEqual(-3, answer.error_code)
        self.assertEqual(b"busy", answer.error_message)
        self.control("POST", "/handler", {"cgi": "gap_bind_user", "error_code": 0})
        # Another command or a body that is not the message: refused.
        for cmd, body in ((26, ask.SerializeToString()), (25, b"\xff\xff")):
            head, _ = self.reply(self.post("gap_bind_user", body, cmd=cmd)[2])
            self.assertEqual(-1, head.rsp_code)

    def test_conversation_stream_answers_above_the_key(self):
        from conversation.protocol import conv_proto_pb2 as conv
        status, answer = self.control("POST", "/handler", {
            "cgi": "MeetingSyncMessage", "clear": True, "records": [
                {"seq": 1, "messagetype": 3, "contenttype": 2210, "content": "a"},
                {"seq": 3, "messagetype": 1, "roomid": 9, "content_hex": "00ff"},
                {"seq": 2, "messagetype": 3, "contenttype": 2210, "readuins": [5, 6]}]})
        self.assertEqual((200, 3, 3), (status, answer["count"], answer["max_seq"]))
        ask = conv.SyncAllDataReq2(sync_key=1, limit=10000)
        head, plain = self.reply(self.post("MeetingSyncMessage", ask.SerializeToString(), cmd=1004)[2])
        self.assertEqual(0, head.rsp_code)
        synced = conv.SyncAllDataRsp2()
        synced.ParseFromString(plain)
        self.assertEqual([3, 2], [record.seq for record in synced.sync_data])
        self.assertEqual(b"\x00\xff", synced.sync_data[0].content)
        self.assertEqual([5, 6], list(synced.sync_data[1].readuins))

        ask = conv.GetSessionListReq2(limit=10000, beginseq=2 ** 64 - 1)
        head, plain = self.reply(self.post("MeetingFetchSessionList", ask.SerializeToString(), cmd=1006)[2])
        sessions = conv.GetSessionListRsp2()
        sessions.ParseFromString(plain)
        self.assertEqual((3, 2), (sessions.sync_key, len(sessions.list)))

        # Another command under the name, a cut body, a field msgdata2 lacks.
        head, _ = self.reply(self.post("MeetingSyncMessage", b"", cmd=1006)[2])
        self.assertEqual(-1, head.rsp_code)
        self.control("POST", "/faults", {"cgi": "MeetingSyncMessage", "rules": [{"cut_body": -4}]})
        ask = conv.SyncAllDataReq2(sync_key=0, limit=10000)
        head, cut = self.reply(self.post("MeetingSyncMessage", ask.SerializeToString(), cmd=1004)[2])
        head, whole = self.reply(self.post("MeetingSyncMessage", ask.SerializeToString(), cmd=1004)[2])
        self.assertEqual(whole[:-4], cut)
        status, answer = self.control("POST", "/handler", {
            "cgi": "MeetingSyncMessage", "records": [{"seqq": 1}]})
        self.assertEqual(400, status)
        self.assertIn("seqq", answer["error"])
        self.assertEqual(404, self.control("POST", "/handler", {"cgi": "lumora_echo"})[0])

    def test_granted_controls_reach_the_members_stream_and_push(self):
        import meeting_cgi_pb2
        from conversation.protocol import conv_proto_pb2 as conv
        # A GAP control port that keeps the commands it is sent.
        commands = []
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)

        def serve():
            while True:
                try:
                    connection, _ = listener.accept()
                except OSError:
                    return
                with connection:
                    line = connection.makefile().readline()
                    commands.append(json.loads(line))
                    connection.sendall(b'{"ok": true}\n')
        threading.Thread(target=serve, daemon=True).start()
        self.addCleanup(listener.close)
        self.control("POST", "/handler", {"cgi": "MeetingSyncMessage", "clear": True, "records": [
            {"seq": 1, "messagetype": 3, "contenttype": 1}]})
        status, answer = self.control("POST", "/handler", {
            "cgi": "CMD_MEETING_RKV_CONTROL_REQ", "relay": {
                "members": {"5151": {"cgi": "127.0.0.1:%d" % self.control_port,
                                     "gap": "127.0.0.1:%d" % listener.getsockname()[1]}},
                "hkey": HKEY.decode(), "sk2": SK2.decode()}})
        self.assertEqual((200, 1), (status, answer["relay"]))
        # A refused control goes nowhere: only the granted one after it arrives.
        refused = meeting_cgi_pb2.PVControlReq(control_type=4, subtype=1, groupid=b"group-1",
                                               control_vids=[5151, 990001], identity=1)
        self.post("CMD_MEETING_RKV_CONTROL_REQ", refused.SerializeToString())
        ask = meeting_cgi_pb2.PVControlReq(control_type=4, subtype=1, scene=10, groupid=b"group-1",
                                           control_vids=[5151, 5152], identity=1)
        head, plain = self.reply(self.post("CMD_MEETING_RKV_CONTROL_REQ", ask.SerializeToString())[2])
        self.assertEqual(0, head.rsp_code)
        deadline = time.monotonic() + test_time.scaled()
        while len(commands) < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        # Only the member named in the relay; pushed twice.
        self.assertEqual(["push", "push"], [command["cmd"] for command in commands])
        item = commands[0]["items"][0]
        self.assertEqual((5151, 2), (item["id"], item["seq"]))
        self.assertEqual(65537, item["record"]["cmd"])
        pushed = conv.msgdata2()
        pushed.ParseFromString(bytes.fromhex(item["record"]["body"]))
        self.assertEqual((2, 3, 2210, 42, 5151), (pushed.seq, pushed.messagetype, pushed.contenttype,
                                                 pushed.sender, pushed.receiver))
        message = meeting_cgi_pb2.PVControlMsg()
        message.ParseFromString(pushed.content)
        self.assertEqual((4, 1, 10, b"group-1"), (message.control_type, message.subtype, message.scene,
                                                  message.groupid))
        # The same record waits in the stream above the key.
        sync = conv.SyncAllDataReq2(sync_key=1, limit=10)
        head, plain = self.reply(self.post("MeetingSyncMessage", sync.SerializeToString(), cmd=1004)[2])
        synced = conv.SyncAllDataRsp2()
        synced.ParseFromString(plain)
        self.assertEqual([pushed], list(synced.sync_data))

    def test_a_meeting_booked_elsewhere_is_looked_up_by_its_id(self):
        import meeting_cgi_pb2
        import meeting_model_pb2
        booked = meeting_model_pb2.MeetingAppoint(meeting_id=880042, status=1, theme=b"weekly")
        status, answer = self.control("POST", "/handler", {
            "cgi": "CMD_MEETING_RKV_APPOINT_GET_INFO", "booked": booked.SerializeToString().hex()})
        self.assertEqual((200, 880042), (status, answer["booked"]))
        # The booked record; an unknown id; the id a program has not learnt yet.
        for meeting_id, code, message in ((880042, 0, ""), (880043, 404, "no such meeting"),
                                           (0, -1, "bad request")):
            ask = meeting_cgi_pb2.GetMeetingInfoByIdReq(meeting_id=meeting_id)
            head, plain = self.reply(self.post("CMD_MEETING_RKV_APPOINT_GET_INFO",
                                               ask.SerializeToString())[2])
            self.assertEqual(0, head.rsp_code)
            response = self.qdxcgi.QdxResponse()
            response.ParseFromString(plain)
            self.assertEqual((code, message), (response.head.errCode, response.head.message))
            if code == 0:
                found = meeting_cgi_pb2.GetMeetingInfoByIdRsp()
                found.ParseFromString(response.tail)
                self.assertEqual(booked, found.appoint)
        # Not hex, not the message, or no id: refused, nothing kept.
        for wrong in ("zz", "ff", meeting_model_pb2.MeetingAppoint(status=1).SerializeToString().hex()):
            status, answer = self.control("POST", "/handler", {
                "cgi": "CMD_MEETING_RKV_APPOINT_GET_INFO", "booked": wrong})
            self.assertEqual(400, status, wrong)
            self.assertIn("booked", answer["error"])

    def test_unknown_cgi_and_wrong_path_give_404(self):
        self.assertEqual(404, self.post("nobody_home")[0])

    def test_faults_apply_in_order_then_stop(self):
        self.control("POST", "/faults", {"cgi": "lumora_echo", "rules": [
            {"rsp_code": -401},
            {"headers": {"Error-Code": "-5", "Error-Msg": "refused"}},
            {"http_status": 500},
        ]})
        head, _ = self.reply(self.post("lumora_echo")[2])
        self.assertEqual(-401, head.rsp_code)
        status, headers, _ = self.post("lumora_echo")
        self.assertEqual(200, status)
        self.assertIn(("Error-Code", "-5"), headers)
        self.assertEqual(500, self.post("lumora_echo")[0])
        head, _ = self.reply(self.post("lumora_echo")[2])
        self.assertEqual(0, head.rsp_code)

    def test_wrapper_result_rules_reach_the_handler(self):
        from protocol.protobuf_src import common_pb2
        self.control("POST", "/faults", {"cgi": "report_net_struct", "rules": [
            {"errcode": -20, "errmsg": "not now"}]})
        for errcode, message in ((-20, "not now"), (0, "")):
            head, plain = self.reply(self.post("report_net_struct", b"")[2])
            self.assertEqual(0, head.rsp_code)
            wrapper = common_pb2.LumoraResp()
            wrapper.ParseFromString(plain)
            self.assertEqual(errcode, wrapper.result.errcode)
            self.assertEqual(message, wrapper.result.message)

    def test_unknown_fault_field_is_refused(self):
        status, answer = self.control("POST", "/faults", {"rules": [{"rsp_cod": 1}]})
        self.assertEqual(400, status)
        self.assertIn("rsp_cod", answer["error"])

    def test_held_reply_waits_for_release(self):
        self.control("POST", "/faults", {"rules": [{"hold": True}]})
        packet, _ = self.packet(b"held")
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=test_time.scaled())
        conn.request("POST", "/cgi-bin/lumora_echo", packet)
        conn.sock.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            conn.getresponse()
        self.control("POST", "/release", {})
        conn.sock.settimeout(10)
        # The first attempt consumed nothing of the answer; read it raw.
        data = conn.sock.recv(65536)
        self.assertTrue(data.startswith(b"HTTP/1.1 200"))
        conn.close()

    def test_frame_and_unframe_controls_are_inverse(self):
        _, framed = self.control("POST", "/frame", {
            "head": {"rsp_code": -11002, "error_msg": "kicked"}, "body_hex": "abcd",
            "hkey_hex": HKEY.hex(), "sk2_hex": SK2.hex()})
        self.assertEqual(0, framed["code"])
        _, read = self.control("POST", "/unframe", {
            "head": "rsp", "packet_hex": framed["packet_hex"],
            "hkey_hex": HKEY.hex(), "sk2_hex": SK2.hex()})
        self.assertEqual(0, read["code"])
        self.assertEqual(-11002, read["head"]["rsp_code"])
        self.assertEqual("abcd", read["body_hex"])

    def test_http2_by_prior_knowledge(self):
        try:
            import h2.config
            import h2.connection
            import h2.events
        except ImportError as e:
            self.fail("%s cannot import h2 (scripts/setup installs python3-h2): %s"
                      % (test_time.SYSTEM_PYTHON, e))
        packet, _ = self.packet(b"over h2")
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=test_time.scaled())
        conn = h2.connection.H2Connection(h2.config.H2Configuration(client_side=True))
        conn.initiate_connection()
        conn.send_headers(1, [(":method", "POST"), (":path", "/cgi-bin/lumora_echo"),
                              (":scheme", "http"), (":authority", "127.0.0.1")])
        conn.send_data(1, packet, end_stream=True)
        sock.sendall(conn.data_to_send())
        status, body, ended = None, b"", False
        while not ended:
            for event in conn.receive_data(sock.recv(65536)):
                if isinstance(event, h2.events.ResponseReceived):
                    status = dict(event.headers)[b":status"]
                elif isinstance(event, h2.events.DataReceived):
                    body += event.data
                    conn.acknowledge_received_data(event.flow_controlled_length, 1)
                elif isinstance(event, h2.events.StreamEnded):
                    ended = True
            sock.sendall(conn.data_to_send())
        sock.close()
        self.assertEqual(b"200", status)
        head, plain = self.reply(body)
        response = self.qdxcgi.QdxResponse()
        response.ParseFromString(plain)
        self.assertEqual(b"over h2", response.tail)
        _, log = self.control("GET", "/requests")
        self.assertEqual("h2", log["requests"][-1]["channel"])


def main():
    global PROTO_DIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--proto-dir", required=True)
    args, rest = parser.parse_known_args()
    PROTO_DIR = os.path.abspath(args.proto_dir)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
