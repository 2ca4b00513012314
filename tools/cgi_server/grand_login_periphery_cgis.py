"""The grand login's further ticket and corporation flows, answered through
the COMMANDS table of handlers/key_cgis.py like grand_login_cgis.py. Each
command gets the server, the request head and the plain request, and
returns (wrapper errcode, message, reply bytes). Tickets are those of the
stand-in account (grand_login_cgis.GID, TGT, SK1), so the grand login
sequence goes on from them.

Devices: every ticket reply below that carries a ticket remembers the
request's cli_info.dev_id with the ticket's gid, under the hash of the
device id (md5 hex of HASH_PREFIX + dev_id, as AUTO_LOGIN's hash_key).

get_captcha_for_visitor (107, "unkey", CheckMobileReq): needsendcode and a
    mobile; mobile "refused" errcode -20010; no mobile errcode -20011.
get_tgt_for_visitor (108, "unkey", MobileLogin2FakeReq): checkcode CAPTCHA
    gives the ticket; "no-sk1" the ticket without sk1; "region" the ticket
    with b_need_extra_contract and country codes "86", "852"; "-333",
    "-222", "-800003", "-1" that errcode; anything else errcode -20012.
AUTO_LOGIN (3012, "unkey", GetTgtAndBindApnsTokenTmpReq): finds the
    device by hash_key (errcode -20021 when no ticket of this gid went to
    it), opens crypted_req under the first 16 characters of md5 hex of
    KEY_PREFIX + dev_id (-20022 when it does not open), checks gid and
    login_buffer = md5 hex of (Base64 of cli_info + BUFFER_SUFFIX) (-20023)
    and answers GetTgtAndBindApnsTokenTmpRspPlain sealed under the
    request's rand_key_rsp: the ticket, VID and a consumer-messenger
    profile. The plan set through the control ("ok" by default): "vid0"
    answers vid 0, "gid0" gid 0 (with ticket, key and vid), "other-key" seals under another key, "refuse" answers
    errcode -20020.
get_tgt_by_hcv (82, "unkey", MobileLogin2Req): login_data "refused"
    errcode -20013, "no-tgt" no tgt, "region" the ticket with
    b_need_extra_contract; anything else the ticket and a profile.
bind_hcv (110, "key", BindHcvReq): code "-2010", "-20007", "-1" that
    errcode; anything else a profile, b_can_create_corp, tips and
    b_same_hcv.
mobile_fresh_user_login (111, "key", SeizeMobileAndNewgidReq): mobile
    "refused" errcode -20015, "no-tgt" gidnew without tgt or sk1; else
    gidnew GID with the ticket.
get_corp_list (86) icmd 5: phone "refused" res 4, "empty" res 0 without
    corporations, "errcode" errcode -1; else res 0 and two corporations.
    icmd 6: phone "bound" res 1, "refused" res 9; else res 0.
    icmd 9: no_need_checkcode or checkcode CAPTCHA res 0 and two
    corporations; "unusual" res 5; "need" res 6; "offline" errcode
    -800003; else res 3. Other icmds: grand_login_cgis.
verify_corp_info (112, cmd 1, CorpinfoIndentReq): other_staff_mobile
    "wrong" res 1, "limit" res 3, "never" res 4, "odd" res 7, "refused"
    errcode -20016; else res 0. cmd 0: grand_login_cgis.

The control: POST /handler {"cgi": "unkey", "cmd": 3012, "plan": P} sets
AUTO_LOGIN's plan.
"""

import base64
import hashlib
import os

import cgi_framing
import grand_login_cgis as grand

# The automatic login's fixed texts; the client holds the same.
BUFFER_SUFFIX = b"lmrbuf1"
KEY_PREFIX = b"lumora-autologin"
HASH_PREFIX = b"lmrhash"

CAPTCHA = grand.CAPTCHA
AUTO_LOGIN_PLANS = ("ok", "vid0", "gid0", "other-key", "refuse")


def _md5_hex(data):
    return hashlib.md5(data).hexdigest().encode()


