"""The grand login's protobuf CGIs, answered through the COMMANDS table of
handlers/key_cgis.py. Each command gets the server, the request head and
the plain request, and returns (wrapper errcode, message, reply bytes).

Test keys of the stand-in grand account (a setting of the tests, never a
real account): gid GID, ticket TGT, ticket key SK1; the account in this
app is VID. The session keys handed out (sk2, hkey) are the server's own
--sk2 and --hkey, so "key" CGIs come back framed under them.

SlaveAppLogin (3016): vcode VCODE and any code but "refuse" give the
    ticket; "refuse" gives errcode -20001. A code "res=N" makes later
    corporation lists of this gid answer res N; "res=N;status=A.B" also
    sets the statuses of the listed corporations (default 2.9). A code
    "revoked" gives a ticket that GetSt2 refuses; a code "soc" makes the
    grand account's hkey answers ask for SOC confirmation.
SlaveAppGetAuthInfo (3015): vcode VCODE and code "code-for-<appid>".
GetSt2 (3004): checks gid and tgt, opens crypted_req under SK1 (errcode
    -3 when it cannot) and answers GetStRspPlain under SK1: the server's
    sk2, st "st:<service>:<vice vid>", vid_token "vt:<vice vid>". Services
    ask for faults: "fault=upgrade" errcode -2050, "fault=no-st" no st,
    "fault=garbage" a crypted_rsp that does not open.
GetHKey (87 for the gid, 10 for a vid): checks the st, opens crypted_req
    under the server's sk2 and answers GetHKeyPlainRsp under it with the
    server's hkey. An st of a service "fault=no-hkey" gets an empty hkey,
    "fault=soc" sets b_need_pop_soc.
GetCorpList (86, "key"): res as set by the login (default 0), two
    corporations, can_create_corp and create_personal_corp_entry set; a
    request with need_virtual_corp also gets a virtual invitation
    (corpid INVITE_CORP_ID, status 12).
    icmd 8 (send a captcha): phone "no-captcha" res 1, "refused" res 9;
    no phone res 2 (with a recommended corporation when the e-mail
    starts with "recomm"); else res 0, with jump_biz_mail for an e-mail
    that starts with "biz".
    icmd 4 (check it): no_need_checkcode or checkcode CAPTCHA res 0 and the
    two corporations; "unusual" res 1; "empty" res 0 and no list; other
    codes res 3.
GetMobileCorpList (112, "key"): mobile "none" res 5, "hcv" the list with
    bNeedHcvLogin, "refused" res 4; else res 0 and one corporation.
GetGidAllConfig (236, "key"): the request's cmd echoed.

Every request of these commands is kept in server.state["grand_login"].
"""

import os
import sys
import types

import cgi_framing

GID = 7001
# The stand-in account's vid; a second stand-in of a two-account run plays
# another (LUMORA_STAND_IN_ACCOUNT_VID).
VID = int(os.environ.get("LUMORA_STAND_IN_ACCOUNT_VID", "5150"))
TGT = b"stand-in-tgt"
SK1 = b"stand-in-sk1-key"
VCODE = b"stand-in-vcode"
CAPTCHA = b"2468"
CORP_IDS = (4242, 4343)
INVITE_CORP_ID = 4444


def _generated_profile_package():
    """The generated schemas live under a folder "profile", a name the
    standard library's profiler module takes first; bind the name to the
    generated folder (the stand-in never profiles)."""
    current = sys.modules.get("profile")
    if current is not None and hasattr(current, "__path__"):
        return
    for entry in sys.path:
        folder = os.path.join(entry, "profile")
        if os.path.isdir(os.path.join(folder, "grand_login")):
            package = types.ModuleType("profile")
            package.__path__ = [folder]
            sys.modules["profile"] = package
            return


def _grand():
    _generated_profile_package()
    from profile.grand_login import grand_login_pb2, grand_login_cgi_pb2
    return grand_login_pb2, grand_login_cgi_pb2


