"""WebDAV transfers against a real `rclone serve webdav` on 127.0.0.1 and, for replies a real
server will not give, the scripted fake of tests/fakes. Usage: webdav_test.py HARNESS"""
import base64
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from harness import Store

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE = os.path.join(HERE, "..", "fakes", "webdav_fake.py")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_rclone(root, port):
    proc = subprocess.Popen(["rclone", "serve", "webdav", root, "--addr", f"127.0.0.1:{port}",
                             "--user", "shop", "--pass", "s3cret"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    # rclone reports on standard error once it listens.
    for line in proc.stderr:
        if "started on" in line or "Serving" in line:
            break
    # Keep draining its log so that it never blocks on a full pipe.
    threading.Thread(target=lambda: proc.stderr.read(), daemon=True).start()
    return proc


def config(url, password="s3cret", provider="webdav", username="shop"):
    return {"provider": provider, "url": url, "username": username, "password": password,
            "auto_upload": True, "interval_hours": 12}


def with_rclone(store, harness):
    root = tempfile.TemporaryDirectory(prefix="dav-")
    port = free_port()
    server = start_rclone(root.name, port)
    try:
        base = f"http://127.0.0.1:{port}/"
        assert store.ok("test_cloud_connection", {"config": config(base)}) == "WebDAV 连接成功"
        assert store.err("upload_backup_to_cloud", {"config": config(base)}) == \
            "没有本地备份，请先创建本地备份"
        # A wrong password is an error on every call, never an empty list.
        # (The upload's turn comes once there is a local backup to send.)
        for name, args in [("test_cloud_connection", {}), ("list_cloud_backups", {}),
                           ("download_cloud_backup", {"url": base + "any.bak",
                                                      "filename": "any.bak"})]:
            assert store.err(name, dict(args, config=config(base, "wrong"))) == AUTH_FAILED, name
        made = store.ok("create_backup", {"backupType": "manual", "destination": "local"})
        assert store.err("upload_backup_to_cloud", {"config": config(base, "wrong")}) == \
            AUTH_FAILED
        # Before each upload the temporary files of killed uploads older than a day go; a
        # fresh one (an upload under way elsewhere) and every other name stay.
        day_ago = time.time() - 2 * 86400
        stale = "harlunai_backup_20240101_000000_manual.bak.part"
        for name, modified in [(stale, day_ago),
                               ("harlunai_backup_20240102_000000_manual.bak.part", None),
                               ("harlunai_backup_a-b.bak.part", day_ago),
                               ("notes.bak.part", day_ago)]:
            path = os.path.join(root.name, name)
            open(path, "wb").write(b"partial")
            if modified:
                os.utime(path, (modified, modified))
        kept = set(os.listdir(root.name)) - {stale}
        sent = store.ok("upload_backup_to_cloud", {"config": config(base)})
        assert sent == "云端备份上传成功: " + made["filename"], sent
        on_server = os.path.join(root.name, made["filename"])
        assert open(on_server, "rb").read() == open(made["path"], "rb").read()
        # The upload went through its temporary name, which is gone.
        assert set(os.listdir(root.name)) == kept | {made["filename"]}, os.listdir(root.name)

        # The password is stored sealed and never handed out; the loaded configuration (empty
        # password) still authenticates against the same server and user.
        loaded = store.ok("get_cloud_backup_config")
        assert loaded == {"provider": "webdav", "url": base, "username": "shop", "password": "",
                          "auto_upload": True, "interval_hours": 12,
                          "last_upload": loaded["last_upload"]}, loaded
        settings = store.ok("get_settings")
        assert "cloud_backup_password" not in settings
        stored = subprocess.run(["sqlite3", os.path.join(store.data_dir, "harlunai.db"),
                                 "SELECT value FROM settings WHERE key='cloud_backup_password'"],
                                capture_output=True, text=True).stdout.strip()
        assert stored and "s3cret" not in stored
        assert store.ok("test_cloud_connection", {"config": loaded}) == "WebDAV 连接成功"
        # Another user name, or another address, gets no stored password.
        assert store.err("test_cloud_connection",
                         {"config": dict(loaded, username="other")}) == AUTH_FAILED

        listed = store.ok("list_cloud_backups", {"config": loaded})
        names = {e["name"] for e in listed}
        assert names == {made["filename"]}, listed
        assert all(e["url"] == base.rstrip("/") + "/" + e["name"] for e in listed)

        os.remove(made["path"])
        got = store.ok("download_cloud_backup", {"url": listed[0]["url"],
                                                 "filename": made["filename"],
                                                 "config": loaded})
        assert got == "已下载到: " + made["path"], got
        assert store.ok("verify_backup", {"backupPath": made["path"]}).startswith("备份验证通过")

        # Rewriting the stored address drops the stored password.
        store.ok("update_setting", {"key": "cloud_backup_url", "value": base + "x/"})
        store.ok("update_setting", {"key": "cloud_backup_url", "value": base})
        assert store.err("test_cloud_connection", {"config": loaded}) == AUTH_FAILED
    finally:
        server.terminate()
        server.wait()
        root.cleanup()


AUTH_FAILED = "云端认证失败，请检查账号和密码"


class ThrottledProxy:
    """A loopback proxy in front of a real server that passes the first `limit` bytes of each
    request and then holds the rest: an upload that is still under way when the test kills the
    program. `passed` is set once the limit is reached."""

    def __init__(self, target_port, limit):
        self.target_port = target_port
        self.limit = limit
        self.passed = threading.Event()
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen()
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.sock.accept()
            threading.Thread(target=self.pipe, args=(client,), daemon=True).start()

    def pipe(self, client):
        upstream = socket.create_connection(("127.0.0.1", self.target_port))
        threading.Thread(target=self.back, args=(upstream, client), daemon=True).start()
        sent = 0
        while True:
            data = client.recv(65536)
            if not data:
                upstream.close()
                return
            room = self.limit - sent
            if room > 0:
                upstream.sendall(data[:room])
                sent += min(room, len(data))
            if sent >= self.limit:
                self.passed.set()

    @staticmethod
    def back(upstream, client):
        while True:
            data = upstream.recv(65536)
            if not data:
                client.close()
                return
            client.sendall(data)


def with_rclone_faults(store):
    root = tempfile.TemporaryDirectory(prefix="dav-")
    port = free_port()
    server = start_rclone(root.name, port)
    try:
        base = f"http://127.0.0.1:{port}/"
        made = store.ok("create_backup", {"backupType": "manual", "destination": "local"})
        good = open(made["path"], "rb").read()

        # An upload killed midway leaves no listed file.
        proxy = ThrottledProxy(port, 64 * 1024)
        proxied = f"http://127.0.0.1:{proxy.port}/"
        run = subprocess.Popen([store.harness, "call", "upload_backup_to_cloud",
                                json.dumps({"config": config(proxied)})], env=store.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            assert proxy.passed.wait(60), "the upload never started"
        finally:
            run.kill()
            run.wait()
        assert store.ok("list_cloud_backups", {"config": config(base)}) == []

        # A truncated copy or a web page under a backup's name never replaces the local one.
        name = made["filename"]
        for bad in [good[:len(good) // 2], b"<html><body>Login</body></html>" * 64]:
            put = urllib.request.Request(base + name, data=bad, method="PUT", headers={
                "Authorization": "Basic " + base64.b64encode(b"shop:s3cret").decode()})
            urllib.request.urlopen(put, timeout=30).close()
            err = store.err("download_cloud_backup",
                            {"url": base + name, "filename": name, "config": config(base)})
            assert err == "下载的备份文件无效", err
            assert open(made["path"], "rb").read() == good
            assert sorted(os.listdir(store.backups_dir)) == sorted(
                [name, name.replace(".bak", ".manifest.json")]), os.listdir(store.backups_dir)
    finally:
        server.terminate()
        server.wait()
        root.cleanup()


def with_fake(store):
    fake = subprocess.Popen([sys.executable, FAKE], stdout=subprocess.PIPE, text=True)
    try:
        port = int(fake.stdout.readline())
        base = f"http://127.0.0.1:{port}"
        # Redirects are followed, but the credentials never reach another host name.
        assert store.ok("test_cloud_connection",
                        {"config": config(base + "/redirect-away")}) == "WebDAV 连接成功"
        assert store.ok("test_cloud_connection",
                        {"config": config(base + "/redirect-same")}) == "WebDAV 连接成功"
        seen = json.load(urllib.request.urlopen(base + "/seen"))
        assert len(seen) == 2, seen
        assert seen[0]["authorization"] is None, seen
        assert seen[1]["authorization"] and seen[1]["authorization"].startswith("Basic "), seen

        assert store.ok("test_cloud_connection",
                        {"config": config(base + "/head-405", provider="custom")}) == \
            "服务器连接成功"
        assert store.err("test_cloud_connection", {"config": config(base + "/head-405")}) == \
            "连接返回状态码: 405 Method Not Allowed"
        # A refused listing is an error even when its page names backups.
        assert store.err("list_cloud_backups", {"config": config(base + "/listing/")}) == \
            "获取列表失败，状态码: 404 Not Found"

        # A body cut short never takes the place of a complete file.
        target = os.path.join(store.backups_dir, "keep.bak")
        os.makedirs(store.backups_dir, exist_ok=True)
        open(target, "wb").write(b"complete")
        err = store.err("download_cloud_backup", {"url": base + "/partial.bak",
                                                  "filename": "keep.bak", "config": config(base)})
        assert err.startswith("下载失败: "), err
        assert store.err("download_cloud_backup", {"url": base + "/missing.bak",
                                                   "filename": "keep.bak",
                                                   "config": config(base)}) == \
            "下载失败，状态码: 404 Not Found"
        assert open(target, "rb").read() == b"complete"
        assert sorted(os.listdir(store.backups_dir)) == ["keep.bak"], os.listdir(store.backups_dir)
        # A full quota, a status of the server's own and a peer that stops: their texts, each
        # told within the stall time (shortened for the test) rather than a fixed time-out.
        store.ok("create_backup", {"backupType": "manual", "destination": "local"})
        store.env["HARLUN_CLOUD_STALL_SECONDS"] = "2"
        for url, name, args, text in [
                (base + "/full", "upload_backup_to_cloud", {}, "云端存储空间不足"),
                (base + "/odd", "upload_backup_to_cloud", {}, "上传失败，状态码: 599 Custom Reason"),
                (base + "/stall", "upload_backup_to_cloud", {}, "云端传输超时"),
                (base, "download_cloud_backup", {"url": base + "/stall/x.bak",
                                                 "filename": "keep.bak"}, "云端传输超时")]:
            started = time.monotonic()
            assert store.err(name, dict(args, config=config(url))) == text, (url, name)
            assert time.monotonic() - started < 40, (url, name)
            if url.endswith("/stall") and name == "upload_backup_to_cloud":
                # The frozen server's clean-up DELETE ended by its own total time-out, not by a
                # second stall ("Operation too slow").
                assert re.search(r"云端临时文件未能删除：\S*/stall/harlunai_backup_\w+\.bak\.part："
                                 r"Operation timed out after \d+ milliseconds",
                                 store.last_stderr), store.last_stderr
        # The whole give-up is bounded by the stall time: the stall rule of the transfer, the
        # second it may take to look, and the clean-up's time-out, read from the requests' trace
        # (a 3 s stall of the frozen server, and the program's own 30 s where a full
        # quota brings the clean-up at once).
        for stall, url in [("3", base + "/stall"), (None, base + "/full")]:
            trace = os.path.join(store.home.name, "http-trace.jsonl")
            env = dict(store.env, HARLUN_HTTP_TRACE=trace)
            if stall is None:
                env.pop("HARLUN_CLOUD_STALL_SECONDS", None)
            else:
                env["HARLUN_CLOUD_STALL_SECONDS"] = stall
            plain, store.env = store.env, env
            try:
                store.err("upload_backup_to_cloud", {"config": config(url)})
            finally:
                store.env = plain
            with open(trace) as f:
                sent = [json.loads(line) for line in f]
            os.remove(trace)
            put = [r for r in sent if r["method"] == "PUT"]
            delete = [r for r in sent if r["method"] == "DELETE" and r["url"].endswith(".part")]
            assert len(put) == 1 and len(delete) == 1, sent
            limit = 1000 * int(stall or 30)
            assert 0 < put[0]["stall_ms"] and put[0]["stall_ms"] + 1000 + \
                delete[0]["timeout_ms"] <= limit, (url, sent)
        del store.env["HARLUN_CLOUD_STALL_SECONDS"]
        assert open(target, "rb").read() == b"complete"
        for bad in ["", ".", "..", "a/b", "a\\b", "c:d"]:
            assert store.err("download_cloud_backup", {"url": base + "/landing",
                                                       "filename": bad,
                                                       "config": config(base)}) == "文件名无效"
    finally:
        fake.terminate()
        fake.wait()


def main(harness):
    store = Store(harness)
    try:
        with_rclone(store, harness)
    finally:
        store.close()
    store = Store(harness)
    try:
        with_rclone_faults(store)
    finally:
        store.close()
    store = Store(harness)
    try:
        with_fake(store)
    finally:
        store.close()
    print("webdav ok")


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    main(sys.argv[1])
