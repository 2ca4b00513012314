#!/usr/bin/python3
"""Stand-in signalling server for tests, on loopback.

Serves the VoIP long link (16-byte frames) and the HTTP road
("POST /yxqcontacts/csreq", plain and, with a certificate, TLS). Requests are
decoded with the reference codec of signalling_codec.py and answered with the
decoded request body echoed back, coded as the reply command requires, unless
a scripted fault says otherwise. Keep-alive frames (6) are answered with
1000000006 and the same sequence.

    signalling_server.py --ready-file F --public-keys K --private-keys P
                         --pypath GENERATED_MODULES_DIR
                         [--tls-cert C --tls-key K] [--host 127.0.0.1]

Once listening it writes F: {"link_port", "http_port", "https_port",
"control_port"} (https_port 0 without a certificate).

Control: one JSON object per line on the control port, one JSON answer line
back ({"ok": true, ...}). Operations:
  {"op": "session", "session_key": hex}      key of method 4 both ways
  {"op": "script", "road": "link"|"http", "actions": [...]}
      the next requests of that road take these actions in turn, then the
      normal answer. Actions ("kind" and its values):
        reply                 the normal answer
        ret        ret        a reply head with that ret and no body
        silence               no answer
        drop                  close the connection without an answer
        delay      ms         the normal answer after ms milliseconds
        seq_high              (link) the answer's sequence changed in bit 16
        seq_other             (link) the answer with an unrelated sequence
        oversized             (link) a header announcing a 4 MiB + 1 frame
        short_total           (link) a header announcing 8 bytes in all
        bad_header            (link) header length 20 in a 16-byte frame
        garbage               a ret-0 reply whose body does not decipher
        status     status     (http) that status, empty body
  {"op": "sync", "sync_key": hex, "continue": n,
   "messages": [{"msgId": n, "msgType": n, "data": hex}, ...]}
      the next message sync request (5) is answered with these messages
      in the command list, sync key type 7 and this key; later syncs get
      no messages and the same key. Off (echo) until set.
  {"op": "room", "group_id": text, "self": {"vid": n, "memberId": n},
   "members": [{"vid": n, "memberId": n, "uuid": n, "ability": n}, ...],
   "sync_seq": n, "continue": n, "relays": [{"ip": "a.b.c.d", "port": n}, ...]}
      plays one room: ack (423), enter (415: the own member and the
      scripted ones; "ability", when given, is a member's conference
      ability: 1 on the stage with audio, 2 with video, and "camera":
      true says its camera is on, from "camera_after" seconds after the
      room's first answer on; the ack carries
      "meeting_info" (hex) as the room's meeting description, and with it
      the enter answer too, in the conference record (whose description
      always names "group_id" as the meeting's VoIP group) that also carries the
      talk's start, "talk_time" (Unix seconds; the first answer's time when
      not given), the host, "presenter" (a vid), and the family-side meeting
      id, "qdx_meeting_id", each when given), member sync (427: the scripted members at sync_seq;
      the first answer carries "continue", later ones 0), hello (419) and
      exit (417) are answered with that room's group id, room id and key;
      a video subscription (431) with the request's room and owner uuid.
      The enter answer lists "relays" as the room's media relays, or the
      --media-relay of the command line when the room names none; before
      it goes out, each of those relays is told the room's members (the
      own member and the scripted ones) on its control connection, so
      that it admits them and no one else.
      Off (echo) until set.
  {"op": "share", "pages": [text, ...], "url_prefix": text, "pic_cnt": n,
   "auto_convert": bool, "ret_code": n, "convert_ret_code": n, "err_msg": text}
      relays the room's share messages: items of types 31 and 32 in a
      message sync's operation log (5) go to the mailboxes of the room's
      other members (by uuid, the request heads' uuid), each told by a
      basic-sync push (10000, NotifyInfo type 3); a sync answers with its
      sender's mailbox. A share request (351) is answered with its
      convertId and, when the room's share slot is another member's, the
      conflict 35211; otherwise with ret_code (0 by default) and, for a
      document and auto_convert (true by default), the conversion result
      (a type-43 item: convertId, the pages under url_prefix, pic_cnt,
      convert_ret_code) in the requester's mailbox with a push. A start
      message takes the slot, an end message of its holder frees it.
  {"op": "forward_shares", "address": text, "port": n}
      also hands every relayed share message to another signalling
      stand-in's control port ("deliver" below), for each room member but
      the sender: two programs, each with stand-ins of its own, see each
      other's shares.
  {"op": "deliver", "uuid": n, "sender": n, "msg_type": n, "hex": hex}
      a share message of |sender| into |uuid|'s mailbox, with a push; a
      start or end message moves the share slot as if relayed here.
  {"op": "convert", "convert_id": n, "to_uuid": n, "ret_code": n,
   "pages": [...], "pic_cnt": n}
      a conversion result now (by default for the last document request
      and its requester, with the share's pages).
  {"op": "keepalive_answers", "on": bool}
  {"op": "session_chain", "uuid": n, "session_key": text, "r_key": text,
   "cert": text, "cert_version": n}
      answers activation (219) and key refresh (57) with an ActiveResult
      of these values (each key refresh adds 1 to uuid, drops the
      key's first character and appends "2" to the key and to r_key) and switches to the new session key
      (a request still under the key before decodes, as one sent before its
      sender read the switch, and is answered under that key, as is one
      that carries the uuid before the switch); answers
      the certificate refresh (59) with the cert and version. Off until set.
  {"op": "push", "type": n, "data": hex}      frame 10000 with a NotifyInfo
  {"op": "send_raw", "hex": hex}              bytes to every link client
  {"op": "drop_clients"}                      close every link connection
  {"op": "log"}       {"frames": [...], "http": [...], "accepted": n}
  {"op": "clear"}
Each frame record: command, seq, total, header_length, version, body (hex)
and, for requests (1000, 1001), head (present fields) and request (the
decoded body, hex) or error. Each HTTP record: method, path, headers, head,
request or error.

Never imports the client's code; only the schema's generated modules.
"""