def _keep(server, cmd, request):
    with server.lock:
        server.state.setdefault("grand_login", []).append((cmd, request))


def _corp_plan(server, gid):
    with server.lock:
        return server.state.setdefault("grand_login.corp_plan", {}).get(gid, (0, (2, 9)))


def slave_app_login(server, head, plain):
    grand, _ = _grand()
    req = grand.SlaveAppLoginReq()
    req.ParseFromString(plain)
    _keep(server, 3016, req)
    if req.vcode != VCODE or not req.code or req.code == b"refuse":
        return -20001, "code not accepted", b""
    text = req.code.decode("utf-8", "replace")
    if text.startswith("res="):
        parts = dict(p.split("=", 1) for p in text.split(";") if "=" in p)
        statuses = tuple(int(s) for s in parts.get("status", "2.9").split(".") if s)
        with server.lock:
            server.state.setdefault("grand_login.corp_plan", {})[GID] = (int(parts["res"]), statuses)
    rsp = grand.SalveAppLoginRsp()
    rsp.gid = GID
    rsp.tgt = TGT + (b"-revoked" if req.code == b"revoked" else b"")
    with server.lock:
        server.state["grand_login.soc"] = req.code == b"soc"
    rsp.sk1 = SK1
    rsp.vid = VID
    return 0, "", rsp.SerializeToString()


def slave_app_get_auth_info(server, head, plain):
    grand, _ = _grand()
    req = grand.SlaveAppGetAuthInfoReq()
    req.ParseFromString(plain)
    _keep(server, 3015, req)
    rsp = grand.SlaveAppGetAuthInfoRsp()
    rsp.vcode = VCODE
    rsp.code = b"code-for-%d" % req.appid
    return 0, "", rsp.SerializeToString()


def get_st(server, head, plain):
    _, cgi = _grand()
    req = cgi.GetSt2Req()
    req.ParseFromString(plain)
    _keep(server, 3004, req)
    if req.gid != GID or req.tgt != TGT:
        return -1, "bad ticket", b""
    try:
        ask = cgi.GetStReqPlain()
        ask.ParseFromString(cgi_framing.envelope_decrypt(SK1, req.crypted_req))
    except Exception:  # a sealed part that does not open or parse
        return -3, "cannot open the request", b""
    with server.lock:
        server.state.setdefault("grand_login.st_plain", []).append(ask)
    service = ask.svc_info.svc_id
    if service == b"fault=upgrade":
        return -2050, "upgrade", b""
    answer = cgi.GetStRspPlain()
    answer.sk2 = server.keys[1]
    if service != b"fault=no-st":
        answer.st = b"st:" + service + b":%d" % req.vice_vid
    answer.vid_token = b"vt:%d" % req.vice_vid
    rsp = cgi.GetSt2Rsp()
    if service == b"fault=garbage":
        rsp.crypted_rsp = b"this does not open"
    else:
        rsp.crypted_rsp = cgi_framing.envelope_encrypt(SK1, answer.SerializeToString())
    return 0, "", rsp.SerializeToString()


def get_hkey(server, head, plain):
    _, cgi = _grand()
    req = cgi.GetHKeyReq()
    req.ParseFromString(plain)
    _keep(server, head.cmd, req)
    if not req.st.startswith(b"st:"):
        return -1, "bad st", b""
    hkey, sk2 = server.keys
    try:
        ask = cgi.GetHKeyReqPlain()
        ask.ParseFromString(cgi_framing.envelope_decrypt(sk2, req.crypted_req))
    except Exception:
        return -3, "cannot open the request", b""
    with server.lock:
        server.state.setdefault("grand_login.hkey_plain", []).append(ask)
    answer = cgi.GetHKeyPlainRsp()
    answer.rnum = ask.rnum
    answer.expires_in = 7200
    answer.vid = req.vid
    if not req.st.startswith(b"st:fault=no-hkey:"):
        answer.hkey = hkey
    rsp = cgi.GetHKeyRsp()
    rsp.crypted_rsp = cgi_framing.envelope_encrypt(sk2, answer.SerializeToString())
    with server.lock:
        soc = server.state.get("grand_login.soc", False) and head.cmd == 87
    if soc or req.st.startswith(b"st:fault=soc:"):
        rsp.b_need_pop_soc = True
        rsp.soc_version = 3
    return 0, "", rsp.SerializeToString()


