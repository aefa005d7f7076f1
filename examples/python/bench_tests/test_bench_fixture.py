"""The fixture's helpers as a test author uses them: start options, the host's environment,
marks in the frame log, waiting for a reader call, and running a host whose children keep its
output open."""
import os
import signal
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
