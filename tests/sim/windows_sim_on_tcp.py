#!/usr/bin/env python3
"""ventrix-sim.exe under Wine, listening on TCP with no pseudo-terminal anywhere, against the
shipped DLL driven by ventrix-cli.exe through VENTRIX_PORTS: on raw TCP and on Telnet, the
frames on the wire (the library's trace) and in the simulator's log are exactly those of the
native simulator on a serial line (a pseudo-terminal), call for call. A log path that is a
symbolic link is refused and its target left alone.

    windows_sim_on_tcp.py --wine-run PATH --dist DIR --native-dist DIR
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile

# A session that reads, writes, and sends bytes that Telnet must escape (FF in a list entry).
SESSION = ["session", "total", "record", "2", "recent", "add-list", "FF00FF11", "12FFFF34",
           "delete", "1", "total", "set-time", "FF262118020107", "clear-list", "total"]
RECORDS = "9"
FRAME = re.compile(r" ventrix (send [0-9A-F ]+|receive \d+ of \d+ bytes: [0-9A-F ]+)$")
LOGGED = re.compile(r"^\S+ ((?:req|rep) [0-9A-F ]+)$")


def frames(trace_path, pattern=FRAME):
    with open(trace_path, newline="") as f:
        return [m.group(1).strip() for m in map(pattern.search, f.read().split("\n")) if m]


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def children(pid):
    """The processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if entry.isdigit() and int(fields[1]) == pid:
            found.append(int(entry))
    return found


def stop(process):
    """Stops a program and, for one started through wine-run.sh, the Windows program under it
    (SIGTERM ends a Wine process; the script then ends by itself); nothing else is signalled."""
    targets = children(process.pid) or [process.pid]
    for pid in targets:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def on_serial_line(native, root):
    """The reference: the native simulator on a pseudo-terminal and the native tool."""
    link = os.path.join(root, "COM5")
    log = os.path.join(root, "serial.log")
    sim = subprocess.Popen([os.path.join(native, "ventrix-sim"), "--pty", "--link", link,
                            "--records", RECORDS, "--log", log], stdout=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, text=True)
    try:
        sim.stdout.readline()  # the slave, once the link exists
        trace = os.path.join(root, "serial.trace")
        env = dict(os.environ, VENTRIX_DEVICE_DIR=root, VENTRIX_TRACE=trace)
        env.pop("VENTRIX_PORTS", None)
        r = subprocess.run([os.path.join(native, "ventrix-cli"), "--port", "5", *SESSION],
                           env=env, capture_output=True, text=True, timeout=60)
        assert r.returncode == 0, r.stdout + r.stderr
    finally:
        stop(sim)
    return frames(trace), frames(log, LOGGED), r.stdout


def on_windows_tcp(a, root, scheme):
    """ventrix-sim.exe listening on scheme, ventrix-cli.exe and the shipped DLL reaching it."""
    log = os.path.join(root, scheme + ".log")
    sim = subprocess.Popen([a.wine_run, os.path.join(a.dist, "ventrix-sim.exe"), "--listen",
                            scheme + "://127.0.0.1:0", "--records", RECORDS,
                            "--log", windows_path(log)],
                           stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    try:
        url = sim.stdout.readline().strip()
        assert re.fullmatch(scheme + r"://127\.0\.0\.1:\d+", url), repr(url)
        trace = os.path.join(root, scheme + ".trace")
        env = dict(os.environ, VENTRIX_PORTS="COM5=" + url,
                   VENTRIX_TRACE=windows_path(trace))
        r = subprocess.run([a.wine_run, os.path.join(a.dist, "ventrix-cli.exe"), "--port", "5",
                            *SESSION], env=env, cwd=a.dist, capture_output=True, text=True,
                           timeout=120)
        assert r.returncode == 0, r.stdout + r.stderr
    finally:
        stop(sim)
    return frames(trace), frames(log, LOGGED), r.stdout.replace("\r\n", "\n")


def log_through_a_link_is_refused(a, root):
    target = os.path.join(root, "someone-elses")
    with open(target, "w") as f:
        f.write("kept\n")
    link = os.path.join(root, "linked.log")
    os.symlink(target, link)
    sim = subprocess.Popen([a.wine_run, os.path.join(a.dist, "ventrix-sim.exe"), "--listen",
                            "tcp://127.0.0.1:0", "--log", windows_path(link)],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
    try:
        out, errors = sim.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        stop(sim)
        raise AssertionError("the simulator served with its log through a link")
    assert sim.returncode == 2, (sim.returncode, out, errors)
    assert "is a symbolic link" in errors, errors
    with open(target) as f:
        assert f.read() == "kept\n"
    assert os.path.islink(link)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--wine-run", required=True)
    p.add_argument("--dist", required=True)
    p.add_argument("--native-dist", required=True)
    a = p.parse_args()
    a.wine_run, a.dist, a.native_dist = map(os.path.abspath, (a.wine_run, a.dist, a.native_dist))
    with tempfile.TemporaryDirectory() as root:
        serial, serial_log, serial_out = on_serial_line(a.native_dist, root)
        calls = SESSION.count("total") + 6
        assert len(serial) == 2 * calls, serial
        assert any(" FF FF" in f for f in serial), "no frame holds FF twice: nothing to escape"
        for scheme in ("tcp", "rfc2217"):
            tcp, tcp_log, tcp_out = on_windows_tcp(a, root, scheme)
            if tcp != serial:
                for i, (want, got) in enumerate(zip(serial, tcp)):
                    if want != got:
                        print(f"{scheme}: frame {i}: serial line {want!r}, TCP {got!r}")
                        break
                print(f"{scheme}: {len(tcp)} frames, serial line {len(serial)}")
                return 1
            assert tcp_out == serial_out, (tcp_out, serial_out)
            assert len(serial_log) == len(serial), serial_log
            assert tcp_log == serial_log, (tcp_log, serial_log)
            print(f"--- {scheme}: {len(tcp)} frames identical to the serial line's, traced and logged")
        log_through_a_link_is_refused(a, root)
        print("--- a log path that is a symbolic link: refused, its target kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())
