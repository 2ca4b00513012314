"""The meeting CGIs of meeting_cgi.proto that the meeting service sends:
booking, opening the VoIP room, look-up, host control and its
acknowledgement, adding members, the share link, the meeting card and the
presenter's immediate start.

Every reply is a qdxcgi.QdxResponse whose tail is the command's reply
message; the meeting-level error travels in the response head's errCode and
message (the generic faults of the control port apply as for every CGI).

The server keeps the booked meetings in its state: a booking gets the next
meeting id from 880001 on; a look-up of an unknown id answers errCode 404.
Rules that tests rely on, all answered with a response-head error:
- a request without the field it cannot do without (no `appoint`, a meeting
  id 0, a control or acknowledgement without `groupid`, a card request with
  neither or both of `id` and `roomid`) answers -1 "bad request";
- a host-control request sent as a member (`identity` 2) for anybody but the
  sender (the head's vid) answers -2 "not presenter";
- a host-control request whose `control_vids` contain a vid from 990000 to
  990099 answers result_type 0 with the result_msg "speakers at limit", one
  from 990100 to 990199 result_type 2, from 990200 to 990299 result_type 4.
"""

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
    return _answer(qdxcgi, answer)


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
