"""The protobuf CGIs of the login layer: POSTs to the shared paths "key"
(sealed under the session keys) and "unkey" (framed in the clear), told
apart by the command id in the head. Their answer is a
CPlx_Jvk.LumoraResp wrapper whose data field holds the CGI's reply.

Command handlers live in COMMANDS (cmd -> function(request, head, plain)
returning a RawReply); later login CGIs add theirs here.

Command 9031, the probe of the tests: its request is a qdxcgi
QdxResponseHead whose errCode names the test case and whose message the
scenario, which picks the answer:

    ok                 wrapper 0, data = QdxResponseHead(message "echo:" +
                       the request's message, errCode = the head's cmd)
    errcode=N          wrapper errcode N, message "wrapped refusal"
    rsp_code=N         reply head rsp_code N over an ok wrapper
    expired=N,K        the first K requests of this case: a head in the
                       clear with rsp_code N and no body (the keys are
                       unknown to the server); then ok
    header=N           "Error-Code: N" and "Error-Msg: header refusal" over
                       an ok answer
    empty              200 with no body
    status=N           HTTP status N
    garbage            a body that is no packet
    wrapper-garbage    a sealed body that is no wrapper
"""

from cgi_registry import RawReply

import cgi_framing
import grand_login_account_cgis
import grand_login_cgis
import grand_login_periphery_cgis
from handlers import grand_service_cgis
from handlers import docker_list

CGI_NAMES = ("key", "unkey")

PROBE_CMD = 9031


def _modules():
    from login.auth import qdxcgi_pb2
    from protocol.protobuf_src import common_pb2
    return qdxcgi_pb2, common_pb2


def _keys_for(packet, server):
    """The keys the client framed |packet| under: each section is
    enciphered only when its marker says so."""
    hkey, sk2 = server.keys
    if not packet:
        return b"", b""
    return (hkey if packet[0] == cgi_framing.MARK_CIPHER else b"",
            sk2 if packet[-1] == cgi_framing.MARK_CIPHER else b"")


def _framed(request_head, body, hkey, sk2, rsp_code=0, error_msg=b""):
    qdxcgi, _ = _modules()
    head = qdxcgi.QdxRspHead()
    head.version = 1
    head.appid = request_head.appid
    head.vid = request_head.vid
    head.cmd = request_head.cmd
    head.seq = request_head.seq
    head.rsp_code = rsp_code
    head.error_msg = error_msg
    _, packet, _ = cgi_framing.frame(head, body, hkey, sk2)
    return packet


def _wrapper(errcode=0, message="", data=b""):
    _, common = _modules()
    resp = common.LumoraResp()
    resp.result.errcode = errcode
    resp.result.message = message
    resp.data = data
    return resp.SerializeToString()


def probe(raw, head, plain, hkey, sk2):
    qdxcgi, _ = _modules()
    ask = qdxcgi.QdxResponseHead()
    ask.ParseFromString(plain)
    scenario = ask.message
    name, _, value = scenario.partition("=")
    echo = qdxcgi.QdxResponseHead()
    echo.errCode = head.cmd
    echo.message = "echo:" + scenario
    ok = _wrapper(data=echo.SerializeToString())

    if name == "errcode":
        return RawReply(body=_framed(head, _wrapper(int(value), "wrapped refusal"), hkey, sk2))
    if name == "rsp_code":
        return RawReply(body=_framed(head, ok, hkey, sk2, rsp_code=int(value),
                                     error_msg=b"head refusal"))
    if name == "expired":
        code, count = (int(part) for part in value.split(","))
        state = raw.server.state.setdefault("key_cgis.expired", {})
        seen = state.get(ask.errCode, 0)
        state[ask.errCode] = seen + 1
        if seen < count:
            return RawReply(body=_framed(head, b"", b"", b"", rsp_code=code))
        return RawReply(body=_framed(head, ok, hkey, sk2))
    if name == "header":
        return RawReply(headers=[("Error-Code", value), ("Error-Msg", "header refusal")],
                        body=_framed(head, ok, hkey, sk2))
    if name == "empty":
        return RawReply(body=b"")
    if name == "status":
        return RawReply(status=int(value), body=b"status " + value.encode())
    if name == "garbage":
        return RawReply(body=b"this is not a packet")
    if name == "wrapper-garbage":
        return RawReply(body=_framed(head, b"\xff\xff\xff", hkey, sk2))
    return RawReply(body=_framed(head, ok, hkey, sk2))


def _plain_command(command):
    """A command that answers (errcode, message, reply bytes)."""
    def run(raw, head, plain, hkey, sk2):
        errcode, message, data = command(raw.server, head, plain)
        return RawReply(body=_framed(head, _wrapper(errcode, message, data), hkey, sk2))
    return run


COMMANDS = {PROBE_CMD: probe}
# The grand login (grand_login_cgis.py).
COMMANDS.update({cmd: _plain_command(f) for cmd, f in grand_login_cgis.COMMANDS.items()})
# The grand login's further flows (grand_login_periphery_cgis.py), which
# take over 86 and 112 and hand the commands they do not know back.
COMMANDS.update({cmd: _plain_command(f)
                 for cmd, f in grand_login_periphery_cgis.COMMANDS.items()})
# The grand account's own requests (grand_login_account_cgis.py).
COMMANDS.update({cmd: _plain_command(f)
                 for cmd, f in grand_login_account_cgis.COMMANDS.items()})
# The docker list (handlers/docker_list.py).
COMMANDS.update({cmd: _plain_command(f) for cmd, f in docker_list.COMMANDS.items()})
# The grand account's services (grand_service_cgis.py), which answer
# whole replies.
COMMANDS.update(grand_service_cgis.COMMANDS)


# Commands whose state tests set: cmd -> function(server, data).
CONTROLS = dict(grand_login_periphery_cgis.CONTROLS)
CONTROLS.update(grand_login_account_cgis.CONTROLS)


def control(server, data):
    """POST /handler {"cgi": "key" or "unkey", "cmd": N, ...}: the control of
    command N."""
    return CONTROLS[int(data["cmd"])](server, data)


def handle_raw(raw):
    qdxcgi, _ = _modules()
    hkey, sk2 = _keys_for(raw.body, raw.server)
    head = qdxcgi.QdxReqHead()
    code, plain = cgi_framing.unframe(raw.body, head, hkey, sk2)
    if code != cgi_framing.OK:
        return RawReply(status=400, body=b"bad packet %d" % code)
    if hasattr(raw, "note_unframed"):
        raw.note_unframed(head, plain)
    command = COMMANDS.get(head.cmd)
    if command is None:
        return RawReply(body=_framed(head, _wrapper(-1, "unknown cmd %d" % head.cmd), hkey, sk2))
    return command(raw, head, plain, hkey, sk2)
