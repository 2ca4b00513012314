"""Scenario of the main client stand-in: what it answers and when it acts.

A scenario is a JSON object:

    {
      "extends": "default",                  # optional: start from another scenario
      "launch_info": "<base64 launch command>",  # optional
      "meeting_config": {"meeting_facebeauty_level": 20, ...},
      "users": {"<vid>": {"name": "...", "imagePath": "...", ...}},
      "replies": {"<command>": <reply>, ...},
      "steps": [<step>, ...]
    }

A reply is an object with any of
    "data"     the payload put under "data"."data" of the answer ({} when absent)
    "handler"  "meeting_config_get", "meeting_config_set", "contacts_info" or
               "select_contacts": the payload is computed from the scenario's
               state or, for the contact picker, from "data" and the request
    "body"     the whole answer body, verbatim; the string "$ac_id" anywhere
               in it becomes the request's ac_id
    "message"  text for "data"."message" ("" when absent)
    "delay"    seconds to wait before answering
    "silent"   true: record the request, never answer

A step is an operation of the control channel plus when it runs:
    {"at": 3.0, "op": "logout"}
    {"after": {"command": "lumora_isActive", "count": 2}, "op": "set_reply", ...}
with an optional "delay" in seconds after the trigger.

Usage:
    scenario = Scenario.load(path)         # ScenarioError on a bad file
    plan = scenario.answer("lumora_isActive", request_data, "10001")
"""

import copy
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SCENARIO = os.path.join(HERE, "default_scenario.json")

HANDLERS = ("meeting_config_get", "meeting_config_set", "contacts_info", "select_contacts")
REPLY_KEYS = {"data", "handler", "body", "message", "delay", "silent"}

# Request members the stand-in never treats as the caller's own settings.
_ENVELOPE_KEYS = ("ac_id", "message")
_CONTACT_LISTS = ("contacts", "applyHcvList", "applyInnerVidList", "applyExternalVidList")
# The contact picker's lists, in the order a cap counts them, with the
# request's switch that shows each (None: always shown).
_PICKED_LISTS = (("selectedContacts", None),
                 ("selectedExternalContacts", "showExternalUsers"),
                 ("selectedChirraContacts", "showChirraUsers"))


class ScenarioError(Exception):
    """The scenario file or a reply given at run time is not usable."""


class ReplyPlan:
    """What to do with one request: send `body` after `delay`, or nothing."""

    def __init__(self, body=None, delay=0.0, error=None):
        self.body = body
        self.delay = delay
        self.error = error


def _is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def check_reply(command, reply):
    if not isinstance(reply, dict):
        raise ScenarioError("reply for %s must be an object" % command)
    unknown = set(reply) - REPLY_KEYS
    if unknown:
        raise ScenarioError("reply for %s has unknown keys %s" % (command, sorted(unknown)))
    if "handler" in reply and reply["handler"] not in HANDLERS:
        raise ScenarioError("reply for %s names unknown handler %r" % (command, reply["handler"]))
    if "delay" in reply and not (_is_number(reply["delay"]) and reply["delay"] >= 0):
        raise ScenarioError("reply for %s has a bad delay" % command)
    if "message" in reply and not isinstance(reply["message"], str):
        raise ScenarioError("reply for %s has a non-string message" % command)
    if "silent" in reply and not isinstance(reply["silent"], bool):
        raise ScenarioError("reply for %s has a non-boolean silent" % command)


def check_step(index, step, known_ops):
    where = "step %d" % index
    if not isinstance(step, dict):
        raise ScenarioError("%s must be an object" % where)
    if step.get("op") not in known_ops:
        raise ScenarioError("%s has unknown op %r" % (where, step.get("op")))
    if ("at" in step) == ("after" in step):
        raise ScenarioError("%s needs exactly one of \"at\" and \"after\"" % where)
    if "at" in step and not (_is_number(step["at"]) and step["at"] >= 0):
        raise ScenarioError("%s has a bad \"at\"" % where)
    if "after" in step:
        after = step["after"]
        if (not isinstance(after, dict) or not isinstance(after.get("command"), str)
                or not isinstance(after.get("count"), int) or isinstance(after["count"], bool)
                or after["count"] < 1):
            raise ScenarioError("%s needs \"after\": {\"command\": name, \"count\": n >= 1}"
                                % where)
    if "delay" in step and not (_is_number(step["delay"]) and step["delay"] >= 0):
        raise ScenarioError("%s has a bad delay" % where)


def _read_json(path):
    try:
        with open(path, "r", encoding="utf-8") as f:
            return json.load(f)
    except OSError as e:
        raise ScenarioError("cannot read scenario %s: %s" % (path, e.strerror))
    except ValueError as e:
        raise ScenarioError("scenario %s is not valid JSON: %s" % (path, e))


def _merge(base, top):
    merged = copy.deepcopy(base)
    for key in ("replies", "meeting_config", "users"):
        merged.setdefault(key, {}).update(top.get(key, {}))
    merged["steps"] = list(base.get("steps", [])) + list(top.get("steps", []))
    if "launch_info" in top:
        merged["launch_info"] = top["launch_info"]
    return merged