def _remember_device(server, gid, dev_id):
    """|dev_id| got a ticket of |gid|."""
    with server.lock:
        server.state.setdefault("grand_login.devices", {})[
            _md5_hex(HASH_PREFIX + dev_id)] = (gid, dev_id)


def _profile(info, name):
    info.unionid = "union-" + name
    info.nickname = name
    info.avatar = "https://stand-in.test/%s.png" % name


def get_captcha_for_visitor(server, head, plain):
    _, cgi = grand._grand()
    req = cgi.CheckMobileReq()
    req.ParseFromString(plain)
    grand._keep(server, 107, req)
    if not req.mobile or not req.needsendcode:
        return -20011, "no number", b""
    if req.mobile == b"refused":
        return -20010, "too many captchas", b""
    return 0, "", cgi.CheckMobileRsp().SerializeToString()


def get_tgt_for_visitor(server, head, plain):
    _, cgi = grand._grand()
    req = cgi.MobileLogin2FakeReq()
    req.ParseFromString(plain)
    grand._keep(server, 108, req)
    code = req.checkcode
    if code in (b"-333", b"-222", b"-800003", b"-1"):
        return int(code), "captcha refused", b""
    if code not in (CAPTCHA, b"no-sk1", b"region"):
        return -20012, "wrong captcha", b""
    rsp = cgi.MobileLogin2FakeRsp()
    rsp.gid = grand.GID
    rsp.tgt = grand.TGT
    if code != b"no-sk1":
        rsp.sk1 = grand.SK1
        _remember_device(server, grand.GID, req.cli_info.dev_id)
    rsp.is_bind_hcv = False
    rsp.b_can_create_corp = True
    _profile(rsp.hcv_info, "visitor")
    if code == b"region":
        rsp.b_need_extra_contract = True
        rsp.country_code.extend([b"86", b"852"])
    return 0, "", rsp.SerializeToString()


def auto_login(server, head, plain):
    _, cgi = grand._grand()
    req = cgi.GetTgtAndBindApnsTokenTmpReq()
    req.ParseFromString(plain)
    grand._keep(server, 3012, req)
    with server.lock:
        plan = server.state.get("grand_login.auto_login_plan", "ok")
        entry = server.state.get("grand_login.devices", {}).get(req.hash_key)
    if plan == "refuse":
        return -20020, "auto login refused", b""
    if entry is None or entry[0] != req.gid:
        return -20021, "device unknown", b""
    inner = cgi.GetTgtAndBindApnsTokenTmpReqPlain()
    try:
        inner.ParseFromString(
            cgi_framing.envelope_decrypt(_md5_hex(KEY_PREFIX + entry[1]), req.crypted_req))
    except Exception:  # a sealed part that does not open or parse
        return -20022, "cannot open the request", b""
    cli_text = base64.b64encode(inner.cli_info.SerializeToString())
    if (inner.gid != req.gid or len(inner.rand_key_rsp) != 16 or
            inner.login_buffer != _md5_hex(cli_text + BUFFER_SUFFIX)):
        return -20023, "bad login buffer", b""
    answer = cgi.GetTgtAndBindApnsTokenTmpRspPlain()
    answer.gid = 0 if plan == "gid0" else req.gid
    answer.tgt = grand.TGT
    answer.sk1 = grand.SK1
    answer.vid = 0 if plan == "vid0" else grand.VID
    answer.b_can_create_corp = True
    _profile(answer.hcv_info, "auto")
    key = os.urandom(16) if plan == "other-key" else inner.rand_key_rsp
    rsp = cgi.GetTgtAndBindApnsTokenTmpRsp()
    rsp.crypt_rsp = cgi_framing.envelope_encrypt(key, answer.SerializeToString())
    return 0, "", rsp.SerializeToString()


def get_tgt_by_hcv(server, head, plain):
    _, cgi = grand._grand()
    req = cgi.MobileLogin2Req()
    req.ParseFromString(plain)
    grand._keep(server, 82, req)
    if req.login_data == b"refused":
        return -20013, "code not accepted", b""
    rsp = cgi.MobileLogin2Rsp()
    rsp.gid = grand.GID
    rsp.sk1 = grand.SK1
    if req.login_data != b"no-tgt":
        rsp.tgt = grand.TGT
        _remember_device(server, grand.GID, req.cli_info.dev_id)
    rsp.b_can_create_corp = True
    _profile(rsp.hcv_info, "messenger")
    if req.login_data == b"region":
        rsp.b_need_extra_contract = True
        rsp.country_code.extend([b"86", b"852"])
    return 0, "", rsp.SerializeToString()


