#!/usr/bin/python3
"""Checks that building and testing the tree needs no Debian package beyond
what scripts/setup installs.

    check_setup_packages.py --setup SCRIPT [--cache CMakeCache.txt]
                            [--program NAME ...] [--python-root DIR ...]
                            [--local-root DIR ...]

A machine that already has extra packages configures and tests fine even
when the set-up script misses one, so no ordinary run shows the gap. This
check asks dpkg instead: every file that configure found (the paths in the
CMake cache, the .pc files of the pkg-config modules), every program the
tests start, and every Python module that a stand-in or test peer imports
must belong to a package of the set-up script's list or to one of their
dependencies (Depends and Pre-Depends, recursively, as installed here).

An include folder in the cache (RAPIDJSON_INCLUDE_DIR=/usr/include) names
no package itself: the header its find_path() looked for there stands for it.
A pkg-config module that pkg-config cannot resolve, and a cache with fewer
than a few Qt packages and pkg-config modules (empty, or not this project's),
fail the check: nothing of them could be checked.

--python-root DIR: the .py files under DIR are read for their imports.
--local-root DIR: modules found as files under DIR (and under the Python
roots) are the project's own, not packages (generated schema modules).
--skip-root DIR: files under DIR are the project's own; its Python files
are not read (the checker's own planted fixtures).
"""
import argparse
import ast
import os
import re
import shutil
import subprocess
import sys

PYTHON = "/usr/bin/python3"

# Cache entries that hold something configure looked for on the system.
CACHE_ENTRY = re.compile(r"^([A-Za-z0-9_.+-]+):(FILEPATH|PATH)=(.*)$")
PKG_ARGUMENTS = re.compile(r"^__pkg_config_arguments_[A-Za-z0-9_]+:INTERNAL=(.*)$")
PKG_KEYWORDS = {"REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH",
                "NO_CMAKE_ENVIRONMENT_PATH"}
# Entries that name where things go, not what was found.
NOT_FOUND_THINGS = {"CMAKE_INSTALL_PREFIX"}

MERGED_DIRS = ("/bin/", "/sbin/", "/lib/", "/lib64/", "/lib32/")

# Fewer Qt packages or pkg-config modules than this in a cache means it is
# not a configured cache of a project like ours: nothing could be checked.
MIN_QT_ENTRIES = 3
MIN_PKG_CONFIG_MODULES = 3
QT_ENTRY = re.compile(r"^Qt5[A-Za-z]*_DIR$")

# find_path()'s keywords: what follows them is not a file name.
FIND_PATH_KEYWORDS = {
    "NAMES", "HINTS", "PATHS", "PATH_SUFFIXES", "DOC", "REQUIRED", "ENV", "NAMES_PER_DIR",
    "NO_CACHE", "REGISTRY_VIEW", "VALIDATOR", "NO_DEFAULT_PATH", "NO_PACKAGE_ROOT_PATH",
    "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH", "NO_SYSTEM_ENVIRONMENT_PATH",
    "NO_CMAKE_SYSTEM_PATH", "NO_CMAKE_INSTALL_PREFIX", "CMAKE_FIND_ROOT_PATH_BOTH",
    "ONLY_CMAKE_FIND_ROOT_PATH", "NO_CMAKE_FIND_ROOT_PATH"}
FIND_PATH_CALL = re.compile(r"\bfind_path\s*\(([^)]*)\)", re.I)


def setup_packages(script):
    """The package names of the script's `packages=( ... )` list."""
    with open(script, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"^packages=\(\n(.*?)^\)", text, re.S | re.M)
    if not match:
        raise SystemExit("%s: no packages=( ... ) list" % script)
    names = []
    for line in match.group(1).splitlines():
        names.extend(line.split("#", 1)[0].split())
    return names


