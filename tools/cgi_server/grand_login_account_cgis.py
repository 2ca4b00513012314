"""The grand account's own requests, answered through the COMMANDS table of
handlers/key_cgis.py like grand_login_cgis.py: the QR-code logins, the
corporation search, application and creation, the room image, the user
status and OAuth2 address checks, the contracts and the SOC confirmation.
Each command gets the server, the request head and the plain request, and
returns (wrapper errcode, message, reply bytes). Every request is kept in
server.state["grand_login"].

get_login_qrcode_task / get_device_qrcode_task (34, "unkey", GetQrcodeReq):
    a fresh key "qr-<n>" and the image b"PNG:" + key; a meeting-device
    request (businessid 2) without sn or secretno, or with sn "refused",
    errcode -12003. Only the key issued last is known afterwards.
check_qrcode_login_task / check_device_qrcode_task (35, "unkey",
    CheckQrcodeReq): an unknown key errcode -12007; else the status set
    through the control (1 by default) with the scanner VID, nick name
    "scanner" and qrcode_key; status 2 also carries the ticket (TGT, SK1),
    gid GID, corpid QR_CORP_ID, a consumer-messenger profile and a
    corporation brief info without corpid and vid.
resend_application (94): corp_id 1 errcode -20004, 2 errcode -1; else ok.
search_corplist(_get_captcha) (115, SearchCorpListReq): icmd 1: phone or
    mail "res=N" res N; else res 0. icmd 0: checkcode CAPTCHA res 0,
    "offline" errcode -800003, anything else res 3. res 0 lists
    CORP_IDS and FOUND_CORP_ID.
upload_image_task (1, AddImageReq): image_data "refuse" errcode -30001;
    else image_url "https://stand-in.test/img/<md5 hex>.png".
create_real_corp_task (3006): corp_name "-13000001", "-1800006",
    "-1000013", "-1" that errcode; "recomm" the brief info and two
    recommendations; else brief info corpid CREATED_CORP_ID.
init_invite_corp_task (3007): name "refuse" errcode -1; else the brief
    info of the request's corpid under its name.
checkRecommendCorpStaffInfo_task (3014): corp_name "refuse" errcode -1;
    else one recommended colleague.
check_user_status_task / quit_check_user_status_task (3008,
    CheckUserPassReq): vid 2 errcode -1; vid 1 with cmd 0
    custom_check_status 1; else 0.
check_oauth2_url_task (196, CheckOAuthReq, read and written here): url
    "refused" errcode -3100005 (with a reply), "bad" errcode -2; else
    redirecturl url + "?code=stand-in", filter_type 1.
FetchAgreedContract / GetNationalContract / AgreeNationalContract (609,
    "unkey", OprateNationalContractReq): nation_code "refuse" errcode -1;
    else two contracts for Get (1) and Get only (3), and for Agree (2)
    one contract named "server-view".
confirm_soc (241), corvane_change_to_oa_chirra (3009): ok.

The control: POST /handler {"cgi": "unkey", "cmd": 35, "status": N} sets
the status of later checks.
"""

import hashlib

import grand_login_cgis as grand
from wire_fields import fields, varint

QR_CORP_ID = 4747
FOUND_CORP_ID = 4545
CREATED_CORP_ID = 4646


def _qrcode():
    grand._generated_profile_package()
    from login.auth import qrcode_login_pb2
    return qrcode_login_pb2


def _conv():
    from conversation.protocol import conv_proto_pb2
    return conv_proto_pb2


def _parsed(message_type, plain, server, cmd):
    message = message_type()
    message.ParseFromString(plain)
    grand._keep(server, cmd, message)
    return message


# ---- the QR-code logins -------------------------------------------------------------


def get_qrcode(server, head, plain):
    req = _parsed(_qrcode().GetQrcodeReq, plain, server, 34)
    if req.businessid == 2 and (not req.sn or not req.secretno or req.sn == b"refused"):
        return -12003, "device refused", b""
    with server.lock:
        count = server.state.get("grand_login.qr_count", 0) + 1
        server.state["grand_login.qr_count"] = count
        key = b"qr-%d" % count
        server.state["grand_login.qr_key"] = key
    rsp = _qrcode().GetQrcodeRsp()
    rsp.qrcode = b"PNG:" + key
    rsp.key = key
    rsp.keep_sec = 120
    return 0, "", rsp.SerializeToString()


