#!/usr/bin/env python3
"""What hostile or merely busy clients cost `fee-bench serve`, in three figures; nothing here
passes or fails on one of them.

    benchmarks/console_door.py FEE_BENCH [--chunked-mib N] [--files N] [--slow N] [--streams N]
                               [--only NAME]

- chunked: the console's peak resident memory (VmHWM) before and after one client sends a
  chunked request body of N MiB (default 400) as fast as the console takes it, and what is
  still resident 2 s later.
- idle: the console's CPU ticks (utime + stime, of SC_CLK_TCK a second) in 5 s of doing
  nothing, on a bench of N extra files (default 20000) and on one of none.
- busy: with a host at work (tagwell-cli reading the card's serial over and over, each call a
  line in the call log), the console's CPU ticks in 5 s and the median and maximum time of 20
  GET /api/state, on a bench of one card and on one of --files more files.
- waits: the time to answer GET /api/state while N slow clients (default 64) each send one
  byte of their request head every 2 s, then the same with --streams event streams open
  (default 48) and 16 slow clients. Each state request gives up after 15 s.
- streams: the console's peak resident memory (VmHWM) and what is resident 2 s later, with
  --streams event streams (default 48) that never read, while the reader's state (500 cards)
  changes 100 times a second for 5 s.
- lock: with the bench directory's lock held by this script (as by a host stopped mid-call),
  70 changes at once: the time to answer GET /api/state meanwhile, and how the changes were
  answered within 20 s (the lock is let go then).

Every client talks to a console this script started on loopback, on a port of its choosing.
"""
import argparse
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples",
                                "python"))
from bench_client import start_bench  # noqa: E402


def console_pid(bench):
    """The PID of the fee-bench serving bench.url: the one whose command line names its dir."""
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/cmdline", "rb") as f:
                    args = f.read().split(b"\0")
            except OSError:
                continue
            if b"serve" in args and bench.dir.encode() in args:
                return int(name)
    raise RuntimeError("the console's process was not found")


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def address(bench):
    host, port = bench.url[len("http://"):].split(":")
    return host, int(port)


