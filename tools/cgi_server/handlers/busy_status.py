"""The calendar's "schedule_get_busy_status" (command 2247): the busy time
intervals of members. The messages are read and written here field by
field (calendar_cgi.proto's GetBusyStatusReq: vids 1, start_time 2,
end_time 3, roomid 4, corpids 5, exception 6 with schdueleids 1;
GetBusyStatusRsp: status 1, each vid 1, time_interval 2 with start_time 1
and end_time 2, corpid 100).

Each vid asked for gets one status, in request order, with corpid 999 and
the interval [start_time + 3600, start_time + 7200). The generic faults of
the control port apply (rsp_code, close ...); a head with another command
is refused with rsp_code -1.
"""

from cgi_registry import CgiReply
from wire_fields import fields, varint

CGI_NAMES = ("schedule_get_busy_status",)

COMMAND = 2247
ANSWER_CORPID = 999


def _message(number, payload):
    return varint(number << 3 | 2) + varint(len(payload)) + payload


def _uint(number, value):
    return varint(number << 3) + varint(value)


def handle(request):
    if request.head.cmd != COMMAND:
        return CgiReply(rsp_code=-1, error_msg=b"unexpected command")
    vids, start = [], 0
    try:
        for number, value in fields(request.body):
            if number == 1:
                vids.append(value)
            elif number == 2:
                start = value
    except ValueError:
        return CgiReply(rsp_code=-1, error_msg=b"bad request")
    body = b""
    for vid in vids:
        interval = _uint(1, start + 3600) + _uint(2, start + 7200)
        body += _message(1, _uint(1, vid) + _message(2, interval) + _uint(100, ANSWER_CORPID))
    return CgiReply(body=body)
