"""The benchmark store generator on a small store: the schema's checks and keys hold, the stock
moves and the till catalogue are what the benchmarks rely on, a seed gives the same rows twice,
and the stock moves and the till leave every other row as it was.
Usage: gen_store_test.py GEN_STORE"""
import os
import sqlite3
import subprocess
import sys
import tempfile

GEN = sys.argv[1]
NOW = "2025-06-15 15:00:00"
SMALL = ["--seed", "7", "--now", NOW, "--customers", "60", "--orders", "400",
         "--appointments", "80", "--employees", "6", "--products", "24"]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def generate(root, name, *extra):
    home = os.path.join(root, name)
    os.makedirs(home)
    env = dict(os.environ, HOME=home, TZ="Asia/Shanghai")
    env.pop("USERPROFILE", None)
    subprocess.run([GEN, "--home", home, *SMALL, *extra], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    return sqlite3.connect(os.path.join(home, ".harlun-pos", "harlunai.db"))


# Every row of the tables the moves and the till do not write, in a fixed order.
def rows(db, table):
    return db.execute(f"SELECT * FROM {table} ORDER BY rowid").fetchall()


with tempfile.TemporaryDirectory() as root:
    base = generate(root, "base")
    again = generate(root, "again")
    full = generate(root, "full", "--ledger-rows", "3000", "--till")

    for db, name in ((base, "base"), (full, "full")):
        check(db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", f"{name}: integrity")
        check(db.execute("PRAGMA foreign_key_check").fetchall() == [], f"{name}: foreign keys")

    tables = ["customers", "orders", "order_items", "payments", "coupon_usage", "appointments",
              "attendance"]
    for table in tables + ["inventory_records", "products", "employees", "coupons"]:
        check(rows(base, table) == rows(again, table), f"seed 7 twice: {table} differs")
    # The till and the moves come on top: every other row stays that of the plain store.
    for table in tables:
        check(rows(base, table) == rows(full, table), f"moves and till changed {table}")
    sales = "SELECT * FROM inventory_records WHERE id NOT LIKE 'gen-stk-%' ORDER BY rowid"
    check(base.execute(sales).fetchall() == full.execute(sales).fetchall(),
          "moves and till changed the sales' ledger rows")
    check(rows(base, "products") == full.execute(
        "SELECT * FROM products WHERE id NOT LIKE 'gen-till-%' ORDER BY rowid").fetchall(),
        "the till changed the generated catalogue")

    # The moves: as many as asked, on goods and consumables only, within the year before now,
    # each carrying the stock it produced.
    moves = full.execute(
        "SELECT m.type, m.quantity, m.before_quantity, m.after_quantity, m.reason, "
        "m.created_at, p.type FROM inventory_records m JOIN products p ON p.id = m.product_id "
        "WHERE m.id LIKE 'gen-stk-%'").fetchall()
    check(len(moves) == 3000, f"{len(moves)} moves, not 3000")
    kinds = {}
    for kind, qty, before, after, reason, at, product in moves:
        kinds[kind] = kinds.get(kind, 0) + 1
        sign = -1 if kind == "out" else 1
        if after != before + sign * qty or qty < 1 or after < 0:
            check(False, f"move {kind} {qty}: {before} -> {after}")
            break
        if product not in ("product", "consumable"):
            check(False, f"a move of a {product}")
            break
        if not ("2024-06-15 15:00:00" <= at <= NOW):
            check(False, f"a move at {at}")
            break
    check(set(kinds) == {"in", "out", "return"} and kinds["out"] > kinds["in"],
          f"move kinds {kinds}")
    check(full.execute("SELECT COUNT(*) FROM inventory_records WHERE created_at >= ?",
                       (NOW[:10],)).fetchone()[0] > 0, "no moves today")

    # The till: what the checkout benchmark sells, with stock and coupon uses to spare.
    till = dict(full.execute(
        "SELECT id, type || ':' || price || ':' || (stock_quantity >= 1000000) FROM products "
        "WHERE id LIKE 'gen-till-%'").fetchall())
    check(till == {"gen-till-svc-a": "service:298.0:0", "gen-till-svc-b": "service:198.0:0",
                   "gen-till-good-a": "product:168.0:1", "gen-till-good-b": "product:88.0:1",
                   "gen-till-cons": "consumable:0.0:1"}, f"till products {till}")
    check(full.execute(
        "SELECT service_id, employee_id, commission_rate, is_active FROM "
        "service_commission_rates ORDER BY service_id").fetchall() ==
        [("gen-till-svc-a", None, 0.2, 1), ("gen-till-svc-b", None, 0.1, 1)],
        "till commission rates")
    check(full.execute("SELECT service_id, consumable_id, quantity FROM service_consumables")
          .fetchall() == [("gen-till-svc-a", "gen-till-cons", 2)], "till consumable")
    check(full.execute(
        "SELECT is_active, total_count >= 1000000, per_customer_limit >= 1000000, "
        "start_date <= ? AND end_date > '2900' FROM coupons WHERE id = 'gen-till-cpn'",
        (NOW,)).fetchall() == [(1, 1, 1, 1)], "till coupon")
    check(full.execute("SELECT role, status FROM employees WHERE id = 'gen-till-tech'")
          .fetchall() == [("technician", "active")], "till technician")

sys.exit(1 if failures else 0)
