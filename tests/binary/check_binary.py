#!/usr/bin/env python3
"""Checks the binary interface of the shipped libraries: what they export (names, ordinals,
no decoration), what they import, that the i686 import library links a __stdcall C host,
that the shipped .def files are undecorated and their comments speak of no decorations,
that the Linux controller library shows nothing but the ten controller calls, and that the
Linux libraries carry no run path (the card reader library must not find the simulated reader
in sim/ by itself), and that the shipped libraries' code and read-only data stay within their
sizes and the Linux libraries need no C++ runtime (a C++ runtime or a formatted-printing
library linked in again crosses the sizes).

    check_binary.py ventrix-exports|ventrix-imports|tagwell-exports|tagwell-imports|
                    mwrf32-exports DIST --objdump OBJDUMP
    check_binary.py implib-link DIST --objdump OBJDUMP --cc CC
    check_binary.py def-files DIST
    check_binary.py so-exports DIST --nm NM
    check_binary.py so-run-path DIST --readelf READELF
    check_binary.py dll-sizes|so-sizes DIST --objdump OBJDUMP
    check_binary.py so-needed DIST --readelf READELF

DIST is one build/<target>/dist folder. Exit status 0 when the check holds, 1 with the reasons
when it does not; with --skip-unbuilt, 77 when DIST holds no Ventrix.dll at all (a cross
target this tree did not build).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

VENTRIX_EXPORTS = [
    "Pelmora_AddList",
    "Pelmora_ClearUpList",
    "Pelmora_DelAllFlash",
    "Pelmora_DelAllRcd",
    "Pelmora_DelRcdByIndex",
    "Pelmora_GetRcdByIndex",
    "Pelmora_GetRcdTotalNum",
    "Pelmora_GetRecentRcd",
    "Pelmora_SetTime",
    "Pelmora_SysDeInit",
]
TAGWELL_EXPORTS = [
    "RFChangePassA",
    "RFGetGuid",
    "RFGetInfor",
    "RFLoadKey",
    "RFReadChar",
    "RFWriteChar",
]
# The reader maker's calls the card reader library makes, by ordinal.
VENDOR_ORDINALS = {3, 4, 6, 7, 8, 9, 11, 17, 19, 28, 29}
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll"}
VENDOR_DLL = "mwrf32.dll"
KIB = 1024
# The most each shipped library's sections may hold, in bytes, by objdump's name for the file
# format. The libraries are built without exceptions and run-time type information and print
# nothing through the C library's formatting: the static C++ runtime's unwinder, exception
# objects and demangler, or MinGW's printf with its floating-point and locale code, each add
# far more than the room left here. The limits sit a third or more above the sizes measured when
# they were set (optimised builds, as the presets make them; CHANGELOG.md has the figures).
SECTION_LIMITS = {
    "pei-i386": {
        "Ventrix.dll": {".text": 48 * KIB, ".rdata": 12 * KIB},
        "Tagwell.dll": {".text": 18 * KIB, ".rdata": 4 * KIB},
    },
    "pei-x86-64": {
        "Ventrix.dll": {".text": 48 * KIB, ".rdata": 14 * KIB},
        "Tagwell.dll": {".text": 18 * KIB, ".rdata": 5 * KIB},
    },
    "elf64-x86-64": {
        "libventrix.so": {".text": 38 * KIB, ".rodata": 6 * KIB},
        "libtagwell.so": {".text": 9 * KIB, ".rodata": 2 * KIB},
    },
}


class Failure(Exception):
    pass


def run(cmd):
    done = subprocess.run(cmd, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise Failure(f"{' '.join(cmd)} failed ({done.returncode}):\n{done.stderr}{done.stdout}")
    return done.stdout


def need_file(path):
    if not os.path.isfile(path):
        raise Failure(f"{path} does not exist (not built yet?)")
    return path


# --- objdump -p, export table ---------------------------------------------------------------


def pe_exports(objdump, dll):
    """Returns (dll name in the table, {ordinal: name or None}) from objdump -p."""
    text = run([objdump, "-p", need_file(dll)])
    if "There is an export table" not in text:
        raise Failure(f"{dll} has no export table")
    table_name = re.search(r"^Name\s+[0-9a-fA-F]+\s+(\S+)", text, re.M)
    base = int(re.search(r"Export Address Table -- Ordinal Base (\d+)", text).group(1))
    eat = text.split("Export Address Table -- Ordinal Base", 1)[1]
    eat, names = eat.split("[Ordinal/Name Pointer] Table", 1)
    ordinals = {}
    for m in re.finditer(r"^\s*\[\s*\d+\] \+base\[\s*(\d+)\] ([0-9a-fA-F]+) (\w+) RVA", eat, re.M):
        ordinals[int(m.group(1))] = None
    for line in names.splitlines():
        m = re.match(r"^\s*\[\s*(\d+)\] (\S+)\s*$", line)
        if m is None:
            if line.strip():
                break  # the next section of the dump
            continue
        ordinals[int(m.group(1)) + base] = m.group(2)
    return (table_name.group(1) if table_name else None), ordinals


def check_named_exports(objdump, dll, expected):
    """Exactly the expected names, undecorated, at ordinals 1.. in alphabetical order."""
    problems = []
    if expected != sorted(expected):
        raise Failure("the expected export list is not in alphabetical order")
    table_name, ordinals = pe_exports(objdump, dll)
    if table_name is None or table_name.lower() != os.path.basename(dll).lower():
        problems.append(f"export table names the library {table_name!r}")
    for ordinal, name in sorted(ordinals.items()):
        if name is None:
            problems.append(f"ordinal {ordinal} is exported without a name")
        elif name.startswith("_") or "@" in name:
            problems.append(f"{name} at ordinal {ordinal} is decorated")
    wanted = {i + 1: name for i, name in enumerate(expected)}
    if ordinals != wanted:
        for ordinal in sorted(set(ordinals) | set(wanted)):
            have, want = ordinals.get(ordinal, "-"), wanted.get(ordinal, "-")
            if have != want:
                problems.append(f"ordinal {ordinal}: exported {have}, expected {want}")
    report(dll, problems, f"{len(ordinals)} exports, ordinals 1-{len(expected)}")


# --- objdump -p, import tables --------------------------------------------------------------


def pe_imports(objdump, dll):
    """Returns {dll name: [(ordinal or None, name or None)]} from objdump -p."""
    text = run([objdump, "-p", need_file(dll)])
    imports = {}
    current = None
    for line in text.splitlines():
        m = re.match(r"^\s*DLL Name: (\S+)", line)
        if m:
            current = imports.setdefault(m.group(1), [])
            continue
        if current is None:
            continue
        if not line.strip():
            current = None
            continue
        m = re.match(r"^\s*([0-9a-fA-F]+)\s+[0-9a-fA-F]+\s+(\S+)", line)
        if m is None:
            continue  # the column heading
        vma, member = int(m.group(1), 16), m.group(2)
        # An import by ordinal has the thunk's top bit set (bit 31 in PE32, 63 in PE32+) and
        # the ordinal in its low 16 bits. (The Hint/Ord column is decimal in one objdump and
        # hexadecimal in the other, so it is not read.)
        top_bit = 63 if len(m.group(1)) > 8 else 31
        if (vma >> top_bit) & 1 == 1:
            current.append((vma & 0xFFFF, None))
        else:
            current.append((None, member))
    return imports


def check_imports(objdump, dll, allowed, vendor_ordinals=None):
    problems = []
    imports = pe_imports(objdump, dll)
    names = {name.lower(): name for name in imports}
    expected = set(allowed) | ({VENDOR_DLL} if vendor_ordinals is not None else set())
    for lower, name in sorted(names.items()):
        if lower not in expected:
            problems.append(f"imports {name} (only {', '.join(sorted(expected))} are allowed)")
    for missing in sorted(expected - set(names)):
        problems.append(f"does not import {missing}")
    if vendor_ordinals is not None and VENDOR_DLL in names:
        entries = imports[names[VENDOR_DLL]]
        by_name = sorted(n for o, n in entries if n is not None)
        if by_name:
            problems.append(f"imports from {VENDOR_DLL} by name: {', '.join(by_name)}")
        got = sorted(o for o, n in entries if o is not None)
        if got != sorted(vendor_ordinals):
            problems.append(
                f"{VENDOR_DLL} ordinals {got}, expected {sorted(vendor_ordinals)}")
    report(dll, problems, "imports " + ", ".join(sorted(imports)))


def check_vendor_stand_in(objdump, dll):
    """The simulated reader: the vendor ordinals without names; named extras elsewhere."""
    problems = []
    table_name, ordinals = pe_exports(objdump, dll)
    if table_name is None or table_name.lower() != VENDOR_DLL:
        problems.append(f"export table names the library {table_name!r}")
    unnamed = {o for o, n in ordinals.items() if n is None}
    for o in sorted(VENDOR_ORDINALS - set(ordinals)):
        problems.append(f"ordinal {o} is not exported")
    for o in sorted(VENDOR_ORDINALS & set(ordinals)):
        if ordinals[o] is not None:
            problems.append(f"ordinal {o} carries the name {ordinals[o]}")
    for o in sorted(unnamed - VENDOR_ORDINALS):
        problems.append(f"ordinal {o} is exported without a name but is no vendor call")
    extras = sorted(n for o, n in ordinals.items() if n is not None and o not in VENDOR_ORDINALS)
    report(dll, problems, f"vendor ordinals {sorted(VENDOR_ORDINALS)}; named: {extras}")


# --- the import library ---------------------------------------------------------------------

HOST_SOURCE = """\
/* A C host as an integrator writes it: the shipped header, the import library. */
#include "ventrix.h"

