"""The meeting CGIs of meeting_cgi.proto that the meeting service sends:
booking, opening the VoIP room, look-up, host control and its
acknowledgement, adding members, the share link, the meeting card and the
presenter's immediate start.

Every reply is a qdxcgi.QdxResponse whose tail is the command's reply
message; the meeting-level error travels in the response head's errCode and
message (the generic faults of the control port apply as for every CGI).

The server keeps the booked meetings in its state: a booking gets the next
meeting id from 880001 on; a look-up of an unknown id answers errCode 404.
A meeting booked elsewhere (the meeting a program is launched into) is
added through the control port, as a MeetingAppoint in hex whose
meeting_id is not 0:

    POST /handler {"cgi": "CMD_MEETING_RKV_APPOINT_GET_INFO", "booked": HEX}

which answers {"booked": meeting id}; its look-ups answer that record.
Rules that tests rely on, all answered with a response-head error:
- a request without the field it cannot do without (no `appoint`, a meeting
  id 0, a control or acknowledgement without `groupid`, a card request with
  neither or both of `id` and `roomid`) answers -1 "bad request";
- a host-control request sent as a member (`identity` 2) for anybody but the
  sender (the head's vid) answers -2 "not presenter";
- a host-control request whose `control_vids` contain a vid from 990000 to
  990099 answers result_type 0 with the result_msg "speakers at limit", one
  from 990100 to 990199 result_type 2, from 990200 to 990299 result_type 4.

Relay of granted host controls to the members' own stand-ins (two
programs, each with a set of stand-ins of its own). A test or
family_stand_ins.py configures it through the control port:

    POST /handler {"cgi": "CMD_MEETING_RKV_CONTROL_REQ",
                   "relay": {"members": {"5151": {"cgi": "127.0.0.1:PORT",
                                                  "gap": "127.0.0.3:PORT"}},
                             "hkey": "...", "sk2": "..."}}

Every granted control request then reaches each named member of its
`control_vids`, as the server's meeting message does: a conversation record
(message type 3, content type 2210, the sender the requester, the content a
PVControlMsg with the request's type, subtype, scene and group) is added to
that member's CGI stand-in's stream (meeting_message_sync.py) and that
member's GAP stand-in pushes it (CMD_PUSH_NOTIFY 65537, the record sealed
with hkey and sk2) twice: the first push of a program that never synced
only learns the stream's key. The stream's session sync key must be fixed
below the records (family_stand_ins.py fixes it at 1). The answer is
{"relay": number of members}.
"""

import http.client
import importlib
import json
import socket
import threading

from cgi_registry import CgiReply

CGI_NAMES = (
    "CMD_MEETING_RKV_APPOINT_REQ",
    "CMD_MEETING_RKV_CREATE_VOIP",
    "CMD_MEETING_RKV_APPOINT_GET_INFO",
    "CMD_MEETING_RKV_CONTROL_REQ",
    "CMD_MEETING_RKV_CONTROL_ACK",
    "CMD_MEETING_RKV_ADD_MEMBER",
    "CMD_MEETING_GET_SHARE_URL",
    "CMD_MEETING_PERSONAL_RESEND",
    "CMD_MEETING_OP_ACTIVE_BY_PRESENTER",
)

FIRST_MEETING_ID = 880001
SHARE_URL = "https://meeting.test/j/%d"
LIMIT_RESULTS = ((990000, 0), (990100, 2), (990200, 4))


def _modules(request):
    return (request.proto("login.auth.qdxcgi_pb2"), request.proto("meeting_cgi_pb2"),
            request.proto("meeting_model_pb2"))


def _answer(qdxcgi, message=None, code=0, text=""):
    reply = qdxcgi.QdxResponse()
    reply.head.errCode = code
    reply.head.message = text
    if message is not None and code == 0:
        reply.tail = message.SerializeToString()
    return CgiReply(body=reply.SerializeToString())


def _parse(message, request):
    try:
        message.ParseFromString(request.body)
        return True
    except Exception:  # a body that is not the message
        return False


def _meetings(request):
    with request.server.lock:
        return request.server.state.setdefault("meetings", {})


def _ticket(model, meeting_id):
    """The room ticket of a meeting: a PVMergeSdkBuff that names its room."""
    buff = model.PVMergeSdkBuff()
    buff.openGroupId = "group-%d" % meeting_id
    buff.serverGroupId = "group-%d" % meeting_id
    buff.routeId = 1
    buff.roomid = meeting_id % 100000
    buff.roomkey = meeting_id * 7
    return buff.SerializeToString()


