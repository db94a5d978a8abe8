#!/usr/bin/env python3
"""Steady load on the real LAN service, with the write-ahead log watched throughout.

Starts `pos-harness serve --lan` on a fresh HOME (the store of checkout_soak.py), logs N devices
in, each from a loopback address of its own, and lets each hold its signaling socket open
(answering the server's pings) while it loops over bridge reads (the customer page, the
products, the order list, the appointments), the phone's pages (the home figures of the
dashboard, the appointments, the order and customer lists) and checkouts until the time is up. A watcher samples the size of harlunai.db-wal all along. Afterwards the books are
balanced with checkout_soak.py's own SQL.

    wal_load.py PATH/pos-harness [--devices 16] [--seconds 40] [--window 10]
                [--wal-limit-mib 64] [--min-ratio 0]
                [--held-reader 0] [--held-at 10] [--backup-mib 0] [--max-checkout-wait 0]
                [--idle 0] [--rss-limit-mib 0] [--rss-growth 0] [--wrap "heaptrack -o F"]

Prints one line per window (requests/s, checkouts/s, the largest -wal size in it, the service's
resident memory at the window's end) and a summary.
Exits 1 when the -wal file reached the limit, a request failed (a checkout's expected refusals
aside), a held socket was closed, the books do not balance, or, with --min-ratio, the last
whole window's requests/s fell below that share of the first's.

Long readers beside the load: --held-reader S has a second process hold a read transaction on
the store for S seconds from --held-at seconds into the run; --backup-mib M makes the store M MiB
larger before the run and has a device make a backup at the same moment, whose stream reads one
snapshot in the service itself. The log may pass the limit only while such a reader holds its
snapshot, and must be under it again within 10 s of the last one's end. --max-checkout-wait T
fails the run when a checkout took longer than T seconds.

Memory: the service's resident set (VmRSS) is sampled each second through the load and, with
--idle S, for S seconds after it while the devices keep their sockets open and send nothing; the
samples are printed as a line of RSS over time. --rss-limit-mib fails the run when the last
sample of the load passed that size, --rss-growth G when it passed G times the sample at two
minutes (or at a third of a shorter run); --idle fails it when the idle tail was not back under
the two-minute sample within S seconds. --wrap runs the service under a tool (heaptrack,
valgrind): its sizes are then the tool's and its own process's.
"""

import argparse
import base64
import os
import random
import shlex
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checkout_soak as soak  # noqa: E402

MIB = 1024 * 1024
READS = (("get_customers", {}), ("get_products", {}), ("get_orders", {"page": 1, "pageSize": 20}),
         ("get_appointments", {}))
# The phone's own pages: its home figures (the dashboard's today and month), the day's
# appointments and its lists.
PHONE_PAGES = ("/api/phone/dashboard", "/api/phone/appointments", "/api/phone/orders",
               "/api/phone/customers")


class HeldSocket:
    """A device's signaling socket: opened with the session's token and kept open, its pings
    answered. Each device opens it from a loopback address of its own, as devices on the shop's
    network do: the service holds at most four sockets per address."""

    def __init__(self, port, device_id, token, source):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=30,
                                             source_address=(source, 0))
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET /api/ws?device_id={device_id}&device_name=load&auth_token="
                           f"{token} HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            piece = self.sock.recv(4096)
            if not piece:
                raise RuntimeError("signaling socket closed during the handshake")
            head += piece
        if not head.startswith(b"HTTP/1.1 101"):
            raise RuntimeError(f"signaling socket refused: {head.splitlines()[0]!r}")
        self.buffer = head.split(b"\r\n\r\n", 1)[1]
        self.closed = False

    def _frame(self):
        """One whole frame from the buffer (opcode, payload), or None."""
        b = self.buffer
        if len(b) < 2:
            return None
        size, at = b[1] & 0x7F, 2
        if size == 126:
            if len(b) < 4:
                return None
            size, at = struct.unpack(">H", b[2:4])[0], 4
        elif size == 127:
            if len(b) < 10:
                return None
            size, at = struct.unpack(">Q", b[2:10])[0], 10
        if len(b) < at + size:
            return None
        self.buffer = b[at + size:]
        return b[0] & 0x0F, b[at:at + size]

    def _send(self, opcode, payload):
        mask = os.urandom(4)
        masked = bytes(c ^ mask[i % 4] for i, c in enumerate(payload))
        self.sock.sendall(bytes([0x80 | opcode, 0x80 | len(payload)]) + mask + masked)

    def pump(self):
        """Reads what arrived; answers pings. False once the server closed the socket."""
        piece = self.sock.recv(65536)
        if not piece:
            self.closed = True
            return False
        self.buffer += piece
        while (frame := self._frame()) is not None:
            opcode, payload = frame
            if opcode == 0x9:
                self._send(0xA, payload[:125])
            elif opcode == 0x8:
                self.closed = True
                return False
        return True


