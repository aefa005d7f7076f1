#!/usr/bin/env python3
"""A host's day recorded and replayed: an unchanged host (ventrix-cli, one process a step, as a
site's host program calls the library) runs against the controller simulator with faults set
during the run (a bad S, a cut, silence, a late reply that answers the next call), through the
line monitor writing a capture and with the library's trace on. Each recording is then
replayed to a fresh run of the same host, with no simulator model behind it and no fault
set; the host's results, messages and outputs must match call by call.

    replay_end_to_end.py --native --dist DIST
        the native library; the monitor's capture replayed by ventrix-sim on a pseudo-terminal,
        the trace by ventrix-sim on rfc2217://, and a capture written by hand (which no tool
        here wrote) by fee-bench serve on a serial device (a socat pair), its console showing
        the replay
    replay_end_to_end.py --windows --dist DIST --native-dist NATIVE --wine-run PATH
        the shipped DLL under Wine through ventrix-cli.exe; recorded through the native monitor
        and simulator, both recordings replayed by fee-bench.exe serve on TCP alone

Everything runs in a temporary directory; the servers are on loopback ports they chose
themselves, and everything started here is stopped by its PID.
"""
import argparse
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python"))
from bench_client import Bench, windows_path  # noqa: E402

# The host's day: the control line the simulator gets before each step (during the recording
# only), and the host's arguments after --json --port N.
STEPS = [
    (None, ["session", "total", "record", "1"]),
    ("fault-once bad-s", ["total"]),
    ("fault-once cut:7", ["record", "2"]),
    ("fault-once silence", ["recent"]),
    # Record 1 answered 0.6 s after the host gave up, while it asks for record 2.
    ("fault-once slow:2600", ["--keep-going", "session", "record", "1", "record", "2"]),
    (None, ["delete", "0"]),
    # Counters that changed since the first step: the recorded replies, in their order.
    (None, ["session", "total", "record", "0"]),
]
PORT = 41  # the host's COM number, in a directory (or a Wine prefix) of this test's own


def wait_for(test, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("gave up waiting for " + what)


class Processes:
    """Started programs, stopped by their PID in reverse order."""

    def __init__(self):
        self.started = []

    def start(self, cmd, **kw):
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, **kw)
        self.started.append(proc)
        return proc

    def stop(self, proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=10)

    def stop_all(self):
        for proc in reversed(self.started):
            self.stop(proc)


def first_line(path, pattern, proc):
    def look():
        if proc.poll() is not None:
            raise AssertionError("%s exited %s: %s" % (proc.args[0], proc.returncode,
                                                       open(path).read()))
        for line in open(path):
            m = re.search(pattern, line)
            if m:
                return m
        return None
    return wait_for(look, pattern + " in " + path)


def run_host(host, env, control=None):
    """Every step of the day; the control line goes to the simulator first when given."""
    calls = []
    for line, args in STEPS:
        if control and line:
            with open(control, "w") as fifo:
                fifo.write(line + "\n")
        r = subprocess.run(host(args), env=env, stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=60)
        calls.append({"args": args, "exit": r.returncode, "stdout": r.stdout, "stderr": r.stderr})
    return calls


def compare(recorded, replayed, name):
    print("--- %s: the host's calls, recorded and replayed" % name)
    same = True
    for a, b in zip(recorded, replayed):
        mark = "==" if a == b else "!="
        same &= a == b
        for out in a["stdout"].splitlines():
            print("  %s %s" % (mark, out))
        if a != b:
            print("  replayed: exit %s\n%s%s" % (b["exit"], b["stdout"], b["stderr"]))
    assert same and len(recorded) == len(replayed), name + ": the replayed host differs"
    return len([line for c in recorded for line in c["stdout"].splitlines()])


def check_day(calls):
    """What the recorded day must show, so that a replay that matches it shows the faults too."""
    results = [json.loads(line) for c in calls for line in c["stdout"].splitlines()]
    oks = [r["ok"] for r in results]
    assert oks == [True, True, False, False, False, False, True, True, True, True], oks
    # The late reply: record 1's answer taken as record 2's.
    assert results[6]["result"]["record"] == results[1]["result"]["record"], results[6]
    assert results[8]["result"]["first"] == results[0]["result"]["first"] - 1, results[8]
    for r in results[2:6]:
        print("  fault seen:", r["function"], r["reason"])