def _appoint_req(request, qdxcgi, cgi, model):
    ask = cgi.StartMeetingAppointReq()
    if not _parse(ask, request) or not ask.HasField("appoint"):
        return _answer(qdxcgi, code=-1, text="bad request")
    with request.server.lock:
        state = request.server.state
        meeting_id = state.get("next_meeting_id", FIRST_MEETING_ID)
        state["next_meeting_id"] = meeting_id + 1
        appoint = model.MeetingAppoint()
        appoint.CopyFrom(ask.appoint)
        appoint.meeting_id = meeting_id
        appoint.status = 0
        state.setdefault("meetings", {})[meeting_id] = appoint
    answer = cgi.StartMeetingAppointRsp()
    answer.appoint.CopyFrom(appoint)
    return _answer(qdxcgi, answer)


def _create_voip(request, qdxcgi, cgi, model):
    ask = cgi.CreateVoipMeetingReq()
    if not _parse(ask, request) or ask.meeting_id == 0:
        return _answer(qdxcgi, code=-1, text="bad request")
    create = model.PVMergeCreateMsg()
    create.createvid = request.head.vid
    create.buff = _ticket(model, ask.meeting_id)
    answer = cgi.CreateVoipMeetingRsp()
    answer.voip_buffer = create.SerializeToString()
    return _answer(qdxcgi, answer)


def _get_info(request, qdxcgi, cgi, model):
    ask = cgi.GetMeetingInfoByIdReq()
    if not _parse(ask, request) or ask.meeting_id == 0:
        return _answer(qdxcgi, code=-1, text="bad request")
    appoint = _meetings(request).get(ask.meeting_id)
    if appoint is None:
        return _answer(qdxcgi, code=404, text="no such meeting")
    answer = cgi.GetMeetingInfoByIdRsp()
    answer.appoint.CopyFrom(appoint)
    return _answer(qdxcgi, answer)


def _control(request, qdxcgi, cgi, model):
    ask = cgi.PVControlReq()
    if not _parse(ask, request) or not ask.groupid:
        return _answer(qdxcgi, code=-1, text="bad request")
    if ask.identity == 2 and any(vid != request.head.vid for vid in ask.control_vids):
        return _answer(qdxcgi, code=-2, text="not presenter")
    answer = cgi.PVControlResp()
    answer.control_type = ask.control_type
    answer.result_type = 1
    for vid in ask.control_vids:
        for first, result in LIMIT_RESULTS:
            if first <= vid < first + 100:
                answer.result_type = result
                if result == 0:
                    answer.result_msg = "speakers at limit"
    if answer.result_type == 1:
        _relay(request, cgi, ask)
    return _answer(qdxcgi, answer)


# Relay -----------------------------------------------------------------------

CMD_PUSH_NOTIFY = 65537
CONV_MODULE = "conversation.protocol.conv_proto_pb2"


def control(server, data):
    if "booked" in data:
        return {"booked": _book(server, data["booked"])}
    relay = data.get("relay")
    if not isinstance(relay, dict) or not isinstance(relay.get("members"), dict):
        raise ValueError("relay needs members")
    with server.lock:
        server.state["control_relay"] = {
            "members": {int(vid): dict(where) for vid, where in relay["members"].items()},
            "hkey": str(relay.get("hkey", "")), "sk2": str(relay.get("sk2", ""))}
    return {"relay": len(relay["members"])}


def _book(server, appoint_hex):
    """Keeps a meeting booked elsewhere for the look-ups; its id."""
    model = importlib.import_module("meeting_model_pb2")
    appoint = model.MeetingAppoint()
    try:
        appoint.ParseFromString(bytes.fromhex(str(appoint_hex)))
    except Exception as error:  # not hex, or not the message
        raise ValueError("booked is no MeetingAppoint: %s" % error)
    if appoint.meeting_id == 0:
        raise ValueError("booked needs a meeting_id")
    with server.lock:
        server.state.setdefault("meetings", {})[appoint.meeting_id] = appoint
    return appoint.meeting_id


def _post_json(address, path, data):
    host, port = address.rsplit(":", 1)
    connection = http.client.HTTPConnection(host, int(port), timeout=10)
    try:
        connection.request("POST", path, json.dumps(data), {"Content-Type": "application/json"})
        reply = connection.getresponse()
        return json.loads(reply.read().decode() or "{}")
    finally:
        connection.close()


def _gap_command(address, command):
    host, port = address.rsplit(":", 1)
    with socket.create_connection((host, int(port)), timeout=10) as s:
        s.sendall((json.dumps(command) + "\n").encode())
        s.makefile().readline()


