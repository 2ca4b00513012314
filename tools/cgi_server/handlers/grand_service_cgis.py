"""The CGIs of the grand account's services, all sealed under the session
keys (the grand keys the stand-in hands out are the server's own).

On their own paths, framed by the server (so every fault rule applies):

GetGidInfo (3010): the grand account's consumer-messenger binding:
    hcv_uin HCV_UIN and HCV_INFO while bound. A ClearGidData of vid
    UNBIND_VID unbinds it (hcv_uin 0, no hcv_info).
report_net_struct (402): answers an empty reply.
ClearGidData (608): vid 0 gets errcode -1, message "no vid"; other vids
    an empty reply. Every vid asked for is kept in
    server.state["grand_service.cleared"].

On the shared path "key", through the COMMANDS table of key_cgis.py:

gid_get_global (260): the gid's global items, ordered by cmd: every item
    with b_get_all, else those of cmds. They start as DEFAULT_ITEMS.
gid_set_global (259): each item that carries its setting replaces the
    stored one; an item with its cmd only removes it.

Faults through the control port, besides the server's own rules: the
fields "errcode" and "errmsg" of a rule set the result of the reply's
CPlx_Jvk.LumoraResp. The two "key" commands take their rules under the
names "gid_get_global" and "gid_set_global" (fields rsp_code, error_msg,
errcode, errmsg, headers, http_status, garbage); a rule under "key" only
holds or closes.

Every request is kept, decoded, in server.state["grand_service"] as
(cmd, message).
"""

import grand_login_cgis
from cgi_registry import CgiReply, RawReply

CGI_NAMES = ("GetGidInfo", "report_net_struct", "ClearGidData")

HCV_UIN = 990001
UNBIND_VID = 6060


def _common():
    from protocol.protobuf_src import common_pb2
    return common_pb2


def _contact():
    grand_login_cgis._generated_profile_package()
    from contact.proto import contact_pb2
    return contact_pb2


def _report():
    from protocol.protobuf_src import osslog_report_pb2
    return osslog_report_pb2


def _keep(server, cmd, message):
    with server.lock:
        server.state.setdefault("grand_service", []).append((cmd, message))


def _wrapper(data=b"", rule=None):
    rule = rule or {}
    resp = _common().LumoraResp()
    resp.result.errcode = int(rule.get("errcode", 0))
    resp.result.message = rule.get("errmsg", "")
    resp.data = data
    return resp.SerializeToString()


def _refusal(errcode, message):
    return {"errcode": errcode, "errmsg": message}


def _refuses(rule):
    """Whether a fault rule turns the answer into a failure, which then
    changes nothing on the stand-in."""
    codes = ("rsp_code", "sys_rsp_code", "errcode", "http_status")
    return (any(rule.get(field) for field in codes) or "errmsg" in rule
            or rule.get("garbage") or "Error-Code" in rule.get("headers", {}))


def _hcv_bound(server):
    with server.lock:
        return server.state.get("grand_service.bound", True)


# ---- own paths -----------------------------------------------------------

def _get_gid_info(request):
    contact = _contact()
    ask = contact.GetGidInfoReq()
    ask.ParseFromString(request.body)
    _keep(request.server, 3010, ask)
    rsp = contact.GetGidInfoRsp()
    if _hcv_bound(request.server):
        rsp.hcv_uin = HCV_UIN
        rsp.hcv_info.unionid = "stand-in-unionid"
        rsp.hcv_info.nickname = "Stand-in Nick"
        rsp.hcv_info.avatar = "https://127.0.0.1/avatar.png"
        rsp.hcv_info.sex = 2
        rsp.hcv_info.hcv_id_hash = b"\x01\x02\x03"
    else:
        rsp.hcv_uin = 0
    return rsp.SerializeToString(), None


def _report_net_struct(request):
    report = _report()
    ask = report.ReportNetworkEnvReq()
    ask.ParseFromString(request.body)
    _keep(request.server, 402, ask)
    return report.ReportNetworkEnvRsp().SerializeToString(), None


