#!/usr/bin/env python3
"""The UI's record types are the ones the program writes today.

    records_gen_test.py POS_HARNESS REPO_ROOT

Runs `pos-harness records` and compares its output with ui/src/shell/records.gen.ts: a record
whose field list changed without the file being written again fails here, with the difference
and the command that rewrites it. The generator itself refuses two records of one name and a
member whose type has no TypeScript form, and says which.
"""
import difflib
import subprocess
import sys
from pathlib import Path

GENERATED = "ui/src/shell/records.gen.ts"


def main() -> int:
    harness, root = sys.argv[1], Path(sys.argv[2])
    run = subprocess.run([harness, "records"], capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stderr, end="")
        return 1
    fresh = run.stdout
    committed_path = root / GENERATED
    committed = committed_path.read_text(encoding="utf-8") if committed_path.exists() else ""
    if fresh == committed:
        return 0
    sys.stdout.writelines(
        difflib.unified_diff(committed.splitlines(keepends=True), fresh.splitlines(keepends=True),
                             GENERATED + " (committed)", GENERATED + " (from the field lists)"))
    print(f"\n{GENERATED} is stale: run `build/pos-harness records > {GENERATED}`")
    return 1


if __name__ == "__main__":
    sys.exit(main())
