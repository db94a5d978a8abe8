#!/usr/bin/env python3
"""Writes killed with SIGKILL at random points: the store must come back whole.

Each write kind (a checkout, a device's checkout run once for its request key, a void, an
industry template, a payroll month, the start of an older store whose tables are rebuilt, a
backup restore) runs in `pos-harness lines` on a copy
of a prepared store, with tests/crash/crashpoint.c preloaded. A clean run counts the calls that
change files during the write; every trial then kills the program at a call drawn uniformly
from that count (just before or just after it, so the last flushes and renames of the commit
are hit as well as the first page writes). After each kill:

  - the store opens in SQLite and `PRAGMA integrity_check` answers ok, and the program starts
    on it and answers (every N-th trial with --start-every N);
  - every table (all rows, and the schema) equals either the snapshot of a clean run without
    the write or the snapshot of a clean run with it; the columns that differ between two clean
    runs of the same write (fresh ids) are left out of the comparison;
  - a started migration is finished at the next start: the store then equals the clean one;
  - a restore leaves the old or the restored store, and once restored its safety copy is there
    and passes the program's own verification; killed in its copy (the backup written into a
    new file beside the store, its container checked by that copy), the old store is as it was
    and the program starts on it and clears the new file. Every other restore kill is at evenly
    spread calls, and a run in which none landed in the copy fails.

    crash_test.py PATH/pos-harness PATH/libpos_crashpoint.so [--kills N] [--kinds a,b]
                  [--seed S] [--figures] [--start-every N]

A last kind, `first_start`, is the program's first start on an empty folder (run_first_start):
killed at counted calls spread over the start and at random moments, it must leave no store
file or a whole seeded one, and the next start a whole seeded store.

A first kind, `control`, adds two employees with two commands (two transactions) and must be
seen half done by some kill, or the comparison is blind. --kills is the number of kills per
kind. Every failure names the kind, the seed and the call
number, and `--kinds KIND --seed S --kills N` replays it. --figures prints the figures of the
run (kills, partial writes, lost rows) as one line per kind. Exits 1 on any failure.
"""

import argparse
import collections
import json
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "soak"))
from checkout_soak import Harness, summaries_differ  # noqa: E402  shared with the soak

NOW = "2025-03-14 16:05:12"
MONTH = "2025-03"
MACHINE = "crash-test-machine"
STORE = os.path.join(".harlun-pos", "harlunai.db")
# The harness's read used to see that a start is over and the program answers.
PROBE = ("get_employees", {})


class Failure(Exception):
    pass


def base_env(home):
    env = dict(os.environ, HOME=home, TZ="Asia/Shanghai", HARLUN_NOW=NOW,
               HARLUN_MACHINE_ID=MACHINE)
    env.pop("USERPROFILE", None)
    for k in ("LD_PRELOAD", "CRASH_AT", "CRASH_AFTER", "CRASH_ARM_LINE", "CRASH_COUNT_FILE"):
        env.pop(k, None)
    return env


def ok(answer, what):
    if answer is None:
        raise Failure(f"{what}: the program ended without answering")
    if "err" in answer:
        raise Failure(f"{what}: {answer['err']}")
    return answer["ok"]


def run_lines(harness, home, calls, env_extra=None):
    """Starts `pos-harness lines`, sends the calls one by one and ends it; the answers (None
    for a call the process died in) and the exit code."""
    env = base_env(home)
    env.update(env_extra or {})
    h = Harness(harness, env)
    answers = []
    try:
        for cmd, args in calls:
            try:
                answers.append(h.call(cmd, args))
            except (RuntimeError, BrokenPipeError):
                answers.append(None)
                break
    finally:
        try:
            h.proc.stdin.close()
        except BrokenPipeError:
            pass
        code = h.proc.wait(timeout=120)
        h.proc.stdout.close()
    return answers, code


def assert_starts(harness, home, where, what):
    """The program starts on the store of `home` and answers the probe."""
    answers, code = run_lines(harness, home, [PROBE])
    if code != 0 or not answers or answers[0] is None or "err" in answers[0]:
        raise Failure(f"{where}: {what}: {answers} (exit {code})")