import argparse
import ipaddress
import asyncio
import json
import os
import socket
import ssl
import sys
import time


def _add_module_path():
    """--pypath DIR: where the build put the schema's generated modules."""
    if "--pypath" in sys.argv:
        index = sys.argv.index("--pypath")
        if index + 1 < len(sys.argv):
            sys.path.insert(0, sys.argv[index + 1])


_add_module_path()
import signalling_codec as codec  # noqa: E402
import meeting_voipsdk_cgi_pb2 as cgi_pb2  # noqa: E402
import meeting_voipsdk_model_pb2 as model_pb2  # noqa: E402

MAX_HTTP_HEAD = 16384

# The room commands the scripted room answers: request and reply types.
ROOM_REPLIES = {
    423: (cgi_pb2.CSVoiceAckReq, cgi_pb2.SCVoiceAckResp),
    415: (cgi_pb2.CSEnterVoiceRoomReq, cgi_pb2.SCEnterVoiceRoomResp),
    427: (cgi_pb2.CSVoiceSyncMemberReq, cgi_pb2.SCVoiceSyncMemberResp),
    419: (cgi_pb2.CSVoiceRoomHelloReq, cgi_pb2.SCVoiceRoomHelloResp),
    417: (cgi_pb2.CSExitVoiceRoomReq, cgi_pb2.SCExitVoiceRoomResp),
    431: (cgi_pb2.CSSubscribeLargeVideoReq, cgi_pb2.SCSubscribeLargeVideoResp),
}
MAX_HTTP_BODY = 8 << 20


