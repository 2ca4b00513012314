"""The test CGI "lumora_echo": answers a qdxcgi.QdxResponse whose tail is the
request as it arrived (unframed and inflated), so a test sees both ways of
the framing."""

from cgi_registry import CgiReply

CGI_NAMES = ("lumora_echo",)


def handle(request):
    qdxcgi = request.proto("login.auth.qdxcgi_pb2")
    reply = qdxcgi.QdxResponse()
    reply.head.errCode = 0
    reply.head.message = "ok"
    reply.tail = request.body
    return CgiReply(body=reply.SerializeToString())
