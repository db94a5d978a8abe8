#!/usr/bin/env python3
"""A stand-in for the maker's service (update check, feedback, industry catalogue) and for the
server that holds a new program file, for tests.

  fake_maker.py [--cert CERT --key KEY]

Listens on 127.0.0.1 on a free port (HTTPS with the given certificate, plain HTTP without) and
prints the port on its first output line. Every request outside /_fake/ is recorded and answered
from the script of its path (the path without the query):

  POST /_fake/script    {"path": "/api/license/feedback", "replies": [reply, ...]}: the replies
                        answer that path's requests in order; the last one keeps answering
  POST /_fake/reset     forgets scripts and records
  GET  /_fake/requests  the recorded requests: method, path (with the query), headers
                        ([name, value] pairs), body (text)

A reply is an object of these optional members: status (200), headers ([[name, value]]), json (a
value sent as application/json), body (text) or body_b64 (bytes), silent (true: read the request
and close without answering), truncate (true: announce more body than is sent, then close).
A path without a script answers 404 with a JSON error body.
"""
import base64
import json
import ssl
import sys
import threading
from urllib.parse import urlsplit

import fakehttp

lock = threading.Lock()
state = {"scripts": {}, "requests": []}


class Handler(fakehttp.Handler):
    def handle_any(self):
        body = self.read_body()
        path = urlsplit(self.path).path
        if path.startswith("/_fake/"):
            return self.control(path[len("/_fake/"):], body)
        with lock:
            state["requests"].append(self.record(body))
            replies = state["scripts"].get(path)
            if replies:
                reply = replies.pop(0) if len(replies) > 1 else replies[0]
            else:
                reply = {"status": 404, "json": {"error": "not found"}}
        self.answer(reply)

    do_GET = handle_any
    do_POST = handle_any
    do_HEAD = handle_any

    def control(self, name, body):
        value = json.loads(body.decode("utf-8")) if body else None
        with lock:
            if name == "script":
                state["scripts"][value["path"]] = list(value["replies"])
            elif name == "reset":
                state.update(scripts={}, requests=[])
            elif name == "requests":
                self.send_json(state["requests"])
                return
            else:
                self.send_json({"error": "unknown control"}, 404)
                return
        self.send_json({"ok": True})

    def answer(self, reply):
        if reply.get("silent"):
            self.close_connection = True
            return
        headers = reply.get("headers")
        if "json" in reply:
            data = json.dumps(reply["json"], ensure_ascii=False).encode("utf-8")
            if headers is None:
                headers = [["Content-Type", "application/json"]]
        elif "body_b64" in reply:
            data = base64.b64decode(reply["body_b64"])
        else:
            data = reply.get("body", "").encode("utf-8")
        announced = len(data) + (10 if reply.get("truncate") else 0)
        self.send_body(reply.get("status", 200), data, headers or [], announced)
        if reply.get("truncate"):
            self.close_connection = True


def main():
    args = sys.argv[1:]
    wrap = None
    if "--cert" in args:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args[args.index("--cert") + 1], args[args.index("--key") + 1])
        wrap = lambda sock: context.wrap_socket(sock, server_side=True)  # noqa: E731
    fakehttp.serve(Handler, wrap)


if __name__ == "__main__":
    main()
