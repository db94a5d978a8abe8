#!/usr/bin/env python3
"""The LAN service's parts include one another in one direction.

    lan_includes.py SRC_DIR

Reads the `#include "lan/...` lines of every file under SRC_DIR/lan and fails, naming file and
line, on an include that RULES forbids, on a name of the bridge's (`bridge::...`, `namespace
pos::lan::bridge`) in the code of lan/access/, when the headers of lan/ include one another in
a cycle, and when a file under SRC_DIR outside BOOST_FILES includes a Boost header.

The access rules (lan/access/: permissions, data scopes, fields by key, the employee rule,
device accounts) sit below the router, the route handlers and the bridge, which all include
them; the route handlers and the bridge never include each other, and the router includes
neither. Nor do the access rules declare or call anything of the bridge's without including
it: the bridge hands them what they run (the families' rules, which it registers). Only the server, which builds the route table, holds both. Boost's headers stay in
the server's own files, so that the rest of the program builds without them.
"""
import re
import sys
from pathlib import Path

from include_graph import include_cycles

INCLUDE = re.compile(r'^\s*#\s*include\s+"(lan/[^"]+)"')
BOOST = re.compile(r'^\s*#\s*include\s+<boost/')
# A name of the bridge's namespace in code: a qualified name or the namespace opened.
BRIDGE_NAME = re.compile(r'(?<![\w])bridge\s*::|\bnamespace\s+(?:pos\s*::\s*lan\s*::\s*)?bridge\b')
COMMENT_OR_TEXT = re.compile(r'//.*|/\*.*?\*/|"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'')

# The files that may include Boost: the server, its listener and its sessions. Their headers
# are included only by one another (lan/server.hpp is plain C++).
BOOST_FILES = {"lan/server.cpp"} | {
    f"lan/{name}.{ext}" for name in ("listener", "http_session", "ws_session") for ext in ("cpp", "hpp")
}


def part(rel: str) -> str:
    """The part of the LAN service a path under lan/ belongs to."""
    if rel.startswith("lan/access/"):
        return "access"
    if rel.startswith("lan/bridge/"):
        return "bridge"
    name = rel.rsplit("/", 1)[-1]
    if name.startswith("router."):
        return "router"
    if name.startswith("routes"):
        return "routes"
    return "other"


# The parts each part must not include.
RULES = {
    "access": {"router", "routes", "bridge"},
    "router": {"routes", "bridge"},
    "routes": {"bridge"},
    "bridge": {"routes"},
}


def code_lines(text: str):
    """(number, line) of a file with its comments and string literals blanked out."""
    in_block = False
    for number, line in enumerate(text.splitlines(), 1):
        if in_block:
            end = line.find("*/")
            if end < 0:
                continue
            line, in_block = line[end + 2:], False
        line = COMMENT_OR_TEXT.sub(" ", line)
        start = line.find("/*")
        if start >= 0:
            line, in_block = line[:start], True
        yield number, line


def main() -> int:
    src = Path(sys.argv[1])
    lan = src / "lan"
    problems: list[str] = []
    graph: dict[str, list[str]] = {}
    for path in sorted(lan.rglob("*")):
        if path.suffix not in (".cpp", ".hpp") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        mine = part(rel)
        edges = graph.setdefault(rel, [])
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            edges.append(target)
            theirs = part(target)
            if theirs != mine and theirs in RULES.get(mine, set()):
                problems.append(f"{rel}:{number}: {mine} includes {target} ({theirs})")
        if mine == "access":
            text = path.read_text(encoding="utf-8")
            lines = text.splitlines()
            for number, code in code_lines(text):
                if BRIDGE_NAME.search(code):
                    problems.append(f"{rel}:{number}: access names the bridge: "
                                    f"{lines[number - 1].strip()}")

    # Headers that include one another in a loop (a file reaching itself).
    problems += include_cycles(graph)

    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        if rel in BOOST_FILES:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            if BOOST.match(line):
                problems.append(f"{rel}:{number}: includes Boost outside the server's files")
            m = INCLUDE.match(line)
            if m and m.group(1) in BOOST_FILES:
                problems.append(f"{rel}:{number}: includes {m.group(1)}, which holds Boost")

    for p in problems:
        print(p)
    if not any(part(rel) == "access" for rel in graph):
        print(f"no source file under {lan / 'access'}")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
