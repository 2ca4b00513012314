"""The file-transfer CGIs of an upload: "bzt_create_file" (command 22, the
service's piece upload), "CMD_GET_BIGCDN_AUTHKEY" (414, the big-CDN auth key
and DNS route) and "CMD_COVERT_CDNFILEID_2_QDXFILEID" (415, a CDN file id
into a service file id). Each answers a qdxcgi.QdxResponse whose tail is
the CGI's reply.

Control: POST /handler {"cgi": one of the three, ...} with any of
    "upload_host": "127.0.0.1:PORT"   the piece upload's address
    "use_https": false                what the create-file reply says
    "file_exists": true               the server holds every file already
    "route": {"front": [IPv4 ...], "back": [IPv4 ...], "front_v6": [...],
              "back_v6": [...], "domain": NAME, "authkey": TEXT}
    "appid": TEXT                     the auth-key reply's appid ("" drops it)
    "route_bytes_hex": HEX            a raw cdndnsrulefuf instead of "route"
    "download_base": URL              where the conversion registers the
                                      file for "get_bzt_download_url":
                                      URL + CDN file id
A conversion answers "qdx-" + the CDN file id and registers that id with
the file's MD5, size and key.

Faults, besides the server's own rules: a rule's "result" {"errCode": N,
"message": TEXT} answers with that CGI result and an empty tail.
"""

import hashlib
import os
import socket
import struct

from cgi_registry import CgiReply

CGI_NAMES = ("bzt_create_file", "CMD_GET_BIGCDN_AUTHKEY", "CMD_COVERT_CDNFILEID_2_QDXFILEID")
COMMANDS = {"bzt_create_file": 22, "CMD_GET_BIGCDN_AUTHKEY": 414,
            "CMD_COVERT_CDNFILEID_2_QDXFILEID": 415}


def _settings(server):
    return server.state.setdefault("bzt_upload", {"appid": "stand-in-app"})


def control(server, data):
    with server.lock:
        settings = _settings(server)
        for key, value in data.items():
            if key != "cgi":
                settings[key] = value
    return {"ok": True}


def _ipv4_network_order(text):
    """The int32 of the route list: the first number is the low byte."""
    (value,) = struct.unpack("<i", socket.inet_aton(text))
    return value


def _route(request, settings):
    if "route_bytes_hex" in settings:
        return bytes.fromhex(settings["route_bytes_hex"])
    cgi = request.proto("conversation.protocol.bigcdn.protoc.bigcdn_cgi_pb2")
    spec = settings.get("route", {})
    route = cgi.CDNLumoraDnsRoute()
    route.Ver = 1
    route.Uin = 0
    v4 = route.IpInfo
    v4.FrontID = 1
    v4.BackID = 2
    for address in spec.get("front", []):
        v4.FrontIPList.append(_ipv4_network_order(address))
    for address in spec.get("back", []):
        v4.BackIpList.append(_ipv4_network_order(address))
    v4.AuthKey = spec.get("authkey", "route-key").encode()
    v4.FrontDomain = spec.get("domain", "").encode()
    v4.BackDomain = spec.get("back_domain", spec.get("domain", "")).encode()
    if spec.get("front_v6") or spec.get("back_v6"):
        v6 = route.IpInfoV6
        v6.FrontID = 3
        v6.BackID = 4
        for address in spec.get("front_v6", []):
            v6.FrontIPList.append(address.encode())
        for address in spec.get("back_v6", []):
            v6.BackIpList.append(address.encode())
        v6.AuthKey = spec.get("authkey", "route-key").encode()
        v6.FrontDomain = spec.get("domain", "").encode()
        v6.BackDomain = spec.get("back_domain", spec.get("domain", "")).encode()
    return route.SerializeToString()


def _create_file(request, settings, reply):
    bzt = request.proto("conversation.protocol.bzt.bzt_cgi_pb2")
    ask = bzt.BztCreateFileReq()
    ask.ParseFromString(request.body)
    answer = bzt.BztCreateFileRsp()
    answer.ip = settings.get("upload_host", "").encode()
    answer.key = os.urandom(16).hex().encode()
    answer.mailid = ("mail-" + hashlib.sha1(ask.sha).hexdigest()[:16]).encode()
    answer.fid = answer.mailid
    answer.file_exists = bool(settings.get("file_exists", False))
    answer.use_https = bool(settings.get("use_https", False))
    reply.tail = answer.SerializeToString()


def _auth_key(request, settings, reply):
    cgi = request.proto("conversation.protocol.bigcdn.protoc.bigcdn_cgi_pb2")
    answer = cgi.GetBigCToCAuthKeyRsp()
    answer.cdndnsrulefuf = _route(request, settings)
    if settings.get("appid"):
        answer.appid = settings["appid"].encode()
    reply.tail = answer.SerializeToString()


def _convert(request, settings, reply):
    cgi = request.proto("conversation.protocol.bigcdn.protoc.bigcdn_cgi_pb2")
    ask = cgi.ConvC2CFiId2LumoraFiIdReq()
    ask.ParseFromString(request.body)
    file_id = "qdx-" + ask.c2c_file_id.decode(errors="replace")
    answer = cgi.ConvC2CFiId2LumoraFiIdRsp()
    answer.file_id = file_id.encode()
    reply.tail = answer.SerializeToString()
    if settings.get("download_base"):
        entry = {"url": settings["download_base"] + ask.c2c_file_id.decode(errors="replace"),
                 "size": ask.file_size}
        # The MD5 is of the bytes uploaded; for an enciphered file the
        # stand-in cannot tell the plain file's, so it names none.
        if ask.aeskey:
            entry["aeskey"] = ask.aeskey.decode(errors="replace")
        else:
            entry["md5"] = ask.md5.hex()
        request.server.state.setdefault("bzt_files", {})[file_id] = entry


def handle(request):
    if request.head.cmd != COMMANDS.get(request.cgi):
        return CgiReply(rsp_code=-1, error_msg=b"unexpected command")
    qdxcgi = request.proto("login.auth.qdxcgi_pb2")
    reply = qdxcgi.QdxResponse()
    result = request.rule.get("result")
    if result:
        reply.head.errCode = result.get("errCode", 0)
        reply.head.message = result.get("message", "")
        return CgiReply(body=reply.SerializeToString())
    with request.server.lock:
        settings = dict(_settings(request.server))
        reply.head.errCode = 0
        reply.head.message = "ok"
        if request.cgi == "bzt_create_file":
            _create_file(request, settings, reply)
        elif request.cgi == "CMD_GET_BIGCDN_AUTHKEY":
            _auth_key(request, settings, reply)
        else:
            _convert(request, settings, reply)
    return CgiReply(body=reply.SerializeToString())
