#!/usr/bin/python3
"""Checks that every source file of a library includes only headers of
that library or of the libraries it links, directly or through others.

    check_library_includes.py GRAPH SOURCES ROOT [ROOT ...]

GRAPH is the link graph (a library a line, then the libraries it links).
SOURCES holds "library<TAB>file" lines, the files with absolute paths; the
object half of a schema library ("x_objects") counts as the library "x".
A quoted include is looked up beside the including file, then under each
ROOT in turn. Headers that no library lists (system and generated ones
outside the lists) are not checked.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def library_name(name):
    return name[: -len("_objects")] if name.endswith("_objects") else name


def read_graph(path):
    links = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            parts = line.split()
            if parts:
                name = library_name(parts[0])
                links.setdefault(name, set()).update(library_name(p) for p in parts[1:])
    return links


def closure(links, start):
    seen = set()
    stack = [start]
    while stack:
        for dep in links.get(stack.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                stack.append(dep)
    return seen


def read_sources(path):
    files = []
    owner = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if "\t" not in line:
                continue
            name, file = line.split("\t", 1)
            name = library_name(name)
            file = os.path.abspath(file)
            files.append((name, file))
            owner.setdefault(file, set()).add(name)
    return files, owner


def resolve(include, including_file, roots):
    for base in [os.path.dirname(including_file)] + roots:
        candidate = os.path.abspath(os.path.join(base, include))
        if os.path.isfile(candidate):
            return candidate
    return None


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    links = read_graph(argv[1])
    files, owner = read_sources(argv[2])
    roots = [os.path.abspath(r) for r in argv[3:]]
    reach = {}
    problems = []
    checked = 0
    for name, file in files:
        if not os.path.isfile(file):
            continue
        allowed = reach.setdefault(name, closure(links, name) | {name})
        with open(file, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = resolve(match.group(1), file, roots)
                owners = owner.get(header) if header else None
                if not owners:
                    continue
                checked += 1
                if owners & allowed:
                    continue
                problems.append(f"{file}:{number}: {name} includes \"{match.group(1)}\" of "
                                f"{', '.join(sorted(owners))}, which it does not link")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} includes cross the library layers")
        return 1
    print(f"{checked} includes checked, all within the libraries' links")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
