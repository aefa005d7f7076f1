#!/usr/bin/env python3
"""An unchanged Windows host on a bench with no pseudo-terminal and no COM device anywhere:
fee-bench serve with its controller listening on TCP and its reader in a bench directory; the
shipped DLLs under Wine, driven by the shipped command-line tools, reach the controller through
VENTRIX_PORTS and the cards through SIMREADER_DIR.

    windows_host_on_tcp_bench.py --fee-bench PATH --wine-run PATH --dist DIR
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--fee-bench", required=True)
    p.add_argument("--wine-run", required=True)
    p.add_argument("--dist", required=True)
    a = p.parse_args()
    a.fee_bench, a.wine_run, a.dist = (os.path.abspath(x) for x in (a.fee_bench, a.wine_run, a.dist))
    with tempfile.TemporaryDirectory() as root:
        bench = os.path.join(root, "bench")
        os.mkdir(bench)
        log = os.path.join(root, "frames.log")
        run = lambda *verbs: subprocess.run([a.fee_bench, "--dir", bench, *verbs], check=True,
                                            capture_output=True, text=True)
        run("new-card", "card.bin", "--uid", "12345678")
        run("place", "card.bin")
        serve = subprocess.Popen(
            [a.fee_bench, "--dir", bench, "serve", "--port", "0", "--records", "9", "--log", log,
             "--controller-listen", "rfc2217://127.0.0.1:0"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        try:
            serve.stdout.readline()  # the console's address
            line = serve.stdout.readline().strip()
            match = re.fullmatch(r"fee-bench: controller on (rfc2217://127\.0\.0\.1:\d+)", line)
            assert match, line
            env = dict(os.environ, VENTRIX_PORTS="COM3=" + match.group(1),
                       SIMREADER_DIR="Z:" + bench.replace("/", "\\"))
            host = lambda *cmd: subprocess.run([a.wine_run, *cmd], env=env, cwd=a.dist,
                                               capture_output=True, text=True, timeout=120)
            r = host(os.path.join(a.dist, "ventrix-cli.exe"), "--port", "3", "session", "total",
                     "record", "2")
            print(r.stdout + r.stderr)
            assert r.returncode == 0, r.stderr
            assert "Pelmora_GetRcdTotalNum(port=3, addr=1) -> 1 (success)" in r.stdout
            assert "first: 9" in r.stdout
            assert "Pelmora_GetRcdByIndex(port=3, addr=1, index=2) -> 1 (success)" in r.stdout
            r = host(os.path.join(a.dist, "tagwell-cli.exe"), "--vendor", "sim\\mwrf32.dll",
                     "guid")
            print(r.stdout + r.stderr)
            assert r.returncode == 0, r.stderr
            assert "12345678" in r.stdout.upper(), r.stdout
            frames = open(log).read()
            assert "req 96 34 55 22 01 FF 36 00 00 00 83" in frames, frames
        finally:
            serve.terminate()
            serve.wait(timeout=10)
    print("--- ok: the Windows host reached the controller over TCP and the cards in the bench")
    return 0


if __name__ == "__main__":
    sys.exit(main())
