"""The file-transfer CGI "get_bzt_download_url" (command 23): answers a
qdxcgi.QdxResponse whose tail is a CPlx_Jvk.BztDownUrlRsp for a file a
test registered, by the request's `mailid`.

Control: POST /handler {"cgi": "get_bzt_download_url", "files": {MAILID:
{"url": .., "aeskey": .., "md5": .., "size": N, "auth_cookie": ..}}} adds
files (fields left out stay unset). An unknown id answers with the CGI
result -4200001.

Faults, besides the server's own rules: a rule's "result" {"errCode": N,
"message": TEXT} answers with that CGI result and an empty tail.
"""

from cgi_registry import CgiReply

CGI_NAMES = ("get_bzt_download_url",)
COMMAND = 23
UNKNOWN_FILE = -4200001


def _files(server):
    return server.state.setdefault("bzt_files", {})


def control(server, data):
    files = data.get("files")
    if not isinstance(files, dict):
        raise ValueError("files must be an object")
    with server.lock:
        _files(server).update(files)
    return {"ok": True, "files": len(_files(server))}


def handle(request):
    if request.head.cmd != COMMAND:
        return CgiReply(rsp_code=-1, error_msg=b"unexpected command")
    qdxcgi = request.proto("login.auth.qdxcgi_pb2")
    bzt = request.proto("conversation.protocol.bzt.bzt_cgi_pb2")
    ask = bzt.BztDownUrlReq()
    ask.ParseFromString(request.body)
    reply = qdxcgi.QdxResponse()
    result = request.rule.get("result")
    if result:
        reply.head.errCode = result.get("errCode", 0)
        reply.head.message = result.get("message", "")
        return CgiReply(body=reply.SerializeToString())
    with request.server.lock:
        entry = dict(_files(request.server).get(ask.mailid.decode(errors="replace"), {}))
    if not entry:
        reply.head.errCode = UNKNOWN_FILE
        reply.head.message = "no such file"
        return CgiReply(body=reply.SerializeToString())
    answer = bzt.BztDownUrlRsp()
    for name in ("url", "aeskey", "auth_cookie", "skey"):
        if name in entry:
            setattr(answer, name, entry[name].encode())
    if "md5" in entry:
        answer.md5 = entry["md5"]
    if "size" in entry:
        answer.size = int(entry["size"])
    reply.head.errCode = 0
    reply.head.message = "ok"
    reply.tail = answer.SerializeToString()
    return CgiReply(body=reply.SerializeToString())