def _load_raw(path, seen):
    real = os.path.realpath(path)
    if real in seen:
        raise ScenarioError("scenario %s extends itself" % path)
    seen.add(real)
    raw = _read_json(path)
    if not isinstance(raw, dict):
        raise ScenarioError("scenario %s is not a JSON object" % path)
    parent = raw.get("extends")
    if parent is None:
        return raw
    if not isinstance(parent, str):
        raise ScenarioError("\"extends\" in %s must be a string" % path)
    parent_path = DEFAULT_SCENARIO if parent == "default" else \
        os.path.join(os.path.dirname(os.path.abspath(path)), parent)
    return _merge(_load_raw(parent_path, seen), raw)


class Scenario:
    """Answers and steps of one run, with the state the answers keep."""

    def __init__(self, raw, known_ops):
        for key, kind in (("replies", dict), ("meeting_config", dict), ("users", dict),
                          ("steps", list)):
            if not isinstance(raw.get(key, kind()), kind):
                raise ScenarioError("\"%s\" must be a JSON %s" % (key, kind.__name__))
        launch_info = raw.get("launch_info")
        if launch_info is not None and not isinstance(launch_info, str):
            raise ScenarioError("\"launch_info\" must be a string")
        self.launch_info = launch_info
        self.replies = dict(raw.get("replies", {}))
        for command, reply in self.replies.items():
            check_reply(command, reply)
        self.meeting_config = dict(raw.get("meeting_config", {}))
        self.users = dict(raw.get("users", {}))
        self.steps = list(raw.get("steps", []))
        for index, step in enumerate(self.steps):
            check_step(index, step, known_ops)

    @classmethod
    def load(cls, path, known_ops):
        return cls(_load_raw(path, set()), known_ops)

    def set_reply(self, command, reply):
        check_reply(command, reply)
        self.replies[command] = reply

    def answer(self, command, data, ac_id):
        """The ReplyPlan for one request."""
        reply = self.replies.get(command)
        if reply is None:
            text = "no answer for command \"%s\" in the scenario" % command
            body = {"command": command, "data": {"ac_id": ac_id, "message": text}}
            return ReplyPlan(body=body, error=text)
        delay = float(reply.get("delay", 0))
        if reply.get("silent"):
            return ReplyPlan(delay=delay)
        if "body" in reply:
            return ReplyPlan(body=_substitute(reply["body"], ac_id), delay=delay)
        handler = reply.get("handler")
        if handler == "meeting_config_get":
            payload = dict(self.meeting_config)
        elif handler == "meeting_config_set":
            for key, value in data.items():
                if key not in _ENVELOPE_KEYS:
                    self.meeting_config[key] = value
            payload = {}
        elif handler == "contacts_info":
            payload = self._contacts_info(data)
        elif handler == "select_contacts":
            payload = _select_contacts(data, reply.get("data", {}))
        else:
            payload = copy.deepcopy(reply.get("data", {}))
        body = {"command": command,
                "data": {"ac_id": ac_id, "message": reply.get("message", ""), "data": payload}}
        return ReplyPlan(body=body, delay=delay)

    def _contacts_info(self, data):
        payload = {}
        for name in _CONTACT_LISTS:
            vids = data.get(name)
            if not isinstance(vids, list):
                continue
            records = []
            for vid in vids:
                if isinstance(vid, int) and not isinstance(vid, bool):
                    vid = str(vid)
                if not isinstance(vid, str):
                    continue
                record = {"vid": vid, "name": "User " + vid}
                record.update(copy.deepcopy(self.users.get(vid, {})))
                record["vid"] = vid
                records.append(record)
            payload[name] = records
        return payload


def _select_contacts(data, offered):
    """What the user picks of `offered` in a picker opened with `data`.

    A user cannot pick a disabled user (by "id"), nor someone from a list
    the request hides ("showExternalUsers" or "showChirraUsers" false), nor
    more than "maxSelectCount" (when above 0) or one without
    "allowMultiSelect". A cancelled offer ("isOkClick" false) stays as it is.
    """
    payload = copy.deepcopy(offered)
    if not isinstance(payload, dict) or payload.get("isOkClick") is False:
        return payload
    disabled = data.get("disabledUserIds")
    disabled = set(v for v in disabled if isinstance(v, str)) if isinstance(disabled, list) else set()
    limit = None
    count = data.get("maxSelectCount")
    if isinstance(count, int) and not isinstance(count, bool) and count > 0:
        limit = count
    if data.get("allowMultiSelect") is False:
        limit = 1
    taken = 0
    for name, switch in _PICKED_LISTS:
        contacts = payload.get(name)
        if not isinstance(contacts, list):
            continue
        kept = []
        if switch is None or data.get(switch) is not False:
            for contact in contacts:
                if isinstance(contact, dict) and contact.get("id") in disabled:
                    continue
                if limit is not None and taken >= limit:
                    break
                kept.append(contact)
                taken += 1
        payload[name] = kept
    return payload


def _substitute(value, ac_id):
    if value == "$ac_id":
        return ac_id
    if isinstance(value, dict):
        return {k: _substitute(v, ac_id) for k, v in value.items()}
    if isinstance(value, list):
        return [_substitute(v, ac_id) for v in value]
    return value