def dependency_closure(packages):
    """The packages and everything they depend on, as installed here."""
    done = subprocess.run(
        ["apt-cache", "depends", "--recurse", "--installed", "--no-recommends",
         "--no-suggests", "--no-conflicts", "--no-breaks", "--no-replaces",
         "--no-enhances"] + packages, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit("apt-cache depends failed (%d): %s" % (done.returncode, done.stderr))
    closure = set(packages)
    for line in done.stdout.splitlines():
        name = line.strip().lstrip("|")
        if ":" in name and not line.startswith(" "):
            name = name.split(":", 1)[0]
        if line.startswith("    ") or not line.startswith(" "):
            # A package of its own, or an installed provider of a virtual one.
            closure.add(name.strip("<>").split(":", 1)[0])
        elif re.match(r"\s+\|?(Depends|PreDepends): ", line):
            closure.add(name.split(": ", 1)[1].strip("<>").split(":", 1)[0])
    return closure


def path_candidates(path):
    """The names dpkg may know a file by: as given, resolved, and each with
    its /usr-merged twin."""
    names = []
    for p in (path, os.path.realpath(path)):
        names.append(p)
        for d in MERGED_DIRS:
            if p.startswith("/usr" + d):
                names.append(p[len("/usr"):])
            elif p.startswith(d):
                names.append("/usr" + p)
    return list(dict.fromkeys(names))


def owners(paths):
    """{path: set of packages} for the paths dpkg knows (any candidate)."""
    candidates = {p: path_candidates(p) for p in paths}
    queried = sorted({c for cs in candidates.values() for c in cs})
    found = {}
    for start in range(0, len(queried), 200):
        done = subprocess.run(["dpkg-query", "-S"] + queried[start:start + 200],
                              capture_output=True, text=True)
        for line in done.stdout.splitlines():
            if line.startswith("diversion by"):
                continue
            packages, _, path = line.partition(": ")
            if path in found or not path:
                continue
            found[path] = {p.strip().split(":", 1)[0] for p in packages.split(",")}
    result = {}
    for path, cs in candidates.items():
        for c in cs:
            if c in found:
                result[path] = found[c]
                break
    return result


def package_config_file(directory):
    """A CMake package folder stands for the config file inside it."""
    for name in sorted(os.listdir(directory)):
        if name.endswith("Config.cmake") or name.endswith("-config.cmake"):
            return os.path.join(directory, name)
    return None


def cmake_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))
                   and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
        for name in sorted(files):
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                yield os.path.join(folder, name)


def find_path_headers(roots):
    """{variable: [file names]} of the find_path() calls in the CMake files
    under |roots| (names made of variables are left out)."""
    headers = {}
    for root in roots:
        for path in cmake_files(root):
            with open(path, encoding="utf-8", errors="replace") as f:
                text = re.sub(r"#[^\n]*", "", f.read())
            for call in FIND_PATH_CALL.finditer(text):
                words = [w.strip('"') for w in call.group(1).split()]
                if len(words) < 2:
                    continue
                variable, rest = words[0], words[1:]
                if rest[0] == "NAMES":
                    names = []
                    for word in rest[1:]:
                        if word in FIND_PATH_KEYWORDS:
                            break
                        names.append(word)
                else:
                    names = [rest[0]]
                names = [n for n in names if "$" not in n and n not in FIND_PATH_KEYWORDS]
                headers.setdefault(variable, []).extend(names)
    return headers


