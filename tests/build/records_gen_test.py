#!/usr/bin/env python3
"""The UI's record types are the ones the program writes today.

    records_gen_test.py POS_HARNESS REPO_ROOT [MODE FILE]

Runs `pos-harness records` and compares its output with ui/src/shell/records.gen.ts: a record
whose field list changed without the file being written again fails here, with the difference
and the command that rewrites it. The generator itself refuses two records of one name and a
member whose type has no TypeScript form, and says which.

With MODE and FILE, the same for another file the harness writes: `pos-harness permissions`
and tests/blackbox/lan/permissions.txt, the keys of every LAN name, whose diff is what a
reviewer reads when a row's keys change.
"""
import difflib
import subprocess
import sys
from pathlib import Path

GENERATED = "ui/src/shell/records.gen.ts"


def main() -> int:
    harness, root = sys.argv[1], Path(sys.argv[2])
    mode, generated = (sys.argv[3], sys.argv[4]) if len(sys.argv) > 4 else ("records", GENERATED)
    run = subprocess.run([harness, mode], capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stderr, end="")
        return 1
    fresh = run.stdout
    committed_path = root / generated
    committed = committed_path.read_text(encoding="utf-8") if committed_path.exists() else ""
    if fresh == committed:
        return 0
    sys.stdout.writelines(
        difflib.unified_diff(committed.splitlines(keepends=True), fresh.splitlines(keepends=True),
                             generated + " (committed)", generated + " (from the rows)"))
    print(f"\n{generated} is stale: run `build/pos-harness {mode} > {generated}`")
    return 1


if __name__ == "__main__":
    sys.exit(main())
