#!/usr/bin/env python3
"""A stand-in for the maker's AI service, for tests and benchmarks.

Listens on 127.0.0.1 on a free port and prints the port on its first output line. It answers
POST /api/ai/chat/completions with the non-streaming chat-completions exchange and records every
request. Tests script it through control routes:

  POST /_fake/script    a JSON array of replies, used one per request in order; when the list
                        is used up the default reply answers
  POST /_fake/default   one reply used when no scripted one is left
  GET  /_fake/requests  the recorded requests: method, path, headers ([name, value] pairs),
                        body (text) and body_b64
  POST /_fake/release   lets every held reply go on
  POST /_fake/reset     forgets the script, the default and the records
  GET  /_fake/waiting   how many replies are held now
  GET  /_fake/await?n=N answers once N replies are held (at most 30 seconds)

A reply is an object of these optional members:
  status (200), headers ([[name, value]]), content (text: a chat completion whose first choice
  says it), body (text) or body_b64 (bytes) instead of content, hold ("head": wait for a release
  before the head; "body": send the head and half of the body, then wait), truncate (true: announce
  more body than is sent, then close), silent (true: read the request and never answer).
"""
import base64
import json
import threading

import fakehttp

lock = threading.Lock()
state = {"script": [], "default": {"content": "好的"}, "requests": [], "waiting": 0}
released = threading.Condition(lock)
generation = [0]


def completion(content):
    return json.dumps({
        "id": "fake-1",
        "object": "chat.completion",
        "choices": [{"index": 0, "message": {"role": "assistant", "content": content},
                     "finish_reason": "stop"}],
        "usage": {"prompt_tokens": 1, "completion_tokens": 1, "total_tokens": 2},
    }, ensure_ascii=False).encode("utf-8")


def wait_release():
    with lock:
        mine = generation[0]
        state["waiting"] += 1
        released.notify_all()
        while generation[0] == mine:
            released.wait()
        state["waiting"] -= 1


class Handler(fakehttp.Handler):
    def do_GET(self):
        if self.path == "/_fake/requests":
            with lock:
                self.send_json(state["requests"])
        elif self.path.startswith("/_fake/await?n="):
            n = int(self.path.split("=", 1)[1])
            with lock:
                released.wait_for(lambda: state["waiting"] >= n, timeout=30)
                self.send_json({"waiting": state["waiting"]})
        elif self.path == "/_fake/waiting":
            with lock:
                self.send_json({"waiting": state["waiting"]})
        else:
            self.send_json({"error": "not found"}, 404)

    def do_POST(self):
        body = self.read_body()
        if self.path.startswith("/_fake/"):
            return self.control(self.path[len("/_fake/"):], body)
        with lock:
            state["requests"].append(
                dict(self.record(body), body_b64=base64.b64encode(body).decode("ascii")))
            reply = state["script"].pop(0) if state["script"] else state["default"]
        if self.path != "/api/ai/chat/completions":
            reply = {"status": 404, "body": "not found"}
        self.answer(reply)

    def control(self, name, body):
        value = json.loads(body.decode("utf-8")) if body else None
        with lock:
            if name == "script":
                state["script"] = list(value)
            elif name == "default":
                state["default"] = value
            elif name == "reset":
                state.update(script=[], default={"content": "好的"}, requests=[])
            elif name == "release":
                generation[0] += 1
                released.notify_all()
            else:
                self.send_json({"error": "unknown control"}, 404)
                return
        self.send_json({"ok": True})

    def answer(self, reply):
        if reply.get("silent"):
            wait_release()
            self.close_connection = True
            return
        if reply.get("hold") == "head":
            wait_release()
        if "body_b64" in reply:
            data = base64.b64decode(reply["body_b64"])
        elif "body" in reply:
            data = reply["body"].encode("utf-8")
        else:
            data = completion(reply.get("content", ""))
        headers = reply.get("headers")
        if headers is None:
            headers = [["Content-Type", "application/json"]]
        announced = len(data) + (10 if reply.get("truncate") else 0)
        status = reply.get("status", 200)
        if reply.get("hold") == "body":
            half = len(data) // 2
            self.send_body(status, data[:half], headers, announced)
            wait_release()
            self.wfile.write(data[half:])
            self.wfile.flush()
        else:
            self.send_body(status, data, headers, announced)
        if reply.get("truncate"):
            self.close_connection = True


def main():
    fakehttp.serve(Handler)


if __name__ == "__main__":
    main()
