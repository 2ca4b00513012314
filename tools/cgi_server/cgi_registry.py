"""What a CGI handler sees and returns, the handler registry and the fault
plan.

A handler is a module under handlers/ naming its CGIs and answering them:

    CGI_NAMES = ("getcorpconfig",)

    def handle(request):              # a CgiRequest, already unframed
        reply = request.proto("protocol.protobuf_src.cgi_pb2").SomeResp()
        ...
        return CgiReply(body=reply.SerializeToString())

A module that speaks another framing defines handle_raw(raw) instead,
taking a RawRequest and returning a RawReply; the server then neither
unframes the request nor frames the reply. A module whose state tests set
up defines control(server, data), reached by the control port's
POST /handler {"cgi": NAME, ...}; it returns a JSON-able dict.
"""

import importlib
import pkgutil
import threading


class CgiRequest:
    """One unframed family CGI request."""

    def __init__(self, server, cgi, head, body, headers, channel):
        self.server = server
        self.cgi = cgi
        self.head = head          # the packet's QdxReqHead
        self.body = body          # the plain request, inflated
        self.headers = headers    # [(name, value)] as received
        self.channel = channel    # "http/1.1" or "h2"
        self.rule = {}            # the fault rule this request took

    def proto(self, module_name):
        """A generated module, e.g. "login.auth.qdxcgi_pb2"."""
        return importlib.import_module(module_name)

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None


class CgiReply:
    """The answer of a handler. The server frames |body| under a
    QdxRspHead with these codes, deflating it when compress is true (None:
    when the client accepts compression and the body exceeds 100 bytes)."""

    def __init__(self, body=b"", rsp_code=0, sys_rsp_code=0, error_msg=b"", noticeid=0,
                 rsp_code_detail_type=0, headers=None, http_status=200, compress=None):
        self.body = body
        self.rsp_code = rsp_code
        self.sys_rsp_code = sys_rsp_code
        self.error_msg = error_msg
        self.noticeid = noticeid
        self.rsp_code_detail_type = rsp_code_detail_type
        self.headers = list(headers or [])
        self.http_status = http_status
        self.compress = compress


class RawRequest:
    def __init__(self, server, cgi, method, path, headers, body, channel):
        self.server = server
        self.cgi = cgi
        self.method = method
        self.path = path
        self.headers = headers
        self.body = body
        self.channel = channel


class RawReply:
    def __init__(self, status=200, headers=None, body=b""):
        self.status = status
        self.headers = list(headers or [])
        self.body = body


class HandlerRegistry:
    """CGI name -> handler module, from every module of a package."""

    def __init__(self):
        self.handlers = {}

    def load_package(self, package_name):
        package = importlib.import_module(package_name)
        for info in pkgutil.iter_modules(package.__path__):
            module = importlib.import_module(package_name + "." + info.name)
            for name in getattr(module, "CGI_NAMES", ()):
                if name in self.handlers:
                    raise ValueError("CGI %s has two handlers: %s and %s"
                                     % (name, self.handlers[name].__name__, module.__name__))
                self.handlers[name] = module

    def find(self, cgi):
        return self.handlers.get(cgi)


# Fields a fault rule may carry; see README.md. The server applies all but
# the last group, which handlers read from CgiRequest.rule: "errcode" and
# "errmsg" those that answer with a result wrapper, "result" and
# "tail_hex" those that answer a qdxcgi.QdxResponse.
RULE_FIELDS = {"count", "http_status", "headers", "rsp_code", "sys_rsp_code", "error_msg",
               "noticeid", "rsp_code_detail_type", "hold_ms", "hold", "garbage", "compress",
               "bad_compress", "close", "cut_body",
               "errcode", "errmsg", "result", "tail_hex"}


class FaultPlan:
    """Rules per CGI name ("*" for any), each used |count| times (-1:
    always) in the order they were added; the CGI's own rules first."""

    def __init__(self):
        self.lock = threading.Lock()
        self.rules = {}

    def add(self, cgi, rules):
        for rule in rules:
            unknown = set(rule) - RULE_FIELDS
            if unknown:
                raise ValueError("unknown fault fields: %s" % ", ".join(sorted(unknown)))
        with self.lock:
            self.rules.setdefault(cgi, []).extend(dict(rule) for rule in rules)

    def clear(self):
        with self.lock:
            self.rules = {}

    def take(self, cgi):
        with self.lock:
            for key in (cgi, "*"):
                queue = self.rules.get(key, [])
                if not queue:
                    continue
                rule = queue[0]
                count = rule.get("count", 1)
                if count > 0:
                    count -= 1
                    rule["count"] = count
                    if count == 0:
                        queue.pop(0)
                return rule
        return None