def capture_complete(path):
    """True once the capture's last run of bytes came back from the controller."""
    runs = [l.split()[1] for l in open(path) if re.match(r"^\d+\.\d+ [<>] ", l)]
    return bool(runs) and runs[-1] == "<"


def windows_server(marker, timeout=20.0):
    """The PID of the Wine process serving fee-bench.exe with marker on its command line (Wine
    may start a program through start.exe, leaving it a child of no one we know)."""
    def look():
        for proc in os.listdir("/proc"):
            try:
                argv = open("/proc/%s/cmdline" % proc, "rb").read().split(b"\0")
            except OSError:
                continue
            if argv[0].endswith(b"fee-bench.exe") and any(marker.encode() in a for a in argv):
                return int(proc)
        return None
    return wait_for(look, "fee-bench.exe serving " + marker, timeout)


def stop_windows_server(pid):
    """Ctrl+C, as Wine delivers SIGINT to a console program; then waits for it to go."""
    os.kill(pid, signal.SIGINT)
    wait_for(lambda: not os.path.exists("/proc/%d" % pid) or
             open("/proc/%d/stat" % pid).read().split()[2] == "Z", "fee-bench.exe to stop")


def record(tmp, procs, cli, sim, host_end, host, env):
    """The day through the monitor, with the trace on: the capture and the trace."""
    for a, b in ((host_end, tmp + "/monitor-host"), (tmp + "/controller", tmp + "/sim-end")):
        procs.start(["socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b],
                    stderr=subprocess.DEVNULL)
    for link in (host_end, tmp + "/monitor-host", tmp + "/controller", tmp + "/sim-end"):
        wait_for(lambda link=link: os.path.islink(link), link)
    control = tmp + "/control"
    out = open(tmp + "/sim.out", "w")
    simproc = procs.start([sim, "--device", tmp + "/sim-end", "--control", control,
                           "--log", tmp + "/recorded-sim.log"], stdout=out, stderr=out)
    first_line(tmp + "/sim.out", r".", simproc)
    capture = tmp + "/day.capture"
    err = open(tmp + "/monitor.err", "w")
    monitor = procs.start([cli, "monitor", "--host", tmp + "/monitor-host", "--controller",
                           tmp + "/controller", "--capture", capture],
                          stdout=subprocess.DEVNULL, stderr=err)
    first_line(tmp + "/monitor.err", "9600 8N1", monitor)
    calls = run_host(host, env, control)
    wait_for(lambda: capture_complete(capture), "the last reply in the capture")
    procs.stop(monitor)
    procs.stop(simproc)
    return calls, capture


def replay_log_check(log, exchanges):
    text = open(log).read()
    assert "unmatched" not in text, text
    replayed = re.findall(r"note replay: exchange (\d+) of (\d+)", text)
    assert len(replayed) == exchanges and {int(n) for _, n in replayed} == {exchanges}, text
    print("  the simulator's log: %d exchanges replayed, none unmatched" % len(replayed))


def native(a):
    dist = os.path.abspath(a.dist)
    cli, sim = dist + "/ventrix-cli", dist + "/ventrix-sim"
    procs = Processes()
    with tempfile.TemporaryDirectory() as tmp:
        try:
            env = dict(os.environ, VENTRIX_DEVICE_DIR=tmp, VENTRIX_TRACE=tmp + "/day.trace")
            env.pop("VENTRIX_PORTS", None)

            def host(args):
                return [cli, "--json", "--port", str(PORT), *args]

            recorded, capture = record(tmp, procs, cli, sim, tmp + "/COM%d" % PORT, host, env)
            check_day(recorded)
            exchanges = sum(1 for l in open(tmp + "/recorded-sim.log") if " req " in l)
            replay_env = dict(env, VENTRIX_TRACE=tmp + "/replayed.trace")
            os.unlink(tmp + "/COM%d" % PORT)

            # The monitor's capture, on a pseudo-terminal.
            out = open(tmp + "/replay-pty.out", "w")
            p = procs.start([sim, "--pty", "--link", tmp + "/COM%d" % PORT, "--replay", capture,
                             "--log", tmp + "/replay-pty.log"], stdout=out, stderr=out)
            first_line(tmp + "/replay-pty.out", "^/dev/", p)
            lines = compare(recorded, run_host(host, replay_env), "monitor capture on a pty")
            procs.stop(p)
            replay_log_check(tmp + "/replay-pty.log", exchanges)

            # The trace, on rfc2217://.
            out = open(tmp + "/replay-rfc.out", "w")
            p = procs.start([sim, "--listen", "rfc2217://127.0.0.1:0", "--replay",
                             tmp + "/day.trace", "--log", tmp + "/replay-rfc.log"],
                            stdout=out, stderr=out)
            url = first_line(tmp + "/replay-rfc.out", r"^rfc2217://\S+", p).group(0)
            mapped = dict(replay_env, VENTRIX_PORTS="COM%d=%s" % (PORT, url))
            compare(recorded, run_host(host, mapped), "trace on rfc2217://")
            procs.stop(p)
            replay_log_check(tmp + "/replay-rfc.log", exchanges)

            hand_made(tmp, procs, cli, dist + "/fee-bench")
        finally:
            procs.stop_all()
    print("--- ok: %d calls recorded with their faults and replayed alike natively from the "
          "monitor's capture and from the trace; the hand-made capture as documented" % lines)


# Written by hand from docs/capture.md: a counters reply in two runs 20 ms apart, a record read
# with a wrong S, the same request again answered well (a repeat gets the next recorded reply),
# noise before the first request, and the writer's notes, which a replay does not read.
HAND_MADE = """ventrix-capture 1
# written by hand, as another program would write it
line 9600 8N1
0.000 < 55 AA
0.100 > 96 34 55 22 01 FF 36 00 00 00 83
0.130 < 96 34 55 22 FF 01 36 0B 00 00 07 00 00 04 D2
0.150 < 00 00 00 02 D3 B2 83
0.150 = reply answers 0.100 ok
1.000 > 96 34 55 22 01 FF 32 03 00 00 01 01 02 83
1.040 < 96 34 55 22 FF 01 32 13 00 00 01 00 11 22 33 44 18 03 01 08 07 0D 03 B6 02 01 9E 75 4D 83
2.000 > 96 34 55 22 01 FF 32 03 00 00 01 01 02 83
2.040 < 96 34 55 22 FF 01 32 13 00 00 01 00 11 22 33 44 18 03 01 08 07 0D 03 B6 02 01 9E 75 B2 83
"""


def hand_made(tmp, procs, cli, fee_bench):
    path = tmp + "/hand.capture"
    with open(path, "w") as f:
        f.write(HAND_MADE)
    # On a serial device: one end of a linked pseudo-terminal pair, the host on the other.
    host_end = tmp + "/hand/COM%d" % PORT
    os.mkdir(tmp + "/hand")
    procs.start(["socat", "pty,raw,echo=0,link=" + host_end,
                 "pty,raw,echo=0,link=" + tmp + "/hand/device"], stderr=subprocess.DEVNULL)
    for link in (host_end, tmp + "/hand/device"):
        wait_for(lambda link=link: os.path.islink(link), link)
    out = open(tmp + "/replay-hand.out", "w")
    os.mkdir(tmp + "/bench")
    p = procs.start([fee_bench, "--dir", tmp + "/bench", "serve", "--port", "0", "--device",
                     tmp + "/hand/device", "--replay", path, "--unmatched", "silence", "--log",
                     tmp + "/replay-hand.log"], stdout=out, stderr=out)
    console = first_line(tmp + "/replay-hand.out", r"console on (http://\S+)/", p).group(1)
    first_line(tmp + "/replay-hand.out", r"controller on ", p)
    env = dict(os.environ, VENTRIX_DEVICE_DIR=tmp + "/hand")
    env.pop("VENTRIX_TRACE", None)
    env.pop("VENTRIX_PORTS", None)
    r = subprocess.run([cli, "--json", "--keep-going", "--port", str(PORT), "session", "total",
                        "record", "1", "record", "1", "record", "2"],
                       env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                       timeout=60)
    state = Bench(console).get("/api/controller/replay")
    procs.stop(p)
    got = [json.loads(line) for line in r.stdout.splitlines()]
    print("--- the hand-made capture")
    for g in got:
        print(" ", json.dumps(g))
    assert got[0]["result"] == {"first": 7, "second": 1234, "third": 2}, got[0]
    assert not got[1]["ok"] and "S check byte" in got[1]["reason"], got[1]
    assert got[2]["ok"] and got[2]["result"]["record"] == "1122334418030108070D03B60201", got[2]
    # Never recorded, and --unmatched silence: no answer, and the log names it.
    assert not got[3]["ok"] and "did not answer" in got[3]["reason"], got[3]
    log = open(tmp + "/replay-hand.log").read()
    named = re.search(r"note replay: unmatched request 96 34 55 22 01 FF 32 03 00 00 02 02 04 83; "
                      r"nearest recorded: exchange 2 96 34 55 22 01 FF 32 03 00 00 01 01 02 83, "
                      r"first difference at byte 10", log)
    assert named, log
    print("  the log:", named.group(0))
    print("  the console:", json.dumps(state))
    assert state["replaying"] and state["exchanges"] == 3 and state["replayed"] == 3, state
    assert state["left"] == 0 and state["position"] == 3 and state["unmatched"] == 1, state
    assert state["recent_unmatched"] == [{
        "request": "96 34 55 22 01 FF 32 03 00 00 02 02 04 83", "used_up": False,
        "nearest": {"exchange": 2, "request": "96 34 55 22 01 FF 32 03 00 00 01 01 02 83",
                    "differs_at": 10}}], state


def windows(a):
    dist, native_dist = os.path.abspath(a.dist), os.path.abspath(a.native_dist)
    cli, sim = native_dist + "/ventrix-cli", native_dist + "/ventrix-sim"
    wine_run = os.path.abspath(a.wine_run)
    prefix = os.environ["WINEPREFIX"]
    procs = Processes()
    host_end = os.path.join(prefix, "dosdevices", "com%d" % PORT)
    server = None
    with tempfile.TemporaryDirectory() as tmp:
        try:
            env = dict(os.environ, WINEDEBUG="-all", VENTRIX_TRACE=windows_path(tmp + "/day.trace"))
            env.pop("VENTRIX_PORTS", None)

            def host(args):
                return [wine_run, dist + "/ventrix-cli.exe", "--json", "--port", str(PORT), *args]

            if os.path.lexists(host_end):
                os.unlink(host_end)
            recorded, capture = record(tmp, procs, cli, sim, host_end, host, env)
            os.unlink(host_end)
            check_day(recorded)
            exchanges = sum(1 for l in open(tmp + "/recorded-sim.log") if " req " in l)
            os.mkdir(tmp + "/bench")
            lines = 0
            for source, name in ((capture, "monitor capture"), (tmp + "/day.trace", "trace")):
                out = open(tmp + "/serve.out", "w")
                serve = procs.start([wine_run, dist + "/fee-bench.exe", "--dir",
                                     windows_path(tmp + "/bench"), "serve", "--port", "0",
                                     "--controller-listen", "tcp://127.0.0.1:0",
                                     "--replay", windows_path(source)],
                                    env=env, cwd=dist, stdout=out, stderr=out)
                server = windows_server(windows_path(source))
                console = first_line(tmp + "/serve.out", r"console on (http://\S+)/",
                                     serve).group(1)
                url = first_line(tmp + "/serve.out", r"controller on (tcp://\S+)", serve).group(1)
                mapped = dict(env, VENTRIX_PORTS="COM%d=%s" % (PORT, url),
                              VENTRIX_TRACE=windows_path(tmp + "/replayed.trace"))
                lines = compare(recorded, run_host(host, mapped),
                                name + " through fee-bench.exe serve")
                state = Bench(console).get("/api/controller/replay")
                print("  the console:", json.dumps(state))
                assert state["replaying"] and state["exchanges"] == exchanges, state
                assert state["replayed"] == exchanges and state["left"] == 0, state
                assert state["unmatched"] == 0 and state["position"] == exchanges, state
                stop_windows_server(server)
                server = None
                assert serve.wait(timeout=30) == 0, open(tmp + "/serve.out").read()
        finally:
            if server:
                os.kill(server, signal.SIGKILL)
            procs.stop_all()
            if os.path.islink(host_end):
                os.unlink(host_end)
    print("--- ok: %d calls of the shipped DLL under Wine recorded with their faults and "
          "replayed alike by fee-bench.exe serve from the monitor's capture and from the trace"
          % lines)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--native", action="store_true")
    p.add_argument("--windows", action="store_true")
    p.add_argument("--dist", required=True)
    p.add_argument("--native-dist")
    p.add_argument("--wine-run")
    a = p.parse_args()
    if a.windows:
        windows(a)
    else:
        native(a)
    return 0


if __name__ == "__main__":
    sys.exit(main())
