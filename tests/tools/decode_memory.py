#!/usr/bin/env python3
"""`ventrix-cli decode` on one long line (a run of counters requests, then a run of noise, each
a line of --mib MiB of hex) holds a small multiple of the line, not a record per hex word or
per frame: its peak resident memory stays under --most times the line's size. The lines are
written to a temporary directory of this script's own.

    decode_memory.py VENTRIX_CLI [--mib N] [--most K]
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile

FRAME = b"96 34 55 22 01 FF 36 00 00 00 83 "


def peak_kib(argv):
    """Runs argv alone in a child that reports its own peak (so earlier children do not count)."""
    probe = ("import resource, subprocess, sys\n"
             "r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL).returncode\n"
             "print(r, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", probe, *argv], capture_output=True, text=True,
                         check=True).stdout.split()
    return int(out[0]), int(out[1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ventrix_cli")
    parser.add_argument("--mib", type=int, default=16)
    parser.add_argument("--most", type=float, default=6)
    args = parser.parse_args()
    size = args.mib << 20
    failed = False
    with tempfile.TemporaryDirectory() as work:
        for kind, unit in (("frames", FRAME), ("noise", b"11 ")):
            path = os.path.join(work, kind + ".txt")
            with open(path, "wb") as f:
                f.write(b"req " + unit * (size // len(unit)) + b"\n")
            code, kib = peak_kib([args.ventrix_cli, "decode", path])
            ratio = kib * 1024 / size
            print(f"decode of one {args.mib} MiB line of {kind}: exit {code}, peak "
                  f"{kib / 1024:.0f} MB, {ratio:.1f} times the line")
            failed = failed or code != 0 or ratio > args.most
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
