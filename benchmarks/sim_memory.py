#!/usr/bin/env python3
"""The simulator's resident memory over many host calls, for `ventrix-sim --listen` and for
`fee-bench serve --controller-listen`; nothing here passes or fails on a figure.

    benchmarks/sim_memory.py DIST [--calls N] [--every N]

DIST is a native dist folder (libventrix.so, ventrix-sim, fee-bench). Each call is a counters
read through the shipped libventrix.so, its COM9 mapped to the simulator on loopback (a port
the simulator chose). VmRSS of the simulator's process is printed every --every calls (default
20000) up to --calls (default 80000).
"""
import argparse
import ctypes
import os
import re
import subprocess
import sys
import tempfile


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def run(dist, argv, pattern, calls, every):
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        url = None
        while url is None:
            line = process.stdout.readline()
            if not line:
                raise RuntimeError(f"{argv[0]} printed no address")
            found = re.search(pattern, line)
            url = found.group(1) if found else None
        os.environ["VENTRIX_PORTS"] = "COM9=" + url
        library = ctypes.CDLL(os.path.join(dist, "libventrix.so"))
        counters = [ctypes.c_uint() for _ in range(3)]
        refs = [ctypes.byref(c) for c in counters]
        figures = [f"{rss_kib(process.pid) / 1024:.1f}"]
        failed = 0
        for i in range(1, calls + 1):
            failed += library.Pelmora_GetRcdTotalNum(9, 1, *refs) != 1
            if i % every == 0:
                figures.append(f"{rss_kib(process.pid) / 1024:.1f}")
        print(f"{os.path.basename(argv[0])}: VmRSS MB at 0, {every}, ... {calls} calls: "
              f"{' '.join(figures)} ({failed} calls failed)")
    finally:
        process.terminate()
        process.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dist")
    parser.add_argument("--calls", type=int, default=80000)
    parser.add_argument("--every", type=int, default=20000)
    args = parser.parse_args()
    dist = os.path.abspath(args.dist)
    run(dist, [os.path.join(dist, "ventrix-sim"), "--listen", "tcp://127.0.0.1:0"],
        r"^(tcp://\S+)", args.calls, args.every)
    with tempfile.TemporaryDirectory() as work:
        run(dist, [os.path.join(dist, "fee-bench"), "serve", "--dir", work, "--port", "0",
                   "--controller-listen", "tcp://127.0.0.1:0"],
            r"(tcp://127\.0\.0\.1:\d+)", args.calls, args.every)


if __name__ == "__main__":
    sys.exit(main())