def get_corp_list(server, head, plain):
    grand, cgi = _grand()
    req = cgi.GetCorpListReq()
    req.ParseFromString(plain)
    _keep(server, 86, req)
    if req.icmd == 8:
        return 0, "", _captcha_sent(cgi, req).SerializeToString()
    if req.icmd == 4:
        return 0, "", _captcha_checked(cgi, req).SerializeToString()
    res, statuses = _corp_plan(server, req.gid)
    rsp = cgi.GetCorpListRsp()
    rsp.res = res & 0xFFFFFFFF
    for index, status in enumerate(statuses):
        corp = rsp.corp_list.add()
        corp.corpid = CORP_IDS[index % len(CORP_IDS)] + 1000 * (index // len(CORP_IDS))
        corp.vid = VID if status == 2 else 0
        corp.corp_name = "Stand-in Corp %d" % index
        corp.status = status
        corp.staff_info.name = "Stand-in User"
    if req.need_virtual_corp:
        invite = rsp.corp_list.add()
        invite.corpid = INVITE_CORP_ID
        invite.corp_name = "Stand-in Invitation"
        invite.status = 12
    rsp.can_create_corp = True
    rsp.create_personal_corp_entry = True
    return 0, "", rsp.SerializeToString()


def _add_corps(rsp, count):
    for index in range(count):
        corp = rsp.corp_list.add()
        corp.corpid = CORP_IDS[index]
        corp.vid = VID + index
        corp.corp_name = "Stand-in Corp %d" % index
        corp.status = 2


def _captcha_sent(cgi, req):
    rsp = cgi.GetCorpListRsp()
    if req.phone == b"no-captcha":
        rsp.res = 1
    elif req.phone == b"refused":
        rsp.res = 9
    elif not req.phone:
        rsp.res = 2
        if req.email.startswith(b"recomm"):
            rsp.room_recomm_info.corp_brife_info.corpid = 5555
    else:
        rsp.res = 0
        if req.email.startswith(b"biz"):
            rsp.jump_biz_mail = b"biz@stand-in.test"
    return rsp


def _captcha_checked(cgi, req):
    rsp = cgi.GetCorpListRsp()
    if req.no_need_checkcode or req.checkcode == CAPTCHA:
        rsp.res = 0
        _add_corps(rsp, 2)
    elif req.checkcode == b"unusual":
        rsp.res = 1
    elif req.checkcode == b"empty":
        rsp.res = 0
    else:
        rsp.res = 3
    return rsp


def get_mobile_corp_list(server, head, plain):
    _, cgi = _grand()
    req = cgi.CorpinfoIndentReq()
    req.ParseFromString(plain)
    _keep(server, 112, req)
    rsp = cgi.CorpinfoIndentRsp()
    if req.mobile == b"none":
        rsp.res = 5
    elif req.mobile == b"refused":
        rsp.res = 4
    else:
        rsp.res = 0
        _add_corps(rsp, 1)
        rsp.bNeedHcvLogin = req.mobile == b"hcv"
    return 0, "", rsp.SerializeToString()


def get_gid_allconfig(server, head, plain):
    from setting.proto import allconfig_pb2
    req = allconfig_pb2.GetAllConfigReq()
    req.ParseFromString(plain)
    _keep(server, 236, req)
    rsp = allconfig_pb2.GetAllConfigRsp()
    rsp.cmd = req.cmd
    return 0, "", rsp.SerializeToString()


COMMANDS = {
    3016: slave_app_login,
    3015: slave_app_get_auth_info,
    3004: get_st,
    87: get_hkey,
    10: get_hkey,
    86: get_corp_list,
    112: get_mobile_corp_list,
    236: get_gid_allconfig,
}