def check_qrcode(server, head, plain):
    req = _parsed(_qrcode().CheckQrcodeReq, plain, server, 35)
    with server.lock:
        known = server.state.get("grand_login.qr_key")
        status = server.state.get("grand_login.qr_status", 1)
    if not req.qrcode_key or req.qrcode_key != known:
        return -12007, "qrcode expired", b""
    rsp = _qrcode().CheckQrcodeRsp()
    rsp.status = status
    rsp.vid = grand.VID
    rsp.nick_name = b"scanner"
    rsp.icon_url = b"https://stand-in.test/scanner.png"
    rsp.qrcode_key = req.qrcode_key
    if status == 2:
        rsp.tgt = grand.TGT
        rsp.sk1 = grand.SK1
        rsp.gid = grand.GID
        rsp.corpid = QR_CORP_ID
        rsp.is_bind_hcv = True
        rsp.hcv_info.nickname = "scanner"
        rsp.hcv_info.avatar = "https://stand-in.test/scanner.png"
        rsp.corpbriefinfo.corp_name = "Scanned Corp"
        rsp.corpbriefinfo.status = 2
    return 0, "", rsp.SerializeToString()


def control_qrcode(server, data):
    status = int(data["status"])
    if not 0 <= status <= 8:
        raise ValueError("unknown status %d" % status)
    with server.lock:
        server.state["grand_login.qr_status"] = status
    return {}


# ---- corporation search, application and creation --------------------------------


def resend_application(server, head, plain):
    _, cgi = grand._grand()
    req = _parsed(cgi.ReSendApplicationReq, plain, server, 94)
    if req.corp_id == 1:
        return -20004, "application pending", b""
    if req.corp_id == 2:
        return -1, "application refused", b""
    return 0, "", cgi.ReSendApplicationRsp().SerializeToString()


def search_corplist(server, head, plain):
    _, cgi = grand._grand()
    req = _parsed(cgi.SearchCorpListReq, plain, server, 115)
    rsp = cgi.SearchCorpListRsp()
    if req.icmd == 1:
        address = req.phone or req.email
        rsp.res = int(address[4:]) if address.startswith(b"res=") else 0
    elif req.checkcode == b"offline":
        return -800003, "no network", b""
    else:
        rsp.res = 0 if req.checkcode == grand.CAPTCHA else 3
    if rsp.res == 0:
        for index, corpid in enumerate(grand.CORP_IDS + (FOUND_CORP_ID,)):
            corp = rsp.corp_list.add()
            corp.corpid = corpid
            corp.vid = grand.VID + index
            corp.corp_name = "Found Corp %d" % index
            corp.status = 2
    return 0, "", rsp.SerializeToString()


def upload_image(server, head, plain):
    req = _parsed(_conv().AddImageReq, plain, server, 1)
    if req.image_data == b"refuse":
        return -30001, "image refused", b""
    rsp = _conv().AddImageRsp()
    rsp.image_url = "https://stand-in.test/img/%s.png" % hashlib.md5(req.image_data).hexdigest()
    return 0, "", rsp.SerializeToString()


def _brief(cgi_corp, corpid, name):
    cgi_corp.corpid = corpid
    cgi_corp.vid = grand.VID
    cgi_corp.corp_name = name
    cgi_corp.status = 2


def create_real_corp(server, head, plain):
    _, cgi = grand._grand()
    req = _parsed(cgi.CreateRealCorpReq, plain, server, 3006)
    if req.corp_name in (b"-13000001", b"-1800006", b"-1000013", b"-1"):
        return int(req.corp_name), "creation refused", b""
    rsp = cgi.CreateRealCorpRsp()
    _brief(rsp.brief_info, CREATED_CORP_ID, req.corp_name)
    if req.corp_name == b"recomm":
        for index in range(2):
            recomm = rsp.recomm_info_list.add()
            recomm.corpid = grand.CORP_IDS[index]
            recomm.vid = grand.VID + index
            recomm.corp_name = "Recommended %d" % index
    return 0, "", rsp.SerializeToString()


