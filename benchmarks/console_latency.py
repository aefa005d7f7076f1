#!/usr/bin/env python3
"""The controller simulator's reply latency under `fee-bench serve` with no console client and
with 20 event-stream clients attached (each reading every frame event), in one run, in
alternating rounds so that a change in machine load hits both alike. Prints both
distributions and the ratio of the medians; nothing here passes or fails on a figure.

    benchmarks/console_latency.py FEE_BENCH [--exchanges N] [--rounds R] [--clients C]

A host exchange is the counters read (command 0x36: an 11-byte request, a 22-byte reply),
written to the bench's pseudo-terminal in raw mode; the latency runs from the request's
write to the reply's last byte.
"""
import argparse
import multiprocessing
import os
import select
import socket
import statistics
import sys
import tempfile
import termios
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples",
                                "python"))
from bench_client import start_bench  # noqa: E402

REQUEST = bytes.fromhex("96 34 55 22 01 FF 36 00 00 00 83")
REPLY_LENGTH = 22


def exchange(fd):
    start = time.perf_counter_ns()
    os.write(fd, REQUEST)
    got = b""
    while len(got) < REPLY_LENGTH:
        ready, _, _ = select.select([fd], [], [], 2.0)
        if not ready:
            raise RuntimeError("no reply within 2 s")
        got += os.read(fd, REPLY_LENGTH - len(got))
    elapsed = time.perf_counter_ns() - start
    if got[:4] != REQUEST[:4] or got[6] != 0x36:
        raise RuntimeError("unexpected reply " + got.hex())
    return elapsed / 1000.0


def read_streams(url, count, ready, stop, counts):
    """In a process of its own (so its work does not delay the host's): count event streams
    that read everything they are sent, as browser tabs do."""
    host, port = url[len("http://"):].rstrip("/").split(":")
    sockets = []
    for _ in range(count):
        s = socket.create_connection((host, int(port)))
        s.sendall(b"GET /api/events HTTP/1.1\r\nHost: %s:%s\r\n\r\n"
                  % (host.encode(), port.encode()))
        s.setblocking(False)
        sockets.append(s)
    seen = [0] * count
    ready.set()
    while not stop.is_set():
        readable, _, _ = select.select(sockets, [], [], 0.1)
        for s in readable:
            data = s.recv(65536)
            # an event split across two reads is missed: a small undercount
            seen[sockets.index(s)] += data.count(b"event: frame") + data.count(b"event: resync")
    for i, s in enumerate(sockets):
        counts[i] = seen[i]
        s.close()


class StreamClients:
    def __init__(self, url, count):
        self.stop = multiprocessing.Event()
        ready = multiprocessing.Event()
        self.counts = multiprocessing.Array("l", count)
        self.process = multiprocessing.Process(
            target=read_streams, args=(url, count, ready, self.stop, self.counts))
        self.process.start()
        ready.wait(10)

    def close(self):
        self.stop.set()
        self.process.join(10)
        return min(self.counts)


def summary(values):
    values = sorted(values)
    return {"n": len(values), "median": statistics.median(values),
            "p99": values[min(len(values) - 1, len(values) * 99 // 100)], "max": values[-1]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("fee_bench")
    parser.add_argument("--exchanges", type=int, default=500, help="per round and setting")
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--clients", type=int, default=20)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work, start_bench(args.fee_bench, work) as bench:
        fd = os.open(bench.link, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        termios.tcflush(fd, termios.TCIOFLUSH)
        for _ in range(50):  # warm up
            exchange(fd)
        results = {"none": [], "clients": []}
        delivered_least = []
        for _ in range(args.rounds):
            for setting in ("none", "clients"):
                streams = StreamClients(bench.url, args.clients) if setting == "clients" else None
                time.sleep(0.3)
                results[setting] += [exchange(fd) for _ in range(args.exchanges)]
                if streams:
                    time.sleep(0.3)
                    delivered = streams.close()
                    delivered_least.append(delivered)
        os.close(fd)

    none, clients = summary(results["none"]), summary(results["clients"])
    print(f"reply latency of the controller simulator under fee-bench serve, microseconds "
          f"({args.rounds} alternating rounds of {args.exchanges} exchanges)")
    print(f"{'':28}{'n':>7}{'median':>10}{'p99':>10}{'max':>10}")
    for name, s in (("no console client", none), (f"{args.clients} event streams", clients)):
        print(f"{name:28}{s['n']:>7}{s['median']:>10.1f}{s['p99']:>10.1f}{s['max']:>10.1f}")
    print(f"ratio of medians (streams / none): {clients['median'] / none['median']:.3f}")
    print(f"ratio of p99 (streams / none): {clients['p99'] / none['p99']:.3f}")
    print(f"frame and resync events read by the least-served stream in a round: "
          f"{min(delivered_least)} to {max(delivered_least)} (a round makes "
          f"{2 * args.exchanges} frames; a stream that falls behind gets one resync event in "
          "place of what it missed, and frames of the round before can still be on their way)")

if __name__ == "__main__":
    main()