def _clear_gid_data(request):
    contact = _contact()
    ask = contact.ClearGidDataReq()
    ask.ParseFromString(request.body)
    _keep(request.server, 608, ask)
    if ask.vid == 0:
        return b"", _refusal(-1, "no vid")
    server = request.server
    if not _refuses(getattr(request, "rule", None) or {}):
        with server.lock:
            server.state.setdefault("grand_service.cleared", []).append(ask.vid)
            if ask.vid == UNBIND_VID:
                server.state["grand_service.bound"] = False
    return contact.ClearGidDataRsp().SerializeToString(), None


_OWN = {"GetGidInfo": _get_gid_info, "report_net_struct": _report_net_struct,
        "ClearGidData": _clear_gid_data}


def handle(request):
    data, refusal = _OWN[request.cgi](request)
    rule = getattr(request, "rule", None) or {}
    if "errcode" in rule or "errmsg" in rule:
        refusal = rule
    return CgiReply(body=_wrapper(data if refusal is None else b"", refusal))


# ---- "key" commands ------------------------------------------------------

def _default_items():
    common = _common()
    items = {}
    stop_push = common.GlobalItem()
    stop_push.cmd = 1002
    stop_push.Extensions[common.CMD_BOOL_STOP_APP_PUSH].value = True
    items[1002] = stop_push.SerializeToString()
    auto_push = common.GlobalItem()
    auto_push.cmd = 1012
    auto_push.Extensions[common.CMD_GLOBAL_AUTO_PUSH].push_type = 2
    auto_push.Extensions[common.CMD_GLOBAL_AUTO_PUSH].time = 0
    items[1012] = auto_push.SerializeToString()
    return items


def _globals(server):
    """The gid's items, cmd -> serialized GlobalItem; take server.lock."""
    return server.state.setdefault("grand_service.globals", _default_items())


def _gid_get_global(server, plain, refused):
    grand_login_cgis._generated_profile_package()
    from profile.grand_login import grand_login_cgi_pb2 as cgi
    ask = cgi.GetGidGlobalReq()
    ask.ParseFromString(plain)
    _keep(server, 260, ask)
    rsp = cgi.GetGidGlobalRsp()
    with server.lock:
        stored = dict(_globals(server))
    wanted = sorted(stored) if ask.b_get_all else [c for c in ask.cmds if c in stored]
    for cmd in wanted:
        rsp.items.add().ParseFromString(stored[cmd])
    return rsp.SerializeToString()


def _gid_set_global(server, plain, refused):
    grand_login_cgis._generated_profile_package()
    from profile.grand_login import grand_login_cgi_pb2 as cgi
    ask = cgi.SetGidGlobalReq()
    ask.ParseFromString(plain)
    _keep(server, 259, ask)
    if refused:
        return b""
    with server.lock:
        stored = _globals(server)
        for item in ask.items:
            carries_setting = any(field.is_extension for field, _ in item.ListFields())
            if carries_setting:
                stored[item.cmd] = item.SerializeToString()
            else:
                stored.pop(item.cmd, None)
    return cgi.SetGidGlobalRsp().SerializeToString()


def _key_command(name, answer):
    def run(raw, head, plain, hkey, sk2):
        import handlers.key_cgis as key_cgis
        rule = raw.server.faults.take(name) or {}
        data = answer(raw.server, plain, bool(_refuses(rule)))
        if rule.get("http_status"):
            return RawReply(status=rule["http_status"], body=b"status %d" % rule["http_status"])
        if rule.get("garbage"):
            return RawReply(body=b"this is not a packet")
        refused = "errcode" in rule or "errmsg" in rule
        body = _wrapper(b"" if refused else data, rule)
        rsp_code = int(rule.get("rsp_code", 0))
        if rsp_code:
            body = b""
        headers = [(str(n), str(v)) for n, v in rule.get("headers", {}).items()]
        return RawReply(headers=headers, body=key_cgis._framed(
            head, body, hkey, sk2, rsp_code=rsp_code,
            error_msg=rule.get("error_msg", "").encode()))
    return run


COMMANDS = {
    260: _key_command("gid_get_global", _gid_get_global),
    259: _key_command("gid_set_global", _gid_set_global),
}
