#!/usr/bin/env python3
"""The command families include one another only downward.

    family_order.py SRC_DIR

Reads the `#include "commands/<family>/...` lines of every file under SRC_DIR/commands and
fails, naming file and line, when a family includes a family listed after it in ORDER, when a
folder under commands/ is missing from ORDER (a new family takes a place in it first), or when
the headers of commands/ include one another in a cycle.

A family may include any family listed before it, never one after it; a family listed with
nothing to include from the others is still placed, so that the next one knows where it stands.
"""
import re
import sys
from pathlib import Path

from include_graph import include_cycles

# Lowest first. Each line: the family and what it includes today.
ORDER = [
    "settings",       # the store's settings rows: read by nearly every family
    "auth",           # accounts, roles, permissions, the operation log
    "backup",         # settings
    "updater",        # backup (a backup before an update)
    "ai",             # settings
    "marketing",      # ai
    "industry_sync",  # settings
    "inventory",
    "employee",       # settings
    "appointment",    # the visit rule shared with orders
    "order",          # auth, appointment, settings
    "customer",       # auth, appointment, order (the customer's history)
    "analytics",
    "feedback",
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"(commands/([a-z_]+)/[^"]+)"')


def main() -> int:
    src = Path(sys.argv[1])
    commands = src / "commands"
    families = sorted(p.name for p in commands.iterdir() if p.is_dir())
    rank = {name: i for i, name in enumerate(ORDER)}
    problems = [f"family {f} has no place in ORDER of {Path(__file__).name}"
                for f in families if f not in rank]

    graph: dict[str, list[str]] = {}
    for path in sorted(commands.rglob("*")):
        if path.suffix not in (".cpp", ".hpp") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        family = path.relative_to(commands).parts[0]
        edges = graph.setdefault(rel, [])
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target, other = m.group(1), m.group(2)
            edges.append(target)
            if other != family and family in rank and other in rank and rank[other] > rank[family]:
                problems.append(f"{rel}:{number}: {family} includes {other}, a later family")

    # Headers that include one another in a loop (a file reaching itself).
    problems += include_cycles(graph)

    for p in problems:
        print(p)
    if not graph:
        print(f"no source file under {commands}")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
