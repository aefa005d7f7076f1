#!/usr/bin/env python3
"""How faithfully ventrix-sim --replay keeps time. Nothing here passes or fails on a figure.

1. Recorded: N counters reads (an 11-byte request, a 22-byte reply) through libventrix.so,
   loaded with ctypes as a host loads it, against ventrix-sim --pace (each reply byte at the
   9600 8N1 line rate), through `ventrix-cli monitor --capture`. Each exchange's recorded
   timing is the capture's: from the request's run to the reply's last run.
2. Replayed with --replay-timing recorded on a pseudo-terminal: the same reads, each timed by
   the host from the call to its return; set against the recorded timing of the exchange it
   replays (a repeated request gets the recorded replies in order, so read i replays
   exchange i).
3. --replay-timing immediate against the ordinary simulator (no --pace), both serving at
   once, the host's reads alternating between them so that the machine's load hits both
   alike: the ratio of the medians.

    benchmarks/replay_timing.py DIST [--reads N]

DIST holds ventrix-sim, ventrix-cli and libventrix.so (build/linux/dist).
"""
import argparse
import ctypes
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

PORT = 7


def wait_for(test, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if test():
            return
        time.sleep(0.02)
    raise RuntimeError("gave up waiting for " + what)


class Host:
    def __init__(self, dist, device_dir):
        os.environ["VENTRIX_DEVICE_DIR"] = device_dir
        os.environ.pop("VENTRIX_PORTS", None)
        os.environ.pop("VENTRIX_TRACE", None)
        self.lib = ctypes.CDLL(os.path.join(dist, "libventrix.so"))
        self.fn = self.lib.Pelmora_GetRcdTotalNum
        u32p = ctypes.POINTER(ctypes.c_uint)
        self.fn.argtypes = (ctypes.c_int, ctypes.c_int, u32p, u32p, u32p)
        self.out = [ctypes.c_uint() for _ in range(3)]

    def reads(self, n, port=PORT):
        """Each read's time in ms, from the call to its return."""
        times = []
        for _ in range(n):
            start = time.perf_counter_ns()
            ok = self.fn(port, 1, *(ctypes.byref(o) for o in self.out))
            times.append((time.perf_counter_ns() - start) / 1e6)
            if ok != 1:
                raise RuntimeError("counters read %d of %d failed" % (len(times), n))
        return times


class Sim:
    def __init__(self, cmd, out):
        self.out = out
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=open(out, "w"),
                                     stderr=subprocess.STDOUT)
        wait_for(lambda: os.path.getsize(out) > 0 or self.proc.poll() is not None,
                 "the simulator to start")
        if self.proc.poll() is not None:
            raise RuntimeError(open(out).read())

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def exchange_times(capture):
    """Per exchange: ms from the request's run to the reply's last run."""
    out, start, last = [], None, None
    for line in open(capture):
        m = re.match(r"^(\d+\.\d+) ([<>]) ", line)
        if not m:
            continue
        t = float(m.group(1))
        if m.group(2) == ">":
            if start is not None and last is not None:
                out.append((last - start) * 1000)
            start, last = t, None
        else:
            last = t
    if start is not None and last is not None:
        out.append((last - start) * 1000)
    return out


def record(dist, tmp, host, reads):
    procs = []
    try:
        for a, b in ((tmp + "/COM%d" % PORT, tmp + "/monitor-host"),
                     (tmp + "/controller", tmp + "/sim-end")):
            procs.append(subprocess.Popen(["socat", "pty,raw,echo=0,link=" + a,
                                           "pty,raw,echo=0,link=" + b],
                                          stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for link in ("/COM%d" % PORT, "/monitor-host", "/controller", "/sim-end"):
            wait_for(lambda link=link: os.path.islink(tmp + link), link)
        sim = Sim([dist + "/ventrix-sim", "--device", tmp + "/sim-end", "--pace"], tmp + "/sim.out")
        capture = tmp + "/paced.capture"
        err = tmp + "/monitor.err"
        monitor = subprocess.Popen([dist + "/ventrix-cli", "monitor", "--host", tmp + "/monitor-host",
                                    "--controller", tmp + "/controller", "--capture", capture],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=open(err, "w"))
        procs.append(monitor)
        wait_for(lambda: "9600 8N1" in open(err).read(), "the monitor to start")
        try:
            host.reads(reads)
            wait_for(lambda: len(exchange_times(capture)) == reads, "every reply in the capture")
        except RuntimeError:
            for name in ("/sim.out", "/monitor.err", "/paced.capture"):
                if os.path.exists(tmp + name):
                    print("--- " + name[1:] + "\n" + open(tmp + name).read(), file=sys.stderr)
            raise
        sim.stop()
        return capture
    finally:
        for p in reversed(procs):
            p.terminate()
            p.wait(timeout=10)
        if os.path.lexists(tmp + "/COM%d" % PORT):
            os.unlink(tmp + "/COM%d" % PORT)


def serve(dist, tmp, name, *args, port=PORT):
    return Sim([dist + "/ventrix-sim", "--pty", "--link", tmp + "/COM%d" % port, *args],
               tmp + "/" + name + ".out")


def describe(name, ms):
    print("%-28s median %7.3f ms  min %7.3f  max %7.3f" % (name, statistics.median(ms), min(ms),
                                                         max(ms)))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("dist")
    p.add_argument("--reads", type=int, default=50)
    a = p.parse_args()
    dist = os.path.abspath(a.dist)
    with tempfile.TemporaryDirectory() as tmp:
        host = Host(dist, tmp)
        capture = record(dist, tmp, host, a.reads)
        recorded = exchange_times(capture)

        sim = serve(dist, tmp, "recorded", "--replay", capture)
        replayed = host.reads(a.reads)
        sim.stop()
        deviation = [(r - c) / c * 100 for r, c in zip(replayed, recorded)]
        print("%d counters reads, recorded against ventrix-sim --pace through the monitor"
              % a.reads)
        describe("recorded (capture)", recorded)
        describe("replayed, timing recorded", replayed)
        within = sum(1 for d in deviation if abs(d) <= 2.0)
        print("replayed / recorded: median %+.2f %%, 90th percentile %+.2f %%, within "
              "[%+.2f %%, %+.2f %%] per exchange; %d of %d within 2 %%"
              % (statistics.median(deviation), statistics.quantiles(deviation, n=10)[-1],
                 min(deviation), max(deviation), within, len(deviation)))

        # Immediate replay against the ordinary simulator, both serving at once, the host's
        # reads alternating between them so that the machine's load hits both alike.
        normal = serve(dist, tmp, "normal", port=PORT + 1)
        immediate = serve(dist, tmp, "immediate", "--replay", capture, "--replay-timing",
                          "immediate")
        normal_ms, immediate_ms = [], []
        for _ in range(a.reads):
            normal_ms += host.reads(1, PORT + 1)
            immediate_ms += host.reads(1)
        normal.stop()
        immediate.stop()
        describe("ordinary simulator", normal_ms)
        describe("replayed, timing immediate", immediate_ms)
        print("immediate / ordinary (medians): %.3f"
              % (statistics.median(immediate_ms) / statistics.median(normal_ms)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
