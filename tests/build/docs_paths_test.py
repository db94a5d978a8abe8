#!/usr/bin/env python3
"""Every repository path and every identifier the architecture notes name exists.

    docs_paths_test.py REPO_ROOT [NOTES ...]    (NOTES default: docs/architecture.md)

The rules, kept simple so that anyone can predict them:
- A path is a span in backticks, or a Markdown link target, whose text begins with one of
  ROOTS. It is taken up to its first blank, and cut before its first "<" or "*"
  (`src/commands/<family>/` checks src/commands/). Each must exist under REPO_ROOT.
- An identifier is any other span in backticks that is a name, optionally qualified with "::",
  led by "." (a row's suffix) and followed by template arguments and a call's parentheses:
  `db::get_connection()`, `.rule("customer")`, `Result<T>`. Commands, texts and snippets
  (anything with a blank, a quote or a slash outside the parentheses) are not identifiers. Each
  "::" part but std must occur as a whole word in SOURCES (a part ending in "_" as the start of
  one), or the whole span must name a CTest of tests/CMakeLists.txt.
Notes that name no path at all fail too, since the rule then matches nothing it should.
"""
import re
import sys
from pathlib import Path

ROOTS = ("src/", "ui/", "tests/", "bench/", "tools/", "docs/", "updater/", "cmake/")
BACKTICKED = re.compile(r"`([^`\n]+)`")
LINK_TARGET = re.compile(r"\]\(([^)\s]+)\)")
IDENTIFIER = re.compile(
    r"^\.?([A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z_][A-Za-z0-9_]*)*)(<[^<>]*>)?(\(.*\))?$")
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
CTEST = re.compile(r"add_test\(NAME\s+([A-Za-z0-9_]+)")
# Where the identifiers live: the program, the web interface, the tools and CMake's generated
# sources.
SOURCES = ("src", "ui/src", "tools", "cmake")
SUFFIXES = {".cpp", ".hpp", ".h", ".in", ".ts", ".tsx", ".mjs"}


def named_paths(text: str) -> list[str]:
    found = []
    for match in [*BACKTICKED.finditer(text), *LINK_TARGET.finditer(text)]:
        span = match.group(1).strip()
        if not span.startswith(ROOTS):
            continue
        path = re.split(r"[<*]", span.split()[0], maxsplit=1)[0]
        found.append(path)
    return found


def named_identifiers(text: str) -> list[str]:
    found = []
    for match in BACKTICKED.finditer(text):
        span = match.group(1).strip()
        if span.startswith(ROOTS):
            continue
        m = IDENTIFIER.match(span)
        if m:
            found.append(span)
    return found


def source_words(root: Path) -> set[str]:
    words: set[str] = set()
    for folder in SOURCES:
        for path in (root / folder).rglob("*"):
            if path.suffix in SUFFIXES and path.is_file() and "node_modules" not in path.parts:
                words.update(WORD.findall(path.read_text(encoding="utf-8", errors="replace")))
    return words


def identifier_known(span: str, words: set[str], tests: set[str]) -> bool:
    if span in tests:
        return True
    name = IDENTIFIER.match(span).group(1)
    for part in name.split("::"):
        if part == "std":
            continue
        if part.endswith("_"):
            if not any(w.startswith(part) for w in words):
                return False
        elif part not in words:
            return False
    return True


def main() -> int:
    root = Path(sys.argv[1])
    notes = sys.argv[2:] or ["docs/architecture.md"]
    failed = False
    words = None
    tests = set(CTEST.findall((root / "tests/CMakeLists.txt").read_text(encoding="utf-8")))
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
        identifiers = named_identifiers(text)
        if identifiers:
            if words is None:
                words = source_words(root)
            unknown = sorted({i for i in identifiers if not identifier_known(i, words, tests)})
            if unknown:
                print(f"{name}: {len(unknown)} of {len(set(identifiers))} named identifiers are "
                      "in no source:")
                print("\n".join(f"  {i}" for i in unknown))
                failed = True
            else:
                print(f"{name}: all {len(set(identifiers))} named identifiers exist")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
