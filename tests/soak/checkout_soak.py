#!/usr/bin/env python3
"""Concurrent checkout against the real LAN service, with the store PC voiding and restocking.

Starts `pos-harness serve --lan` on a fresh HOME, logs N devices in with accounts of their own,
and lets each run checkouts through POST /api/bridge (services with a consumable, goods with
little stock, a coupon with a use limit, points, balance and points payments) while a
`pos-harness lines` process on the same store voids some of those orders and moves stock.
Afterwards the books are balanced with SQL of this file's own, never with the program's
read-outs, and the rates of the run are printed beside the same checkout run alone.

    checkout_soak.py PATH/pos-harness [--devices 4] [--checkouts 50] [--alone 40]

Exits 1 with the list of mismatches when the books do not balance, a device or the store PC
saw a failure that is not an expected refusal, the carts' outcomes (sold, refused, retried
without the coupon, failed) do not add up to the carts, or the database is not sound.
"""

import argparse
import http.client
import json
import os
import queue
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PASSWORD = "Soak-Passw0rd"
# Refusals a checkout may meet when devices race for the last coupon or the last goods: the
# checkout is undone and nothing of it may remain.
EXPECTED_REFUSALS = ("优惠券已用完", "库存不足", "耗材库存不足")

SERVICE = ("svc-face", "面部护理", 100.0)
SERVICE_WITH_CONSUMABLE = ("svc-mask", "补水面膜护理", 80.0)
CONSUMABLE = ("cons-mask", "面膜", 1)  # one mask per service
GOODS = [("goods-serum", "精华液", 30.0), ("goods-cream", "面霜", 45.5),
         ("goods-toner", "爽肤水", 19.9)]
COUPON = "coupon-ten"
CUSTOMERS = 6
INITIAL_POINTS = 1_000_000  # large enough that no void ever meets the floor of 0
INITIAL_BALANCE = 1_000_000.0


