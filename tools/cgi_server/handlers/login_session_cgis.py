"""The login session's own family CGIs, sent after get_hkey under the
account's session keys (the server's --hkey and --sk2 must be the keys the
test's login hands out):

GET_SELFINFO (command 4007): a jvkauth.GetSelfInfoRsp whose user record
    has uin = the head's vid, name "Stand-in User" and corpid CORPID.
GET_CORP_INFO (command 99): for a CPlx_Jvk.GetAllConfigReq with cmd 1003,
    a GetAllConfigRsp with cmd 1003 whose CMD_CORP_CONFIG extension has
    personal_work_type PERSONAL_WORK_TYPE; any other cmd is answered with
    that cmd and no extension.
LOGOUT (command 11): a CPlx_Jvk.LoginOutRsp with error_code 0; the
    request's b_app_quit_real is kept in server.state["logouts"].

A request whose head carries another command is refused with rsp_code -1.
"""

from cgi_registry import CgiReply

CGI_NAMES = ("GET_SELFINFO", "GET_CORP_INFO", "LOGOUT")

COMMANDS = {"GET_SELFINFO": 4007, "GET_CORP_INFO": 99, "LOGOUT": 11}
CORPID = 4242
PERSONAL_WORK_TYPE = 3
CORP_CONFIG_CMD = 1003


def _self_info(request):
    cgi = request.proto("login.auth.get_self_info_cgi_pb2")
    ask = cgi.GetSelfInfoReq()
    ask.ParseFromString(request.body)
    answer = cgi.GetSelfInfoRsp()
    answer.info.uin = request.head.vid
    answer.info.name = b"Stand-in User"
    answer.info.corpid = CORPID
    return CgiReply(body=answer.SerializeToString())


def _corp_info(request):
    allconfig = request.proto("setting.proto.allconfig_pb2")
    ask = allconfig.GetAllConfigReq()
    ask.ParseFromString(request.body)
    answer = allconfig.GetAllConfigRsp()
    answer.cmd = ask.cmd
    if ask.cmd == CORP_CONFIG_CMD:
        config = answer.Extensions[allconfig.CMD_CORP_CONFIG]
        config.personal_work_type = PERSONAL_WORK_TYPE
    return CgiReply(body=answer.SerializeToString())


def _logout(request):
    login = request.proto("login.proto.login_cgi_pb2")
    ask = login.LoginOutReq()
    ask.ParseFromString(request.body)
    with request.server.lock:
        request.server.state.setdefault("logouts", []).append(ask.b_app_quit_real)
    answer = login.LoginOutRsp()
    answer.error_code = 0
    return CgiReply(body=answer.SerializeToString())


HANDLERS = {"GET_SELFINFO": _self_info, "GET_CORP_INFO": _corp_info, "LOGOUT": _logout}


def handle(request):
    if request.head.cmd != COMMANDS[request.cgi]:
        return CgiReply(rsp_code=-1, error_msg=b"unexpected command")
    return HANDLERS[request.cgi](request)