def cache_things(cache, skip_roots):
    """(what, path) for each system path configure found, and the problems of
    entries that could not be checked."""
    things, problems = [], []
    folders = []  # (entry name, folder) of include folders
    cmake_roots = []
    qt_entries = pkg_modules = 0
    with open(cache, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            root = re.match(r"^(CMAKE_HOME_DIRECTORY|CMAKE_ROOT):INTERNAL=(/.*)$", line)
            if root:
                cmake_roots.append(root.group(2) if root.group(1) == "CMAKE_HOME_DIRECTORY"
                                   else os.path.join(root.group(2), "Modules"))
                continue
            entry = CACHE_ENTRY.match(line)
            if entry:
                name, _, value = entry.groups()
                if name in NOT_FOUND_THINGS or not value.startswith("/"):
                    continue
                for value in value.split(";"):
                    if (value.endswith("-NOTFOUND") or not os.path.exists(value)
                            or any(value == r or value.startswith(r + "/") for r in skip_roots)):
                        continue
                    if os.path.isdir(value):
                        config = package_config_file(value)
                        if config is None:
                            # An include folder: shared by many packages, it
                            # names none of them; its header does.
                            folders.append((name, value))
                            continue
                        value = config
                    if QT_ENTRY.match(name):
                        qt_entries += 1
                    things.append(("%s=%s" % (name, value), value))
                continue
            arguments = PKG_ARGUMENTS.match(line)
            if arguments:
                for module in arguments.group(1).split(";"):
                    module = re.split(r"[<>=]", module, 1)[0].strip()
                    if not module or module in PKG_KEYWORDS:
                        continue
                    done = subprocess.run(["pkg-config", "--path", module],
                                          capture_output=True, text=True)
                    path = done.stdout.strip()
                    if done.returncode == 0 and path:
                        pkg_modules += 1
                        things.append(("pkg-config module %s" % module, path))
                    else:
                        problems.append("pkg-config module %s: pkg-config cannot resolve it (%s)"
                                        % (module, done.stderr.strip() or "no .pc file"))
    if folders:
        headers = find_path_headers(cmake_roots)
        for name, folder in folders:
            found = [os.path.join(folder, h) for h in headers.get(name, [])
                     if os.path.isfile(os.path.join(folder, h))]
            if not found:
                problems.append("%s=%s: no find_path() under %s names a header found there"
                                % (name, folder, " or ".join(cmake_roots) or "the cache's roots"))
            for header in found:
                things.append(("%s=%s (%s)" % (name, folder, os.path.relpath(header, folder)),
                               header))
    if qt_entries < MIN_QT_ENTRIES or pkg_modules < MIN_PKG_CONFIG_MODULES:
        problems.append("%s: %d Qt package(s) and %d pkg-config module(s) found, fewer than "
                        "%d and %d: not a configured cache of the project"
                        % (cache, qt_entries, pkg_modules, MIN_QT_ENTRIES,
                           MIN_PKG_CONFIG_MODULES))
    return things, problems


def program_things(programs):
    search = os.pathsep.join([os.environ.get("PATH", ""), "/usr/sbin", "/sbin",
                              "/usr/bin", "/bin"])
    things, missing = [], []
    for program in programs:
        path = program if program.startswith("/") else shutil.which(program, path=search)
        if path and os.path.exists(path):
            things.append(("program %s" % program, path))
        else:
            missing.append("program %s, which the tests start, is not installed" % program)
    return things, missing


def python_files(roots, skip_roots):
    for root in roots:
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith((".", "build")) and d != "__pycache__"
                       and os.path.realpath(os.path.join(folder, d)) not in skip_roots]
            for name in sorted(files):
                if name.endswith(".py"):
                    yield os.path.join(folder, name)


def local_modules(roots):
    """Module names the roots provide: each .py file, and each folder above
    one (generated schema modules live in folders without __init__.py)."""
    names = set()
    for root in roots:
        root = os.path.abspath(root)
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".") and d != "__pycache__"]
            if not any(name.endswith(".py") for name in files):
                continue
            names.update(name[:-3] for name in files if name.endswith(".py"))
            names.update(os.path.relpath(folder, root).split(os.sep))
    names.discard(".")
    return names


def imported_modules(path):
    """{top-level module: (dotted name, first line)} of the file's absolute
    imports."""
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read(), path)
    found = {}
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            names = [a.name for a in node.names]
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            names = [node.module]
        else:
            continue
        for name in names:
            found.setdefault(name.split(".", 1)[0], (name, node.lineno))
    return found


