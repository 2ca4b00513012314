"""The statistics upload "oss_report": a raw POST of a serialized OssItems
batch, answered with a small JSON body. The received bytes are kept in the
request log as "plain_hex", so a test can decode what arrived.

A batch that holds the text "stand_in_error_code=<n>" (an item name chosen
by the test) is answered with the reply header "Error-Code: <n>"."""

import json
import re

from cgi_registry import RawReply

CGI_NAMES = ("oss_report",)

_ERROR_CODE = re.compile(rb"stand_in_error_code=(-?[0-9]+)")


def _keep_body(server, body):
    with server.lock:
        for entry in reversed(server.requests):
            if entry.get("cgi") == "oss_report" and "plain_hex" not in entry:
                entry["plain_hex"] = body.hex()
                break


def handle_raw(raw):
    _keep_body(raw.server, raw.body)
    headers = [("Content-Type", "application/json")]
    match = _ERROR_CODE.search(raw.body)
    if match:
        headers.append(("Error-Code", match.group(1).decode()))
    body = json.dumps({"ret": 0, "received": len(raw.body)}).encode()
    return RawReply(status=200, headers=headers, body=body)
