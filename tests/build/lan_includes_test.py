#!/usr/bin/env python3
"""lan_includes.py passes the tree as it is and refuses each kind of fault planted in a copy.

    lan_includes_test.py SRC_DIR

Copies SRC_DIR/lan into a temporary tree, adds one line to a file of it per case and runs the
check on the copy: a case that plants a fault must fail naming the file and line, a harmless
one must pass.
"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SCRIPT = Path(__file__).with_name("lan_includes.py")

# (what, file under lan/, line appended, the problem's text or None for a pass)
CASES = [
    ("the tree as it is", None, None, None),
    ("access includes the bridge", "access/rules.cpp", '#include "lan/bridge/bridge.hpp"',
     "access includes lan/bridge/bridge.hpp (bridge)"),
    ("access declares into the bridge", "access/rules.hpp",
     "namespace pos::lan::bridge { int f(); }", "access names the bridge"),
    ("access opens a nested bridge namespace", "access/rules.hpp",
     "namespace pos::lan { namespace bridge { int f(); } }", "access names the bridge"),
    ("access calls a bridge function", "access/rules.cpp",
     "static int g() { return ::pos::lan::bridge::order::f(); }", "access names the bridge"),
    ("access names it in a comment", "access/rules.cpp", "// the bridge::order rules", None),
    ("access names it in a text", "access/rules.cpp", 'static const char* t = "bridge::x";', None),
    ("a block comment", "access/rules.cpp", "/* bridge::order */ static int h;", None),
    ("the router includes the bridge", "router.cpp", '#include "lan/bridge/bridge.hpp"',
     "router includes lan/bridge/bridge.hpp (bridge)"),
    ("the bridge names itself", "bridge/order.cpp", "namespace pos::lan::bridge { int k; }", None),
]


def main() -> int:
    src = Path(sys.argv[1])
    failures = []
    for what, rel, line, problem in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            copy = Path(tmp) / "src"
            shutil.copytree(src / "lan", copy / "lan")
            number = None
            if rel:
                target = copy / "lan" / rel
                text = target.read_text(encoding="utf-8")
                if not text.endswith("\n"):
                    text += "\n"
                number = text.count("\n") + 1
                target.write_text(text + line + "\n", encoding="utf-8")
            run = subprocess.run([sys.executable, str(SCRIPT), str(copy)], capture_output=True,
                                 text=True)
            if problem is None:
                if run.returncode != 0:
                    failures.append(f"{what}: refused\n{run.stdout}")
            elif run.returncode == 0:
                failures.append(f"{what}: passed")
            elif f"lan/{rel}:{number}: {problem}" not in run.stdout:
                failures.append(f"{what}: wanted lan/{rel}:{number}: {problem}\n{run.stdout}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