def module_origins(modules):
    """{dotted module: file it loads from, or None} as /usr/bin/python3 finds
    them (a namespace package's own module stands for it), and the
    interpreter's standard library names."""
    probe = (
        "import importlib.util, json, sys\n"
        "out = {'stdlib': sorted(sys.stdlib_module_names), 'found': {}}\n"
        "for name in sys.argv[1:]:\n"
        "    spec = None\n"
        "    for look_up in (name, name.split('.')[0]):\n"
        "        try:\n"
        "            spec = importlib.util.find_spec(look_up)\n"
        "        except Exception:\n"
        "            spec = None\n"
        "        if spec is not None:\n"
        "            break\n"
        "    origin = None\n"
        "    if spec is not None:\n"
        "        origin = spec.origin if spec.origin not in (None, 'built-in', 'frozen') else \\\n"
        "            (list(spec.submodule_search_locations or [None])[0] or spec.origin)\n"
        "    out['found'][name] = origin\n"
        "print(json.dumps(out))\n")
    import json
    done = subprocess.run([PYTHON, "-I", "-c", probe] + sorted(modules),
                          capture_output=True, text=True, cwd="/")
    if done.returncode != 0:
        raise SystemExit("%s could not look modules up: %s" % (PYTHON, done.stderr))
    out = json.loads(done.stdout)
    return set(out["stdlib"]), out["found"]


def python_things(roots, local_roots, skip_roots):
    local = local_modules(list(roots) + list(local_roots))
    wanted = {}
    for path in python_files(roots, skip_roots):
        for module, (dotted, line) in imported_modules(path).items():
            wanted.setdefault(module, (dotted, "%s:%d" % (path, line)))
    stdlib, origins = module_origins(d for m, (d, _) in wanted.items() if m not in local)
    things, missing = [], []
    for module, (dotted, where) in sorted(wanted.items()):
        if module in local or module in stdlib:
            continue
        origin = origins.get(dotted)
        if origin in (None, "built-in", "frozen"):
            if origin is None:
                missing.append("Python module %s (imported by %s) is not installed" % (module, where))
            continue
        things.append(("Python module %s (imported by %s)" % (module, where), origin))
    return things, missing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--setup", required=True)
    parser.add_argument("--cache")
    parser.add_argument("--skip-root", action="append", default=[])
    parser.add_argument("--program", action="append", default=[])
    parser.add_argument("--python-root", action="append", default=[])
    parser.add_argument("--local-root", action="append", default=[])
    args = parser.parse_args()

    packages = setup_packages(args.setup)
    allowed = dependency_closure(packages)

    things, problems = [], []
    skip = [os.path.realpath(r) for r in args.skip_root]
    if args.cache:
        skip.append(os.path.dirname(os.path.realpath(args.cache)))
        found, unchecked = cache_things(args.cache, skip)
        things += found
        problems += unchecked
    found, missing = program_things(args.program)
    things += found
    problems += missing
    if args.python_root:
        found, missing = python_things(args.python_root, args.local_root, skip)
        things += found
        problems += missing

    things = list(dict.fromkeys(things))
    owned = owners({path for _, path in things})
    by_owner = {}
    for what, path in things:
        packs = owned.get(path)
        if not packs:
            problems.append("%s: %s belongs to no Debian package" % (what, path))
        elif not packs & allowed:
            for p in sorted(packs):
                by_owner.setdefault(p, []).append(what)
    for package, whats in sorted(by_owner.items()):
        problems.append("package %s is neither in %s nor a dependency of a package in it; "
                        "needed for: %s" % (package, os.path.basename(args.setup), "; ".join(whats)))

    for p in problems:
        print(p)
    if problems:
        print("%d problem(s): the set-up script must install what these need" % len(problems))
        return 1
    print("all %d things found come with the %d set-up packages or their dependencies"
          % (len(things), len(packages)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
