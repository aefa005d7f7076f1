"""The Python host example (fee_host.py), unchanged, against a bench: the controller on the
bench's pseudo-terminal, the reader's card in its directory, steered from the test."""
import os
import subprocess
import sys

from host_tools import dist_dir, simulated_reader_env

HOST = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fee_host.py")


def run_host(bench):
    env = dict(simulated_reader_env(bench), VENTRIX_DEVICE_DIR=os.path.dirname(bench.link))
    done = subprocess.run([sys.executable, HOST, "--port", "3", "--lib-dir", dist_dir()],
                          env=env, capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout + done.stderr


def test_the_host_puts_the_card_on_the_reader_onto_the_list(bench):
    bench.new_card("visitor", uid="12345678")
    bench.place_card("visitor")
    code, out = run_host(bench)
    assert code == 0, out
    assert "counters: 5 3000 0" in out and "card: 12345678" in out
    assert bench.controller()["list"] == ["12 34 56 78"]
    request = bench.wait_for_frame(lambda r: r.get("direction") == "request"
                                   and r["command"]["name"] == "Pelmora_AddList")
    assert {f["name"]: f["value"] for f in request["fields"]} == {
        "count": 1, "entries": ["12 34 56 78"]}
    assert [c["call"] for c in bench.calls()].count("read_block") == 1


def test_the_host_without_a_card_or_with_a_silent_controller(bench):
    code, out = run_host(bench)
    assert code == 1 and "card: none on the reader" in out, out
    bench.fault_once("silence")
    code, out = run_host(bench)
    assert code == 1 and "counters: the controller did not answer" in out, out
    assert bench.controller()["list"] == []
