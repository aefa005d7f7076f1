"""The fixture's helpers as a test author uses them: start options, the host's environment,
marks in the frame log, waiting for a reader call, and running a host whose children keep its
output open."""
import os
import shutil
import signal
import subprocess
import sys
import time

import pytest

from bench_client import run_host
from host_tools import tagwell_cli, ventrix_cli


@pytest.mark.bench_options(records=12, pace=True, state="controller.state")
def test_start_options_reach_the_simulator(bench, tmp_path):
    assert bench.controller()["counters"]["records"] == 12
    mark = bench.mark()
    code, out = ventrix_cli(bench, "total")
    assert code == 0 and "12" in out, out
    reply = bench.wait_for_frame(lambda r: r.get("direction") == "reply", after=mark)
    # 11 request bytes and 22 reply bytes at 1.04 ms a byte on a paced line
    assert reply["reply_ms"] > 10, reply
    assert ventrix_cli(bench, "add-list", "12345678")[0] == 0
    assert bytes.fromhex("12345678") in (tmp_path / "controller.state").read_bytes()


def test_a_mark_keeps_earlier_frames_out(bench):
    assert ventrix_cli(bench, "total")[0] == 0
    bench.wait_for_frame(lambda r: r.get("direction") == "reply")
    mark = bench.mark()
    assert bench.frames_since(mark) == []
    assert ventrix_cli(bench, "add-list", "CAFEBABE")[0] == 0
    bench.wait_for_frame(lambda r: r.get("direction") == "reply", after=mark)
    names = [(r["direction"], r["command"]["name"]) for r in bench.frames_since(mark)
             if r.get("command")]
    assert names == [("request", "Pelmora_AddList"), ("reply", "Pelmora_AddList")]


def test_frames_since_right_after_a_host_holds_all_its_frames(bench):
    # the documented pattern, with nothing waited for in between, again and again: the host's
    # last reply leaves the simulator just before the host ends
    for _ in range(10):
        mark = bench.mark()
        assert ventrix_cli(bench, "total")[0] == 0
        rows = [(r["direction"], r["command"]["name"]) for r in bench.frames_since(mark)
                if r.get("command")]
        assert rows == [("request", "Pelmora_GetRcdTotalNum"),
                        ("reply", "Pelmora_GetRcdTotalNum")]


def test_host_env_lets_a_fee_host_built_on_the_shipped_files_load_them(bench, tmp_path):
    # a host of one's own, linked against the shipped header and libraries, with no run path
    compiler = shutil.which("cc")
    if compiler is None:
        pytest.skip("no C compiler")
    source = os.path.join(os.path.dirname(__file__), "..", "..", "c", "fee_host.c")
    host = str(tmp_path / "fee_host")
    subprocess.run([compiler, "-o", host, source, "-I", bench.dist, "-L", bench.dist,
                    "-lventrix", "-ltagwell",
                    "-Wl,-rpath-link," + os.path.join(bench.dist, "sim")], check=True)
    bench.new_card("visitor", uid="12345678")
    bench.place_card("visitor")
    code, out = run_host([host, "3"], env=bench.host_env(base={"PATH": os.environ["PATH"]}))
    assert code == 0, out
    assert "card: 12345678" in out and bench.controller()["list"] == ["12 34 56 78"]


def test_host_env_gives_an_unchanged_host_the_bench(bench):
    env = bench.host_env(base={"PATH": os.environ["PATH"]})
    assert env["VENTRIX_DEVICE_DIR"] == os.path.dirname(bench.link)
    assert env["SIMREADER_DIR"] == bench.dir
    assert env["LD_LIBRARY_PATH"].split(os.pathsep)[0] == os.path.join(bench.dist, "sim")
    bench.new_card("visitor", uid="0A0B0C0D")
    bench.place_card("visitor")
    seen = len(bench.calls())
    code, out = tagwell_cli(bench, "session", "load-key", "1", "FFFFFFFFFFFF",
                            "read", "4")
    assert code == 0, out
    call = bench.wait_for_call("read_block", after=seen)
    assert call["args"]["block"] == 4 and call["status"] == 0
    with pytest.raises(AssertionError, match="no write_block call"):
        bench.wait_for_call("write_block", after=seen, timeout=0.3)


def test_run_host_returns_when_the_host_ends_though_its_child_holds_the_output():
    # the child keeps the shell's standard output open for a minute, as a Wine prefix's
    # services keep a Windows program's
    started = time.monotonic()
    code, out = run_host(["sh", "-c", "sleep 60 & echo $!; echo done"], timeout=20)
    pid, text = out.split("\n", 1)
    os.kill(int(pid), signal.SIGTERM)
    assert code == 0 and text == "done\n"
    assert time.monotonic() - started < 10


OWN_TEST = """
def test_the_bench_serves(bench):
    assert bench.controller()["counters"]["records"] >= 0
"""


@pytest.mark.parametrize("order", [
    ["--fee-bench", "{bench}", "--fee-dist={dist}", "test_own.py"],
    ["--fee-dist", "{dist}", "--fee-bench", "{bench}", "test_own.py"],
    ["test_own.py", "--fee-bench", "{bench}", "--fee-dist", "{dist}"],
])
def test_the_options_work_in_any_order_in_a_project_of_ones_own(request, tmp_path, order):
    # laid out as docs/bench-api.md shows: the plugin loaded early from the project's
    # pytest.ini, the client's folder on PYTHONPATH
    shipped = os.path.abspath(request.config.getoption("--fee-bench"))
    dist = request.config.getoption("--fee-dist") or os.path.dirname(shipped)
    # named from outside this tree, whose own conftest.py would load the plugin
    program = str(tmp_path / "bin" / "fee-bench")
    os.makedirs(os.path.dirname(program))
    os.symlink(shipped, program)
    (tmp_path / "pytest.ini").write_text("[pytest]\naddopts = -p bench_fixture\n")
    (tmp_path / "test_own.py").write_text(OWN_TEST)
    client = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    env = {k: v for k, v in os.environ.items() if not k.startswith(("FEE_", "PYTEST_"))}
    env["PYTHONPATH"] = client
    args = [a.format(bench=program, dist=os.path.abspath(dist)) for a in order]
    code, out = run_host([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", *args],
                         env=env, cwd=str(tmp_path), timeout=60)
    assert code == 0 and "1 passed" in out, out
