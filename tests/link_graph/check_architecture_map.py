#!/usr/bin/python3
"""Checks that the architecture map names the tree's libraries, all of them
and nothing else.

    check_architecture_map.py LIBRARIES_FILE MAP_FILE

LIBRARIES_FILE holds one library a line: its name and its folder relative
to the checkout. Libraries of the tests' own fixtures (under tests/) and
the object halves of the schema libraries (*_objects) are not layers and
need no row. MAP_FILE is the map: the first cell of every table row under
its "## Libraries" heading names one library, in backticks.
"""
import re
import sys


def tree_libraries(path):
    names = set()
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            parts = line.split()
            if not parts:
                continue
            name, folder = parts[0], (parts[1] if len(parts) > 1 else "")
            if name.endswith("_objects") or folder == "tests" or folder.startswith("tests/"):
                continue
            names.add(name)
    return names


def mapped_libraries(path):
    names = []
    in_libraries = False
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("## "):
                in_libraries = line.startswith("## Libraries")
                continue
            if not in_libraries:
                continue
            row = re.match(r"^\|\s*`([A-Za-z0-9_]+)`\s*\|", line)
            if row:
                names.append(row.group(1))
    return names


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    tree = tree_libraries(argv[1])
    mapped = mapped_libraries(argv[2])
    problems = []
    for name in sorted(tree - set(mapped)):
        problems.append(f"library missing from the map: {name}")
    for name in sorted(set(mapped) - tree):
        problems.append(f"the map names a library the tree no longer has: {name}")
    seen = set()
    for name in mapped:
        if name in seen:
            problems.append(f"the map names a library twice: {name}")
        seen.add(name)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"the map names all {len(tree)} libraries")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
