#!/usr/bin/env python3
"""Which module may include which: every quoted #include in the product, simulator and tool
folders is held against a table of allowed arrows, so a lower module cannot reach up.

  check_includes.py SOURCE_DIR      report every arrow the table does not allow; exit 1 on any
  check_includes.py --self-test     the check on a small tree of its own, one good and one bad
  check_includes.py --build SOURCE_DIR BINARY_DIR LIST
                                    the build's half: LIST (tests/layers/CMakeLists.txt) names
                                    each target's sources and include directories; report every
                                    module a target's sources can reach that the table does not
                                    let them reach

The build says the same (cmake/include_roots.cmake): a library shows only its own folder, so a
target reaches the modules it links and no others. A module's files may reach what it may
include and what those include in turn, since a header brings its own includes along.

The protocol's files are the sources of ventrix_protocol in controller/CMakeLists.txt; the rest
of controller/ is the library's core. Tests, benchmarks and examples may include anything.
"""
import os
import re
import sys
import tempfile
from pathlib import Path

# module: the modules its files may include (besides its own).
ALLOWED = {
    "platform": set(),
    "numbers": set(),
    "netio": set(),
    "cli": {"numbers"},  # the command-line grammar of the tools and the simulator
    "sim": set(),  # the helpers at the top of sim/, shared by the simulators
    "protocol": {"platform"},
    "controller": {"protocol", "platform"},
    "reader": {"platform"},
    "json": set(),  # one way to write JSON, for every program that writes it
    "decoder": {"protocol", "json"},
    "capture": {"protocol", "decoder", "numbers"},
    "sim/controller": {"protocol", "netio", "numbers", "platform", "sim", "cli", "capture",
                       "generated"},
    "sim/card": {"reader"},
    # The simulated reader's published control header (plain C constants) is read by the bench
    # directory's planned faults; nothing else of the reader is.
    "sim/reader-control": set(),
    "sim/bench": {"sim/card", "sim/reader-control", "reader", "platform", "sim"},
    "sim/reader": {"sim/card", "sim/bench", "sim/reader-control", "reader", "numbers",
                   "platform"},
    "tools/common": {"cli", "numbers", "platform", "json", "generated"},
    "tools/ventrix": {"protocol", "netio", "cli", "decoder", "capture", "tools/common", "json",
                      "numbers"},
    "tools/tagwell": {"reader", "sim/reader-control", "cli", "tools/common", "numbers"},
    "tools/bench": {"protocol", "netio", "cli", "numbers", "reader", "sim/card", "sim/bench",
                    "sim/controller", "sim/reader", "sim/reader-control", "capture",
                    "tools/common", "decoder", "json", "generated"},
}
UNCHECKED = ("tests/", "benchmarks/", "examples/", "build")
SOURCE = re.compile(r"\.(h|c|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def protocol_files(root):
    """The files of ventrix_protocol, as controller/CMakeLists.txt lists them."""
    text = (root / "controller" / "CMakeLists.txt").read_text()
    match = re.search(r"add_library\(ventrix_protocol\s+STATIC\s+([^)]*)\)", text)
    if not match:
        raise SystemExit("controller/CMakeLists.txt: no ventrix_protocol library")
    files = set()
    for name in match.group(1).split():
        files.add("controller/" + name)
        files.add("controller/" + re.sub(r"\.cpp$", ".h", name))
    return files


def module_of(path, protocol):
    if path in protocol:
        return "protocol"
    if path == "sim/reader/simreader_control.h":
        return "sim/reader-control"
    parts = path.split("/")
    if len(parts) == 1:
        return "generated"  # written into the build tree by CMake (project_version.h)
    if parts[0] in ("sim", "tools") and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    return parts[0]


def violations(root):
    protocol = protocol_files(root)
    found = []
    for file in sorted(root.rglob("*")):
        rel = file.relative_to(root).as_posix()
        if not SOURCE.search(rel) or rel.startswith(UNCHECKED) or "/." in "/" + rel:
            continue
        here = module_of(rel, protocol)
        if here not in ALLOWED:
            found.append(f"{rel}: module {here} is not in the table")
            continue
        for target in INCLUDE.findall(file.read_text(errors="replace")):
            there = module_of(target, protocol)
            if there != here and there not in ALLOWED[here]:
                found.append(f"{rel}: {here} may not include {target} ({there})")
    return found


def reach(module):
    """The modules a module's files may reach: those it may include, and theirs in turn."""
    found, todo = set(), [module]
    while todo:
        for there in ALLOWED.get(todo.pop(), ()):
            if there not in found:
                found.add(there)
                todo.append(there)
    return found


def shown(include_dir, binary, protocol):
    """The modules a directory of the build tree shows: each file in it, or folder linked into
    it, by its path from the directory."""
    modules = set()
    for here, dirs, files in os.walk(include_dir):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(here, d))]:
            rel = Path(os.path.relpath(os.path.join(here, name), include_dir)).as_posix()
            folder = os.path.isdir(os.path.join(here, name))
            modules.add(module_of(rel + "/-.h" if folder else rel, protocol))
    return modules


