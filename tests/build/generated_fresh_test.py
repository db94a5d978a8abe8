#!/usr/bin/env python3
"""The files the program writes of itself are the ones it writes today.

    generated_fresh_test.py POS_HARNESS REPO_ROOT MODE FILE

Runs `pos-harness MODE` (records: the UI's record types from their field lists; commands: the
UI's typed command map from the registry's rows; permissions: the keys of every LAN name, whose
diff is what a reviewer reads when a row's keys change) and compares its output with FILE under
REPO_ROOT: a record or a row that changed without the file being written again fails here, with
the difference and the command that rewrites it. The generator itself refuses what it cannot write
(two records of one name, a type with no TypeScript form) and says which.
"""
import difflib
import subprocess
import sys
from pathlib import Path


def main() -> int:
    harness, root, mode, generated = sys.argv[1], Path(sys.argv[2]), sys.argv[3], sys.argv[4]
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
                             generated + " (committed)", generated + " (from the program)"))
    print(f"\n{generated} is stale: run `build/pos-harness {mode} > {generated}`")
    return 1


if __name__ == "__main__":
    sys.exit(main())
