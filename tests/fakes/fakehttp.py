"""What the loopback fakes share: a quiet HTTP/1.1 handler with body, JSON and scripted-reply
helpers, and the server start that prints the port on the first output line."""
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def record(self, body):
        """The request as the fakes' /_fake/requests lists it."""
        return {
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
        }

    def send_body(self, status, data=b"", headers=(), announced=None):
        """Sends a whole reply; `announced` promises more bytes than `data` (a cut-off body)."""
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(data) if announced is None else announced))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)
        self.wfile.flush()

    def send_json(self, value, status=200):
        data = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self.send_body(status, data, [("Content-Type", "application/json")])


def serve(handler, wrap=None):
    """Serves on a free port of 127.0.0.1 until killed; `wrap` may replace the socket (TLS)."""
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    if wrap:
        server.socket = wrap(server.socket)
    print(server.server_address[1], flush=True)
    sys.stdout.flush()
    server.serve_forever()
