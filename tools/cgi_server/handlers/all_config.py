"""The configuration CGI "get_all_config" (command 99) of an account's
profile: a CPlx_Jvk.GetAllConfigReq is answered with a GetAllConfigRsp of
the same cmd carrying, as the extension of that number:

1003 CMD_CORP_CONFIG: the corporation configuration of the request's
     CMD_GET_CORP_CONFIG corpid from CORP_CONFIGS, with its key/value
     options (CORP_OPTIONS: the member sync period of meetings); a
     corporation not in the table is answered without the extension.
1001 CMD_SYS_CONFIG: SYSTEM_CONFIG (no upgrade).
1004 CMDALL_INDUSTRYINFO: INDUSTRIES (scale and industry names).
Any other cmd is answered with that cmd and no extension.

A request whose head carries another command than 99 is refused with
rsp_code -1. The generic faults of the control port apply (rsp_code,
http_status, close, garbage, hold ...)."""

from cgi_registry import CgiReply

CGI_NAMES = ("get_all_config",)

COMMAND = 99
CMD_SYS_CONFIG = 1001
CMD_CORP_CONFIG = 1003
CMD_INDUSTRY_INFO = 1004

# corpid -> CorpConfig fields.
CORP_CONFIGS = {
    4242: {"id": 3, "bbs_id": 5, "is_workbencg_tab": True, "is_workbench_squared": True,
           "custom_home_url": b"https://home.example.invalid/4242",
           "b_open_customer_service": False, "is_open_gap_up": False,
           "personal_work_type": 3},
    4343: {"id": 1, "bbs_id": 0, "is_workbencg_tab": False},
}

# corpid -> the configuration's options (key, value), in list order.
CORP_OPTIONS = {
    4242: [("sync_meeting_member_freq", "3")],
}

SYSTEM_CONFIG = {"upgradetype": 0, "upgrade_url": "https://upgrade.example.invalid/",
                 "getsystemconfig_interval": 3600, "appversion_control": 7,
                 "gap_svrlist": b"127.0.0.2;127.0.0.3"}

INDUSTRIES = {"scales": [(1, b"1-50"), (2, b"51-500")],
              "industries": [(10, b"Software"), (20, b"Education")]}


def _fill(message, fields):
    for name, value in fields.items():
        setattr(message, name, value)


def _fill_options(config, options):
    for key, value in options:
        option = config.options.add()
        option.key, option.value = key, value


def handle(request):
    if request.head.cmd != COMMAND:
        return CgiReply(rsp_code=-1, error_msg=b"unexpected command")
    allconfig = request.proto("setting.proto.allconfig_pb2")
    ask = allconfig.GetAllConfigReq()
    try:
        ask.ParseFromString(request.body)
    except Exception:  # a body that is not the message
        return CgiReply(rsp_code=-1, error_msg=b"bad request")
    answer = allconfig.GetAllConfigRsp()
    answer.cmd = ask.cmd
    if ask.cmd == CMD_CORP_CONFIG:
        corpid = ask.Extensions[allconfig.CMD_GET_CORP_CONFIG].corpid
        if corpid in CORP_CONFIGS:
            _fill(answer.Extensions[allconfig.CMD_CORP_CONFIG], CORP_CONFIGS[corpid])
            _fill_options(answer.Extensions[allconfig.CMD_CORP_CONFIG], CORP_OPTIONS.get(corpid, []))
    elif ask.cmd == CMD_SYS_CONFIG:
        _fill(answer.Extensions[allconfig.CMD_SYS_CONFIG], SYSTEM_CONFIG)
    elif ask.cmd == CMD_INDUSTRY_INFO:
        info = answer.Extensions[allconfig.CMDALL_INDUSTRYINFO]
        for number, name in INDUSTRIES["scales"]:
            scale = info.scale_list.add()
            scale.id, scale.name = number, name
        for number, name in INDUSTRIES["industries"]:
            industry = info.info_list.add()
            industry.id, industry.name = number, name
    return CgiReply(body=answer.SerializeToString())