def build_targets(listing):
    """The targets of LIST: name, source folder, sources and include directories."""
    targets, current = [], None
    for line in listing.read_text().splitlines():
        key, _, value = line.partition(" ")
        if key == "target":
            current = {"name": value}
            targets.append(current)
        elif current is not None:
            current[key] = [v for v in value.split(";") if v]
    return targets


def build_violations(source, binary, listing):
    protocol = protocol_files(source)
    found = []
    for target in build_targets(listing):
        folder = Path(target["dir"][0])
        modules = set()
        for name in target.get("sources", []):
            path = (folder / name).resolve()
            if SOURCE.search(path.name) and source in path.parents and binary not in path.parents:
                modules.add(module_of(path.relative_to(source).as_posix(), protocol))
        seen = set()
        for entry in dict.fromkeys(target.get("includes", [])):
            path = Path(entry).resolve()
            if path == binary or binary in path.parents:
                seen |= shown(path, binary, protocol)
            elif path == source or source in path.parents:
                found.append(f"{target['name']}: includes the source tree's {entry} itself, "
                             "not an include root (cmake/include_roots.cmake)")
        for here in sorted(modules):
            for there in sorted(seen - reach(here) - {here}):
                found.append(f"{target['name']}: the build lets {here} include {there}")
    return found


def self_test():
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        (root / "controller").mkdir()
        (root / "decoder").mkdir()
        (root / "controller" / "CMakeLists.txt").write_text(
            "add_library(ventrix_protocol STATIC frame.cpp read_budget.h)\n")
        (root / "controller" / "frame.h").write_text('#include "platform/trace.h"\n')
        (root / "controller" / "com_port.h").write_text('#include "controller/frame.h"\n')
        decoder = root / "decoder" / "decoder.cpp"
        decoder.write_text('#include "controller/frame.h"\n#include "controller/read_budget.h"\n')
        if violations(root):
            print("self-test: a tree within the table was refused:", violations(root))
            return 1
        (root / "controller" / "frame.cpp").write_text('#include "controller/com_port.h"\n')
        decoder.write_text(decoder.read_text() + '#include "controller/com_port.h"\n')
        got = violations(root)
        want = ["controller/frame.cpp: protocol may not include controller/com_port.h "
                "(controller)",
                "decoder/decoder.cpp: decoder may not include controller/com_port.h "
                "(controller)"]
        if got != want:
            print("self-test: expected", want, "got", got)
            return 1
        if build_self_test(root.resolve()):
            return 1
    print("self-test: ok")
    return 0


def build_self_test(root):
    """The build's half on roots of its own: the protocol's header alone is allowed to the
    decoder; the whole controller folder, or the source tree, is not."""
    binary = root / "build"
    protocol_root = binary / "include_roots" / "protocol"
    (protocol_root / "controller").mkdir(parents=True)
    (protocol_root / "controller" / "frame.h").symlink_to(root / "controller" / "frame.h")
    core_root = binary / "include_roots" / "core"
    core_root.mkdir()
    (core_root / "controller").symlink_to(root / "controller")
    listing = binary / "targets.txt"
    lines = []
    for name, includes in (("good", [protocol_root]), ("core", [protocol_root, core_root]),
                           ("tree", [root, root])):
        lines += [f"target {name}", f"dir {root / 'decoder'}", "sources decoder.cpp",
                  "includes " + ";".join(str(i) for i in includes)]
    listing.write_text("\n".join(lines) + "\n")
    got = build_violations(root, binary, listing)
    want = ["core: the build lets decoder include controller",
            f"tree: includes the source tree's {root} itself, not an include root "
            "(cmake/include_roots.cmake)"]
    if got != want:
        print("self-test: expected", want, "got", got)
        return 1
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) == 5 and argv[1] == "--build":
        found = build_violations(Path(argv[2]).resolve(), Path(argv[3]).resolve(), Path(argv[4]))
        for line in found:
            print(line)
        return 1 if found else 0
    if len(argv) != 2:
        print(__doc__)
        return 2
    found = violations(Path(argv[1]))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) cross the module table (tests/layers/check_includes.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