def chunked(fee_bench, mib):
    with tempfile.TemporaryDirectory() as work, start_bench(fee_bench, work) as bench:
        pid = console_pid(bench)
        before = status_kib(pid, "VmHWM")
        host, port = address(bench)
        s = socket.create_connection((host, port), timeout=30)
        s.sendall(b"POST /api/controller/fault HTTP/1.1\r\nHost: %s:%d\r\n"
                  b"Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                  % (host.encode(), port))
        piece = b"%x\r\n%s\r\n" % (1 << 20, b"x" * (1 << 20))
        sent = 0
        try:
            for _ in range(mib):
                s.sendall(piece)
                sent += 1
            s.sendall(b"0\r\n\r\n")
            answer = s.recv(200).split(b"\r\n", 1)[0].decode(errors="replace")
        except OSError as e:
            try:
                answer = s.recv(200).split(b"\r\n", 1)[0].decode(errors="replace")
            except OSError:
                answer = ""
            answer = answer or "connection closed by the console (%s)" % e.__class__.__name__
        s.close()
        peak = status_kib(pid, "VmHWM")
        time.sleep(2)
        rss = status_kib(pid, "VmRSS")
        print(f"chunked body: {sent} of {mib} MiB sent; answer: {answer}")
        print(f"  peak memory {before / 1024:.0f} MB before, {peak / 1024:.0f} MB after; "
              f"{rss / 1024:.0f} MB resident 2 s later")


def add_files(work, count):
    """count files of 16 bytes in the bench directory start_bench will use in work."""
    directory = os.path.join(work, "bench")
    os.makedirs(directory)
    for i in range(count):
        with open(os.path.join(directory, f"f{i:05d}.bin"), "wb") as f:
            f.write(b"\0" * 16)


def idle(fee_bench, files):
    for count in (0, files):
        with tempfile.TemporaryDirectory() as work:
            add_files(work, count)
            with start_bench(fee_bench, work) as bench:
                pid = console_pid(bench)
                time.sleep(1)
                start = cpu_ticks(pid)
                time.sleep(5)
                used = cpu_ticks(pid) - start
                print(f"idle 5 s on {count} files: {used} CPU ticks "
                      f"(of {5 * os.sysconf('SC_CLK_TCK')} for one core)")


def host_at_work(bench, stop):
    """tagwell-cli guid, again and again until stop is set: the calls it made."""
    cli = os.path.join(bench.dist, "tagwell-cli")
    calls = 0
    while not stop.is_set():
        subprocess.run([cli, "guid"], env=bench.host_env(), capture_output=True, timeout=30)
        calls += 1
    return calls


def busy(fee_bench, files):
    for count in (0, files):
        with tempfile.TemporaryDirectory() as work:
            add_files(work, count)
            with start_bench(fee_bench, work) as bench:
                bench.new_card("alice")
                bench.place_card("alice")
                pid = console_pid(bench)
                stop = threading.Event()
                calls = []
                host = threading.Thread(target=lambda: calls.append(host_at_work(bench, stop)))
                host.start()
                time.sleep(1)
                start = cpu_ticks(pid)
                time.sleep(5)
                used = cpu_ticks(pid) - start
                times = []
                for _ in range(20):
                    begin = time.monotonic()
                    bench.state()
                    times.append((time.monotonic() - begin) * 1000)
                stop.set()
                host.join()
                times.sort()
                print(f"a host at work ({calls[0]} calls) on {count} files: {used} CPU ticks in "
                      f"5 s (of {5 * os.sysconf('SC_CLK_TCK')} for one core); GET /api/state "
                      f"median {times[10]:.2f} ms, max {times[-1]:.2f} ms")


def slow_client(host, port, stop):
    head = b"GET /api/state HTTP/1.1\r\nHost: %s:%d\r\nX-Pad: %s\r\n\r\n" % (
        host.encode(), port, b"y" * 64)
    try:
        s = socket.create_connection((host, port), timeout=5)
    except OSError:
        return
    with s:
        for byte in head:
            if stop.wait(2.0):
                return
            try:
                s.sendall(bytes([byte]))
            except OSError:
                return


def state_time(bench):
    start = time.monotonic()
    try:
        with urllib.request.urlopen(bench.url + "/api/state", timeout=15) as res:
            res.read()
        return "%.3f s" % (time.monotonic() - start)
    except OSError as e:
        return "no answer after %.1f s (%s)" % (time.monotonic() - start, e.__class__.__name__)


def waits(fee_bench, slow, streams):
    with tempfile.TemporaryDirectory() as work, start_bench(fee_bench, work) as bench:
        host, port = address(bench)
        print(f"GET /api/state, idle: {state_time(bench)}")
        for slow_count, stream_count in ((slow, 0), (16, streams)):
            stop = threading.Event()
            sockets = []
            for _ in range(stream_count):
                s = socket.create_connection((host, port))
                s.sendall(b"GET /api/events HTTP/1.1\r\nHost: %s:%d\r\n\r\n" % (host.encode(), port))
                sockets.append(s)
            threads = [threading.Thread(target=slow_client, args=(host, port, stop), daemon=True)
                       for _ in range(slow_count)]
            for t in threads:
                t.start()
            time.sleep(3)
            print(f"GET /api/state with {slow_count} slow clients and {stream_count} event "
                  f"streams: {state_time(bench)}")
            stop.set()
            for s in sockets:
                s.close()
            for t in threads:
                t.join(timeout=10)


def streams_memory(fee_bench, streams):
    import json
    with tempfile.TemporaryDirectory() as work:
        directory = os.path.join(work, "bench")
        os.makedirs(directory)
        for i in range(500):
            with open(os.path.join(directory, f"card{i:03d}"), "wb") as f:
                f.write(bytes(1024))
        with start_bench(fee_bench, work) as bench:
            pid = console_pid(bench)
            host, port = address(bench)
            before = status_kib(pid, "VmHWM")
            sockets = []
            for _ in range(streams):
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.connect((host, port))
                s.sendall(b"GET /api/events HTTP/1.1\r\nHost: %s:%d\r\n\r\n" % (host.encode(), port))
                sockets.append(s)
            start = time.monotonic()
            changes = 0
            while time.monotonic() - start < 5:
                request = urllib.request.Request(
                    bench.url + "/api/reader/plug",
                    data=json.dumps({"plugged": changes % 2 == 1}).encode(),
                    headers={"Content-Type": "application/json"}, method="POST")
                with urllib.request.urlopen(request, timeout=10) as res:
                    res.read()
                changes += 1
                time.sleep(max(0.0, start + changes / 100 - time.monotonic()))
            peak = status_kib(pid, "VmHWM")
            time.sleep(2)
            rss = status_kib(pid, "VmRSS")
            print(f"{streams} event streams that never read, {changes} changes of a 500-card "
                  f"reader in 5 s: peak memory {before / 1024:.0f} MB before, "
                  f"{peak / 1024:.0f} MB after; {rss / 1024:.0f} MB resident 2 s later")
            for s in sockets:
                s.close()


def lock_wait(fee_bench):
    import fcntl
    import json
    with tempfile.TemporaryDirectory() as work, start_bench(fee_bench, work) as bench:
        answers = []
        lock = open(os.path.join(bench.dir, ".lock"), "a+b")
        fcntl.lockf(lock, fcntl.LOCK_EX, 1, 0)
        start = time.monotonic()

        def change():
            request = urllib.request.Request(
                bench.url + "/api/reader/plug", data=json.dumps({"plugged": False}).encode(),
                headers={"Content-Type": "application/json"}, method="POST")
            try:
                with urllib.request.urlopen(request, timeout=30) as res:
                    answers.append((res.status, time.monotonic() - start))
            except urllib.error.HTTPError as e:
                answers.append((e.code, time.monotonic() - start))
            except OSError:
                answers.append((0, time.monotonic() - start))

        threads = [threading.Thread(target=change, daemon=True) for _ in range(70)]
        for t in threads:
            t.start()
        time.sleep(0.5)
        print(f"GET /api/state with the lock held and 70 changes waiting: {state_time(bench)}")
        for t in threads:
            t.join(timeout=max(0.0, 20 - (time.monotonic() - start)))
        within = list(answers)
        fcntl.lockf(lock, fcntl.LOCK_UN, 1, 0)
        lock.close()
        for t in threads:
            t.join(timeout=30)
        statuses = sorted({status for status, _ in within})
        last = max((after for _, after in within), default=0)
        print(f"  {len(within)} of 70 changes answered within 20 s (statuses {statuses}, the "
              f"last after {last:.1f} s); {len(answers) - len(within)} more after the lock went")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("fee_bench")
    parser.add_argument("--chunked-mib", type=int, default=400)
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--slow", type=int, default=64)
    parser.add_argument("--streams", type=int, default=48)
    parser.add_argument("--only", choices=["chunked", "idle", "busy", "waits", "streams", "lock"])
    args = parser.parse_args()
    runs = {
        "chunked": lambda: chunked(args.fee_bench, args.chunked_mib),
        "idle": lambda: idle(args.fee_bench, args.files),
        "busy": lambda: busy(args.fee_bench, args.files),
        "waits": lambda: waits(args.fee_bench, args.slow, args.streams),
        "streams": lambda: streams_memory(args.fee_bench, args.streams),
        "lock": lambda: lock_wait(args.fee_bench),
    }
    for name, run in runs.items():
        if args.only in (None, name):
            run()


if __name__ == "__main__":
    main()