def count_end(figures, code, where):
    """Counts how a trial's program ended: killed, or done before its kill came."""
    if code == -9:
        figures["kills"] += 1
    elif code == 0:
        figures["unkilled"] += 1
    else:
        raise Failure(f"{where}: the program ended with {code}")


# ---- Snapshots ----

def open_store(home):
    return sqlite3.connect(f"file:{os.path.join(home, STORE)}?mode=rw", uri=True, timeout=30)


def snapshot(home):
    """Every table's rows and the schema; also the integrity check's answer."""
    con = open_store(home)
    try:
        check = [r[0] for r in con.execute("PRAGMA integrity_check")]
        tables = {}
        schema = con.execute("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT "
                             "LIKE 'sqlite_%' ORDER BY type, name").fetchall()
        tables["<schema>"] = (("type", "name", "tbl_name", "sql"), schema)
        for (name,) in con.execute("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                   "NOT LIKE 'sqlite_%' ORDER BY name").fetchall():
            cur = con.execute(f'SELECT * FROM "{name}"')
            cols = tuple(d[0] for d in cur.description)
            tables[name] = (cols, cur.fetchall())
    finally:
        con.close()
    return check, tables


def volatile_columns(a, b, into):
    """Adds to `into` the (table, column) pairs whose values differ between two clean runs."""
    for name in set(a) | set(b):
        if name not in a or name not in b:
            continue
        (cols_a, rows_a), (cols_b, rows_b) = a[name], b[name]
        if cols_a != cols_b or len(rows_a) != len(rows_b):
            continue
        for i, col in enumerate(cols_a):
            if sorted(map(repr, (r[i] for r in rows_a))) != sorted(map(repr, (r[i] for r in rows_b))):
                into.add((name, col))


def masked(tables, volatile):
    """Each table as its column names and the sorted multiset of its rows, volatile columns
    blanked."""
    out = {}
    for name, (cols, rows) in tables.items():
        hide = [i for i, c in enumerate(cols) if (name, c) in volatile]
        keyed = []
        for r in rows:
            r = list(r)
            for i in hide:
                r[i] = "<fresh>"
            keyed.append(repr(tuple(r)))
        out[name] = (cols, sorted(keyed))
    return out


def lost_rows(before, after, now):
    """Rows of `before` that are missing from `now` although the clean write keeps them."""
    lost = 0
    for name, (cols, rows) in before.items():
        if name == "<schema>":
            continue
        now_cols, now_rows = now.get(name, (None, []))
        after_cols, after_rows = after.get(name, (None, []))
        if now_cols != cols:
            # Gone or of another shape: counted by numbers alone.
            lost += max(0, min(len(rows), len(after_rows)) - len(now_rows))
            continue
        gone = collections.Counter(rows) - collections.Counter(now_rows)
        if after_cols == cols:
            gone -= collections.Counter(rows) - collections.Counter(after_rows)
        lost += sum(gone.values())
    return lost


def differing_tables(a, b):
    return sorted(n for n in set(a) | set(b) if a.get(n) != b.get(n))


# ---- The write kinds ----

class Kind:
    """One write: how its store is prepared, the lines sent before it and the write itself."""
    name = ""
    arm_line = 2  # the input line that starts the write: the probe is line 1
    starts = False  # whether the program's start is the write
    control = False  # a write made non-atomic on purpose, to show that halves are seen
    # Every other kill at evenly spread calls instead of a random one, so that no stretch of the
    # write longer than 2 * calls / kills calls is left unreached (the part blind_spots asks for).
    spread = False

    def prepare(self, harness, home):
        raise NotImplementedError

    def write(self, home):
        """The (cmd, args) of the write, or None when the start itself is the write."""
        raise NotImplementedError

    def lines(self, home, with_write):
        calls = [PROBE]
        if with_write and self.write(home):
            calls.append(self.write(home))
        return calls

    def check_answer(self, answer):
        ok(answer, self.name)

    def extra_checks(self, harness, home, state):
        """Checks of the kind itself on a killed trial; `state` is 'before' or 'after'."""

    def blind_spots(self):
        """After the trials: the parts of the write no kill reached although the kind needs
        them reached (each one a failure)."""
        return []


def seed_catalogue(harness, home, employees=2):
    """Staff through the program, then a service, goods and a customer with money."""
    ids = []
    calls = [("create_employee", {"data": {"name": f"技师{i + 1}", "role": "technician",
                                           "baseSalary": 3000 + 500 * i, "commissionRate": 0.1}})
             for i in range(employees)]
    answers, _ = run_lines(harness, home, calls)
    for a in answers:
        ids.append(ok(a, "create_employee")["id"])
    con = open_store(home)
    with con:
        con.execute("INSERT INTO products (id, name, category, type, price, stock_quantity, "
                    "created_at, updated_at) VALUES ('svc-face', '面部护理', '护理', 'service', "
                    "100, NULL, ?1, ?1)", (NOW,))
        con.execute("INSERT INTO products (id, name, category, type, price, stock_quantity, "
                    "created_at, updated_at) VALUES ('goods-serum', '精华液', '商品', 'product', "
                    "30, 50, ?1, ?1)", (NOW,))
        con.execute("INSERT INTO service_commission_rates (id, service_id, employee_id, "
                    "commission_rate, is_active, created_at, updated_at) VALUES ('scr1', "
                    "'svc-face', NULL, 0.2, 1, ?1, ?1)", (NOW,))
        con.execute("INSERT INTO customers (id, name, phone, points, balance, total_spending, "
                    "visit_count, join_date, created_at, updated_at) VALUES ('cust1', '顾客', "
                    "'13800000001', 1000, 1000, 0, 0, '2025-01-01', ?1, ?1)", (NOW,))
    con.close()
    return ids


def checkout_request(technician):
    return {"data": {
        "customer_id": "cust1",
        "items": [{"type": "service", "item_id": "svc-face", "item_name": "面部护理",
                   "price": 100.0, "technician_id": technician},
                  {"type": "product", "item_id": "goods-serum", "item_name": "精华液",
                   "price": 30.0, "quantity": 2}],
        "points_used": 100,
        "payments": [{"method": "balance", "amount": 50.0},
                     {"method": "cash", "amount": 109.0}]}}


class Checkout(Kind):
    name = "checkout"

    def prepare(self, harness, home):
        self.technician = seed_catalogue(harness, home)[0]

    def write(self, home):
        return ("create_order", checkout_request(self.technician))


class KeyedCheckout(Kind):
    """A device's checkout run once for its request key: the order and the kept answer commit
    together, so a kill leaves both or neither, and the same request again answers the kept
    answer without a second order."""
    name = "keyed_checkout"

    def prepare(self, harness, home):
        self.technician = seed_catalogue(harness, home)[0]

    def write(self, home):
        return ("harness_once", {"key": "cart-1", "command": "create_order",
                                 "args": checkout_request(self.technician)})

    def extra_checks(self, harness, home, state):
        con = open_store(home)
        orders = [r[0] for r in con.execute("SELECT id FROM orders")]
        kept = con.execute("SELECT body FROM device_request_keys").fetchall()
        con.close()
        answers, code = run_lines(harness, home, [self.write(home)])
        con = open_store(home)
        now = [r[0] for r in con.execute("SELECT id FROM orders")]
        con.close()
        if code != 0 or not answers or answers[0] is None:
            raise Failure(f"{self.name}: the retry did not answer (exit {code})")
        order = ok(answers[0], f"{self.name} retry")["order"]["id"]
        if state == "after":
            # The kept answer, byte for byte, and no second order.
            if json.dumps(answers[0]) != json.dumps(json.loads(kept[0][0])) or now != orders:
                raise Failure(f"{self.name}: the retry after a kill wrote again or answered "
                              f"otherwise: {order} / {orders} -> {now}")
        elif len(now) != len(orders) + 1 or order not in now:
            raise Failure(f"{self.name}: the retry of a write the kill undid did not run")


class Void(Kind):
    name = "void"

    def prepare(self, harness, home):
        tech = seed_catalogue(harness, home)[0]
        answers, _ = run_lines(harness, home, [("create_order", checkout_request(tech))])
        self.order = ok(answers[0], "create_order")["order"]["id"]

    def write(self, home):
        return ("void_order", {"id": self.order, "operatorId": "crash-test"})


class Template(Kind):
    name = "template"

    def prepare(self, harness, home):
        answers, _ = run_lines(harness, home, [("get_industry_templates", {})])
        templates = ok(answers[0], "get_industry_templates")
        # The largest template: the most rows in one transaction.
        def size(t):
            return sum(len(t.get(k) or []) for k in ("services", "employees", "products"))
        self.template = max(templates, key=size)["id"]

    def write(self, home):
        return ("apply_industry_template", {"templateId": self.template})


class Payroll(Kind):
    name = "payroll"

    def prepare(self, harness, home):
        techs = seed_catalogue(harness, home, employees=6)
        calls = [("create_order", checkout_request(t)) for t in techs[:3]]
        answers, _ = run_lines(harness, home, calls)
        for a in answers:
            ok(a, "create_order")
        # One month already generated and one payroll confirmed: the upsert meets both.
        answers, _ = run_lines(harness, home, [("generate_payroll", {"month": MONTH})])
        first = ok(answers[0], "generate_payroll")[0]["id"]
        answers, _ = run_lines(harness, home, [
            ("update_payroll", {"id": first, "data": {"status": "confirmed"}}),
            ("create_order", checkout_request(techs[4]))])
        for a in answers:
            ok(a, "update_payroll / create_order")

    def write(self, home):
        return ("generate_payroll", {"month": MONTH})


# Older shapes: the current definition with the constraint an older release had.
OLD_SHAPES = [
    ("orders", "customer_id TEXT,", "customer_id TEXT NOT NULL,"),
    ("appointments", "technician_id TEXT,", "technician_id TEXT NOT NULL,"),
    ("connected_devices", "device_type TEXT NOT NULL,",
     "device_type TEXT NOT NULL CHECK(device_type IN ('mobile', 'tablet')),"),
]


class Migration(Kind):
    name = "migration"
    arm_line = 0  # counted from the start on
    starts = True

    def prepare(self, harness, home):
        techs = seed_catalogue(harness, home)
        con = open_store(home)
        con.execute("PRAGMA foreign_keys = OFF")
        with con:
            for i in range(300):
                con.execute("INSERT INTO orders (id, order_no, customer_id, total_amount, "
                            "final_amount, status, payment_status, created_at) VALUES (?1, ?2, "
                            "'cust1', 10, 10, 'completed', 'paid', ?3)",
                            (f"old-order-{i}", f"ORD-OLD-{i:05d}", NOW))
                con.execute("INSERT INTO order_items (id, order_id, type, item_id, item_name, "
                            "price, quantity, subtotal, created_at) VALUES (?1, ?2, 'product', "
                            "'goods-serum', '精华液', 10, 1, 10, ?3)",
                            (f"old-item-{i}", f"old-order-{i}", NOW))
                con.execute("INSERT INTO appointments (id, customer_id, technician_id, "
                            "appointment_time, created_at, updated_at) VALUES (?1, 'cust1', ?2, "
                            "?3, ?3, ?3)", (f"old-appt-{i}", techs[i % 2], NOW))
            for i in range(40):
                con.execute("INSERT INTO connected_devices (id, device_name, device_type, "
                            "auth_token, connected_at, last_seen) VALUES (?1, ?2, 'mobile', ?3, "
                            "?4, ?4)", (f"dev-{i}", f"手机{i}", f"token-{i}", NOW))
            for table, now_text, old_text in OLD_SHAPES:
                (sql,) = con.execute("SELECT sql FROM sqlite_master WHERE type = 'table' AND "
                                     "name = ?1", (table,)).fetchone()
                if now_text not in sql:
                    raise Failure(f"migration fixture: {table} no longer reads {now_text!r}")
                rows = con.execute(f'SELECT * FROM "{table}"').fetchall()
                con.execute(f'DROP TABLE "{table}"')
                con.execute(sql.replace(now_text, old_text, 1))
                if rows:
                    marks = ", ".join("?" * len(rows[0]))
                    con.executemany(f'INSERT INTO "{table}" VALUES ({marks})', rows)
        con.close()

    def write(self, home):
        return None

    def lines(self, home, with_write):
        # Without the write: the old store as it lies (nothing is started on it).
        return [PROBE] if with_write else []


class Restore(Kind):
    name = "restore"
    spread = True

    def prepare(self, harness, home):
        seed_catalogue(harness, home)
        answers, _ = run_lines(harness, home, [("create_backup", {"backupType": "manual", "destination": "local"})])
        path = ok(answers[0], "create_backup")["path"]
        self.backup = os.path.relpath(path, home)
        # The live store moves on after the backup: a restore changes rows of several tables.
        con = open_store(home)
        with con:
            for i in range(200):
                con.execute("INSERT INTO customers (id, name, phone, join_date, created_at, "
                            "updated_at) VALUES (?1, ?2, ?3, '2025-03-01', ?4, ?4)",
                            (f"late-{i}", f"新顾客{i}", f"1390000{i:04d}", NOW))
            con.execute("UPDATE products SET stock_quantity = 7 WHERE id = 'goods-serum'")
            con.execute("DELETE FROM service_commission_rates")
        con.close()

    # Kills that landed while the backup was being copied into its new file beside the store.
    mid_copy = 0

    def write(self, home):
        return ("restore_backup", {"backupPath": os.path.join(home, self.backup)})

    def blind_spots(self):
        if self.mid_copy == 0:
            return [f"{self.name}: no kill landed in the restore's copy; the kills do not reach "
                    f"the part that writes the backup beside the store"]
        return []

    def safety_copies(self, home):
        folder = os.path.join(home, ".harlun-pos", "backups")
        return sorted(n for n in os.listdir(folder)
                      if n.endswith("_pre_restore.bak") and not n.startswith("."))

    def extra_checks(self, harness, home, state):
        copies = self.safety_copies(home)
        if state == "before" and any(n.startswith(".harlunai.db.tmp-") for n in leftovers(home)):
            # Killed in the copy (checked beside it, the backup's container authenticated by
            # it): the old store is untouched, the program starts on it and clears the copy.
            self.mid_copy += 1
            assert_starts(harness, home, "a kill in the restore's copy",
                          "the program does not start on the old store")
            if leftovers(home):
                raise Failure(f"the start after a kill in the restore's copy left {leftovers(home)}")
            if self.safety_copies(home) != copies:
                raise Failure("the start after a kill in the restore's copy changed the safety "
                              "copies")
        if state != "after":
            return
        if not copies:
            raise Failure("the store was restored but no safety copy is there")
        path = os.path.join(home, ".harlun-pos", "backups", copies[-1])
        answers, _ = run_lines(harness, home, [("verify_backup", {"backupPath": path})])
        if answers[0] is None or "err" in answers[0]:
            raise Failure(f"the safety copy {copies[-1]} does not verify: {answers[0]}")


class Control(Kind):
    """Two employees added by two commands, two transactions: a kill between them leaves half
    of this "write", and the run must see that, or its comparison is blind."""
    name = "control"
    control = True
    points = 12  # kill points spread evenly over the calls, whatever --kills says

    def prepare(self, harness, home):
        pass

    def write(self, home):
        return ("create_employee", {"data": {"name": "对照二"}})

    def lines(self, home, with_write):
        if not with_write:
            return [PROBE]
        return [PROBE, ("create_employee", {"data": {"name": "对照一"}}), self.write(home)]


class FirstStart(Kind):
    """The program's first start on an empty folder, which makes and seeds the store. Killed at
    counted calls spread over the whole start (just before or just after each) and, for one kill
    in five more, at a random moment by a SIGKILL from outside: the store file is then absent
    or whole, and the next start opens a whole seeded store. Run by run_first_start."""
    name = "first_start"
    arm_line = 0
    starts = True
    moments_per_kill = 0.2

    def prepare(self, harness, home):
        pass

    def write(self, home):
        return None


KINDS = {k.name: k for k in (Control(), Checkout(), KeyedCheckout(), Void(), Template(), Payroll(),
                             Migration(), Restore(), FirstStart())}


# ---- Runs ----

class Lab:
    def __init__(self, harness, shim, work):
        self.harness = harness
        self.shim = shim
        self.work = work
        self.serial = 0

    def fresh_home(self, template=None):
        self.serial += 1
        home = os.path.join(self.work, f"home-{self.serial}")
        if template:
            shutil.copytree(template, home, symlinks=True)
        else:
            os.makedirs(home)
        return home

    def discard(self, home):
        shutil.rmtree(home, ignore_errors=True)

    def shim_env(self, kind, at=0, after=False, count_file=None):
        env = {"LD_PRELOAD": self.shim, "CRASH_ARM_LINE": str(kind.arm_line),
               "CRASH_AT": str(at), "CRASH_AFTER": "1" if after else "0"}
        if count_file:
            env["CRASH_COUNT_FILE"] = count_file
        # A build with AddressSanitizer wants its runtime first; the counter goes before it.
        asan = os.environ.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
        return env

    def clean_run(self, kind, template, with_write):
        """A run to its end on a copy; its snapshot, and the counted calls of the write."""
        home = self.fresh_home(template)
        count_file = os.path.join(self.work, f"count-{self.serial}")
        calls = kind.lines(home, with_write)
        if calls:
            answers, code = run_lines(self.harness, home, calls,
                                      self.shim_env(kind, count_file=count_file))
            if code != 0 or any(a is None for a in answers):
                raise Failure(f"{kind.name}: the clean run ended with {code}")
            if with_write and kind.write(home):
                kind.check_answer(answers[-1])
        check, tables = snapshot(home)
        if check != ["ok"]:
            raise Failure(f"{kind.name}: the clean store fails its check: {check}")
        counted = 0
        if os.path.exists(count_file):
            with open(count_file) as f:
                counted = int(f.read().strip() or 0)
        self.discard(home)
        return tables, counted


def run_kind(lab, kind, kills, seed, log, start_every=1):
    template = lab.fresh_home()
    run_lines(lab.harness, template, [PROBE])  # a current store
    kind.prepare(lab.harness, template)
    # Settle what the preparation left in the log into the file, as a closed program leaves it.
    con = open_store(template)
    con.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    con.close()

    before_a, _ = lab.clean_run(kind, template, False)
    before_b, _ = lab.clean_run(kind, template, False)
    after_a, calls = lab.clean_run(kind, template, True)
    after_b, calls_b = lab.clean_run(kind, template, True)
    volatile = set()
    volatile_columns(before_a, before_b, volatile)
    volatile_columns(after_a, after_b, volatile)
    before, after = masked(before_a, volatile), masked(after_a, volatile)
    if before == after:
        raise Failure(f"{kind.name}: the write changes nothing; the test would prove nothing")
    if calls == 0:
        raise Failure(f"{kind.name}: no file-changing call was counted during the write")
    calls = min(calls, calls_b)

    rng = random.Random(seed)
    figures = {"kills": 0, "answered": 0, "before": 0, "after": 0, "partial": 0, "lost": 0,
               "unclean": 0, "calls": calls, "mid_start": 0, "unkilled": 0}
    failures = []
    trial = 0
    # A run may make a few calls fewer than the clean ones did (a checkpoint that another
    # moment would have made): such a trial ends unkilled, is checked all the same and does
    # not count as a kill.
    if kind.control:
        kills = kind.points
    while figures["kills"] < kills and trial < 2 * kills:
        trial += 1
        if kind.control:
            at = 1 + (trial - 1) * calls // kills
        elif kind.spread and trial % 2 == 0:
            points = max(1, kills // 2)
            at = 1 + (trial // 2 - 1) % points * calls // points
        else:
            at = rng.randint(1, calls)
        kill_after = rng.random() < 0.5
        home = lab.fresh_home(template)
        where = f"{kind.name} seed {seed} trial {trial}: call {at}/{calls} " \
                f"{'after' if kill_after else 'before'}"
        try:
            calls_sent = kind.lines(home, True)
            answers, code = run_lines(lab.harness, home, calls_sent,
                                      lab.shim_env(kind, at=at, after=kill_after))
            count_end(figures, code, where)
            if kind.write(home) and answers and len(answers) == len(calls_sent) and answers[-1]:
                figures["answered"] += 1
            check, tables = snapshot(home)
            if check != ["ok"]:
                figures["unclean"] += 1
                raise Failure(f"{where}: integrity_check says {check[:3]}")
            con = open_store(home)
            stale = summaries_differ(con)
            con.close()
            if stale:
                raise Failure(f"{where}: daily summaries differ from their rows: {stale[:3]}")
            now = masked(tables, volatile)
            if kind.starts:
                # A start cut short: the next start finishes or undoes it, then finishes it.
                if now not in (before, after):
                    figures["mid_start"] += 1
                assert_starts(lab.harness, home, where, "the next start fails")
                check, tables = snapshot(home)
                if check != ["ok"]:
                    figures["unclean"] += 1
                    raise Failure(f"{where}: after the next start integrity_check says {check[:3]}")
                now = masked(tables, volatile)
            if now == before:
                state = "before"
            elif now == after:
                state = "after"
            else:
                figures["partial"] += 1
                figures["lost"] += lost_rows(before, after, now)
                if kind.control:
                    continue
                raise Failure(f"{where}: partial write; tables neither as before nor as after: "
                              f"{differing_tables(now, before)} / {differing_tables(now, after)}")
            figures[state] += 1
            kind.extra_checks(lab.harness, home, state)
            # The program itself opens the store and answers (a start is the costly part of
            # a trial: the short form has it every few trials, always after a cut-short start).
            if kind.starts or trial % start_every:
                continue
            assert_starts(lab.harness, home, where, "the program does not start on the store")
        except Failure as e:
            failures.append(str(e))
            log(f"FAIL {e}")
        finally:
            lab.discard(home)
    lab.discard(template)
    if kind.control and figures["partial"] == 0:
        failures.append(f"{kind.name}: no kill left half of a two-transaction write; the "
                        f"comparison does not see partial writes")
    failures += kind.blind_spots()
    return figures, failures


def leftovers(home):
    """What a start cut short may leave in the data folder under a temporary name."""
    folder = os.path.join(home, ".harlun-pos")
    return sorted(n for n in os.listdir(folder) if ".tmp-" in n) if os.path.isdir(folder) else []


def run_first_start(lab, kind, kills, seed, log, _start_every=1):
    empty = lab.fresh_home()
    t0 = time.monotonic()
    seeded_a, calls = lab.clean_run(kind, empty, True)
    took = time.monotonic() - t0
    seeded_b, calls_b = lab.clean_run(kind, empty, True)
    volatile = set()
    volatile_columns(seeded_a, seeded_b, volatile)
    whole = masked(seeded_a, volatile)
    calls = min(calls, calls_b)
    if calls == 0:
        raise Failure(f"{kind.name}: no file-changing call was counted during the start")
    rng = random.Random(seed)
    # (where, kill after the call) for the counted calls, then the random moments (seconds).
    plan = [("call", 1 + i * (calls - 1) // max(1, kills - 1), i % 2 == 1) for i in range(kills)]
    plan += [("moment", rng.uniform(0, took), False)
             for _ in range(max(1, round(kills * kind.moments_per_kill)))]
    figures = {"kills": 0, "calls": calls, "absent": 0, "whole": 0, "unkilled": 0, "partial": 0,
               "unclean": 0, "lost": 0, "before": 0, "after": 0, "answered": 0, "mid_start": 0}
    failures = []
    for trial, (how, at, after) in enumerate(plan, 1):
        home = lab.fresh_home()
        where = (f"{kind.name} seed {seed} trial {trial}: " +
                 (f"call {at}/{calls} {'after' if after else 'before'}" if how == "call"
                  else f"{at:.3f} s into the start"))
        try:
            if how == "call":
                _, code = run_lines(lab.harness, home, [PROBE],
                                    lab.shim_env(kind, at=at, after=after))
            else:
                h = Harness(lab.harness, base_env(home))
                h.proc.stdin.write(json.dumps({"cmd": PROBE[0], "args": PROBE[1]}) + "\n")
                h.proc.stdin.close()
                try:
                    code = h.proc.wait(timeout=at)
                except subprocess.TimeoutExpired:
                    h.proc.kill()
                    code = h.proc.wait()
                h.proc.stdout.close()
            count_end(figures, code, where)
            store = os.path.join(home, STORE)
            if os.path.exists(store):
                check, tables = snapshot(home)
                if check != ["ok"]:
                    figures["unclean"] += 1
                    raise Failure(f"{where}: the store left fails its check: {check[:3]}")
                if masked(tables, volatile) != whole:
                    figures["partial"] += 1
                    raise Failure(f"{where}: the store left is not whole: "
                                  f"{differing_tables(masked(tables, volatile), whole)}")
                figures["whole"] += 1
            else:
                figures["absent"] += 1
            assert_starts(lab.harness, home, where, "the next start fails")
            check, tables = snapshot(home)
            if check != ["ok"] or masked(tables, volatile) != whole:
                raise Failure(f"{where}: the next start did not leave a whole seeded store: "
                              f"{check[:3]} {differing_tables(masked(tables, volatile), whole)}")
            if leftovers(home):
                raise Failure(f"{where}: the next start left {leftovers(home)}")
        except Failure as e:
            failures.append(str(e))
            log(f"FAIL {e}")
        finally:
            lab.discard(home)
    lab.discard(empty)
    log(f"{kind.name}: {figures['absent']} kills left no store, {figures['whole']} a whole one, "
        f"{figures['unkilled']} starts ended before their kill")
    return figures, failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("harness")
    ap.add_argument("shim")
    ap.add_argument("--kills", type=int, default=25, help="kills per write kind")
    ap.add_argument("--kinds", default=",".join(KINDS))
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--figures", action="store_true")
    ap.add_argument("--start-every", type=int, default=1,
                    help="start the program on the killed store every N trials")
    opt = ap.parse_args()
    seed = opt.seed if opt.seed is not None else random.SystemRandom().randrange(1 << 31)

    work = tempfile.mkdtemp(prefix="pos-crash-")
    lab = Lab(os.path.abspath(opt.harness), os.path.abspath(opt.shim), work)
    failures = []
    totals = {}
    started = time.monotonic()
    try:
        for i, name in enumerate(opt.kinds.split(",")):
            kind = KINDS[name]
            kind_seed = seed + i if opt.seed is None else seed
            t0 = time.monotonic()
            try:
                run = run_first_start if isinstance(kind, FirstStart) else run_kind
                figures, failed = run(lab, kind, opt.kills, kind_seed, print, opt.start_every)
            except Failure as e:
                failures.append(str(e))
                print(f"FAIL {e}")
                continue
            failures += failed
            line = (f"{name}: seed {kind_seed}, {figures['kills']} kills over "
                    f"{figures['calls']} file calls, {figures['partial']} partial writes, "
                    f"{figures['lost']} lost rows, {figures['unclean']} unsound stores; "
                    f"{figures['before']} as before, {figures['after']} as after, "
                    f"{figures['unkilled']} runs unkilled "
                    f"({figures['answered']} answered before the kill")
            if kind.starts:
                line += f", {figures['mid_start']} starts cut between their steps"
            if kind.control:
                line += "; partial writes expected here"
            if isinstance(kind, Restore):
                line += f", {kind.mid_copy} kills in the copy"
            print(line + f"), {time.monotonic() - t0:.1f} s", flush=True)
            totals[name] = figures
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if opt.figures:
        for name, f in totals.items():
            if KINDS[name].control:
                continue
            met = f["kills"] >= opt.kills and f["partial"] == 0 and f["lost"] == 0
            print(f"target {name}: {f['kills']} kills (target {opt.kills}), {f['partial']} "
                  f"partial writes (target 0), {f['lost']} lost rows (target 0): "
                  f"{'met' if met else 'NOT MET'}")
    print(f"crash: {len(failures)} failures in {time.monotonic() - started:.1f} s (seed {seed})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
