"""fetch_docker_list (192, "unkey"): the selectable server environments.
Answered through the COMMANDS table of handlers/key_cgis.py; this module
names no CGI of its own.

The reply is a CPlx_Jvk.GetDockerListRsp with DOCKERS in order. A request
whose head names the docker REFUSING_DOCKER is refused with wrapper
errcode -5 ("no docker list"); the control port's "close" and "hold" rules
on "unkey" apply as to every raw CGI. Every request is counted in
server.state["docker_list"].
"""

# (id, docker_name, docker_describe, role)
DOCKERS = (
    (b"dev-1", b"develop one", b"stand-in environment one", 1),
    (b"test-2", b"test two", b"\xe6\xb5\x8b\xe8\xaf\x95", 2),
)

CMD = 192
REFUSING_DOCKER = b"refuse"


def _schema():
    from setting.proto import allconfig_pb2
    return allconfig_pb2


def fetch_docker_list(server, head, plain):
    schema = _schema()
    ask = schema.GetDockerListReq()
    ask.ParseFromString(plain)
    with server.lock:
        server.state["docker_list"] = server.state.get("docker_list", 0) + 1
    if head.dockerid == REFUSING_DOCKER:
        return -5, "no docker list", b""
    reply = schema.GetDockerListRsp()
    for ident, name, describe, role in DOCKERS:
        entry = reply.dockerlist.add()
        entry.id = ident
        entry.docker_name = name
        entry.docker_describe = describe
        entry.role = role
    return 0, "", reply.SerializeToString()


COMMANDS = {CMD: fetch_docker_list}
