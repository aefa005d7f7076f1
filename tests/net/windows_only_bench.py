#!/usr/bin/env python3
"""A whole bench on Windows with nothing from Linux: fee-bench.exe serve under Wine runs the
console, the card bench directory and the controller on TCP; an unchanged Windows host (the
shipped DLLs, driven by the shipped command-line tools) reaches the controller through
VENTRIX_PORTS and the cards through SIMREADER_DIR. The console's API, read over loopback, shows
the host's frames and reader calls. No terminal is open in the bench's process and the host's
COM3 is no device in the Wine prefix, so nothing can have gone over a serial line.

    windows_only_bench.py --dist DIR --wine-run PATH --prefix-sh PATH
"""
import argparse
import glob
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python"))
from bench_client import Bench, windows_path  # noqa: E402

# What a serial line in this process would show as among its descriptors.
TERMINALS = re.compile(r"^/dev/(pts/|ptmx|tty)")


def windows_process(prefix, name, timeout=60.0):
    """The Wine process of the program name running in prefix (Wine may start a program
    through start.exe, which leaves it a child of no one we know)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for proc in glob.glob("/proc/[0-9]*"):
            try:
                argv = open(proc + "/cmdline", "rb").read().split(b"\0")
                environ = open(proc + "/environ", "rb").read().split(b"\0")
            except OSError:
                continue
            if argv[0].decode(errors="replace").endswith(name) and \
                    ("WINEPREFIX=" + prefix).encode() in environ:
                return int(proc.split("/")[2])
        time.sleep(0.1)
    raise AssertionError("no process of %s in %s" % (name, prefix))


def open_files(pid):
    targets = []
    for fd in glob.glob("/proc/%d/fd/*" % pid):
        try:
            targets.append(os.readlink(fd))
        except OSError:
            pass
    return targets


def com_devices(prefix):
    return sorted(os.path.basename(p) for p in glob.glob(os.path.join(prefix, "dosdevices", "com*")))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dist", required=True, help="the Windows build's dist folder")
    p.add_argument("--wine-run", required=True)
    p.add_argument("--prefix-sh", required=True)
    a = p.parse_args()
    dist = os.path.abspath(a.dist)
    a.wine_run, a.prefix_sh = os.path.abspath(a.wine_run), os.path.abspath(a.prefix_sh)
    fee_bench = os.path.join(dist, "fee-bench.exe")
    with tempfile.TemporaryDirectory() as root:
        # A prefix of our own, its COM links (a new prefix maps com1 to /dev/ttyS0) removed
        # before the first program runs in it.
        prefix = os.path.join(root, "prefix")
        subprocess.run([a.prefix_sh, prefix], check=True, stdin=subprocess.DEVNULL, timeout=300)
        for link in glob.glob(os.path.join(prefix, "dosdevices", "com*")):
            os.unlink(link)
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
        env.pop("VENTRIX_PORTS", None)
        bench = os.path.join(root, "bench")
        os.mkdir(bench)

        def wine(*cmd, extra=None, timeout=120):
            return subprocess.run([a.wine_run, *cmd], env=dict(env, **(extra or {})), cwd=dist,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=timeout)

        # The cards, too, made by the Windows tool.
        for verbs in (["new-card", "card.bin", "--uid", "12345678"], ["place", "card.bin"]):
            r = wine(fee_bench, "--dir", windows_path(bench), *verbs)
            assert r.returncode == 0, r.stdout + r.stderr

        serve = subprocess.Popen(
            [a.wine_run, fee_bench, "--dir", windows_path(bench), "serve", "--port", "0",
             "--records", "9", "--controller-listen", "tcp://127.0.0.1:0"],
            env=env, cwd=dist, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        try:
            line = serve.stdout.readline().strip()
            match = re.fullmatch(r"fee-bench: console on (http://127\.0\.0\.1:(\d+))/", line)
            assert match, (line, serve.stderr.read() if serve.poll() is not None else "")
            console, console_port = match.group(1), match.group(2)
            line = serve.stdout.readline().strip()
            match = re.fullmatch(r"fee-bench: controller on (tcp://127\.0\.0\.1:\d+)", line)
            assert match, line
            controller = match.group(1)
            print("bench:", console, controller)
            server = windows_process(prefix, "fee-bench.exe")
            api = Bench(console)
            assert api.state()["reader"]["field"] == "card.bin"

            # A second console on the same port is refused, as on Linux.
            r = wine(fee_bench, "--dir", windows_path(bench), "serve", "--port", console_port,
                     "--controller-listen", "tcp://127.0.0.1:0", timeout=60)
            assert r.returncode == 2, (r.returncode, r.stdout, r.stderr)
            assert "port %s is in use" % console_port in r.stderr, r.stderr

            mark = api.mark()
            host = {"VENTRIX_PORTS": "COM3=" + controller, "SIMREADER_DIR": windows_path(bench)}
            r = wine(os.path.join(dist, "ventrix-cli.exe"), "--port", "3", "session", "total",
                     "record", "2", extra=host)
            print(r.stdout + r.stderr)
            assert r.returncode == 0, r.stderr
            assert "Pelmora_GetRcdTotalNum(port=3, addr=1) -> 1 (success)" in r.stdout
            assert "first: 9" in r.stdout
            assert "Pelmora_GetRcdByIndex(port=3, addr=1, index=2) -> 1 (success)" in r.stdout
            # The console gathers the simulator's log a moment after the frames went by.
            api.wait_for_frame(lambda f: (f.get("command") or {}).get("name") ==
                               "Pelmora_GetRcdByIndex" and f.get("direction") == "reply",
                               after=mark)
            frames = api.frames_since(mark)
            names = [f["command"]["name"] for f in frames if f.get("command")]
            print("frames:", names)
            assert "Pelmora_GetRcdTotalNum" in names and "Pelmora_GetRcdByIndex" in names, frames

            calls_before = len(api.calls())
            r = wine(os.path.join(dist, "tagwell-cli.exe"), "--vendor", "sim\\mwrf32.dll", "guid",
                     extra=host)
            print(r.stdout + r.stderr)
            assert r.returncode == 0, r.stderr
            assert "12345678" in r.stdout.upper(), r.stdout
            call = api.wait_for_call("resolve_serial", after=calls_before)
            print("reader call:", call)
            assert call["data"] == "12 34 56 78", call

            files = open_files(server)
            print("fee-bench.exe's descriptors: %d, devices among them: %s"
                  % (len(files), sorted({t for t in files if t.startswith("/dev/")})))
            terminals = [t for t in files if TERMINALS.match(t)]
            assert not terminals, terminals
            # Wine maps com1 to /dev/ttyS0 again at each start; the host's COM3 is mapped to
            # nothing, so its calls can only have gone over TCP.
            print("COM devices in the prefix:", com_devices(prefix))
            assert "com3" not in com_devices(prefix), com_devices(prefix)

            # Ctrl+C, as Wine delivers SIGINT to a console program, stops it cleanly.
            os.kill(server, signal.SIGINT)
            assert serve.wait(timeout=30) == 0, serve.stderr.read()
        finally:
            if serve.poll() is None:
                serve.kill()
                serve.wait(timeout=10)
            subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    print("--- ok: fee-bench.exe served the whole bench under Wine, with no terminal open and "
          "no COM device for its host")
    return 0


if __name__ == "__main__":
    sys.exit(main())
