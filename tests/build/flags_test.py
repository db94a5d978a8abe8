#!/usr/bin/env python3
"""Every translation unit of an optimised build carries light debug info.

    flags_test.py BUILD_DIR

Reads BUILD_DIR/compile_commands.json and fails, naming the files, when the last debug-level
option of a compile command is not -g1: a build type's own -g after ours would quietly triple
the build's size and time again.
"""
import json
import re
import shlex
import sys
from pathlib import Path

DEBUG_LEVEL = re.compile(r"^-g(gdb)?\d?$")


def last_debug_level(command: str) -> str | None:
    levels = [arg for arg in shlex.split(command) if DEBUG_LEVEL.match(arg)]
    return levels[-1] if levels else None


def main() -> int:
    build = Path(sys.argv[1])
    entries = json.loads((build / "compile_commands.json").read_text())
    if not entries:
        print("compile_commands.json lists no file")
        return 1
    wrong = []
    for entry in entries:
        command = entry.get("command") or shlex.join(entry["arguments"])
        level = last_debug_level(command)
        if level != "-g1":
            wrong.append(f"{level or 'no -g'}  {entry['file']}")
    if wrong:
        print(f"{len(wrong)} of {len(entries)} files compile without -g1 as their last debug option:")
        print("\n".join(sorted(wrong)[:40]))
        return 1
    print(f"all {len(entries)} files compile with -g1")
    return 0


if __name__ == "__main__":
    sys.exit(main())