class Harness:
    """`pos-harness lines` on the store: the store PC's own road."""

    def __init__(self, binary, env):
        self.proc = subprocess.Popen([binary, "lines"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                                     text=True, encoding="utf-8")

    def call(self, cmd, args=None):
        line = json.dumps({"cmd": cmd, "args": args or {}}, ensure_ascii=False)
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError(f"pos-harness lines ended during {cmd}")
        return json.loads(line)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def ok(answer, what):
    if "err" in answer:
        raise RuntimeError(f"{what}: {answer['err']}")
    return answer["ok"]


class Device:
    """One phone: its own account, session and kept-alive connection."""

    def __init__(self, port, username, source=None):
        """`source`: the loopback address (127.0.0.x) the device connects from, as a phone on
        the shop's network has an address of its own; None: the system's choice."""
        self.port = port
        self.source = (source, 0) if source else None
        self.conn = self.connect()
        status, body = self.post("/api/auth/login", {"username": username, "password": PASSWORD})
        if status != 200 or "token" not in body:
            raise RuntimeError(f"device login of {username}: {status} {body}")
        self.token = body["token"]

    def connect(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=60,
                                          source_address=self.source)

    def request(self, method, path, data=None, headers=None):
        for attempt in (0, 1):
            try:
                self.conn.request(method, path, body=data, headers=headers or {})
                r = self.conn.getresponse()
                return r.status, json.loads(r.read() or b"null")
            except (http.client.RemoteDisconnected, ConnectionResetError, BrokenPipeError):
                # A kept-alive connection the server closed while idle: once more on a new one.
                self.conn.close()
                self.conn = self.connect()
                if attempt:
                    raise

    def post(self, path, payload, token=None):
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = f"Bearer {token}"
        return self.request("POST", path, json.dumps(payload, ensure_ascii=False).encode(),
                            headers)

    def get(self, path):
        return self.request("GET", path, headers={"Authorization": f"Bearer {self.token}"})

    def bridge(self, command, args):
        return self.post("/api/bridge", {"command": command, "args": args}, self.token)


def checkout_request(rng, employee_id, customers):
    """One cart: a service line, sometimes the service with a consumable and goods, a coupon,
    points, and a payment split over stored value, points and cash."""
    items = [{"type": "service", "item_id": SERVICE[0], "item_name": SERVICE[1],
              "price": SERVICE[2], "technician_id": employee_id}]
    if rng.random() < 0.5:
        items.append({"type": "service", "item_id": SERVICE_WITH_CONSUMABLE[0],
                      "item_name": SERVICE_WITH_CONSUMABLE[1], "price": SERVICE_WITH_CONSUMABLE[2],
                      "quantity": rng.choice([1, 2]), "technician_id": employee_id})
    if rng.random() < 0.7:
        gid, gname, gprice = rng.choice(GOODS)
        items.append({"type": "product", "item_id": gid, "item_name": gname, "price": gprice,
                      "quantity": rng.choice([1, 1, 2, 3])})
    total = sum(round(i["price"] * i.get("quantity", 1) * 100) / 100 for i in items)
    data = {"items": items}
    customer = rng.choice(customers) if rng.random() < 0.85 else None
    due = total
    if customer:
        data["customer_id"] = customer
        if rng.random() < 0.4:
            data["coupon_id"] = COUPON
            due -= 10.0
        if rng.random() < 0.3:
            data["points_used"] = rng.choice([100, 250, 500])
            due -= data["points_used"] * 0.01
    due = round(due * 100) / 100
    payments = []
    if customer and rng.random() < 0.5:
        part = min(due, rng.choice([10.0, 25.5, 50.0]))
        payments.append({"method": "balance", "amount": part})
        due = round((due - part) * 100) / 100
    if customer and due > 5 and rng.random() < 0.3:
        payments.append({"method": "points", "amount": 3.0})
        due = round((due - 3.0) * 100) / 100
    payments.append({"method": rng.choice(["cash", "wechat", "alipay", "card"]), "amount": due})
    data["payments"] = payments
    return data


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.done = []  # order ids
        self.latencies = []
        self.refused = {}  # refusals by text, of first tries and retries alike
        self.failures = []  # (who, text)
        # Each cart ends one way: sold at once, refused, retried without the coupon (then sold
        # or refused), or failed; the summary shows that these add up to the carts.
        self.carts = {"sold": 0, "refused": 0, "retried": 0, "failed": 0}
        self.retried = {"sold": 0, "refused": 0, "failed": 0}

    def failure(self, who, text):
        with self.lock:
            self.failures.append((who, text))

    def cart(self, outcome, retry=None):
        with self.lock:
            self.carts[outcome] += 1
            if retry:
                self.retried[retry] += 1

    def accounting(self, carts):
        """The summary of where the carts went, and whether it adds up to `carts`."""
        c, r = self.carts, self.retried
        line = (f"{carts} carts: {c['sold']} sold, {c['refused']} refused, {c['retried']} "
                f"retried without the coupon ({r['sold']} sold, {r['refused']} refused, "
                f"{r['failed']} failed), {c['failed']} failed")
        return line, sum(c.values()) == carts and sum(r.values()) == c["retried"]


def attempt_checkout(device, request, tally, voids, who):
    """One try at a cart: "sold", the refusal's text, or "failed" (recorded as a failure)."""
    started = time.perf_counter()
    try:
        status, body = device.bridge("create_order", {"data": request})
    except Exception as e:  # noqa: BLE001 - every transport failure is a finding
        tally.failure(who, f"transport: {e!r}")
        return "failed"
    elapsed = time.perf_counter() - started
    if status == 200 and isinstance(body, dict) and "order" in body:
        with tally.lock:
            tally.done.append(body["order"]["id"])
            tally.latencies.append(elapsed)
        if voids is not None:
            voids.put(body["order"]["id"])
        return "sold"
    text = body.get("error", "") if isinstance(body, dict) else str(body)
    if status == 200 and text.startswith(EXPECTED_REFUSALS):
        with tally.lock:
            key = text.split(":")[0]
            tally.refused[key] = tally.refused.get(key, 0) + 1
        return text
    tally.failure(who, f"{status} {json.dumps(body, ensure_ascii=False)}")
    return "failed"


def run_checkout(device, request, tally, voids, who):
    """One cart to its end, counted once in the tally's carts."""
    first = attempt_checkout(device, request, tally, voids, who)
    if first == "优惠券已用完" and "coupon_id" in request:
        # The cashier sells without the coupon: the last payment takes its 10 back.
        retry = dict(request, payments=[dict(p) for p in request["payments"]])
        del retry["coupon_id"]
        last = retry["payments"][-1]
        last["amount"] = round((last["amount"] + 10) * 100) / 100
        second = attempt_checkout(device, retry, tally, voids, who)
        tally.cart("retried", second if second in ("sold", "failed") else "refused")
        return
    tally.cart(first if first in ("sold", "failed") else "refused")


def store_pc(harness, voids, stop, tally, rng, counts):
    """Voids about one order in five the devices sold and restocks or counts the goods."""
    while not (stop.is_set() and voids.empty()):
        try:
            order_id = voids.get(timeout=0.05)
        except queue.Empty:
            continue
        try:
            if rng.random() < 0.2:
                answer = harness.call("void_order", {"id": order_id, "operatorId": "store-pc"})
                if "err" in answer:
                    tally.failure("store PC void", answer["err"])
                else:
                    counts["voided"] += 1
            if rng.random() < 0.1:
                gid = rng.choice(GOODS)[0]
                if rng.random() < 0.5:
                    answer = harness.call("stock_in", {"productId": gid,
                                                       "quantity": rng.randint(5, 30)})
                else:
                    # A count may find the shelf nearly empty: the devices then race for the rest.
                    answer = harness.call("stock_adjust", {"productId": gid,
                                                           "actualQuantity": rng.randint(0, 40),
                                                           "reason": "盘点"})
                if "err" in answer:
                    tally.failure("store PC stock", answer["err"])
                else:
                    counts["moves"] += 1
        except Exception as e:  # noqa: BLE001
            tally.failure("store PC", repr(e))
            return


def percentile(values, p):
    if not values:
        return float("nan")
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


MONTH_CUSTOMERS = (
    "SELECT COUNT(*), COALESCE(SUM(length(customer_id)), 0) FROM (SELECT DISTINCT customer_id "
    "FROM orders WHERE status = 'completed' AND created_at >= ?1 AND created_at < ?2 AND "
    "customer_id IS NOT NULL)")

# What a line brought in: its part of its order's final amount by its subtotal (a coupon or a
# reduction on the whole order lowers its lines), as the services and technicians count it.
LINE_TAKINGS = ("(CASE WHEN o.total_amount > 0 THEN i.subtotal * o.final_amount / o.total_amount "
                "ELSE i.subtotal END)")

# Per kind of daily summary: the summed figures of each valid bucket, from the summary table
# and from the rows, both by this file's own SQL (?1 = the kind's bucket start, ?2 = its end).
SUMMARY_FIGURES = {
    "orders": [
        ("SELECT COALESCE(SUM(orders), 0), COALESCE(SUM(amount_u), 0) FROM summary_orders "
         "WHERE day = ?1",
         "SELECT COUNT(*), COALESCE(SUM(CAST(ROUND(final_amount * 1000000) AS INTEGER)), 0) "
         "FROM orders WHERE status = 'completed' AND created_at >= ?1 AND created_at < ?2"),
        ("SELECT COALESCE(SUM(lines), 0), COALESCE(SUM(subtotal_u), 0) FROM summary_services "
         "WHERE day = ?1",
         "SELECT COUNT(*), COALESCE(SUM(CAST(ROUND(" + LINE_TAKINGS + " * 1000000) AS INTEGER)), "
         "0) FROM order_items i JOIN orders o ON o.id = i.order_id WHERE o.status = 'completed' "
         "AND i.type = 'service' AND o.created_at >= ?1 AND o.created_at < ?2"),
        ("SELECT COALESCE(SUM(subtotal_u), 0) FROM summary_technicians WHERE day = ?1",
         "SELECT COALESCE(SUM(CAST(ROUND(" + LINE_TAKINGS + " * 1000000) AS INTEGER)), 0) FROM "
         "order_items i JOIN orders o ON o.id = i.order_id WHERE o.status = 'completed' AND "
         "i.technician_id IS NOT NULL AND o.created_at >= ?1 AND o.created_at < ?2"),
    ],
    "levels": [
        ("SELECT COALESCE(SUM(visits), 0) FROM summary_levels WHERE day = ?1",
         "SELECT COUNT(*) FROM orders o JOIN customers c ON c.id = o.customer_id WHERE "
         "o.status = 'completed' AND o.created_at >= ?1 AND o.created_at < ?2"),
    ],
    "lines": [
        ("SELECT COALESCE(SUM(quantity), 0) FROM summary_lines WHERE day = ?1",
         "SELECT COALESCE(SUM(i.quantity), 0) FROM order_items i JOIN orders o ON o.id = "
         "i.order_id WHERE o.status = 'completed' AND i.created_at >= ?1 AND i.created_at < ?2"),
    ],
    "months": [
        ("SELECT COALESCE(SUM(orders), 0) FROM summary_months WHERE day = ?1",
         "SELECT COUNT(*) FROM orders WHERE status = 'completed' AND created_at >= ?1 AND "
         "created_at < ?2"),
        # The month's customers: those whose bit of the month is set in their year's row, and
        # 12 bits higher in the next year's.
        ("SELECT COUNT(*), COALESCE(SUM(length(customer_id)), 0) FROM summary_customer_years "
         "WHERE year = CAST(substr(?1, 1, 4) AS INTEGER) "
         "AND mask & (1 << (CAST(substr(?1, 6, 2) AS INTEGER) - 1)) != 0",
         MONTH_CUSTOMERS),
        ("SELECT COUNT(*), COALESCE(SUM(length(customer_id)), 0) FROM summary_customer_years "
         "WHERE year = CAST(substr(?1, 1, 4) AS INTEGER) + 1 "
         "AND mask & (1 << (CAST(substr(?1, 6, 2) AS INTEGER) + 11)) != 0",
         MONTH_CUSTOMERS),
    ],
    "slots": [
        ("SELECT COALESCE(SUM(appointments), 0) FROM summary_slots WHERE day = ?1",
         "SELECT COUNT(*) FROM appointments a LEFT JOIN orders o ON o.customer_id = "
         "a.customer_id AND o.status = 'completed' AND o.created_at >= date(a.appointment_time) "
         "AND o.created_at < date(a.appointment_time, '+1 day') WHERE a.appointment_time >= ?1 "
         "AND a.appointment_time < ?2 AND a.status != 'cancelled' "
         "AND date(a.appointment_time) IS NOT NULL"),
    ],
}


def summaries_differ(db):
    """The valid summary buckets whose figures no longer equal their rows ('kind day')."""
    if not db.execute("SELECT 1 FROM sqlite_master WHERE name = 'summary_days'").fetchone():
        return []
    bad = []
    for kind, day, until in db.execute("SELECT kind, day, until FROM summary_days").fetchall():
        for stored, fresh in SUMMARY_FIGURES.get(kind, []):
            a = db.execute(stored, (day,)).fetchone()
            b = db.execute(fresh, (day, until)).fetchone()
            if tuple(a) != tuple(b):
                bad.append(f"summary {kind} {day}: stored {tuple(a)}, rows {tuple(b)}")
    return bad


def books(db):
    """Every rule the store's figures must keep, checked on the tables; a list of mismatches."""
    bad = []

    def rows(sql, *params):
        return db.execute(sql, params).fetchall()

    def expect_none(what, sql, *params):
        found = rows(sql, *params)
        if found:
            bad.append(f"{what}: {len(found)} rows, first {found[:3]}")

    expect_none("integrity", "SELECT * FROM pragma_integrity_check WHERE integrity_check <> 'ok'")
    expect_none("foreign keys", "SELECT * FROM pragma_foreign_key_check")

    # Stock: the starting count plus what the ledger moved, and never below zero.
    expect_none(
        "stock against ledger",
        "SELECT p.id, p.stock_quantity, s.initial + COALESCE(SUM(CASE r.type WHEN 'out' THEN "
        "-r.quantity ELSE r.quantity END), 0) FROM products p JOIN soak_initial_stock s ON "
        "s.id = p.id LEFT JOIN inventory_records r ON r.product_id = p.id GROUP BY p.id "
        "HAVING p.stock_quantity IS NOT s.initial + COALESCE(SUM(CASE r.type WHEN 'out' THEN "
        "-r.quantity ELSE r.quantity END), 0)")
    expect_none("stock below zero",
                "SELECT id, stock_quantity FROM products WHERE stock_quantity < 0")
    expect_none(
        "ledger row before/after",
        "SELECT id, type, quantity, before_quantity, after_quantity FROM inventory_records "
        "WHERE after_quantity <> before_quantity + CASE type WHEN 'out' THEN -quantity ELSE "
        "quantity END")
    # Each order's checkout took its goods and the consumables of its services, and a void
    # gave back exactly that.
    expect_none(
        "goods taken per order",
        "WITH want AS (SELECT order_id, item_id AS pid, SUM(quantity) AS q FROM order_items "
        "WHERE type = 'product' GROUP BY 1, 2 UNION ALL SELECT order_id, ?1, SUM(quantity) * ?2 "
        "FROM order_items WHERE item_id = ?3 GROUP BY 1), got AS (SELECT reference_id AS "
        "order_id, product_id AS pid, SUM(quantity) AS q FROM inventory_records WHERE type = "
        "'out' AND reference_id IN (SELECT id FROM orders) GROUP BY 1, 2) SELECT 'sold', * FROM "
        "(SELECT * FROM want EXCEPT SELECT * FROM got) UNION ALL SELECT 'taken', * FROM (SELECT "
        "* FROM got EXCEPT SELECT * FROM want)",
        CONSUMABLE[0], CONSUMABLE[2], SERVICE_WITH_CONSUMABLE[0])
    expect_none(
        "returns per voided order",
        "WITH o AS (SELECT reference_id AS oid, product_id AS pid, SUM(CASE type WHEN 'out' THEN "
        "quantity ELSE 0 END) AS taken, SUM(CASE type WHEN 'return' THEN quantity ELSE 0 END) "
        "AS back FROM inventory_records WHERE reference_id IN (SELECT id FROM orders) GROUP BY "
        "1, 2) SELECT o.*, orders.status FROM o JOIN orders ON orders.id = o.oid WHERE back <> "
        "CASE orders.status WHEN 'voided' THEN taken ELSE 0 END")

    # Orders: lines and payments, and amounts that follow from them.
    expect_none("order without lines",
                "SELECT id FROM orders WHERE id NOT IN (SELECT order_id FROM order_items)")
    expect_none("order without payments",
                "SELECT id FROM orders WHERE id NOT IN (SELECT order_id FROM payments)")
    expect_none(
        "order amounts",
        "SELECT o.id, o.total_amount, o.discount_amount, o.final_amount, o.points_used FROM "
        "orders o WHERE abs(o.total_amount - (SELECT SUM(subtotal) FROM order_items WHERE "
        "order_id = o.id)) > 1e-6 OR abs(o.final_amount - max(round(o.total_amount - "
        "o.discount_amount - o.points_used * 0.01, 2), 0)) > 1e-6 OR abs(o.final_amount - "
        "(SELECT SUM(amount) FROM payments WHERE order_id = o.id)) > 1e-6 OR o.points_earned "
        "<> CAST(COALESCE((SELECT CAST(value AS REAL) FROM settings WHERE key = 'points_rate'), "
        "1.0) * max(o.total_amount - o.discount_amount, 0) AS INTEGER)")
    expect_none(
        "order statuses",
        "SELECT id, status, payment_status FROM orders WHERE NOT ((status = 'completed' AND "
        "payment_status = 'paid') OR (status = 'voided' AND payment_status = 'refunded'))")

    # Coupons: the count is the use rows, within the limit; only completed orders keep a use,
    # and an order's discount is its coupon's.
    expect_none(
        "coupon count",
        "SELECT c.id, c.used_count, c.total_count, (SELECT COUNT(*) FROM coupon_usage u WHERE "
        "u.coupon_id = c.id) FROM coupons c WHERE c.used_count <> (SELECT COUNT(*) FROM "
        "coupon_usage u WHERE u.coupon_id = c.id) OR c.used_count > c.total_count")
    expect_none(
        "coupon use of a voided order",
        "SELECT u.id FROM coupon_usage u JOIN orders o ON o.id = u.order_id WHERE o.status <> "
        "'completed'")
    expect_none(
        "discount without its coupon",
        "SELECT o.id, o.discount_amount FROM orders o WHERE o.status = 'completed' AND "
        "abs(o.discount_amount - COALESCE((SELECT SUM(discount_amount) FROM coupon_usage WHERE "
        "order_id = o.id), 0)) > 1e-6")

    # Customers: what their completed orders imply; a voided order implies nothing.
    expect_none(
        "customer totals",
        "WITH done AS (SELECT o.customer_id AS cid, COUNT(*) AS visits, SUM(o.final_amount) AS "
        "spent, SUM(o.points_earned - o.points_used - COALESCE((SELECT SUM(CAST(round(p.amount "
        "* 100) AS INTEGER)) FROM payments p WHERE p.order_id = o.id AND p.method = 'points'), "
        "0)) AS points, SUM(COALESCE((SELECT SUM(p.amount) FROM payments p WHERE p.order_id = "
        "o.id AND p.method = 'balance'), 0)) AS stored FROM orders o WHERE o.status = "
        "'completed' AND o.customer_id IS NOT NULL GROUP BY 1) SELECT c.id, c.points, "
        "c.balance, c.total_spending, c.visit_count, i.points + COALESCE(d.points, 0), "
        "i.balance - COALESCE(d.stored, 0), i.spent + COALESCE(d.spent, 0), i.visits + "
        "COALESCE(d.visits, 0) FROM customers c JOIN soak_initial_customers i ON i.id = c.id "
        "LEFT JOIN done d ON d.cid = c.id WHERE c.points <> i.points + COALESCE(d.points, 0) "
        "OR abs(c.balance - (i.balance - COALESCE(d.stored, 0))) > 1e-6 OR "
        "abs(c.total_spending - (i.spent + COALESCE(d.spent, 0))) > 1e-6 OR c.visit_count <> "
        "i.visits + COALESCE(d.visits, 0)")
    # The daily summaries the reports read equal the orders they sum.
    bad.extend(summaries_differ(db))
    return bad


def setup_store(binary, env, devices, checkouts, alone):
    """Employees and device accounts through the store PC's commands, the catalogue by SQL."""
    pc = Harness(binary, env)
    ok(pc.call("update_mobile_config", {"accessEnabled": True}), "phone access")
    employees = []
    for i in range(devices):
        emp = ok(pc.call("create_employee", {"data": {"name": f"技师{i + 1}", "role": "manager"}}),
                 "employee")
        ok(pc.call("admin_create_user_account",
                   {"username": f"device{i + 1}", "password": PASSWORD, "accountType": "employee",
                    "employeeId": emp["id"], "roleId": "role-manager"}), "account")
        employees.append(emp["id"])
    pc.close()

    db = sqlite3.connect(os.path.join(env["HOME"], ".harlun-pos", "harlunai.db"), timeout=30)
    now = "2024-01-01 00:00:00"
    # Enough goods for most of the run; the store PC's counts and restocking decide the rest.
    goods_stock = max(8, devices * checkouts // 8)
    with db:
        for pid, name, price in (SERVICE, SERVICE_WITH_CONSUMABLE):
            db.execute("INSERT INTO products (id, name, category, type, price, stock_quantity, "
                       "created_at, updated_at) VALUES (?, ?, '护理', 'service', ?, NULL, ?, ?)",
                       (pid, name, price, now, now))
        db.execute("INSERT INTO products (id, name, category, type, price, stock_quantity, "
                   "created_at, updated_at) VALUES (?, ?, '耗材', 'consumable', 0, ?, ?, ?)",
                   (CONSUMABLE[0], CONSUMABLE[1], devices * checkouts, now, now))
        db.execute("INSERT INTO service_consumables (id, service_id, consumable_id, quantity, "
                   "created_at) VALUES ('sc1', ?, ?, ?, ?)",
                   (SERVICE_WITH_CONSUMABLE[0], CONSUMABLE[0], CONSUMABLE[2], now))
        for pid, name, price in GOODS:
            db.execute("INSERT INTO products (id, name, category, type, price, stock_quantity, "
                       "created_at, updated_at) VALUES (?, ?, '商品', 'product', ?, ?, ?, ?)",
                       (pid, name, price, goods_stock, now, now))
        db.execute("INSERT INTO service_commission_rates (id, service_id, employee_id, "
                   "commission_rate, is_active, created_at, updated_at) VALUES ('scr1', ?, NULL, "
                   "0.2, 1, ?, ?)", (SERVICE[0], now, now))
        # Fewer uses than the devices will try: the last ones race for it.
        db.execute("INSERT INTO coupons (id, name, type, value, total_count, per_customer_limit, "
                   "start_date, end_date, created_at) VALUES (?, '立减十元', 'fixed', 10, ?, 100000, "
                   "'2000-01-01', '2999-12-31', ?)",
                   (COUPON, alone // 2 + devices * checkouts // 8, now))
        for i in range(CUSTOMERS):
            db.execute("INSERT INTO customers (id, name, phone, points, balance, total_spending, "
                       "visit_count, join_date, created_at, updated_at) VALUES (?, ?, ?, ?, ?, "
                       "12.5, 3, '2024-01-01', ?, ?)",
                       (f"cust{i + 1}", f"顾客{i + 1}", f"1380000{i:04d}", INITIAL_POINTS,
                        INITIAL_BALANCE, now, now))
    db.close()
    return employees


def stock_up(db_path, carts):
    """Adds to each goods' stock what the given carts take of it."""
    need = {}
    for cart in carts:
        for item in cart["items"]:
            if item["type"] == "product":
                need[item["item_id"]] = need.get(item["item_id"], 0) + item.get("quantity", 1)
    db = sqlite3.connect(db_path, timeout=30)
    with db:
        db.executemany("UPDATE products SET stock_quantity = stock_quantity + ? WHERE id = ?",
                       [(q, pid) for pid, q in need.items()])
    db.close()


def snapshot_initial(db_path):
    """The starting stock and customer figures."""
    db = sqlite3.connect(db_path, timeout=30)
    stock = db.execute("SELECT id, stock_quantity FROM products").fetchall()
    customers = db.execute("SELECT id, points, balance, total_spending, visit_count FROM "
                           "customers").fetchall()
    db.close()
    return stock, customers


def open_with_initial(db_path, initial):
    """The store for the checks, with the starting figures in temporary tables beside it."""
    db = sqlite3.connect(db_path, timeout=30)
    stock, customers = initial
    db.execute("CREATE TEMP TABLE soak_initial_stock (id TEXT PRIMARY KEY, initial INTEGER)")
    db.executemany("INSERT INTO soak_initial_stock VALUES (?, ?)", stock)
    db.execute("CREATE TEMP TABLE soak_initial_customers (id TEXT PRIMARY KEY, points INTEGER, "
               "balance REAL, spent REAL, visits INTEGER)")
    db.executemany("INSERT INTO soak_initial_customers VALUES (?, ?, ?, ?, ?)", customers)
    return db


def start_lan(binary, env, web, wrap=()):
    """Starts the LAN service (under `wrap`, a tool's command, when given): (process, port)."""
    proc = subprocess.Popen([*wrap, binary, "serve", "--port", "0", "--web", web, "--lan"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    deadline = time.monotonic() + 30
    port = None
    while time.monotonic() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        if line.startswith("lan port "):
            port = int(line.split()[2])
        if line.startswith("listening on") and port:
            return proc, port
    proc.kill()
    raise RuntimeError("pos-harness serve --lan did not start")


def end_run(server, work):
    """Kills a server still running and removes the run's folder."""
    if server:
        server.kill()
        server.wait()
    shutil.rmtree(work, ignore_errors=True)


def fresh_home(prefix):
    """A temporary folder with an empty HOME and web folder, and the environment of a run on
    them: (folder, home, web, environment)."""
    work = tempfile.mkdtemp(prefix=prefix)
    home = os.path.join(work, "home")
    web = os.path.join(work, "web")
    os.makedirs(home)
    os.makedirs(web)
    env = dict(os.environ, HOME=home, TZ="Asia/Shanghai",
               HARLUN_MAKER_SERVICE_URL="http://127.0.0.1:9", NO_PROXY="127.0.0.1,localhost",
               no_proxy="127.0.0.1,localhost")
    env.pop("HARLUN_NOW", None)
    return work, home, web, env


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("harness")
    ap.add_argument("--devices", type=int, default=4)
    ap.add_argument("--checkouts", type=int, default=50)
    ap.add_argument("--alone", type=int, default=40,
                    help="checkouts of one device on an otherwise idle store")
    ap.add_argument("--seed", type=int, default=int(time.time()))
    opt = ap.parse_args()
    rng = random.Random(opt.seed)

    work, home, web, env = fresh_home("pos-soak-")
    server = None
    try:
        employees = setup_store(opt.harness, env, opt.devices + 1, opt.checkouts, opt.alone)
        db_path = os.path.join(home, ".harlun-pos", "harlunai.db")
        customers = [f"cust{i + 1}" for i in range(CUSTOMERS)]
        # The lone device's carts are drawn now and their goods put on the shelf on top of the
        # devices' share: the run alone must never meet an empty shelf, whatever the seed.
        alone_carts = [checkout_request(rng, employees[-1], customers) for _ in range(opt.alone)]
        stock_up(db_path, alone_carts)
        initial = snapshot_initial(db_path)
        server, port = start_lan(opt.harness, env, web)

        # The same checkout alone: one device on an otherwise idle store.
        alone_tally = Tally()
        solo = Device(port, f"device{opt.devices + 1}")
        for cart in alone_carts:
            run_checkout(solo, cart, alone_tally, None, "alone")

        devices = [Device(port, f"device{i + 1}") for i in range(opt.devices)]
        tally = Tally()
        voids = queue.Queue()
        stop = threading.Event()
        pc = Harness(opt.harness, env)
        pc_counts = {"voided": 0, "moves": 0}
        pc_thread = threading.Thread(target=store_pc, args=(pc, voids, stop, tally,
                                                            random.Random(opt.seed + 1), pc_counts))
        pc_thread.start()

        def device_loop(i):
            local = random.Random(opt.seed * 1000 + i)
            for _ in range(opt.checkouts):
                run_checkout(devices[i], checkout_request(local, employees[i], customers), tally,
                             voids, f"device{i + 1}")

        started = time.perf_counter()
        threads = [threading.Thread(target=device_loop, args=(i,)) for i in range(opt.devices)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        wall = time.perf_counter() - started
        stop.set()
        pc_thread.join()
        pc.close()
        server.terminate()
        server.wait(timeout=30)
        server = None

        db = open_with_initial(db_path, initial)
        mismatches = books(db)
        voided = db.execute("SELECT COUNT(*) FROM orders WHERE status = 'voided'").fetchone()[0]
        db.close()
        failures = alone_tally.failures + tally.failures
        busy = [f for f in failures if "locked" in f[1] or "busy" in f[1].lower()]
        carts = opt.devices * opt.checkouts
        carts_line, carts_add_up = tally.accounting(carts)
        alone_line, alone_adds_up = alone_tally.accounting(opt.alone)
        print(f"seed {opt.seed}: {opt.devices} devices x {opt.checkouts} checkouts, "
              f"{len(tally.done)} orders, {sum(tally.refused.values())} refusals "
              f"{tally.refused}, {voided} voided, {pc_counts['moves']} stock moves by the store PC")
        print(carts_line)
        print(f"alone: {alone_line}")
        print(f"checkouts/s {len(tally.done) / wall:.1f} "
              f"({carts} carts in {wall:.2f} s)")
        for label, t in ((f"{opt.devices} devices", tally), ("alone", alone_tally)):
            print(f"one checkout, {label}: p50 {percentile(t.latencies, 50) * 1000:.1f} ms, "
                  f"p99 {percentile(t.latencies, 99) * 1000:.1f} ms")
        print(f"mismatches {len(mismatches)}, busy failures {len(busy)}, other failures "
              f"{len(failures) - len(busy)}, integrity errors "
              f"{sum(1 for m in mismatches if m.startswith(('integrity', 'foreign')))}")
        for m in mismatches:
            print("MISMATCH", m)
        for who, text in failures[:20]:
            print("FAILURE", who, text)
        if not (carts_add_up and alone_adds_up):
            print("FAILURE the carts' outcomes do not add up to the carts")
            return 1
        if len(alone_tally.done) != opt.alone or not tally.done:
            print("FAILURE the checkouts did not go through")
            return 1
        return 1 if mismatches or failures else 0
    finally:
        end_run(server, work)


if __name__ == "__main__":
    sys.exit(main())
