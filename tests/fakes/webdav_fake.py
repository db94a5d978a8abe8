"""A scripted WebDAV stand-in on 127.0.0.1 for replies a real server will not give. Prints its
port on the first line of standard output. Routes:
  /redirect-away/...  307 to the same path under http://localhost:<port>/landing (another host)
  /redirect-same/...  307 to http://127.0.0.1:<port>/landing (the same host)
  /landing...         207 (PROPFIND) or 200 with a small body; records the request
  /head-405           405 to every method
  /listing            404 whose body still names backups (href and display name)
  /partial.bak        promises 5000 bytes, sends 100 and closes
  /missing.bak        404
  /seen               JSON list of the recorded requests: path and Authorization header or null
  /full/...           507 to every method (a full quota)
  /odd/...            599 with the reason phrase "Custom Reason"
  /stall/...          a PUT's body is no longer read after its first bytes, and a DELETE is
                      never answered; a GET promises 10 MB, sends 2 KB and then nothing: the
                      peer stalls, never closing
"""
import json
import sys
import threading

import fakehttp

seen = []

LISTING = """<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">
<d:response><d:href>/listing/</d:href></d:response>
<d:response><d:href>/listing/harlunai_backup_20250101_090000_manual.bak</d:href>
<d:propstat><d:prop><d:displayname>harlunai_backup_20250101_090000_manual.bak</d:displayname>
</d:prop></d:propstat></d:response>
<d:response><d:href>/listing/notes.bak.txt</d:href></d:response>
</d:multistatus>"""


class Handler(fakehttp.Handler):
    def reply(self, status, body=b"", headers=()):
        self.send_body(status, body, headers)

    def stall(self):
        threading.Event().wait()  # never set: the connection stays open and silent

    def handle_any(self):
        port = self.server.server_address[1]
        path = self.path
        if path.startswith("/stall"):
            if self.command == "PUT":
                self.rfile.read(1024)
                return self.stall()
            if self.command == "DELETE":
                return self.stall()
            self.read_body()
            if self.command == "GET":
                self.send_response(200)
                self.send_header("Content-Length", str(10 << 20))
                self.end_headers()
                self.wfile.write(b"x" * 2048)
                self.wfile.flush()
                return self.stall()
            return self.reply(207)
        self.read_body()
        if path.startswith("/full"):
            return self.reply(507)
        if path.startswith("/odd"):
            self.send_response(599, "Custom Reason")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path.startswith("/redirect-away"):
            return self.reply(307, headers=[("Location", f"http://localhost:{port}/landing")])
        if path.startswith("/redirect-same"):
            return self.reply(307, headers=[("Location", f"http://127.0.0.1:{port}/landing")])
        if path.startswith("/landing"):
            seen.append({"path": path, "authorization": self.headers.get("Authorization")})
            return self.reply(207 if self.command == "PROPFIND" else 200, b"landing")
        if path.startswith("/head-405"):
            return self.reply(405)
        if path.startswith("/listing"):
            return self.reply(404, LISTING.encode(), [("Content-Type", "text/xml")])
        if path == "/partial.bak":
            self.send_body(200, b"x" * 100, announced=5000)
            self.close_connection = True
            return
        if path == "/seen":
            return self.reply(200, json.dumps(seen).encode(), [("Content-Type", "application/json")])
        return self.reply(404)

    do_GET = do_HEAD = do_PUT = do_PROPFIND = do_POST = do_MOVE = do_DELETE = handle_any


def main():
    fakehttp.serve(Handler)


if __name__ == "__main__":
    sys.exit(main())
