"""The login CGIs that travel to the shared path "unkey" with their name in
a "cgi_name" header, framed in the clear, their secret part sealed inside.

get_hkey: a jvkauth.LoginReq whose crypted_req is a LoginReqPlain sealed
under the account's sk2 (the server's --sk2). The answer is a LoginRsp
whose crypted_rsp seals a LoginRspPlain under the same key, echoing rnum
plus one, with hkey HKEY and ttl TTL. The account name picks a fault:

    stand-in:rnum-same     rnum echoed without the +1
    stand-in:errcode=N     result errCode N, message "refused"
    stand-in:rsp_code=N    reply head rsp_code N, no body
    stand-in:no-crypted    an empty crypted_rsp
    stand-in:soc=V         soc_version V with b_need_pop_soc set

A request whose sealed part does not open, or whose plain part does not
match the outer request (vid, device id), is answered with result errCode
-1 and a message saying what was wrong.
"""

from cgi_registry import RawReply

import cgi_framing

CGI_NAMES = ("get_hkey",)

HKEY = b"hkey-from-stand-in"
TTL = 5400


def _modules():
    from login.auth import qdxauthdef_pb2, qdxcgi_pb2
    return qdxcgi_pb2, qdxauthdef_pb2


def _framed(request_head, body, rsp_code=0):
    qdxcgi, _ = _modules()
    head = qdxcgi.QdxRspHead()
    head.version = 1
    head.cmd = request_head.cmd
    head.seq = request_head.seq
    head.rsp_code = rsp_code
    if rsp_code:
        head.error_msg = b"head refusal"
        body = b""
    _, packet, _ = cgi_framing.frame(head, body)
    return packet


def _refusal(head, code, message):
    _, auth = _modules()
    rsp = auth.LoginRsp()
    rsp.result.errCode = code
    rsp.result.message = message
    return RawReply(body=_framed(head, rsp.SerializeToString()))


def get_hkey(raw):
    qdxcgi, auth = _modules()
    head = qdxcgi.QdxReqHead()
    code, body = cgi_framing.unframe(raw.body, head)
    if code != cgi_framing.OK:
        return RawReply(status=400, body=b"bad packet %d" % code)
    req = auth.LoginReq()
    req.ParseFromString(body)
    sk2 = raw.server.keys[1]
    try:
        plain_bytes = cgi_framing.envelope_decrypt(sk2, req.crypted_req)
    except cgi_framing.EnvelopeError as error:
        return _refusal(head, -1, "crypted_req does not open: %d" % error.code)
    plain = auth.LoginReqPlain()
    plain.ParseFromString(plain_bytes)
    if plain.cli_info.vid != req.vid or plain.deviceid != head.deviceid:
        return _refusal(head, -1, "plain part does not match the request")
    raw.server.state.setdefault("login_cgis.get_hkey", []).append(
        {"vid": req.vid, "rnum": plain.rnum, "guid": req.guid.decode("latin-1"),
         "login_or_renew": req.login_or_renew, "app_id": plain.cli_info.app_id.decode()})

    fault = req.name.decode("latin-1")
    fault = fault[len("stand-in:"):] if fault.startswith("stand-in:") else ""
    name, _, value = fault.partition("=")
    if name == "errcode":
        return _refusal(head, int(value), "refused")
    if name == "rsp_code":
        return RawReply(body=_framed(head, b"", rsp_code=int(value)))

    answer = auth.LoginRspPlain()
    answer.rnum = plain.rnum if name == "rnum-same" else (plain.rnum + 1) & 0xFFFFFFFF
    answer.hkey = HKEY
    answer.ttl = TTL
    rsp = auth.LoginRsp()
    rsp.result.errCode = 0
    if name != "no-crypted":
        rsp.data.crypted_rsp = cgi_framing.envelope_encrypt(sk2, answer.SerializeToString())
    if name == "soc":
        rsp.data.soc_version = int(value)
        rsp.data.b_need_pop_soc = True
    return RawReply(body=_framed(head, rsp.SerializeToString()))


def handle_raw(raw):
    return get_hkey(raw)
