"""An account's global settings: get_global (command 40) and set_global
(command 39). Both answer a qdxcgi.QdxResponse whose tail is the CGI's
reply, as the account's framework CGIs do.

The server keeps one item per command in server.state["global_items"]
(cmd -> serialized CPlx_Jvk.GlobalItem), empty at start:

get_global: a CPlx_Jvk.GetGlobalRsp with every kept item (b_get_all) or
    the kept items of the asked cmds, in cmd order.
set_global: each item of the CPlx_Jvk.SetGlobalReq replaces the kept item
    of its cmd; the answer is an empty CPlx_Jvk.SetGlobalRsp. A test seeds
    what get_global answers with a set_global of its own.

Faults, besides the server's own rules: a rule's "result"
{"errCode": N, "message": TEXT} answers with that CGI result and an empty
tail, keeping nothing (e.g. errCode -202002); "tail_hex" answers that tail
under a good result (e.g. bytes that do not parse).

A request whose head carries another command is refused with rsp_code -1.
"""

from cgi_registry import CgiReply

import grand_login_cgis

CGI_NAMES = ("get_global", "set_global")

COMMANDS = {"get_global": 40, "set_global": 39}


def _items(server):
    return server.state.setdefault("global_items", {})


def _get_global(request, profile, items):
    ask = profile.GetGlobalReq()
    ask.ParseFromString(request.body)
    answer = profile.GetGlobalRsp()
    with request.server.lock:
        wanted = sorted(items) if ask.b_get_all else [cmd for cmd in ask.cmds if cmd in items]
        for cmd in wanted:
            answer.items.add().ParseFromString(items[cmd])
    return answer.SerializeToString()


def _set_global(request, profile, items):
    ask = profile.SetGlobalReq()
    ask.ParseFromString(request.body)
    with request.server.lock:
        for item in ask.items:
            items[item.cmd] = item.SerializeToString()
    return profile.SetGlobalRsp().SerializeToString()


HANDLERS = {"get_global": _get_global, "set_global": _set_global}


def handle(request):
    if request.head.cmd != COMMANDS[request.cgi]:
        return CgiReply(rsp_code=-1, error_msg=b"unexpected command")
    qdxcgi = request.proto("login.auth.qdxcgi_pb2")
    # "profile" is also the standard library's profiler.
    grand_login_cgis._generated_profile_package()
    profile = request.proto("profile.proto.profile_cgi_pb2")
    reply = qdxcgi.QdxResponse()
    result = request.rule.get("result")
    if result:
        reply.head.errCode = result.get("errCode", 0)
        reply.head.message = result.get("message", "")
        reply.tail = b""
    elif "tail_hex" in request.rule:
        reply.head.errCode = 0
        reply.tail = bytes.fromhex(request.rule["tail_hex"])
    else:
        reply.head.errCode = 0
        reply.tail = HANDLERS[request.cgi](request, profile, _items(request.server))
    return CgiReply(body=reply.SerializeToString())
