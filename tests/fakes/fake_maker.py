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
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

lock = threading.Lock()
state = {"scripts": {}, "requests": []}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def send_json(self, value, status=200):
        data = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        body = self.read_body()
        path = urlsplit(self.path).path
        if path.startswith("/_fake/"):
            return self.control(path[len("/_fake/"):], body)
        with lock:
            state["requests"].append({
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("utf-8", "replace"),
            })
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
        self.send_response(reply.get("status", 200))
        for k, v in headers or []:
            self.send_header(k, v)
        announced = len(data) + (10 if reply.get("truncate") else 0)
        self.send_header("Content-Length", str(announced))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)
        self.wfile.flush()
        if reply.get("truncate"):
            self.close_connection = True


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    args = sys.argv[1:]
    if "--cert" in args:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args[args.index("--cert") + 1], args[args.index("--key") + 1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
