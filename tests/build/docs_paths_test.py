#!/usr/bin/env python3
"""Every repository path the architecture notes name exists.

    docs_paths_test.py REPO_ROOT [NOTES ...]    (NOTES default: docs/architecture.md)

The rule, kept simple so that anyone can predict it: a path is a span in backticks, or a
Markdown link target, whose text begins with one of ROOTS. It is taken up to its first blank,
and cut before its first "<" or "*" (`src/commands/<family>/` checks src/commands/). Each must
exist under REPO_ROOT. Notes that name no path at all fail too, since the rule then matches
nothing it should.
"""
import re
import sys
from pathlib import Path

ROOTS = ("src/", "ui/", "tests/", "bench/", "tools/", "docs/", "updater/", "cmake/")
BACKTICKED = re.compile(r"`([^`\n]+)`")
LINK_TARGET = re.compile(r"\]\(([^)\s]+)\)")


def named_paths(text: str) -> list[str]:
    found = []
    for match in [*BACKTICKED.finditer(text), *LINK_TARGET.finditer(text)]:
        span = match.group(1).strip()
        if not span.startswith(ROOTS):
            continue
        path = re.split(r"[<*]", span.split()[0], maxsplit=1)[0]
        found.append(path)
    return found


def main() -> int:
    root = Path(sys.argv[1])
    notes = sys.argv[2:] or ["docs/architecture.md"]
    failed = False
    for name in notes:
        text = (root / name).read_text(encoding="utf-8")
        paths = named_paths(text)
        missing = sorted({p for p in paths if not (root / p).exists()})
        if not paths:
            print(f"{name}: names no repository path")
            failed = True
        elif missing:
            print(f"{name}: {len(missing)} of {len(set(paths))} named paths do not exist:")
            print("\n".join(f"  {p}" for p in missing))
            failed = True
        else:
            print(f"{name}: all {len(set(paths))} named paths exist")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
