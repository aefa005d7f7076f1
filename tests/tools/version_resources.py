#!/usr/bin/env python3
"""Every Windows program and library of a build calls itself by the name it ships with and
carries the project's LegalCopyright line in its version resource.

    version_resources.py COPYRIGHT FILE[=SHIPPED_NAME]...
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "release"))
from archive_selftest import version_strings  # noqa: E402


def main():
    copyright_line, files = sys.argv[1], sys.argv[2:]
    faults = []
    for arg in files:
        path, _, name = arg.partition("=")
        name = os.path.basename(name or path)
        values = version_strings(path)
        if values.get("OriginalFilename") != name:
            faults.append(f"{name} calls itself {values.get('OriginalFilename')}")
        if values.get("LegalCopyright") != copyright_line:
            faults.append(f"{name}: LegalCopyright is {values.get('LegalCopyright')!r}")
    for fault in faults:
        print("FAIL: " + fault)
    print(f"{len(files)} files looked at")
    return 1 if faults or not files else 0


if __name__ == "__main__":
    sys.exit(main())