def bind_hcv(server, head, plain):
    _, cgi = grand._grand()
    req = cgi.BindHcvReq()
    req.ParseFromString(plain)
    grand._keep(server, 110, req)
    if req.code in (b"-2010", b"-20007", b"-1"):
        return int(req.code), "binding refused", b""
    rsp = cgi.BindHcvRsp()
    _profile(rsp.hcv_info, "bound")
    rsp.b_can_create_corp = True
    rsp.tips.title = b"bound"
    rsp.b_same_hcv = req.only_check
    return 0, "", rsp.SerializeToString()


def mobile_fresh_user_login(server, head, plain):
    _, cgi = grand._grand()
    req = cgi.SeizeMobileAndNewgidReq()
    req.ParseFromString(plain)
    grand._keep(server, 111, req)
    if req.mobile == b"refused":
        return -20015, "number not taken over", b""
    rsp = cgi.SeizeMobileAndNewgidRsp()
    rsp.gidnew = grand.GID
    if req.mobile != b"no-tgt":
        rsp.tgt = grand.TGT
        rsp.sk1 = grand.SK1
        _remember_device(server, grand.GID, req.cli_info.dev_id)
    return 0, "", rsp.SerializeToString()


def _corp_list_of_phone(cgi, req):
    rsp = cgi.GetCorpListRsp()
    if req.icmd == 5:
        if req.phone == b"errcode":
            return None
        rsp.res = {b"refused": 4}.get(req.phone, 0)
        if req.phone not in (b"refused", b"empty"):
            grand._add_corps(rsp, 2)
    elif req.icmd == 6:
        rsp.res = {b"bound": 1, b"refused": 9}.get(req.phone, 0)
    else:  # 9
        if req.checkcode == b"offline":
            return None
        if req.no_need_checkcode or req.checkcode == CAPTCHA:
            rsp.res = 0
            grand._add_corps(rsp, 2)
        else:
            rsp.res = {b"unusual": 5, b"need": 6}.get(req.checkcode, 3)
    return rsp


def get_corp_list(server, head, plain):
    _, cgi = grand._grand()
    req = cgi.GetCorpListReq()
    req.ParseFromString(plain)
    if req.icmd not in (5, 6, 9):
        return grand.get_corp_list(server, head, plain)
    grand._keep(server, 86, req)
    rsp = _corp_list_of_phone(cgi, req)
    if rsp is None:
        code = -800003 if req.icmd == 9 else -1
        return code, "corporation list refused", b""
    return 0, "", rsp.SerializeToString()


def verify_corp_info(server, head, plain):
    _, cgi = grand._grand()
    req = cgi.CorpinfoIndentReq()
    req.ParseFromString(plain)
    if req.cmd != 1:
        return grand.get_mobile_corp_list(server, head, plain)
    grand._keep(server, 112, req)
    if req.other_staff_mobile == b"refused":
        return -20016, "verification refused", b""
    rsp = cgi.CorpinfoIndentRsp()
    rsp.res = {b"wrong": 1, b"limit": 3, b"never": 4, b"odd": 7}.get(req.other_staff_mobile, 0)
    return 0, "", rsp.SerializeToString()


def control_auto_login(server, data):
    plan = data["plan"]
    if plan not in AUTO_LOGIN_PLANS:
        raise ValueError("unknown plan %r" % plan)
    with server.lock:
        server.state["grand_login.auto_login_plan"] = plan
    return {}


COMMANDS = {
    107: get_captcha_for_visitor,
    108: get_tgt_for_visitor,
    3012: auto_login,
    82: get_tgt_by_hcv,
    110: bind_hcv,
    111: mobile_fresh_user_login,
    86: get_corp_list,
    112: verify_corp_info,
}

CONTROLS = {3012: control_auto_login}
