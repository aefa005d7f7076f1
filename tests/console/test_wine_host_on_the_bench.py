"""An unchanged Windows host on the bench under Wine, as docs/bench-api.md tells a test author
to run one: the C host example beside the shipped DLLs in a folder of its own, started with
the fixture's host_env() (the controller at the prefix's COMn, the simulated reader on WINEPATH,
SIMREADER_DIR as a Z: path) and a Wine server kept running by the fixture.

Environment: FEE_BENCH (the native fee-bench), FEE_WIN_DIST (build/windows-x86/dist), WINEPREFIX,
FEE_HOST_C (the C host example built for Windows), FEE_PREFIX_SH (tests/wine/prefix.sh).
"""
import os
import shutil
import subprocess
import time

import pytest

from bench_client import run_host


@pytest.fixture(scope="module", autouse=True)
def prepared_prefix():
    subprocess.run([os.environ["FEE_PREFIX_SH"], os.environ["WINEPREFIX"]], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=300)


@pytest.fixture
def host(tmp_path):
    """The host in its own folder with the two DLLs it links against, and nothing else."""
    app = tmp_path / "app"
    app.mkdir()
    shutil.copy(os.environ["FEE_HOST_C"], app / "fee_host.exe")
    for dll in ("Ventrix.dll", "Tagwell.dll"):
        shutil.copy(os.path.join(os.environ["FEE_WIN_DIST"], dll), app / dll)
    return app / "fee_host.exe"


def run_wine(program, com, env):
    env = dict(env, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    return run_host(["wine", str(program), str(com)], env=env, cwd=os.path.dirname(program),
                    timeout=120)


@pytest.mark.bench_options(wine=True)
def test_the_host_reads_the_card_and_lists_it_through_host_env(bench, host):
    bench.new_card("visitor", uid="12345678")
    bench.place_card("visitor")
    env = bench.host_env()
    assert env["WINEPATH"] == "Z:" + os.path.join(bench.win_dist, "sim").replace("/", "\\")
    assert os.path.realpath(bench.link) == bench.line
    code, out = run_wine(host, bench.com, env)
    assert code == 0, out
    assert "counters: 5 3000 0" in out and "card: 12345678" in out, out
    assert bench.controller()["list"] == ["12 34 56 78"]
    assert [c["call"] for c in bench.calls()].count("read_block") == 1
    # with the fixture's Wine server running, the next start costs a fraction of the first
    started = time.monotonic()
    assert run_wine(host, bench.com, env)[0] == 0
    print("second host run under the kept Wine server: %.2f s" % (time.monotonic() - started))


@pytest.mark.bench_options(wine=True)
def test_without_winepath_the_unchanged_host_finds_no_reader_library(bench, host):
    env = bench.host_env()
    del env["WINEPATH"]
    code, out = run_wine(host, bench.com, env)
    assert code != 0 and "counters:" not in out, out
    assert bench.calls() == []
