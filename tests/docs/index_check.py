#!/usr/bin/env python3
"""docs/README.md maps each behaviour to its code and its tests: every file
or folder it names there must exist (a pattern must match one), and every
CTest name it gives in full must be added by a CMakeLists.txt under tests/.

    index_check.py ROOT
"""
import glob
import os
import re
import sys

TOP_FOLDERS = {"installer", "upgrade", "messages", "platform", "tools", "tests", "scripts", "bench", "docs", "cmake"}


def missing(root):
    with open(os.path.join(root, "docs/README.md")) as index:
        rows = [line for line in index if line.startswith("| **")]
    names = set()
    for path in glob.glob(os.path.join(root, "tests/**/CMakeLists.txt"), recursive=True):
        with open(path) as cmake:
            names.update(re.findall(r"add_test\(NAME ([\w.]+)", cmake.read()))
    faults = []
    for row in rows:
        cells = row.split(" | ")
        for span in re.findall(r"`([^`]+)`", " | ".join(cells[1:3])):
            if "/" in span:
                base = root if span.split("/")[0] in TOP_FOLDERS else os.path.join(root, "tests")
                if not glob.glob(os.path.join(base, span)):
                    faults.append("%s: no such file or folder" % span)
            elif re.fullmatch(r"[a-z]+\.[a-z_]+", span) and span not in names:
                faults.append("%s: no test of that name" % span)
    return faults, len(rows)


def main(argv):
    if len(argv) != 1:
        print(__doc__.strip().split("\n")[-1].strip(), file=sys.stderr)
        return 2
    faults, rows = missing(argv[0])
    if faults:
        print("docs/README.md names what is not there:\n  " + "\n  ".join(faults))
        return 1
    print("every file, folder and test that docs/README.md names in its %d rows exists" % rows)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