def _deliver(target, vid, sender, content, relay, conv):
    """One control message into |vid|'s stream at its stand-ins, pushed."""
    try:
        seq = int(_post_json(target["cgi"], "/handler",
                             {"cgi": "MeetingSyncMessage", "records": []}).get("max_seq", 0)) + 1
        fields = {"id": seq, "seq": seq, "messagetype": 3, "contenttype": 2210, "sender": sender,
                  "receiver": vid, "content_hex": content.hex()}
        _post_json(target["cgi"], "/handler", {"cgi": "MeetingSyncMessage", "records": [fields]})
        record = conv.msgdata2()
        record.id = seq
        record.seq = seq
        record.messagetype = 3
        record.contenttype = 2210
        record.sender = sender
        record.receiver = vid
        record.content = content
        item = {"id": vid, "seq": seq, "record": {"cmd": CMD_PUSH_NOTIFY, "seq": seq,
                                                 "body": record.SerializeToString().hex(),
                                                 "hkey": relay["hkey"], "sk2": relay["sk2"]}}
        for _ in range(2):
            _gap_command(target["gap"], {"cmd": "push", "items": [item]})
    except (OSError, ValueError) as error:
        print("meeting_cgis: relaying a control to %d failed: %s" % (vid, error), flush=True)


def _relay(request, cgi, ask):
    with request.server.lock:
        relay = request.server.state.get("control_relay")
    if not relay:
        return
    message = cgi.PVControlMsg()
    message.control_type = ask.control_type
    message.subtype = ask.subtype
    message.scene = ask.scene
    message.groupid = ask.groupid
    content = message.SerializeToString()
    conv = request.proto(CONV_MODULE)
    for vid in ask.control_vids:
        target = relay["members"].get(vid)
        if target:
            threading.Thread(target=_deliver, daemon=True,
                             args=(target, vid, request.head.vid, content, relay, conv)).start()


def _control_ack(request, qdxcgi, cgi, model):
    ask = cgi.PVControlAckReq()
    if not _parse(ask, request) or not ask.groupid:
        return _answer(qdxcgi, code=-1, text="bad request")
    return _answer(qdxcgi, cgi.PVControlAckResp())


def _add_member(request, qdxcgi, cgi, model):
    ask = cgi.VoipMeetingAddMemberReq()
    if not _parse(ask, request) or ask.meeting_id == 0:
        return _answer(qdxcgi, code=-1, text="bad request")
    create = model.PVMergeCreateMsg()
    create.memlist.extend(ask.members)
    create.createvid = request.head.vid
    create.buff = _ticket(model, ask.meeting_id)
    answer = cgi.VoipMeetingAddMemberRsp()
    answer.voip_buffer = create.SerializeToString()
    return _answer(qdxcgi, answer)


def _share_url(request, qdxcgi, cgi, model):
    ask = cgi.GetMeetingShareUrlReq()
    if not _parse(ask, request) or ask.meeting_id == 0:
        return _answer(qdxcgi, code=-1, text="bad request")
    answer = cgi.GetMeetingShareUrlRsp()
    answer.share_url = (SHARE_URL % ask.meeting_id).encode()
    answer.title = b"meeting"
    return _answer(qdxcgi, answer)


def _resend_card(request, qdxcgi, cgi, model):
    ask = cgi.MeetingPersonalFormReSendCardReq()
    if (not _parse(ask, request) or ask.meeting_id == 0
            or ask.HasField("id") == ask.HasField("roomid")):
        return _answer(qdxcgi, code=-1, text="bad request")
    return _answer(qdxcgi, cgi.MeetingPersonalFormReSendCardResp())


def _imm_start(request, qdxcgi, cgi, model):
    ask = cgi.VoipMeetingOpImmStartReq()
    if not _parse(ask, request) or ask.meetingid == 0:
        return _answer(qdxcgi, code=-1, text="bad request")
    answer = cgi.VoipMeetingOpImmStartResp()
    answer.meetingAppint.meeting_id = ask.meetingid
    answer.meetingAppint.status = 1
    answer.meetingAppint.voip_groupid = ask.groupid
    return _answer(qdxcgi, answer)


HANDLERS = {
    "CMD_MEETING_RKV_APPOINT_REQ": _appoint_req,
    "CMD_MEETING_RKV_CREATE_VOIP": _create_voip,
    "CMD_MEETING_RKV_APPOINT_GET_INFO": _get_info,
    "CMD_MEETING_RKV_CONTROL_REQ": _control,
    "CMD_MEETING_RKV_CONTROL_ACK": _control_ack,
    "CMD_MEETING_RKV_ADD_MEMBER": _add_member,
    "CMD_MEETING_GET_SHARE_URL": _share_url,
    "CMD_MEETING_PERSONAL_RESEND": _resend_card,
    "CMD_MEETING_OP_ACTIVE_BY_PRESENTER": _imm_start,
}


def handle(request):
    qdxcgi, cgi, model = _modules(request)
    return HANDLERS[request.cgi](request, qdxcgi, cgi, model)
