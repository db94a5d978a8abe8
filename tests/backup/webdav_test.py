"""WebDAV transfers against a real `rclone serve webdav` on 127.0.0.1 and, for replies a real
server will not give, the scripted fake of tests/fakes. Usage: webdav_test.py HARNESS"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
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
        assert store.err("test_cloud_connection", {"config": config(base, "wrong")}) == \
            "连接返回状态码: 401 Unauthorized"
        assert store.err("upload_backup_to_cloud", {"config": config(base)}) == \
            "没有本地备份，请先创建本地备份"
        made = store.ok("create_backup", {"backupType": "manual", "destination": "local"})
        sent = store.ok("upload_backup_to_cloud", {"config": config(base)})
        assert sent == "云端备份上传成功: " + made["filename"], sent
        on_server = os.path.join(root.name, made["filename"])
        assert open(on_server, "rb").read() == open(made["path"], "rb").read()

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
                         {"config": dict(loaded, username="other")}).startswith(
            "连接返回状态码: 401")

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
        assert store.err("test_cloud_connection", {"config": loaded}).startswith(
            "连接返回状态码: 401")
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
        # The listing is read whatever its status; href and display name give two entries.
        listed = store.ok("list_cloud_backups", {"config": config(base + "/listing/")})
        name = "harlunai_backup_20250101_090000_manual.bak"
        assert listed == [{"name": name, "url": f"{base}/listing/{name}"}] * 2, listed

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
        with_fake(store)
    finally:
        store.close()
    print("webdav ok")


if __name__ == "__main__":
    sys.path.insert(0, HERE)
    main(sys.argv[1])
