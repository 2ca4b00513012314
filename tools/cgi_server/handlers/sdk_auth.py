"""The SDK authorisation CGI "CMD_SDK_Auth" (command 2016): a
PVMergeAuthReq carrying the signalling application id is answered with a
PVMergeAuthResp whose code the client then presents to the signalling
server's activation.

The code is "act-" and 12 hex digits derived from the application id and the
head's vid, so a test can predict it. An application id that is not 19
characters long is refused with rsp_code -1 (the generic faults of the
control port apply as for every CGI)."""

import hashlib

from cgi_registry import CgiReply

CGI_NAMES = ("CMD_SDK_Auth",)

APP_ID_LENGTH = 19


def activation_code(app_id, vid):
    digest = hashlib.sha256(("%s:%d" % (app_id, vid)).encode()).hexdigest()
    return "act-" + digest[:12]


def handle(request):
    cgi = request.proto("meeting_cgi_pb2")
    ask = cgi.PVMergeAuthReq()
    try:
        ask.ParseFromString(request.body)
    except Exception:  # a body that is not the message
        return CgiReply(rsp_code=-1, error_msg=b"bad request")
    if len(ask.appid) != APP_ID_LENGTH:
        return CgiReply(rsp_code=-1, error_msg=b"unknown appid")
    answer = cgi.PVMergeAuthResp()
    answer.code = activation_code(ask.appid, request.head.vid)
    return CgiReply(body=answer.SerializeToString())
