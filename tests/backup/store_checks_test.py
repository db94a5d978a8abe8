"""The store file as a tester damages it, on both roads of the program (the desktop dispatcher
through `pos-harness call`, and the LAN service of `pos-harness serve --lan`), and the backups
that must be found again and checked before they count. Usage: store_checks_test.py HARNESS"""
import contextlib
import fcntl
import json
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "soak"))
from harness import Store  # noqa: E402
from checkout_soak import Harness, start_lan  # noqa: E402  the soak's harness and LAN start

CUSTOMER = {"data": {"name": "周慧敏", "phone": "13800000001"}}
MISSING = "未找到数据库文件，但发现 {} 个备份：请从备份恢复，或确认新建空白门店"


def slurp(path):
    with open(path, "rb") as f:
        return f.read()


def spit(path, data):
    with open(path, "wb") as f:
        f.write(data)


def damage_middle(path, seed=7):
    """8 KiB of random bytes over the pages in the middle of the file."""
    data = bytearray(slurp(path))
    at = (len(data) // 2) & ~4095
    data[at:at + 8192] = random.Random(seed).randbytes(8192)
    spit(path, bytes(data))


def quick_check(path):
    try:
        db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
        try:
            return db.execute("PRAGMA quick_check").fetchone()[0]
        finally:
            db.close()
    except sqlite3.DatabaseError as e:
        return str(e)


def lan_answer(port, method, path, body=None):
    req = urllib.request.Request(f"http://127.0.0.1:{port}{path}", method=method,
                                 data=None if body is None else json.dumps(body).encode(),
                                 headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(req, timeout=30) as r:
            return r.status, json.loads(r.read() or b"null")
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"null")


def lan_refuses(harness, env, expected, what):
    """The LAN service started on a refused store: its health and its login answer 503 with
    the refusal's text."""
    web = tempfile.mkdtemp(prefix="web-")
    proc, port = start_lan(harness, env, web)
    try:
        for method, path, body in [("GET", "/api/health", None),
                                   ("POST", "/api/auth/login",
                                    {"username": "admin", "password": "x"})]:
            status, answer = lan_answer(port, method, path, body)
            assert (status, answer["error"]) == (503, expected), (what, path, status, answer)
    finally:
        proc.kill()
        proc.wait()
        shutil.rmtree(web)


@contextlib.contextmanager
def made_store(harness):
    """A store with one customer and one backup, its file folded whole (the harness has ended):
    the store, the backup and the store file's path."""
    store = Store(harness)
    try:
        store.ok("create_customer", CUSTOMER)
        backup = store.ok("create_backup", {"backupType": "manual", "destination": "local"})
        yield store, backup, os.path.join(store.data_dir, "harlunai.db")
    finally:
        store.close()


def check_refused_stores(harness):
    # Each kind of file the store must refuse, made from a sound store, and its text.
    def random_middle(path):
        damage_middle(path)
        assert quick_check(path) != "ok", "the damage must hit pages in use"

    def zero_length(path):
        spit(path, b"")

    def not_sqlite(path):
        spit(path, random.Random(3).randbytes(65536))

    def newer_schema(path):
        db = sqlite3.connect(path)
        db.execute("PRAGMA user_version = 99")
        db.commit()
        db.close()

    def removed(path):
        # Lost to a disk fault, an antivirus or a sync tool, with its log files.
        for suffix in ("", "-wal", "-shm"):
            with contextlib.suppress(FileNotFoundError):
                os.remove(path + suffix)

    kinds = [
        ("store removed beside its backup", removed, MISSING.format(1)),
        ("random bytes in the middle", random_middle, "数据库文件已损坏，请从备份恢复：{}"),
        ("zero-length file", zero_length, "数据库文件不是有效的门店数据：{}"),
        ("not a database", not_sqlite, "数据库文件不是有效的门店数据：{}"),
        ("newer schema", newer_schema, "数据库版本 99 高于本程序支持的版本 2，请升级程序"),
    ]
    for kind, spoil, text in kinds:
        with made_store(harness) as (store, _, db_file):
            spoil(db_file)
            before = slurp(db_file) if os.path.exists(db_file) else None
            expected = text.format(db_file)
            for name, args in [("create_customer", CUSTOMER), ("get_customers", {}),
                               ("pc_login", {"username": "admin", "password": "x"}),
                               ("create_backup", {"backupType": "manual", "destination": "local"}),
                               ("update_setting", {"key": "store_name", "value": "x"})]:
                assert store.err(name, args) == expected, (kind, name)
            # The backup list and the restore entry still answer.
            assert len(store.ok("list_backups")) == 1, kind

            lan_refuses(store.harness, store.env, expected, kind)
            after = slurp(db_file) if os.path.exists(db_file) else None
            assert after == before, f"{kind}: the refused store was written"


def remove_store(db_file):
    for suffix in ("", "-wal", "-shm"):
        with contextlib.suppress(FileNotFoundError):
            os.remove(db_file + suffix)


def check_a_lost_store_waits_for_the_owner(harness):
    # Neither a store nor a backup: a new store is made without asking.
    fresh = Store(harness)
    try:
        assert fresh.ok("get_customers")["data"] == []
        assert os.path.exists(os.path.join(fresh.data_dir, "harlunai.db"))
    finally:
        fresh.close()

    with made_store(harness) as (store, backup, db_file):
        # A second backup, in a folder of the owner's choice: found through its record.
        stick = tempfile.mkdtemp(prefix="stick-")
        try:
            store.ok("create_backup", {"backupType": "manual", "destination": stick})
            remove_store(db_file)
            assert store.err("get_customers") == MISSING.format(2)
            assert not os.path.exists(db_file), "a refused start made a store"
            # The restore brings the store back, and the refusal is over.
            assert store.ok("restore_backup", {"backupPath": backup["path"]}).startswith("数据恢复成功")
            assert [c["name"] for c in store.ok("get_customers")["data"]] == ["周慧敏"]

            # The other choice: a new blank store, the backups kept.
            remove_store(db_file)
            assert store.err("create_customer", CUSTOMER) == MISSING.format(2)
            assert store.ok("create_blank_store") == "已新建空白门店"
            assert store.ok("get_customers")["data"] == []
            assert quick_check(db_file) == "ok"
            assert len(store.ok("list_backups")) == 2
            # Only a lost store is replaced by a blank one.
            assert store.err("create_blank_store") == "只有未找到数据库文件时才能新建空白门店"
            assert store.ok("get_customers")["data"] == []
        finally:
            shutil.rmtree(stick)


def lines(store, calls):
    """The calls in one run of the program (`pos-harness lines`): one answer each, and nothing
    else on standard output."""
    text = "".join(json.dumps({"cmd": name, "args": args or {}}) + "\n" for name, args in calls)
    run = subprocess.run([store.harness, "lines"], input=text, env=store.env,
                         capture_output=True, text=True, check=True)
    out = run.stdout.splitlines()
    assert len(out) == len(calls), run.stdout
    return [json.loads(line) for line in out]


def has_index(db_file, name):
    with contextlib.closing(sqlite3.connect(db_file)) as c:
        return c.execute("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", (name,)).fetchone()[0] == 1


def check_the_running_program_takes_a_restored_store_as_a_start(harness):
    # The store a restore or a new blank store puts in place of a refused one is taken at once,
    # as a start takes a store: what an older backup lacks is made (here an index), the refusal
    # is over, and the start's own lines stay off the answers.
    with made_store(harness) as (store, _, db_file):
        older = os.path.join(store.backups_dir, "harlunai_backup_20250101_000000_manual.bak")
        shutil.copyfile(db_file, older)
        with contextlib.closing(sqlite3.connect(older)) as c:
            c.execute("DROP INDEX idx_customers_phone")
            c.commit()
        remove_store(db_file)
        refused, restored, listed = lines(store, [("get_customers", None),
                                                  ("restore_backup", {"backupPath": older}),
                                                  ("get_customers", None)])
        assert refused["err"].startswith("未找到数据库文件，但发现 "), refused
        assert restored["ok"].startswith("数据恢复成功"), restored
        assert [c["name"] for c in listed["ok"]["data"]] == ["周慧敏"]
        assert has_index(db_file, "idx_customers_phone")

        # A damaged store, found by the start's check, restored in the same run.
        damage_middle(db_file)
        refused, restored, listed = lines(store, [("get_customers", None),
                                                  ("restore_backup", {"backupPath": older}),
                                                  ("get_customers", None)])
        assert refused["err"] == "数据库文件已损坏，请从备份恢复：" + db_file, refused
        assert restored["ok"].startswith("数据恢复成功"), restored
        assert [c["name"] for c in listed["ok"]["data"]] == ["周慧敏"]

        remove_store(db_file)
        made, listed = lines(store, [("create_blank_store", None), ("get_customers", None)])
        assert made == {"ok": "已新建空白门店"}
        assert listed["ok"]["data"] == []


# Runs the harness with its data folder read-only: a read-only bind mount in a mount namespace
# of its own, which stops root as well as any other user.
READ_ONLY_RUN = """#!/bin/sh
dir="$1"; shift
exec unshare -m sh -c 'mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" && exec "$@"' \
    "$dir" "$@"
"""


def read_only_harness(harness, folder, work):
    """A harness whose data folder `folder` is read-only, or None when this machine cannot make
    one (no mount namespace; a plain folder mode does not stop root)."""
    script = os.path.join(work, "read-only-harness")
    spit(script, READ_ONLY_RUN.encode())
    os.chmod(script, 0o755)
    wrapper = os.path.join(work, "harness")
    spit(wrapper, f'#!/bin/sh\nexec "{script}" "{folder}" "{harness}" "$@"\n'.encode())
    os.chmod(wrapper, 0o755)
    probe = subprocess.run([script, folder, "sh", "-c", f'touch "{folder}/.probe"'],
                           capture_output=True)
    if probe.returncode == 0:
        os.remove(os.path.join(folder, ".probe"))
        return None
    if not os.path.isdir(folder) or b"Read-only" not in probe.stderr:
        return None
    return wrapper


def check_a_read_only_folder_is_told(harness):
    with made_store(harness) as (store, _, db_file):
        work = tempfile.mkdtemp(prefix="ro-")
        try:
            locked = read_only_harness(store.harness, store.data_dir, work)
            if locked is None:
                print("check_a_read_only_folder_is_told skipped: no read-only bind mount here",
                      flush=True)
                return
            before = slurp(db_file)
            expected = f"数据文件夹无法写入（只读或无权限）：{store.data_dir}"
            plain, store.harness = store.harness, locked
            try:
                for name, args in [("get_customers", {}), ("create_customer", CUSTOMER),
                                   ("pc_login", {"username": "admin", "password": "x"})]:
                    assert store.err(name, args) == expected, name
            finally:
                store.harness = plain
            lan_refuses(locked, store.env, expected, "read-only folder")
            assert slurp(db_file) == before
            # Writable again: the same store works as before.
            assert [c["name"] for c in store.ok("get_customers")["data"]] == ["周慧敏"]
        finally:
            shutil.rmtree(work)


def check_an_unwritable_store_file_is_told(harness):
    # A store file marked read-only (copied from a read-only medium) in a writable folder: the
    # start refuses it at once with its own text, on both roads and the login, instead of
    # failing every save one by one. The mode itself refuses, so root is refused as well.
    with made_store(harness) as (store, _, db_file):
        expected = f"数据库文件无法写入（只读或无权限）：{db_file}"
        os.chmod(db_file, 0o444)
        try:
            before = slurp(db_file)
            for name, args in [("get_customers", {}), ("create_customer", CUSTOMER),
                               ("pc_login", {"username": "admin", "password": "x"})]:
                assert store.err(name, args) == expected, name
            assert "Database initialization error: " + expected in store.last_stderr, \
                store.last_stderr
            lan_refuses(store.harness, store.env, expected, "read-only store file")
            assert slurp(db_file) == before
        finally:
            os.chmod(db_file, 0o600)
        assert [c["name"] for c in store.ok("get_customers")["data"]] == ["周慧敏"]


def journal_header_only():
    """A rollback journal as a first start cut early leaves it: its header (magic, no records,
    sector size 512) padded to one sector, no page."""
    head = bytes.fromhex("d9d505f920a163d7") + bytes(12) + (512).to_bytes(4, "big") + \
        (4096).to_bytes(4, "big")
    return head + bytes(512 - len(head))


def check_a_cut_first_start_is_made_anew(harness):
    # What an earlier first start cut by a power loss left: a zero-length store whose journal
    # holds nothing. Without backups it is a first start and made anew (a temporary store left
    # beside it goes too); beside a backup it may stand for a lost store and stays refused.
    for backups in (0, 1):
        store = Store(harness)
        try:
            if backups:
                store.ok("create_backup", {"backupType": "manual", "destination": "local"})
            else:
                store.ok("get_customers")
            db_file = os.path.join(store.data_dir, "harlunai.db")
            remove_store(db_file)
            spit(db_file, b"")
            spit(db_file + "-journal", journal_header_only())
            fresh = os.path.join(store.data_dir, ".harlunai.db.tmp-new")
            spit(fresh, b"x" * 4096)
            spit(fresh + "-journal", b"x" * 512)
            if backups:
                assert store.err("get_customers") == f"数据库文件不是有效的门店数据：{db_file}"
                assert os.path.getsize(db_file) == 0
                continue
            assert store.ok("get_customers")["data"] == []
            assert quick_check(db_file) == "ok"
            assert store.ok("pc_login", {"username": "admin", "password": "tovek582"})
            assert sorted(n for n in os.listdir(store.data_dir) if n.startswith(".harlunai")) == []
        finally:
            store.close()


def answer_line(program):
    """The next answer of a `pos-harness lines` program, past the start's own lines."""
    while True:
        line = program.proc.stdout.readline()
        assert line, "the program ended without answering"
        if line.startswith("{"):
            return json.loads(line)


def check_two_programs_choosing_a_blank_store_make_one(harness):
    # Two programs both found the store lost beside its backup and the owner chose a new blank
    # store in each: one makes it, the other is told the store appeared meanwhile. The folder
    # lock is held until both have asked, so the two requests meet at it.
    with made_store(harness) as (store, _, db_file):
        remove_store(db_file)
        programs = [Harness(store.harness, store.env) for _ in range(2)]
        try:
            for p in programs:
                assert p.call("get_customers") == {"err": MISSING.format(1)}
            with open(os.path.join(store.data_dir, "harlunai.db.lock"), "a") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX)
                for p in programs:
                    p.proc.stdin.write(json.dumps({"cmd": "create_blank_store", "args": {}}) + "\n")
                    p.proc.stdin.flush()
                fcntl.flock(lock, fcntl.LOCK_UN)
                answers = [answer_line(p) for p in programs]
            assert sorted(json.dumps(a, ensure_ascii=False) for a in answers) == sorted(
                [json.dumps({"ok": "已新建空白门店"}, ensure_ascii=False),
                 json.dumps({"err": "数据库已由另一程序创建，请重新打开"}, ensure_ascii=False)]), \
                answers
            assert quick_check(db_file) == "ok"
        finally:
            for p in programs:
                p.close()
        assert store.ok("get_customers")["data"] == []


