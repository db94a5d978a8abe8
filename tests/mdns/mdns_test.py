#!/usr/bin/env python3
"""The mDNS announcement, end to end, inside a network namespace made for the test.

Outside: re-runs itself under `unshare --net --mount`. Inside: a veth pair with private
addresses, a tmpfs over /run, a system bus of its own (dbus-daemon) and avahi-daemon bound to
the veth only; nothing is announced on the machine's real interfaces and the system's own
daemon is never started. Then:
1. the announcer on a store named "禾伦 美容店" with api_port 5001 is read back with
   `avahi-browse -rpt`: instance, host, port and the three TXT properties;
2. with no daemon reachable, the error line appears and the LAN server still answers.
"""
import os
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile

SKIP = 77
ANNOUNCER = sys.argv[1]
DEADLINE = 30  # seconds for a process to end once asked


def need(cond, what):
    if not cond:
        print("FAIL:", what)
        sys.exit(1)


def outer():
    if os.geteuid() != 0 or not shutil.which("unshare"):
        print("skipped: needs root and unshare")
        sys.exit(SKIP)
    for tool in ("avahi-daemon", "avahi-browse", "dbus-daemon", "ip"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            sys.exit(SKIP)
    env = dict(os.environ, POS_MDNS_INNER="1")
    r = subprocess.run(["unshare", "--net", "--mount", "--fork", sys.executable, __file__,
                        ANNOUNCER], env=env)
    sys.exit(r.returncode)


def run(*cmd):
    subprocess.run(cmd, check=True)


def wait_for_line(pipe, pattern, what):
    """Reads a process's output line by line until one matches (blocking: the test's time-out
    ends a daemon that never gets there)."""
    rx = re.compile(pattern)
    seen = []
    for raw in iter(pipe.readline, b""):
        line = raw.decode("utf-8", "replace").rstrip("\n")
        if rx.search(line):
            return line
        seen.append(line)
    need(False, f"{what}: no line matching {pattern!r} in {seen!r}")


def unescape_avahi(text):
    """avahi-browse -p writes bytes outside ASCII letters and digits as \\DDD (decimal)."""
    out = bytearray()
    i = 0
    raw = text.encode()
    while i < len(raw):
        if raw[i:i + 1] == b"\\" and raw[i + 1:i + 4].isdigit() and len(raw[i + 1:i + 4]) == 3:
            out.append(int(raw[i + 1:i + 4]))
            i += 4
        elif raw[i:i + 1] == b"\\" and i + 1 < len(raw):
            out.append(raw[i + 1])
            i += 2
        else:
            out.append(raw[i])
            i += 1
    return out.decode("utf-8")


def health(port):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(b"GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        data = b""
        while chunk := s.recv(4096):
            data += chunk
    return data.decode("utf-8", "replace")


def start_announcer(home):
    env = dict(os.environ, HOME=home, TZ="Asia/Shanghai")
    env.pop("HARLUN_LAN_ADDRESS", None)
    proc = subprocess.Popen([ANNOUNCER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    port = int(wait_for_line(proc.stdout, r"^lan port \d+$", "announcer").split()[-1])
    return proc, port


def inner():
    work = tempfile.mkdtemp(prefix="pos-mdns-")
    run("mount", "--make-rprivate", "/")
    run("mount", "-t", "tmpfs", "tmpfs", "/run")
    os.makedirs("/run/avahi-daemon")
    os.makedirs("/run/dbus")
    run("ip", "link", "set", "lo", "up")
    run("ip", "link", "add", "posmdns0", "type", "veth", "peer", "name", "posmdns1")
    run("ip", "addr", "add", "10.213.7.1/24", "dev", "posmdns0")
    run("ip", "addr", "add", "10.213.7.2/24", "dev", "posmdns1")
    run("ip", "link", "set", "posmdns0", "up")
    run("ip", "link", "set", "posmdns1", "up")

    bus = os.path.join(work, "system_bus")
    with open(os.path.join(work, "dbus.conf"), "w") as f:
        f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={bus}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
""")
    procs = []
    try:
        dbus = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address", "--config-file",
                                 os.path.join(work, "dbus.conf")], stdout=subprocess.PIPE)
        procs.append(dbus)
        wait_for_line(dbus.stdout, "^unix:", "dbus-daemon")  # printed once it listens
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = f"unix:path={bus}"

        host = socket.gethostname().lower()
        with open(os.path.join(work, "avahi.conf"), "w") as f:
            f.write(f"""[server]
host-name={host}
use-ipv4=yes
use-ipv6=no
allow-interfaces=posmdns0
enable-dbus=yes
[publish]
publish-hinfo=no
publish-workstation=no
""")
        avahi = subprocess.Popen(["avahi-daemon", "--no-chroot", "--no-drop-root", "--no-rlimits",
                                  "-f", os.path.join(work, "avahi.conf")],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        procs.append(avahi)
        wait_for_line(avahi.stdout, "Server startup complete", "avahi-daemon")

        # 1. The announcement as a browser on the network sees it.
        home = os.path.join(work, "home")
        os.makedirs(home)
        proc, _ = start_announcer(home)
        proc.stdin.close()
        proc.wait(timeout=DEADLINE)
        db = sqlite3.connect(os.path.join(home, ".harlun-pos", "harlunai.db"))
        db.execute("UPDATE settings SET value = '禾伦 美容店' WHERE key = 'store_name'")
        db.execute("UPDATE settings SET value = '5001' WHERE key = 'api_port'")
        db.commit()
        db.close()

        proc, lan_port = start_announcer(home)
        procs.append(proc)
        started = wait_for_line(proc.stdout, "^mDNS discovery service", "announcer")
        need(started == "mDNS discovery service started: 禾伦 美容店 on port 5001",
             f"started line: {started!r}")
        browse = subprocess.run(["avahi-browse", "-rpt", "_harlunai._tcp"], capture_output=True,
                                text=True, timeout=DEADLINE)
        resolved = [line.split(";") for line in browse.stdout.splitlines()
                    if line.startswith("=")]
        need(resolved, f"nothing resolved: {browse.stdout!r} {browse.stderr!r}")
        r = resolved[0]
        need(unescape_avahi(r[3]) == "禾伦 美容店", f"instance {r[3]!r}")
        need(r[4] == "_harlunai._tcp" and r[5] == "local", f"type {r[4]!r} {r[5]!r}")
        need(r[6] == f"{host}.local", f"host {r[6]!r}")
        need(r[8] == "5001", f"port {r[8]!r}")
        txt = re.findall(r'"([^"]*)"', r[9])
        need(sorted(txt) == ["app=harlun-ai", "path=/api/discovery"],
             f"TXT {txt!r}")
        need("200 OK" in health(lan_port), "the LAN server beside the announcement")
        proc.stdin.close()
        proc.wait(timeout=DEADLINE)

        # 2. No daemon: the error line, and the LAN server goes on.
        avahi.terminate()
        avahi.wait(timeout=DEADLINE)
        proc, lan_port = start_announcer(home)
        procs.append(proc)
        line = wait_for_line(proc.stderr, "^mDNS discovery service error: .+", "announcer")
        need("200 OK" in health(lan_port), "the LAN server after the announcer failed")
        proc.stdin.close()
        rest = proc.stdout.read().decode("utf-8", "replace")
        proc.wait(timeout=DEADLINE)
        need("mDNS discovery service started" not in rest, f"no started line: {rest!r}")
        print("ok")
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(work, ignore_errors=True)


if os.environ.get("POS_MDNS_INNER"):
    inner()
else:
    outer()