def hold_sockets(sockets, stop, tally):
    """Keeps every signaling socket read until the run stops."""
    import selectors
    sel = selectors.DefaultSelector()
    for s in sockets:
        s.sock.setblocking(False)
        sel.register(s.sock, selectors.EVENT_READ, s)
    while not stop.is_set():
        for key, _ in sel.select(timeout=0.2):
            try:
                alive = key.data.pump()
            except BlockingIOError:
                continue
            except OSError as e:
                alive = False
                key.data.closed = True
                tally.failure("socket", repr(e))
            if not alive:
                sel.unregister(key.fileobj)
                if not stop.is_set():
                    tally.failure("socket", "the server closed a held signaling socket")


class Windows:
    """Requests and checkouts counted per window of the run, and the largest -wal size."""

    def __init__(self, width):
        self.width = width
        self.lock = threading.Lock()
        self.requests = {}
        self.checkouts = {}
        self.wal = {}
        self.started = time.monotonic()

    def index(self):
        return int((time.monotonic() - self.started) // self.width)

    def request(self, checkout=False):
        i = self.index()
        with self.lock:
            self.requests[i] = self.requests.get(i, 0) + 1
            if checkout:
                self.checkouts[i] = self.checkouts.get(i, 0) + 1

    def wal_size(self, size):
        i = self.index()
        with self.lock:
            self.wal[i] = max(self.wal.get(i, 0), size)


def watch_wal(path, stop, windows, samples):
    """Samples the -wal file's size until the run stops: the largest seen, and how many times
    the log started again (its header's checkpoint sequence number moved). Each sample is kept
    in `samples` as (monotonic time, size)."""
    largest, restarts, sequence = 0, 0, None
    while not stop.wait(0.05):
        try:
            with open(path, "rb") as f:
                size = os.fstat(f.fileno()).st_size
                head = f.read(16)
        except FileNotFoundError:
            size, head = 0, b""
        if len(head) == 16:
            seen = struct.unpack(">I", head[12:16])[0]
            if sequence is not None and seen != sequence:
                restarts += 1
            sequence = seen
        largest = max(largest, size)
        windows.wal_size(size)
        samples.append((time.monotonic(), size))
    return largest, restarts


def service_pid(pid):
    """The service's own process: `pid`, or under --wrap the pos-harness below it (a tool may
    start helpers of its own beside it)."""
    def comm(p):
        try:
            with open(f"/proc/{p}/comm") as f:
                return f.read().strip()
        except (FileNotFoundError, ProcessLookupError):
            return ""

    def children(p):
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except (FileNotFoundError, ProcessLookupError, IndexError):
                    continue
                if int(fields[1]) == p:
                    found.append(int(entry))
        return found

    line = [pid]
    while line:
        p = line.pop(0)
        if comm(p).startswith("pos-harness"):
            return p
        line.extend(children(p))
    return pid


def rss_mib(pid):
    """The process's resident set in MiB, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None


def watch_rss(pid, stop, started, samples):
    """Samples the service's resident set each second until `stop`: (seconds since `started`,
    MiB)."""
    while not stop.wait(1.0):
        size = rss_mib(pid)
        if size is not None:
            samples.append((time.monotonic() - started, size))


def rss_at(samples, t):
    """The last sample at or before `t` seconds (the first one when none is)."""
    seen = [s for at, s in samples if at <= t]
    return seen[-1] if seen else (samples[0][1] if samples else 0.0)


HOLD_READ = """
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)
db.execute("BEGIN")
db.execute("SELECT COUNT(*) FROM orders").fetchone()
print("held", flush=True)
time.sleep(float(sys.argv[2]))
db.execute("COMMIT")
print("done", flush=True)
"""


def hold_reader(db_path, after, seconds, stop, spans, tally):
    """After `after` seconds, another process holds a read transaction for `seconds`; its span
    (start, end) goes to `spans`."""
    if stop.wait(after):
        return
    proc = subprocess.Popen([sys.executable, "-c", HOLD_READ, db_path, str(seconds)],
                            stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    start = time.monotonic()
    if line.strip() != "held":
        tally.failure("held reader", f"did not begin: {line!r}")
    line = proc.stdout.readline()
    proc.wait()
    spans.append(("held reader", start, time.monotonic()))
    if line.strip() != "done":
        tally.failure("held reader", f"did not end cleanly: {line!r}")


def pad_store(db_path, mib):
    """Makes the store `mib` MiB larger: a table of 1 MiB blobs, as a store of many years."""
    db = sqlite3.connect(db_path, timeout=30)
    with db:
        db.execute("CREATE TABLE soak_pad (b BLOB)")
        db.executemany("INSERT INTO soak_pad VALUES (randomblob(1048576))", [()] * mib)
    db.close()


def run_backup(device, after, stop, spans, tally):
    """After `after` seconds, one backup through the bridge; its span goes to `spans`."""
    if stop.wait(after):
        return
    start = time.monotonic()
    try:
        status, body = device.bridge("create_backup", {})
    except Exception as e:  # noqa: BLE001 - every transport failure is a finding
        tally.failure("backup", f"transport: {e!r}")
        return
    spans.append(("backup", start, time.monotonic()))
    if status != 200 or not isinstance(body, dict) or "path" not in body:
        tally.failure("backup", f"{status} {str(body)[:200]}")


def held_log(samples, spans, limit):
    """What the log did around the long readers: the largest size outside their spans (and the
    10 s after each), the largest within, and the seconds from the last reader's end until the
    log was under the limit (None when it never was)."""
    if not spans:
        return max((s for _, s in samples), default=0), 0, 0.0
    begin = min(start for _, start, _ in spans)
    end = max(stop for _, _, stop in spans)
    outside = max((s for t, s in samples if t < begin or t > end + 10), default=0)
    within = max((s for t, s in samples if begin <= t <= end + 10), default=0)
    under = next((t - end for t, s in samples if t >= end and s < limit), None)
    return outside, within, under


def device_loop(device, employee, customers, deadline, windows, tally, rng):
    while time.monotonic() < deadline:
        for command, args in READS:
            try:
                status, body = device.bridge(command, args)
            except Exception as e:  # noqa: BLE001 - every transport failure is a finding
                tally.failure(command, f"transport: {e!r}")
                continue
            if status != 200 or not isinstance(body, dict) or "error" in body:
                tally.failure(command, f"{status} {body}")
            windows.request()
        for path in PHONE_PAGES:
            try:
                status, body = device.get(path)
            except Exception as e:  # noqa: BLE001 - every transport failure is a finding
                tally.failure(path, f"transport: {e!r}")
                continue
            if status != 200 or not isinstance(body, dict) or body.get("success") is False:
                tally.failure(path, f"{status} {str(body)[:200]}")
            windows.request()
        sold = len(tally.done)
        soak.run_checkout(device, soak.checkout_request(rng, employee, customers), tally, None,
                          "device")
        windows.request(checkout=len(tally.done) > sold)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("harness")
    ap.add_argument("--devices", type=int, default=16)
    ap.add_argument("--seconds", type=float, default=40)
    ap.add_argument("--window", type=float, default=10, help="seconds per printed line")
    ap.add_argument("--wal-limit-mib", type=float, default=64)
    ap.add_argument("--min-ratio", type=float, default=0,
                    help="least share of the first window's requests/s the last must keep")
    ap.add_argument("--held-reader", type=float, default=0,
                    help="seconds another process holds a read transaction")
    ap.add_argument("--held-at", type=float, default=10,
                    help="seconds into the run the held reader and the backup begin")
    ap.add_argument("--backup-mib", type=int, default=0,
                    help="MiB the store grows by before the run, backed up beside the load")
    ap.add_argument("--max-checkout-wait", type=float, default=0,
                    help="longest a checkout may take, in seconds (0: not checked)")
    ap.add_argument("--idle", type=float, default=0,
                    help="seconds the service is watched idle after the load, sockets held")
    ap.add_argument("--rss-limit-mib", type=float, default=0,
                    help="largest resident set the load's last sample may have (0: not checked)")
    ap.add_argument("--rss-growth", type=float, default=0,
                    help="largest share of the two-minute sample the last may be (0: not checked)")
    ap.add_argument("--wrap", default="",
                    help="a command the service runs under, e.g. 'heaptrack -o /tmp/lan'")
    ap.add_argument("--seed", type=int, default=int(time.time()))
    opt = ap.parse_args()
    rng = random.Random(opt.seed)

    work, home, web, env = soak.fresh_home("pos-wal-load-")
    server = None
    stop = threading.Event()
    try:
        # Stock and coupon uses sized for far more checkouts than a run makes: the refusals a
        # checkout may meet stay rare.
        employees = soak.setup_store(opt.harness, env, opt.devices, 100_000, 0)
        db_path = os.path.join(home, ".harlun-pos", "harlunai.db")
        if opt.backup_mib:
            pad_store(db_path, opt.backup_mib)
            # A keeper's account, with the devices' password, that may make backups.
            db = sqlite3.connect(db_path, timeout=30)
            with db:
                db.execute("INSERT INTO user_accounts (id, username, password_hash, "
                           "account_type, is_active, must_change_password, created_at, "
                           "updated_at) SELECT 'soak-keeper', 'keeper', password_hash, "
                           "'employee', 1, 0, created_at, updated_at FROM user_accounts WHERE "
                           "username = 'device1'")
                db.executemany("INSERT INTO account_permissions (id, account_id, "
                               "permission_key, granted) VALUES (?, 'soak-keeper', ?, 1)",
                               [("soak-k1", "mobile.access"), ("soak-k2", "settings.backup")])
            db.close()
        initial = soak.snapshot_initial(db_path)
        customers = [f"cust{i + 1}" for i in range(soak.CUSTOMERS)]
        server, port = soak.start_lan(opt.harness, env, web, shlex.split(opt.wrap))
        service = service_pid(server.pid)

        # Each device from a loopback address of its own, its requests and its socket alike.
        sources = [f"127.0.0.{i + 2}" for i in range(opt.devices)]
        devices = [soak.Device(port, f"device{i + 1}", sources[i]) for i in range(opt.devices)]
        tally = soak.Tally()
        sockets = [HeldSocket(port, f"load-{i + 1}", d.token, sources[i])
                   for i, d in enumerate(devices)]
        windows = Windows(opt.window)
        watched = {}
        samples, spans = [], []
        watcher = threading.Thread(target=lambda: watched.update(
            wal=watch_wal(db_path + "-wal", stop, windows, samples)))
        holder = threading.Thread(target=hold_sockets, args=(sockets, stop, tally))
        rss, rss_stop = [], threading.Event()
        rss_watcher = threading.Thread(target=watch_rss,
                                       args=(service, rss_stop, windows.started, rss))
        watcher.start()
        holder.start()
        rss_watcher.start()
        readers = []
        if opt.held_reader:
            readers.append(threading.Thread(target=hold_reader, args=(
                db_path, opt.held_at, opt.held_reader, stop, spans, tally)))
        if opt.backup_mib:
            backup_device = soak.Device(port, "keeper", "127.0.0.200")
            readers.append(threading.Thread(target=run_backup, args=(
                backup_device, opt.held_at, stop, spans, tally)))
        for t in readers:
            t.start()

        deadline = time.monotonic() + opt.seconds
        threads = [threading.Thread(target=device_loop,
                                    args=(devices[i], employees[i], customers, deadline, windows,
                                          tally, random.Random(opt.seed * 1000 + i)))
                   for i in range(opt.devices)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for t in readers:
            t.join()
        load_end = time.monotonic() - windows.started
        # Idle: the devices keep their sockets open and answer pings, and send nothing.
        if opt.idle:
            rss_stop.wait(opt.idle)
        rss_stop.set()
        rss_watcher.join()
        stop.set()
        watcher.join()
        holder.join()
        open_sockets = sum(1 for s in sockets if not s.closed)
        for s in sockets:
            s.sock.close()
        if service and service != server.pid:
            os.kill(service, signal.SIGTERM)
        else:
            server.terminate()
        server.wait(timeout=120)
        server = None

        db = soak.open_with_initial(db_path, initial)
        mismatches = soak.books(db)
        db.close()

        whole = int(opt.seconds // opt.window)
        rates = []
        for i in range(max(whole, 1)):
            req = windows.requests.get(i, 0) / opt.window
            rates.append(req)
            print(f"window {i + 1} ({opt.window:g} s): {req:.1f} requests/s, "
                  f"{windows.checkouts.get(i, 0) / opt.window:.1f} checkouts/s, -wal at most "
                  f"{windows.wal.get(i, 0) / MIB:.1f} MiB, RSS "
                  f"{rss_at(rss, (i + 1) * opt.window):.0f} MiB")
        total = sum(windows.requests.values())
        largest, restarts = watched.get("wal", (0, 0))
        limit = opt.wal_limit_mib * MIB
        outside, within, under = held_log(samples, spans, limit)
        wal_mib = outside / MIB
        longest = max(tally.latencies, default=0.0)
        slow = sum(1 for t in tally.latencies if t > 1.0)
        ratio = rates[-1] / rates[0] if rates[0] else 0.0
        print(f"seed {opt.seed}: {opt.devices} devices for {opt.seconds:g} s, {total} requests, "
              f"{len(tally.done)} checkouts, refusals {tally.refused}; -wal at most "
              f"{wal_mib:.1f} MiB (limit {opt.wal_limit_mib:g}), started again {restarts} "
              f"times; last window / first "
              f"{ratio:.2f}; {open_sockets} of {len(sockets)} sockets held to the end")
        print(f"longest checkout {longest:.3f} s, {slow} of {len(tally.latencies)} over 1 s")
        for who, start, end in spans:
            print(f"{who}: from {start - windows.started:.1f} s to {end - windows.started:.1f} s")
        if spans:
            told = "never" if under is None else f"{under:.1f} s after the last one's end"
            print(f"-wal beside the long readers at most {within / MIB:.1f} MiB, under "
                  f"{opt.wal_limit_mib:g} MiB again {told}")
        # Resident memory: one sample each 10 s of the load and of the idle tail.
        loaded = [(t, m) for t, m in rss if t <= load_end]
        idle = [(t - load_end, m) for t, m in rss if t > load_end]
        early = min(120.0, load_end / 3)
        at_early = rss_at(loaded, early)
        last = loaded[-1][1] if loaded else 0.0
        print("RSS over time (s: MiB): " + ", ".join(
            f"{t:.0f}: {m:.0f}" for t, m in loaded[9::10]) + f", last {last:.0f}")
        back = next((t for t, m in idle if m <= at_early), None)
        if opt.idle:
            print("RSS idle (s after the load: MiB): " + ", ".join(
                f"{t:.0f}: {m:.0f}" for t, m in idle[4::5]))
        print(f"RSS at {early:.0f} s {at_early:.0f} MiB, last of the load {last:.0f} MiB "
              f"({last / at_early if at_early else 0:.2f} of it), largest "
              f"{max((m for _, m in rss), default=0):.0f} MiB" + (
                  "" if not opt.idle else
                  f"; back under the {early:.0f} s sample "
                  + ("never" if back is None else f"{back:.0f} s into the idle tail")))
        print(f"mismatches {len(mismatches)}, failures {len(tally.failures)}")
        for m in mismatches:
            print("MISMATCH", m)
        for who, text in tally.failures[:20]:
            print("FAILURE", who, text)
        bad = bool(mismatches or tally.failures)
        if wal_mib >= opt.wal_limit_mib:
            print(f"FAILURE the -wal file reached {wal_mib:.1f} MiB")
            bad = True
        if spans and (under is None or under > 10):
            print("FAILURE the -wal file was not under the limit within 10 s of the long "
                  "readers' end")
            bad = True
        if (opt.held_reader or opt.backup_mib) and len(spans) < bool(opt.held_reader) + bool(
                opt.backup_mib):
            print("FAILURE a long reader did not run within the run")
            bad = True
        if opt.max_checkout_wait and longest > opt.max_checkout_wait:
            print(f"FAILURE a checkout took {longest:.3f} s (at most {opt.max_checkout_wait:g})")
            bad = True
        if opt.min_ratio and ratio < opt.min_ratio:
            print(f"FAILURE the last window's rate is {ratio:.2f} of the first's "
                  f"(at least {opt.min_ratio:g})")
            bad = True
        if opt.rss_limit_mib and last > opt.rss_limit_mib:
            print(f"FAILURE the service's RSS was {last:.0f} MiB at the load's end "
                  f"(at most {opt.rss_limit_mib:g})")
            bad = True
        if opt.rss_growth and last > opt.rss_growth * at_early:
            print(f"FAILURE the service's RSS grew to {last / at_early:.2f} of its {early:.0f} s "
                  f"sample (at most {opt.rss_growth:g})")
            bad = True
        if opt.idle and back is None:
            print(f"FAILURE the service's RSS was not back under its {early:.0f} s sample within "
                  f"{opt.idle:g} s of idle")
            bad = True
        if not tally.done:
            print("FAILURE no checkout went through")
            bad = True
        return 1 if bad else 0
    finally:
        stop.set()
        soak.end_run(server, work)


if __name__ == "__main__":
    sys.exit(main())