def check_two_starts_on_an_empty_folder_make_one_store(harness):
    # Started together, each waits for the other's half-made file instead of reading it as
    # foreign: both end on the one sound store.
    for _ in range(5):
        store = Store(harness)
        try:
            procs = [subprocess.Popen([harness, "call", "get_customers", "{}"], env=store.env,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                     for _ in range(2)]
            answers = [json.loads(p.communicate()[0].strip().splitlines()[-1]) for p in procs]
            assert all(a.get("ok", {}).get("data") == [] for a in answers), answers
            assert quick_check(os.path.join(store.data_dir, "harlunai.db")) == "ok"
            assert "ok" in store.call("get_customers")
        finally:
            store.close()


def check_restore_replaces_a_damaged_store(harness):
    with made_store(harness) as (store, backup, db_file):
        damage_middle(db_file)
        damaged = slurp(db_file)
        answer = store.ok("restore_backup", {"backupPath": backup["path"]})
        assert answer.startswith("数据恢复成功"), answer
        assert quick_check(db_file) == "ok"
        assert [c["name"] for c in store.ok("get_customers")["data"]] == ["周慧敏"]
        # The damaged file was kept, sealed, as the restore's safety copy.
        safety = [b for b in store.ok("list_backups") if b["backup_type"] == "恢复前备份"]
        assert len(safety) == 1, safety
        assert slurp(safety[0]["path"]) != damaged


def check_damaged_images_are_refused(harness):
    with made_store(harness) as (store, _, db_file):
        # A plain copy of the store (bound to this computer by the backup made) with damage.
        image = os.path.join(store.backups_dir, "harlunai_backup_20250101_090000_manual.bak")
        shutil.copyfile(db_file, image)
        damage_middle(image)
        live = slurp(db_file)
        assert store.err("verify_backup", {"backupPath": image}) == "备份文件已损坏"
        assert store.err("restore_backup", {"backupPath": image}) == "备份文件已损坏"
        assert slurp(db_file) == live
        assert not [b for b in store.ok("list_backups") if b["backup_type"] == "恢复前备份"]


def check_leftovers_go_at_start(harness):
    with made_store(harness) as (store, _, _db):
        chosen = tempfile.mkdtemp(prefix="chosen-")
        store.ok("update_setting", {"key": "backup_path", "value": chosen})
        leftovers = [os.path.join(store.backups_dir, ".harlunai_backup_x_manual.bak.tmp-1f2e"),
                     os.path.join(store.backups_dir, ".keep.bak.tmp-download"),
                     os.path.join(store.data_dir, ".harlunai.db.tmp-77aa"),
                     # the record of backups, written under a temporary name by a killed backup
                     os.path.join(store.data_dir, ".backup_records.json.tmp-5d1c"),
                     os.path.join(chosen, ".harlunai_backup_y_auto.bak.tmp-9c")]
        kept = [os.path.join(store.backups_dir, "notes.txt"),
                os.path.join(chosen, ".other.tmp-1"), os.path.join(store.data_dir, ".hidden")]
        for p in leftovers + kept:
            spit(p, b"x" * 4096)
        listed = store.ok("list_backups")
        assert all(".tmp-" not in b["filename"] for b in listed), listed
        assert [p for p in leftovers if os.path.exists(p)] == []
        assert all(os.path.exists(p) for p in kept)
        shutil.rmtree(chosen)


def check_backups_are_found_again(harness):
    store = Store(harness)
    stick = tempfile.mkdtemp(prefix="stick-")
    try:
        for key, value in [("auto_backup", "false"), ("auto_backup_interval_hours", "24")]:
            store.ok("update_setting", {"key": key, "value": value})
        assert store.ok("get_backup_stats")["last_backup_time"] is None
        made = store.ok("create_backup", {"backupType": "manual", "destination": stick})
        listed = store.ok("list_backups")
        assert [b["path"] for b in listed] == [made["path"]], listed
        assert listed[0]["missing"] is False
        assert store.ok("get_backup_stats")["last_backup_time"] == listed[0]["created_at"]

        # The owner's automatic backup settings stay as they are through a restore.
        for key, value in [("auto_backup", "true"), ("auto_backup_interval_hours", "6")]:
            store.ok("update_setting", {"key": key, "value": value})
        store.ok("create_customer", CUSTOMER)
        assert store.ok("restore_backup", {"backupPath": made["path"]}).startswith("数据恢复成功")
        assert store.ok("get_customers")["data"] == []
        stats = store.ok("get_backup_stats")
        assert stats["auto_backup_enabled"] is True and stats["auto_backup_interval_hours"] == 6
        paths = [b["path"] for b in store.ok("list_backups")]
        assert made["path"] in paths and len(paths) == 2, paths  # and the safety copy

        # A backup whose file has gone stays listed as missing until it is deleted.
        os.remove(made["path"])
        gone = [b for b in store.ok("list_backups") if b["path"] == made["path"]]
        assert len(gone) == 1 and gone[0]["missing"] is True and gone[0]["verified"] is False
        store.ok("delete_backup", {"backupPath": made["path"]})
        assert made["path"] not in [b["path"] for b in store.ok("list_backups")]
    finally:
        shutil.rmtree(stick)
        store.close()


def main(harness):
    for check in [check_refused_stores, check_a_lost_store_waits_for_the_owner,
                  check_a_read_only_folder_is_told, check_an_unwritable_store_file_is_told,
                  check_a_cut_first_start_is_made_anew,
                  check_two_programs_choosing_a_blank_store_make_one,
                  check_two_starts_on_an_empty_folder_make_one_store,
                  check_restore_replaces_a_damaged_store,
                  check_the_running_program_takes_a_restored_store_as_a_start,
                  check_damaged_images_are_refused, check_leftovers_go_at_start,
                  check_backups_are_found_again]:
        check(harness)
        print(check.__name__, "ok", flush=True)


if __name__ == "__main__":
    main(sys.argv[1])
