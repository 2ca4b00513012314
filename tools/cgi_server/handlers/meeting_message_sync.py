"""The conversation CGIs of the meeting message sync:

- "MeetingSyncMessage" (command 1004): a conv_proto.SyncAllDataReq2 is
  answered with a SyncAllDataRsp2 carrying the stream's records whose seq
  is above the request's sync_key, in the order they were added, at most
  `limit` of them (has_no_more_data and max_seq set accordingly).
- "MeetingFetchSessionList" (command 1006): a GetSessionListReq2 is
  answered with a GetSessionListRsp2: one sessiondata2 per conversation of
  the stream (its last record as msg) and sync_key, the stream's highest
  seq (0 for an empty stream) unless a test set another.

The server keeps one conversation stream in server.state["conv_stream"].
Tests fill it through the control port:

    POST /handler {"cgi": "MeetingSyncMessage",
                   "records": [{"id": 7, "seq": 12, "messagetype": 3,
                                "contenttype": 2210, "content": "text",
                                "extra_datas_hex": "d8...", "readuins": [1, 2]}],
                   "clear": false, "session_sync_key": null, "omit_sync_key": false}

A record is a conv_proto.msgdata2 by field name: numbers as numbers,
repeated fields as lists, bytes as text (UTF-8) or, with "_hex" after the
name, as hexadecimal. "clear" empties the stream first; "session_sync_key"
fixes the session list's sync_key (null: the highest seq again);
"omit_sync_key" leaves sync_key out of the session list. The answer is
{"count": records in the stream, "max_seq": highest seq}.

Faults, besides the server's own rules (rsp_code, hold, garbage, cut_body,
...): none of their own. A request whose head carries another command, or
whose body does not parse, is refused with rsp_code -1.
"""

import importlib

from google.protobuf.message import DecodeError

from cgi_registry import CgiReply

CGI_NAMES = ("MeetingSyncMessage", "MeetingFetchSessionList")

COMMANDS = {"MeetingSyncMessage": 1004, "MeetingFetchSessionList": 1006}

CONV_MODULE = "conversation.protocol.conv_proto_pb2"


def _state(server):
    return server.state.setdefault("conv_stream", {"records": [], "session_sync_key": None,
                                                   "omit_sync_key": False})


def _record_from_json(conv, fields):
    record = conv.msgdata2()
    descriptor = record.DESCRIPTOR
    for name, value in fields.items():
        raw = name.endswith("_hex")
        field_name = name[:-4] if raw else name
        field = descriptor.fields_by_name.get(field_name)
        if field is None:
            raise ValueError("msgdata2 has no field %r" % field_name)
        if raw:
            value = bytes.fromhex(value)
        elif field.type == field.TYPE_BYTES and isinstance(value, str):
            value = value.encode()
        if field.label == field.LABEL_REPEATED:
            getattr(record, field_name).extend(value)
        else:
            setattr(record, field_name, value)
    return record


def _max_seq(records):
    return max((record.seq for record in records), default=0)


def _conversation_of(record):
    # Rooms by their id, everything else by its pair of parties.
    if record.roomid:
        return (record.messagetype, record.roomid)
    return (record.messagetype, min(record.sender, record.receiver), max(record.sender, record.receiver))


def control(server, data):
    conv = importlib.import_module(CONV_MODULE)
    records = [_record_from_json(conv, fields) for fields in data.get("records", [])]
    with server.lock:
        state = _state(server)
        if data.get("clear"):
            state["records"] = []
        state["records"].extend(records)
        if "session_sync_key" in data:
            state["session_sync_key"] = data["session_sync_key"]
        if "omit_sync_key" in data:
            state["omit_sync_key"] = bool(data["omit_sync_key"])
        return {"count": len(state["records"]), "max_seq": _max_seq(state["records"])}


def _sync(conv, request):
    ask = conv.SyncAllDataReq2()
    ask.ParseFromString(request.body)
    answer = conv.SyncAllDataRsp2()
    with request.server.lock:
        records = list(_state(request.server)["records"])
    newer = [record for record in records if record.seq > ask.sync_key]
    answer.sync_data.extend(newer[:ask.limit])
    answer.has_no_more_data = len(newer) <= ask.limit
    answer.max_seq = _max_seq(records)
    return answer


def _session_list(conv, request):
    ask = conv.GetSessionListReq2()
    ask.ParseFromString(request.body)
    answer = conv.GetSessionListRsp2()
    with request.server.lock:
        state = _state(request.server)
        records = list(state["records"])
        fixed_key = state["session_sync_key"]
        omit_key = state["omit_sync_key"]
    last = {}
    for record in records:
        last[_conversation_of(record)] = record
    for record in list(last.values())[:ask.limit]:
        session = answer.list.add()
        session.sessionid = record.roomid or (record.sender ^ record.receiver)
        session.msgtype = record.messagetype
        session.beginmsgseq = record.seq
        session.msg.CopyFrom(record)
    answer.isfirst = 1
    if not omit_key:
        answer.sync_key = fixed_key if fixed_key is not None else _max_seq(records)
    return answer


HANDLERS = {"MeetingSyncMessage": _sync, "MeetingFetchSessionList": _session_list}


def handle(request):
    if request.head.cmd != COMMANDS[request.cgi]:
        return CgiReply(rsp_code=-1, error_msg=b"unexpected command")
    conv = request.proto(CONV_MODULE)
    try:
        answer = HANDLERS[request.cgi](conv, request)
    except DecodeError:
        return CgiReply(rsp_code=-1, error_msg=b"bad request")
    return CgiReply(body=answer.SerializeToString())