def init_invite_corp(server, head, plain):
    _, cgi = grand._grand()
    req = _parsed(cgi.InitInviteCorpReq, plain, server, 3007)
    if req.name == b"refuse":
        return -1, "invitation refused", b""
    rsp = cgi.InitInviteCorpRsp()
    _brief(rsp.brief_info, req.corpid, req.name)
    return 0, "", rsp.SerializeToString()


def check_recommend_staff(server, head, plain):
    _, cgi = grand._grand()
    req = _parsed(cgi.CheckRecommendCorpStaffInfoReq, plain, server, 3014)
    if req.corp_name == b"refuse":
        return -1, "no recommendation", b""
    rsp = cgi.CheckRecommendCorpStaffInfoRsp()
    colleague = rsp.recomm_vidinfo_list.add()
    colleague.corpid = grand.CORP_IDS[0]
    colleague.vid = grand.VID
    colleague.user_name = "colleague"
    return 0, "", rsp.SerializeToString()


# ---- user status and OAuth2 address checks -----------------------------------------


def check_user_status(server, head, plain):
    _, cgi = grand._grand()
    req = _parsed(cgi.CheckUserPassReq, plain, server, 3008)
    if req.vid == 2:
        return -1, "status refused", b""
    rsp = cgi.CheckUserPassRsp()
    rsp.custom_check_status = 1 if req.vid == 1 and req.cmd == 0 else 0
    return 0, "", rsp.SerializeToString()


class OAuthCheck:
    """CheckOAuthReq as read from the wire: url (1), deviceid (2), vid (3),
    last_url (5); has_last_url tells a sent empty last_url from none."""

    def __init__(self, plain):
        found = dict(fields(plain))
        self.url = found.get(1, b"")
        self.deviceid = found.get(2, b"")
        self.vid = found.get(3, 0)
        self.has_last_url = 5 in found
        self.last_url = found.get(5, b"")


def check_oauth2_url(server, head, plain):
    req = OAuthCheck(plain)
    grand._keep(server, 196, req)
    if req.url == b"bad":
        return -2, "url refused", b""
    redirect = req.url + b"?code=stand-in"
    # CheckOAuthRsp: redirecturl (1), filter_type (2).
    rsp = varint(1 << 3 | 2) + varint(len(redirect)) + redirect + varint(2 << 3) + varint(1)
    if req.url == b"refused":
        return -3100005, "address refused", rsp
    return 0, "", rsp


# ---- contracts and confirmations ------------------------------------------------------


def _contract(info, index, name):
    info.contract_url = b"https://stand-in.test/contract/%d" % index
    info.version = 3
    info.contract_name = name
    info.type = index


def national_contract(server, head, plain):
    grand_pb, cgi = grand._grand()
    req = _parsed(grand_pb.OprateNationalContractReq, plain, server, 609)
    if req.nation_code == b"refuse":
        return -1, "contract refused", b""
    rsp = cgi.OprateNationalContractRsp()
    if req.opr_type == 2:
        _contract(rsp.contract_info.add(), 1, b"server-view")
    else:
        _contract(rsp.contract_info.add(), 1, b"service")
        _contract(rsp.contract_info.add(), 2, b"privacy")
    return 0, "", rsp.SerializeToString()


def empty_ok(cmd):
    def run(server, head, plain):
        grand._keep(server, cmd, plain)
        return 0, "", b""
    return run


COMMANDS = {
    34: get_qrcode,
    35: check_qrcode,
    94: resend_application,
    115: search_corplist,
    1: upload_image,
    3006: create_real_corp,
    3007: init_invite_corp,
    3014: check_recommend_staff,
    3008: check_user_status,
    196: check_oauth2_url,
    609: national_contract,
    241: empty_ok(241),
    3009: empty_ok(3009),
}

CONTROLS = {35: control_qrcode}