def _varint(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def appointment_group(group_id):
    """A MeetingAppoint's voip_groupid (field 22, text) on the wire. Appended
    to a description it wins over one the description may name."""
    data = group_id.encode()
    return _varint((22 << 3) | 2) + _varint(len(data)) + data


class Server:
    def __init__(self, keys):
        self.keys = keys
        self.session_key = b""
        # The key before the last key refresh: requests the client sent
        # before it read the refresh's answer still travel under it, and
        # are answered under it. The uuid such requests carry.
        self.previous_key = None
        self.previous_uuid = None
        # The session key of the reply being made.
        self.reply_key = b""
        self.scripts = {"link": [], "http": []}
        self.keepalive_answers = True
        self.frames = []
        self.http = []
        self.accepted = 0
        self.link_writers = set()
        self.chain = None
        self.sync = None
        self.room = None
        self.media_relays = []
        # Share relay: off until configured.
        self.share = None
        self.share_forward = None
        self.link_uuids = {}
        self.mailboxes = {}
        self.after_reply = []
        self.next_msg_id = 1 << 60

    # Requests -------------------------------------------------------------

    def next_action(self, road):
        if self.scripts[road]:
            return self.scripts[road].pop(0)
        return {"kind": "reply"}

    def decode(self, data, record):
        try:
            head, body = codec.decode_request(data, self.keys, self.session_key)
        except codec.CodecError as error:
            if self.previous_key is None:
                record["error"] = str(error)
                return None, None
            try:
                head, body = codec.decode_request(data, self.keys, self.previous_key)
            except codec.CodecError:
                record["error"] = str(error)
                return None, None
            record["previous_key"] = True
        record["head"] = codec.head_fields(head)
        record["request"] = body.hex()
        return head, body

    def answer(self, head, body, action, under_previous_key=False):
        """The reply package for a decoded request under |action|, coded
        under the session key the request went with."""
        went_before = self.previous_uuid is not None and head.uuid == self.previous_uuid
        if self.previous_key is not None and (under_previous_key or went_before):
            self.reply_key = self.previous_key
        else:
            self.reply_key = self.session_key
        if action["kind"] == "ret":
            return codec.encode_reply(head, action["ret"], b"", self.keys, self.reply_key)
        if action["kind"] == "garbage":
            reply = cgi_pb2.Package()
            reply.head.cmd = head.cmd + 1
            reply.head.seqNo = head.seqNo
            reply.head.ret = 0
            reply.head.compressMethod = codec.COMPRESS_ZLIB
            reply.head.cryptMethod = codec.CRYPT_AES_SESSIONKEY
            reply.body = b"\x01" * 17
            return reply.SerializeToString()
        if self.share is not None and head.cmd == 5:
            return self.relay_sync(head, body)
        if self.share is not None and head.cmd == 351:
            return self.share_reply(head, body)
        if head.cmd == 5 and self.sync is not None:
            return self.sync_reply(head)
        if self.room is not None and head.cmd in ROOM_REPLIES:
            return self.room_reply(head, body)
        chained = self.chain_reply(head, body)
        if chained is not None:
            return chained
        return codec.encode_reply(head, 0, body, self.keys, self.reply_key)

    def sync_reply(self, head):
        """The message sync's answer: the queued messages, then none."""
        reply = cgi_pb2.SCSyncResp()
        reply.skType = 7
        reply.syncKey = self.sync["sync_key"]
        reply.continueFlag = self.sync["continue"]
        cmd_list = cgi_pb2.ZhmMsgCmdList()
        for message in self.sync["messages"]:
            item = cmd_list.msgList.add()
            item.msgId = message["msgId"]
            item.msgType = message["msgType"]
            item.msgData = message["data"]
        reply.cmdList = cmd_list.SerializeToString()
        self.sync["messages"] = []
        self.sync["continue"] = 0
        return codec.encode_reply(head, 0, reply.SerializeToString(), self.keys, self.reply_key)

    # Share relay ----------------------------------------------------------

    def room_uuids(self):
        """The uuids of the room's members, else of every known client."""
        if self.room is not None:
            return [int(m.get("uuid", 0)) for m in [self.room["self"]] + self.room["members"]]
        return sorted(set(self.link_uuids.values()))

    def deliver(self, uuid, item):
        """|item| into |uuid|'s mailbox; its links hear of it after the reply."""
        self.mailboxes.setdefault(uuid, []).append(item)
        self.after_reply.append(lambda: self.notify(uuid))

    def notify(self, uuid):
        notify = cgi_pb2.NotifyInfo()
        notify.type = 3  # NT_NotifyBasicSync
        frame = codec.make_frame(codec.CMD_PUSH, 0, notify.SerializeToString())
        for writer, owner in list(self.link_uuids.items()):
            if owner == uuid:
                writer.write(frame)

    def track_share_slot(self, sender, item):
        state = cgi_pb2.MsgShareDocState()
        try:
            state.ParseFromString(item.msgData)
        except Exception:  # noqa: BLE001 - an unreadable message moves nothing
            return
        if state.type in (1, 3):
            self.share["owner"] = sender
        elif state.type in (2, 4) and self.share["owner"] == sender:
            self.share["owner"] = 0

    def relay_sync(self, head, body):
        request = cgi_pb2.CSSyncReq()
        request.ParseFromString(body)
        log = cgi_pb2.ZhmMsgOpLog()
        log.ParseFromString(request.opLog)
        sender = head.uuid
        for item in log.msgList:
            if item.msgType not in (31, 32):
                continue
            if item.msgType == 31:
                self.track_share_slot(sender, item)
            for uuid in self.room_uuids():
                if uuid != sender and uuid != 0:
                    relayed = cgi_pb2.ZhmMsgItem()
                    relayed.CopyFrom(item)
                    self.deliver(uuid, relayed)
                    if self.share_forward is not None:
                        self.forward_share(uuid, sender, item)
        reply = cgi_pb2.SCSyncResp()
        reply.skType = 7
        reply.syncKey = b"relay-%d" % sender
        cmd_list = cgi_pb2.ZhmMsgCmdList()
        if self.sync is not None:
            # Scripted messages go first, to whoever syncs next.
            for message in self.sync["messages"]:
                item = cmd_list.msgList.add()
                item.msgId = message["msgId"]
                item.msgType = message["msgType"]
                item.msgData = message["data"]
            self.sync["messages"] = []
        for item in self.mailboxes.pop(sender, []):
            cmd_list.msgList.append(item)
        reply.cmdList = cmd_list.SerializeToString()
        return codec.encode_reply(head, 0, reply.SerializeToString(), self.keys, self.reply_key)

    def forward_share(self, uuid, sender, item):
        request = {"op": "deliver", "uuid": uuid, "sender": sender, "msg_type": item.msgType,
                   "msg_id": item.msgId, "hex": item.msgData.hex()}
        asyncio.get_running_loop().create_task(self.send_forward(request))

    async def send_forward(self, request):
        address, port = self.share_forward
        try:
            reader, writer = await asyncio.open_connection(address, port)
            writer.write((json.dumps(request) + "\n").encode())
            await writer.drain()
            await reader.readline()
            writer.close()
        except OSError as error:
            sys.stderr.write("signalling_server: forwarding a share message failed: %s\n" % error)

    def conversion(self, convert_id, ret_code, pages, pic_cnt):
        share = self.share
        notify = cgi_pb2.DSConvertFinishedNotify()
        notify.convertId = convert_id
        notify.picsInfo.picCnt = pic_cnt
        notify.picsInfo.urlPrefix = share["url_prefix"]
        for number, url in enumerate(pages, start=1):
            page = notify.picsInfo.picUrlList.add()
            page.pageNO = number
            page.url = url
        notify.convertedPages = len(pages)
        if ret_code:
            notify.retInfo.retCode = ret_code
            notify.retInfo.errMsg = share["err_msg"]
        item = cgi_pb2.ZhmMsgItem()
        item.msgId = self.next_msg_id
        self.next_msg_id += 1
        item.msgType = 43
        item.msgData = notify.SerializeToString()
        return item

    def share_reply(self, head, body):
        request = cgi_pb2.DSShareReq()
        request.ParseFromString(body)
        share = self.share
        reply = cgi_pb2.DSShareRsp()
        reply.convertId = request.convertId
        sender = head.uuid
        if share["owner"] not in (0, sender):
            reply.retInfo.retCode = 35211
            reply.retInfo.errMsg = "share conflict"
        elif share["ret_code"]:
            reply.retInfo.retCode = share["ret_code"]
            reply.retInfo.errMsg = share["err_msg"]
        else:
            share["owner"] = sender
            if request.HasField("fileInfo"):
                share["last"] = (request.convertId, sender)
                if share["auto_convert"]:
                    self.deliver(sender, self.conversion(request.convertId,
                                                         share["convert_ret_code"],
                                                         share["pages"], share["pic_cnt"]))
        return codec.encode_reply(head, 0, reply.SerializeToString(), self.keys, self.reply_key)

    def run_after_reply(self):
        actions, self.after_reply = self.after_reply, []
        for action in actions:
            action()

    def camera_on_now(self, member):
        """A camera that comes on "camera_after" seconds into the room."""
        started = self.room.get("started")
        if started is None:
            started = self.room["started"] = time.monotonic()
        return time.monotonic() - started >= float(member.get("camera_after", 0))

    def room_member(self, member):
        record = model_pb2.VoiceGroupMem()
        record.memberId = int(member["memberId"])
        record.uuid = int(member.get("uuid", 0))
        record.status = 10
        record.qdxMember.vid = int(member["vid"])
        if "ability" in member:
            # On the stage: 1 with audio, 2 with audio and video.
            record.conference_ability_flag = int(member["ability"])
        if member.get("camera") and self.camera_on_now(member):
            # The member's client reports its camera on (scene 3, on).
            scene = record.clientSceneExtList.add()
            scene.sceneExtType = 3
            scene.sceneExtStatus = 1
        return record

    def tell_relays(self, room, room_id, room_key):
        """Tells the room's media relays which members may say hello."""
        line = json.dumps({"op": "members", "room_id": room_id & 0xFFFFFFFF,
                           "room_key": room_key & 0xFFFFFFFFFFFFFFFF,
                           "members": [int(m["memberId"]) & 0xFFFFFFFF
                                       for m in [room["self"]] + room["members"]]}) + "\n"
        for relay in room["relays"]:
            try:
                with socket.create_connection((relay["ip"], int(relay["port"])), timeout=2) as s:
                    s.sendall(line.encode())
                    s.makefile().readline()
            except OSError as error:
                print("signalling server: media relay %s:%s not told of the room's members: %s"
                      % (relay["ip"], relay["port"], error), file=sys.stderr, flush=True)

    def room_reply(self, head, body):
        """The scripted room's answer to one room request."""
        request_type, reply_type = ROOM_REPLIES[head.cmd]
        request = request_type()
        request.ParseFromString(body)
        room = self.room
        reply = reply_type()
        if head.cmd == 431:
            reply.groupId = request.groupId
            reply.RoomId = request.RoomId
            reply.RoomKey = request.RoomKey
            reply.OwnerUuid = request.OwnerUuid
        elif head.cmd == 427:
            # A camera that came on is news: the list's sequence moves on.
            cameras = {int(m["vid"]): bool(m.get("camera")) and self.camera_on_now(m)
                       for m in room["members"]}
            if cameras != room.setdefault("cameras", cameras):
                room["cameras"] = cameras
                room["sync_seq"] += 1
            reply.cur_maxseq = room["sync_seq"]
            reply.continueFlag = room["continue"]
            room["continue"] = 0
            for member in room["members"]:
                reply.list.grpMemList.append(self.room_member(member))
        else:
            reply.groupId = room["group_id"]
            reply.roomid = request.roomid
            reply.roomkey = request.roomkey
        if head.cmd == 423 or (head.cmd == 415 and room.get("meeting_info")):
            # The booked meeting's conference record: its description (a
            # MeetingAppoint the caller encoded: topic, times, video or
            # voice) naming the room's group as its VoIP group, when its
            # talk began and who hosts it. The ack always carries it: the
            # client takes the room's group id from there.
            conference = reply.groupInfo.conferenceInfo
            conference.meeting_info = (bytes.fromhex(room.get("meeting_info", ""))
                                       + appointment_group(room["group_id"]))
            conference.talktime = int(room.setdefault("talk_time", int(time.time())))
            if room.get("presenter"):
                conference.presenter_vid = int(room["presenter"])
            if room.get("qdx_meeting_id"):
                conference.qdx_meeting_id = int(room["qdx_meeting_id"])
        if head.cmd == 415:
            self.tell_relays(room, request.roomid, request.roomkey)
            for member in [room["self"]] + room["members"]:
                reply.members.append(self.room_member(member))
            for relay in room["relays"]:
                addr = reply.addrlist.add()
                # A number, most significant byte first: 127.0.0.5 is 0x7F000005.
                addr.ip = int(ipaddress.IPv4Address(relay["ip"]))
                addr.port = int(relay["port"])
        return codec.encode_reply(head, 0, reply.SerializeToString(), self.keys, self.reply_key)

    def chain_reply(self, head, body):
        """The session commands' answers once a chain is configured. Their
        bodies carry an inner AES layer: under the activation code (219),
        the r_key handed out last (57) or the session key the request went
        with (59)."""
        if self.chain is None or head.cmd not in (219, 57, 59):
            return None
        chain = self.chain
        if head.cmd == 59:
            reply = cgi_pb2.SCRefreshCertResp()
            reply.cert = chain["cert"]
            reply.certVersion = chain["cert_version"]
            key = (self.reply_key if self.reply_key == self.previous_key
                   else chain["session_key"].encode())
            inner = codec.aes_encrypt(reply.SerializeToString(), key)
            return codec.encode_reply(head, 0, inner, self.keys, self.reply_key)
        if head.cmd == 219:
            active = cgi_pb2.CSSDKActiveReq()
            active.ParseFromString(body)
            inner_key = active.code.encode()
        else:
            inner_key = chain["r_key"].encode()
        if head.cmd == 57:
            chain["uuid"] += 1
            chain["session_key"] = chain["session_key"][1:] + "2"
            chain["r_key"] += "2"
        reply = cgi_pb2.SCSDKActiveResp() if head.cmd == 219 else cgi_pb2.SCRefreshKeyResp()
        reply.result.uuid = chain["uuid"]
        reply.result.sessionKey = chain["session_key"]
        reply.result.rKey = chain["r_key"]
        # RSA-coded replies travel plain; later requests use the new key.
        inner = codec.aes_encrypt(reply.SerializeToString(), inner_key)
        encoded = codec.encode_reply(head, 0, inner, self.keys, self.reply_key)
        self.previous_key = self.session_key
        # A key refresh hands out a new uuid; activation may keep it.
        self.previous_uuid = head.uuid if head.cmd == 57 else None
        self.session_key = chain["session_key"].encode()
        return encoded

    # Long link ------------------------------------------------------------

    async def serve_link(self, reader, writer):
        self.accepted += 1
        self.link_writers.add(writer)
        frames = codec.FrameReader()
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                try:
                    received = frames.feed(data)
                except codec.CodecError:
                    break
                for frame in received:
                    if not await self.on_frame(frame, writer):
                        return
        except (ConnectionError, OSError):
            pass
        finally:
            self.link_writers.discard(writer)
            self.link_uuids.pop(writer, None)
            writer.close()

    async def on_frame(self, frame, writer):
        record = {key: frame[key] for key in ("command", "seq", "total", "header_length", "version")}
        record["body"] = frame["body"].hex()
        self.frames.append(record)
        command = frame["command"]
        if command == codec.CMD_KEEPALIVE:
            if self.keepalive_answers:
                writer.write(codec.make_frame(codec.CMD_KEEPALIVE_ANSWER, frame["seq"]))
            return True
        if command not in (codec.CMD_REQUEST, codec.CMD_SESSION):
            return True
        head, body = self.decode(frame["body"], record)
        if head is not None and head.uuid:
            self.link_uuids[writer] = head.uuid
        if command == codec.CMD_SESSION or head is None:
            return True
        action = self.next_action("link")
        kind = action["kind"]
        seq = frame["seq"]
        if kind == "silence":
            return True
        if kind == "drop":
            writer.close()
            return False
        if kind == "oversized":
            writer.write(codec.make_frame(1001, seq, total=codec.MAX_FRAME_LENGTH + 1))
            return True
        if kind == "short_total":
            writer.write(codec.make_frame(1001, seq, total=8))
            return True
        if kind == "bad_header":
            writer.write(codec.make_frame(1001, seq, header_length=20))
            return True
        if kind == "seq_high":
            seq ^= 0x10000
        elif kind == "seq_other":
            seq = (seq + 0x1234) & 0xFFFF
        reply = codec.make_frame(head.cmd + 1, seq,
                                 self.answer(head, body, action, "previous_key" in record))
        if kind == "delay":
            asyncio.get_running_loop().call_later(action["ms"] / 1000.0, writer.write, reply)
        else:
            writer.write(reply)
        self.run_after_reply()
        return True

    # HTTP -----------------------------------------------------------------

    async def serve_http(self, reader, writer):
        try:
            while await self.one_http_request(reader, writer):
                pass
        except (ConnectionError, OSError, asyncio.IncompleteReadError, ssl.SSLError):
            pass
        finally:
            writer.close()

    async def one_http_request(self, reader, writer):
        try:
            head_bytes = await reader.readuntil(b"\r\n\r\n")
        except asyncio.LimitOverrunError:
            return False
        if len(head_bytes) > MAX_HTTP_HEAD:
            return False
        lines = head_bytes.decode("latin-1").split("\r\n")
        parts = lines[0].split(" ")
        if len(parts) != 3:
            return False
        headers = {}
        for line in lines[1:]:
            if ":" in line:
                name, value = line.split(":", 1)
                headers[name.strip().lower()] = value.strip()
        length = int(headers.get("content-length", "0") or "0")
        if length < 0 or length > MAX_HTTP_BODY:
            return False
        body = await reader.readexactly(length) if length else b""
        record = {"method": parts[0], "path": parts[1], "headers": headers,
                  "header_lines": [line for line in lines[1:] if line]}
        self.http.append(record)
        if parts[0] != "POST" or parts[1] != "/yxqcontacts/csreq":
            await self.respond(writer, 404, b"")
            return True
        head, request = self.decode(body, record)
        action = self.next_action("http")
        kind = action["kind"]
        if kind == "drop":
            return False
        if kind == "silence":
            await asyncio.sleep(3600)
            return False
        if kind == "delay":
            await asyncio.sleep(action["ms"] / 1000.0)
        if kind == "status":
            await self.respond(writer, action["status"], b"")
            return True
        if head is None:
            await self.respond(writer, 400, b"")
            return True
        await self.respond(writer, 200,
                           self.answer(head, request, action, "previous_key" in record))
        self.run_after_reply()
        return True

    async def respond(self, writer, status, body):
        reason = {200: "OK", 400: "Bad Request", 404: "Not Found"}.get(status, "Error")
        writer.write(("HTTP/1.1 %d %s\r\nContent-Type: application/x-protobuf\r\n"
                      "Content-Length: %d\r\nConnection: keep-alive\r\n\r\n"
                      % (status, reason, len(body))).encode("latin-1") + body)
        await writer.drain()

    # Control --------------------------------------------------------------

    async def serve_control(self, reader, writer):
        try:
            while True:
                line = await reader.readline()
                if not line:
                    break
                try:
                    answer = self.control(json.loads(line))
                except (ValueError, KeyError, TypeError) as error:
                    answer = {"ok": False, "error": str(error)}
                writer.write((json.dumps(answer) + "\n").encode())
                await writer.drain()
        finally:
            writer.close()

    def control(self, request):
        op = request["op"]
        if op == "session":
            self.session_key = bytes.fromhex(request["session_key"])
            self.previous_key = None
            self.previous_uuid = None
        elif op == "script":
            self.scripts[request["road"]].extend(request["actions"])
        elif op == "sync":
            self.sync = {"sync_key": bytes.fromhex(request.get("sync_key", "")),
                         "continue": int(request.get("continue", 0)),
                         "messages": [{"msgId": int(m["msgId"]), "msgType": int(m["msgType"]),
                                       "data": bytes.fromhex(m.get("data", ""))}
                                      for m in request.get("messages", [])]}
        elif op == "session_chain":
            self.chain = {"uuid": int(request["uuid"]),
                          "session_key": str(request["session_key"]),
                          "r_key": str(request["r_key"]),
                          "cert": str(request["cert"]),
                          "cert_version": int(request["cert_version"])}
        elif op == "room":
            self.room = {"group_id": str(request["group_id"]),
                         "self": request["self"],
                         "members": list(request.get("members", [])),
                         "sync_seq": int(request.get("sync_seq", 1)),
                         "continue": int(request.get("continue", 0)),
                         "relays": list(request.get("relays", self.media_relays)),
                         "meeting_info": str(request.get("meeting_info", ""))}
            # The host, the talk's start and the family-side meeting id, as
            # the room's description names them.
            for key in ("presenter", "talk_time", "qdx_meeting_id"):
                if request.get(key):
                    self.room[key] = int(request[key])
        elif op == "share":
            self.share = {"owner": 0, "last": None,
                          "pages": [str(p) for p in request.get("pages", [])],
                          "url_prefix": str(request.get("url_prefix", "")),
                          "pic_cnt": int(request.get("pic_cnt", len(request.get("pages", [])))),
                          "auto_convert": bool(request.get("auto_convert", True)),
                          "ret_code": int(request.get("ret_code", 0)),
                          "convert_ret_code": int(request.get("convert_ret_code", 0)),
                          "err_msg": str(request.get("err_msg", ""))}
        elif op == "forward_shares":
            self.share_forward = (str(request["address"]), int(request["port"]))
        elif op == "deliver":
            item = cgi_pb2.ZhmMsgItem()
            item.msgId = int(request.get("msg_id", self.next_msg_id))
            item.msgType = int(request["msg_type"])
            item.msgData = bytes.fromhex(request.get("hex", ""))
            if item.msgType == 31 and self.share is not None:
                self.track_share_slot(int(request.get("sender", 0)), item)
            self.deliver(int(request["uuid"]), item)
            self.run_after_reply()
        elif op == "convert":
            if self.share is None or self.share["last"] is None:
                return {"ok": False, "error": "no document share request yet"}
            last_id, last_uuid = self.share["last"]
            item = self.conversion(int(request.get("convert_id", last_id)),
                                   int(request.get("ret_code", 0)),
                                   [str(p) for p in request.get("pages", self.share["pages"])],
                                   int(request.get("pic_cnt", self.share["pic_cnt"])))
            self.deliver(int(request.get("to_uuid", last_uuid)), item)
            self.run_after_reply()
        elif op == "keepalive_answers":
            self.keepalive_answers = bool(request["on"])
        elif op == "push":
            notify = cgi_pb2.NotifyInfo()
            notify.type = request["type"]
            notify.data = bytes.fromhex(request.get("data", ""))
            self.broadcast(codec.make_frame(codec.CMD_PUSH, request.get("seq", 0),
                                            notify.SerializeToString()))
        elif op == "send_raw":
            self.broadcast(bytes.fromhex(request["hex"]))
        elif op == "drop_clients":
            for writer in list(self.link_writers):
                writer.close()
            self.link_writers.clear()
        elif op == "log":
            return {"ok": True, "frames": self.frames, "http": self.http,
                    "accepted": self.accepted, "clients": len(self.link_writers)}
        elif op == "clear":
            self.frames = []
            self.http = []
        else:
            return {"ok": False, "error": "unknown op " + op}
        return {"ok": True}

    def broadcast(self, data):
        for writer in list(self.link_writers):
            writer.write(data)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ready-file", required=True)
    parser.add_argument("--public-keys", required=True)
    parser.add_argument("--private-keys", required=True)
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--pypath")
    parser.add_argument("--media-relay", help="HOST:PORT, the rooms' media relay")
    args = parser.parse_args()

    server = Server(codec.Keys(args.public_keys, args.private_keys))
    if args.media_relay:
        relay_host, relay_port = args.media_relay.rsplit(":", 1)
        server.media_relays = [{"ip": relay_host, "port": int(relay_port)}]
    link = await asyncio.start_server(server.serve_link, args.host, 0)
    http = await asyncio.start_server(server.serve_http, args.host, 0)
    control = await asyncio.start_server(server.serve_control, args.host, 0)
    https_port = 0
    servers = [link, http, control]
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        https = await asyncio.start_server(server.serve_http, args.host, 0, ssl=context)
        https_port = https.sockets[0].getsockname()[1]
        servers.append(https)

    ready = {
        "link_port": link.sockets[0].getsockname()[1],
        "http_port": http.sockets[0].getsockname()[1],
        "https_port": https_port,
        "control_port": control.sockets[0].getsockname()[1],
    }
    temporary = args.ready_file + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(ready, f)
    os.replace(temporary, args.ready_file)
    print("signalling server ready", ready, flush=True)
    await asyncio.gather(*(s.serve_forever() for s in servers))


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
