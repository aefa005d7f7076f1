"""The Python host example (fee_host.py), unchanged, against a bench: the controller on the
bench's pseudo-terminal, the reader's card in its directory, steered from the test."""
import os
import sys

from bench_client import run_host

HOST = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fee_host.py")


def run_fee_host(bench):
    return run_host([sys.executable, HOST, "--port", "3", "--lib-dir", bench.dist],
                    env=bench.host_env())


def test_the_host_puts_the_card_on_the_reader_onto_the_list(bench):
    bench.new_card("visitor", uid="12345678")
    bench.place_card("visitor")
    code, out = run_fee_host(bench)
    assert code == 0, out
    assert "counters: 5 3000 0" in out and "card: 12345678" in out
    assert bench.controller()["list"] == ["12 34 56 78"]
    request = bench.wait_for_frame(lambda r: r.get("direction") == "request"
                                   and r["command"]["name"] == "Pelmora_AddList")
    assert {f["name"]: f["value"] for f in request["fields"]} == {
        "count": 1, "entries": ["12 34 56 78"]}
    assert [c["call"] for c in bench.calls()].count("read_block") == 1


def test_the_host_without_a_card_or_with_a_silent_controller(bench):
    code, out = run_fee_host(bench)
    assert code == 1 and "card: none on the reader" in out, out
    bench.fault_once("silence")
    code, out = run_fee_host(bench)
    assert code == 1 and "counters: the controller did not answer" in out, out
    assert bench.controller()["list"] == []
