"""The push service's "gap_bind_user" (command 25): a CPlx_Jvk.GapBindUserReq
binding the account to the hub token of its GAP long connection, answered
with a GapBindUserResp: msgkey "msgkey-<hubtoken>" and error_code 0.

Result codes: a request whose head carries another command than 25, or
whose body is not the message, is refused with rsp_code -1. A test may set
the answer's error_code and error_message through the control port:

    POST /handler {"cgi": "gap_bind_user", "error_code": -3, "error_message": "busy"}

(kept until set again; error_code 0 answers success). The generic faults
of the control port apply (rsp_code, http_status, close ...). The bound
tokens are kept in server.state["gap_bound_tokens"]."""

from cgi_registry import CgiReply

CGI_NAMES = ("gap_bind_user",)

COMMAND = 25


def control(server, data):
    error_code = int(data.get("error_code", 0))
    error_message = str(data.get("error_message", ""))
    with server.lock:
        server.state["gap_bind_answer"] = (error_code, error_message)
    return {"ok": True}


def handle(request):
    if request.head.cmd != COMMAND:
        return CgiReply(rsp_code=-1, error_msg=b"unexpected command")
    gap_cgi = request.proto("push.protobuf.gap_cgi_pb2")
    ask = gap_cgi.GapBindUserReq()
    try:
        ask.ParseFromString(request.body)
    except Exception:  # a body that is not the message
        return CgiReply(rsp_code=-1, error_msg=b"bad request")
    server = request.server
    with server.lock:
        server.state.setdefault("gap_bound_tokens", []).append(ask.hubtoken)
        error_code, error_message = server.state.get("gap_bind_answer", (0, ""))
    answer = gap_cgi.GapBindUserResp()
    answer.msgkey = b"msgkey-%d" % ask.hubtoken
    answer.error_code = error_code
    if error_message:
        answer.error_message = error_message.encode()
    return CgiReply(body=answer.SerializeToString())