typedef void (*any_fn)(void);

int main(void) {
    any_fn calls[10];
    int i;
    calls[0] = (any_fn)Pelmora_AddList;
    calls[1] = (any_fn)Pelmora_ClearUpList;
    calls[2] = (any_fn)Pelmora_DelAllFlash;
    calls[3] = (any_fn)Pelmora_DelAllRcd;
    calls[4] = (any_fn)Pelmora_DelRcdByIndex;
    calls[5] = (any_fn)Pelmora_GetRcdByIndex;
    calls[6] = (any_fn)Pelmora_GetRcdTotalNum;
    calls[7] = (any_fn)Pelmora_GetRecentRcd;
    calls[8] = (any_fn)Pelmora_SetTime;
    calls[9] = (any_fn)Pelmora_SysDeInit;
    for (i = 0; i < 10; ++i) {
        if (calls[i] == 0) {
            return 1;
        }
    }
    return 0;
}
"""


def check_import_library(objdump, cc, dist):
    """Compiles and links a C host against Ventrix.lib; the host must import the ten plain
    names from Ventrix.dll (on i686 the header's __stdcall makes the compiler ask for the
    decorated names, which only a correct import library maps to the plain ones)."""
    lib = need_file(os.path.join(dist, "Ventrix.lib"))
    need_file(os.path.join(dist, "ventrix.h"))
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "host.c")
        exe = os.path.join(tmp, "host.exe")
        with open(source, "w", encoding="ascii") as f:
            f.write(HOST_SOURCE)
        run([cc, "-std=c90", "-pedantic", "-Wall", "-Wextra", "-Werror", "-I", dist, source,
             lib, "-o", exe])
        symbols = run([objdump, "-t", os.path.join(tmp, "host.exe")])
        imports = pe_imports(objdump, exe)
    problems = []
    entries = next((v for k, v in imports.items() if k.lower() == "ventrix.dll"), None)
    if entries is None:
        problems.append("the linked host does not import Ventrix.dll")
    else:
        names = sorted(n for o, n in entries if n is not None)
        if names != VENTRIX_EXPORTS:
            problems.append(f"the host imports {names}")
        if any(o is not None for o, n in entries):
            problems.append("the host imports Ventrix.dll by ordinal")
    decorated = sorted(set(re.findall(r"__imp__?(Pelmora_\w+@\d+)", symbols)))
    report(lib, problems,
           "host linked; import thunks " + (", ".join(decorated) if decorated else "undecorated"))


# --- the shipped .def files ----------------------------------------------------------------


def check_shipped_defs(dist):
    problems = []
    for name in ("ventrix.def", "tagwell.def"):
        path = need_file(os.path.join(dist, name))
        with open(path, encoding="ascii") as f:
            for number, line in enumerate(f, 1):
                where = f"{name}:{number}: "
                if line.lstrip().startswith(";"):
                    if "@" in line:
                        problems.append(where + "a comment on decorations: " + line.strip())
                elif re.search(r"@[0-9]+\s+@", line):
                    problems.append(where + "a decorated name: " + line.strip())
    report(dist, problems, "ventrix.def and tagwell.def undecorated, comments true")


# --- the Linux shared library ---------------------------------------------------------------


def check_shared_object(nm, dist):
    lib = need_file(os.path.join(dist, "libventrix.so"))
    text = run([nm, "-D", "--defined-only", lib])
    symbols = sorted(line.split()[-1] for line in text.splitlines() if line.strip())
    problems = []
    for name in symbols:
        if name not in VENTRIX_EXPORTS:
            problems.append(f"also exports {name}")
    for name in VENTRIX_EXPORTS:
        if name not in symbols:
            problems.append(f"does not export {name}")
    internal = [s for s in symbols if re.search(r"Cmd", s)]
    if internal:
        problems.append("internal commands are visible: " + ", ".join(internal))
    report(lib, problems, f"{len(symbols)} dynamic symbols")


def check_no_run_path(readelf, dist):
    problems = []
    for name in ("libventrix.so", "libtagwell.so"):
        lib = need_file(os.path.join(dist, name))
        for line in run([readelf, "-d", lib]).splitlines():
            if re.search(r"\((RPATH|RUNPATH)\)", line):
                problems.append(f"{name}: {line.split(')', 1)[1].strip()}")
    report(dist, problems, "libventrix.so and libtagwell.so have no run path")


# --- section sizes ---------------------------------------------------------------------------


def section_sizes(objdump, lib):
    """Returns (file format, {section name: size in bytes}) from objdump -h."""
    text = run([objdump, "-h", need_file(lib)])
    form = re.search(r"file format (\S+)", text)
    sizes = {}
    for m in re.finditer(r"^\s*\d+\s+(\S+)\s+([0-9a-fA-F]+)\s", text, re.M):
        sizes[m.group(1)] = int(m.group(2), 16)
    return (form.group(1) if form else None), sizes


def check_sizes(objdump, dist, names):
    problems = []
    seen = []
    for name in names:
        form, sizes = section_sizes(objdump, os.path.join(dist, name))
        limits = SECTION_LIMITS.get(form, {}).get(name)
        if limits is None:
            problems.append(f"{name}: no size limits for the file format {form}")
            continue
        for section, limit in limits.items():
            size = sizes.get(section)
            if size is None:
                problems.append(f"{name} has no {section} section")
            elif size > limit:
                problems.append(f"{name}: {section} is {size:,} bytes, over its limit of "
                                f"{limit:,} ({limit // KIB} KiB)")
            else:
                seen.append(f"{name} {section} {size:,} of {limit:,}")
    report(dist, problems, "; ".join(seen))


# The C++ runtime and the unwinder it throws with: nothing the libraries do needs either.
CXX_RUNTIME = re.compile(r"^(libstdc\+\+|libc\+\+|libgcc_s)\.so")


def check_no_cxx_runtime(readelf, dist):
    problems = []
    needs = []
    for name in ("libventrix.so", "libtagwell.so"):
        lib = need_file(os.path.join(dist, name))
        for needed in re.findall(r"\(NEEDED\)\s+Shared library: \[(\S+)\]",
                                 run([readelf, "-d", lib])):
            if CXX_RUNTIME.match(needed):
                problems.append(f"{name} needs {needed}")
            needs.append(needed)
    report(dist, problems, "needed: " + ", ".join(sorted(set(needs))))


def report(subject, problems, summary):
    if problems:
        raise Failure(f"{subject}:\n  " + "\n  ".join(problems))
    print(f"{subject}: ok ({summary})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("check")
    parser.add_argument("dist")
    parser.add_argument("--objdump")
    parser.add_argument("--nm")
    parser.add_argument("--readelf")
    parser.add_argument("--cc")
    parser.add_argument("--skip-unbuilt", action="store_true")
    args = parser.parse_args()
    d = args.dist
    if args.skip_unbuilt and not os.path.isfile(os.path.join(d, "Ventrix.dll")):
        print(f"{d}: no Ventrix.dll, this target is not built")
        return 77
    checks = {
        "ventrix-exports": lambda: check_named_exports(
            args.objdump, os.path.join(d, "Ventrix.dll"), VENTRIX_EXPORTS),
        "ventrix-imports": lambda: check_imports(
            args.objdump, os.path.join(d, "Ventrix.dll"), SYSTEM_DLLS),
        "tagwell-exports": lambda: check_named_exports(
            args.objdump, os.path.join(d, "Tagwell.dll"), TAGWELL_EXPORTS),
        "tagwell-imports": lambda: check_imports(
            args.objdump, os.path.join(d, "Tagwell.dll"), SYSTEM_DLLS, VENDOR_ORDINALS),
        "mwrf32-exports": lambda: check_vendor_stand_in(
            args.objdump, os.path.join(d, "sim", VENDOR_DLL)),
        "implib-link": lambda: check_import_library(args.objdump, args.cc, d),
        "def-files": lambda: check_shipped_defs(d),
        "so-exports": lambda: check_shared_object(args.nm, d),
        "so-run-path": lambda: check_no_run_path(args.readelf, d),
        "dll-sizes": lambda: check_sizes(args.objdump, d, ["Ventrix.dll", "Tagwell.dll"]),
        "so-sizes": lambda: check_sizes(args.objdump, d, ["libventrix.so", "libtagwell.so"]),
        "so-needed": lambda: check_no_cxx_runtime(args.readelf, d),
    }
    if args.check not in checks:
        parser.error(f"unknown check {args.check}; one of {', '.join(checks)}")
    try:
        checks[args.check]()
    except Failure as failure:
        print(f"FAIL {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
