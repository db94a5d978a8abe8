#!/usr/bin/env python3
"""The unit tests on two cores that busy loops share with them.

A test that leans on the machine's speed (a fixed time for a lock, a thread that must run
within a moment) passes on an idle machine and fails here first. `make test` runs the unit
tests unloaded; the bench target runs this beside the long soaks.

    loaded_units.py BUILD_DIR [--ctest ctest] [--cores 4,5] [--burners 2] [--repeat N]
                    [-R REGEX]

Runs `ctest -L unit -j 2` in BUILD_DIR pinned to the cores, with the burners (`sh -c 'while
:; do :; done'`) pinned there too for the whole run; with --repeat every test must pass N runs
in a row. The cores default to the last two this process may use. Exits with ctest's code.
"""

import argparse
import os
import subprocess
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--ctest", default="ctest")
    ap.add_argument("--cores", help="the CPUs to share, e.g. 4,5")
    ap.add_argument("--burners", type=int, default=2)
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("-R", dest="regex", help="only the unit tests whose names match")
    args = ap.parse_args()

    cores = args.cores or ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[-2:])
    cmd = ["taskset", "-c", cores, args.ctest, "-L", "unit", "-j", "2", "--timeout", "300",
           "--output-on-failure"]
    if args.repeat > 1:
        cmd += ["--repeat", f"until-fail:{args.repeat}"]
    if args.regex:
        cmd += ["-R", args.regex]
    print(f"unit tests on cores {cores} beside {args.burners} busy loops", flush=True)
    burners = [subprocess.Popen(["taskset", "-c", cores, "sh", "-c", "while :; do :; done"])
               for _ in range(args.burners)]
    try:
        return subprocess.call(cmd, cwd=args.build)
    finally:
        for b in burners:
            b.kill()
            b.wait()


if __name__ == "__main__":
    sys.exit(main())
