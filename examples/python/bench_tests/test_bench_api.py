"""The bench console's JSON API, endpoint by endpoint, against a running fee-bench serve and
the shipped controller tool as the host."""
import json
import socket
import threading
import time
import urllib.request

import pytest

from bench_client import BenchError
from host_tools import ventrix_cli


def command_rows(rows, name, direction):
    return [r for r in rows if r.get("direction") == direction
            and r.get("command") and r["command"]["name"] == name]


def test_page_and_state_are_served(bench):
    with urllib.request.urlopen(bench.url + "/") as res:
        page = res.read().decode()
        assert res.headers["Content-Type"].startswith("text/html")
    assert '<script src="/console.js">' in page
    for path in ("/console.js", "/console.css"):
        with urllib.request.urlopen(bench.url + path) as res:
            assert res.status == 200 and len(res.read()) > 100
    state = bench.state()
    assert state["line"].startswith("/dev/pts/")
    assert state["link"] == bench.link
    assert state["controller"]["counters"] == {"records": 5, "fee_total_cents": 3000,
                                               "list_entries": 0}
    assert [r["index"] for r in bench.records()] == [0, 1, 2, 3, 4]


def test_a_host_exchange_is_decoded_in_the_frame_log(bench):
    code, out = ventrix_cli(bench, "add-list", "12345678", "CAFEBABE")
    assert code == 0, out
    request = bench.wait_for_frame(lambda r: r.get("direction") == "request")
    reply = bench.wait_for_frame(lambda r: r.get("direction") == "reply")
    assert request["command"] == {"code": "0x51", "name": "Pelmora_AddList"}
    assert {f["name"]: f["value"] for f in request["fields"]} == {
        "count": 2, "entries": ["12 34 56 78", "CA FE BA BE"]}
    assert request["verdict"] == "ok" and all(c["ok"] for c in request["checks"].values())
    assert request["hex"].startswith("96 34 55 22 01 FF 51 0A 01 12 34 56 78 02 CA FE BA BE")
    assert reply["command"]["name"] == "Pelmora_AddList" and reply["ok"]
    assert 0 <= reply["reply_ms"] < 1000
    assert reply["seq"] > request["seq"]
    # newest first
    rows = bench.frames()
    assert [r["seq"] for r in rows] == sorted((r["seq"] for r in rows), reverse=True)
    assert bench.controller()["list"] == ["12 34 56 78", "CA FE BA BE"]
    assert bench.frames(after=reply["seq"]) == []


@pytest.mark.parametrize("fault, verdict", [
    ("bad-s", "bad S check byte"),
    ("bad-x", "bad X check byte"),
    ("cut:5", "cut short"),
    ("wrong-command", "wrong command"),
])
def test_a_fault_once_spoils_the_next_reply_only(bench, fault, verdict):
    bench.fault_once(fault)
    assert bench.controller()["faults"] == {"standing": "none", "once": fault}
    code, out = ventrix_cli(bench, "total")
    assert code == 1, out
    reply = bench.wait_for_frame(lambda r: r.get("direction") == "reply")
    assert reply["verdict"] == verdict and not reply["ok"]
    assert bench.controller()["faults"]["once"] is None
    code, out = ventrix_cli(bench, "total")
    assert code == 0, out


def test_silence_and_slow_replies(bench):
    bench.fault_once("silence")
    started = time.monotonic()
    assert ventrix_cli(bench, "total")[0] == 1
    assert time.monotonic() - started > 1.5  # the host waited out its read time-out
    note = bench.wait_for_frame(lambda r: r.get("text") == "fault silence")
    # The silent wait is a row of its own, without bytes, once the host's 2 s are up.
    gone = bench.wait_for_frame(lambda r: r.get("kind") == "no-reply", after=note["seq"])
    assert gone["verdict"] == "no reply \u2014 the host gave up at 2000 ms"
    assert not [r for r in bench.frames() if r.get("kind") in ("frame", "cut")
                and r["direction"] == "reply"]
    bench.fault_once("slow:300")
    assert ventrix_cli(bench, "total")[0] == 0
    reply = bench.wait_for_frame(lambda r: r.get("kind") == "frame" and
                                 r["direction"] == "reply", after=note["seq"])
    assert 300 <= reply["reply_ms"] < 1000 and not reply["late"]


def test_a_standing_fault_holds_until_cleared(bench):
    bench.fault("bad-end")
    assert bench.controller()["faults"]["standing"] == "bad-end"
    assert ventrix_cli(bench, "total")[0] == 1
    assert ventrix_cli(bench, "recent")[0] == 1
    bench.clear_faults()
    assert bench.controller()["faults"] == {"standing": "none", "once": None}
    assert ventrix_cli(bench, "total")[0] == 0


def test_host_changes_show_and_reset_restores(bench):
    assert ventrix_cli(bench, "delete-all")[0] == 0
    assert bench.records() == []
    assert bench.controller()["counters"]["records"] == 0
    bench.reset()
    assert len(bench.records()) == 5


def test_the_event_stream_carries_frames_and_state(bench):
    with urllib.request.urlopen(bench.url + "/api/events", timeout=5) as stream:
        assert stream.headers["Content-Type"].startswith("text/event-stream")
        assert ventrix_cli(bench, "total")[0] == 0
        events = []
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            line = stream.readline().decode().rstrip("\n")
            if line.startswith("event: "):
                events.append([line[7:], None])
            elif line.startswith("data: ") and events:
                events[-1][1] = json.loads(line[6:])
            names = [name for name, _ in events]
            if "frame" in names and "controller" in names and names.count("frame") >= 2:
                break
    frames = [data for name, data in events if name == "frame"]
    assert frames[0]["command"]["name"] == "Pelmora_GetRcdTotalNum"
    assert {f["name"]: f["value"] for f in frames[1]["fields"]} == {
        "first": 5, "second": 3000, "third": 0}


def test_streams_closed_midway_or_too_many_stop_nothing(bench):
    host, port = bench.url[len("http://"):].split(":")
    sockets = []
    for _ in range(48):
        s = socket.create_connection((host, int(port)))
        s.sendall(b"GET /api/events HTTP/1.1\r\nHost: %s:%s\r\n\r\n"
                  % (host.encode(), port.encode()))
        sockets.append(s)
    time.sleep(0.5)
    with pytest.raises(BenchError) as refused:
        bench.get("/api/events")
    assert refused.value.status == 503
    for s in sockets[::2]:
        s.close()  # tabs closed mid-stream
    assert ventrix_cli(bench, "total")[0] == 0
    for s in sockets[1::2]:
        s.close()
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            with urllib.request.urlopen(bench.url + "/api/events", timeout=5):
                break
        except urllib.error.HTTPError:
            time.sleep(0.2)
    else:
        pytest.fail("closed streams were never let go")
    assert ventrix_cli(bench, "total")[0] == 0


BIG = b'{"fault": "' + b"x" * (70 * 1024) + b'"}'


@pytest.mark.parametrize("path, raw, content_type, status, message", [
    ("/api/controller/fault", b'{"fault": ', "application/json", 400, "malformed JSON"),
    ("/api/controller/fault", b'["silence"]', "application/json", 400, "must be a JSON object"),
    ("/api/controller/fault", b'{"fault": "silence", "when": 1}', "application/json", 400,
     'unknown field "when"'),
    ("/api/controller/fault", b'{"fault": 5}', "application/json", 400, "must be a string"),
    ("/api/controller/fault", b'{"fault": 1e999999}', "application/json", 400, "malformed JSON"),
    ("/api/controller/fault", b'{"fault": "silence", "once": "yes"}', "application/json", 400,
     "must be true or false"),
    ("/api/controller/fault", b'{}', "application/json", 400, 'missing field "fault"'),
    ("/api/controller/fault", b'{"fault": "cut:99999999999"}', "application/json", 400,
     "bad fault"),
    ("/api/controller/fault", b'{"fault": "melt"}', "application/json", 400, "bad fault"),
    ("/api/controller/fault", b'{"fault": "silence\\u0000"}', "application/json", 400,
     "bad fault"),
    ("/api/controller/fault", b'{"fault": "silence"}', "text/plain", 415, "application/json"),
    ("/api/controller/fault", BIG, "application/json", 413, "larger than"),
    ("/api/controller/clear", b'{"all": true}', "application/json", 400, "unknown field"),
    ("/api/controller/reset", b'null', "application/json", 400, "must be a JSON object"),
])
def test_bad_bodies_are_refused_and_change_nothing(bench, path, raw, content_type, status,
                                                   message):
    before = bench.controller()
    seq = bench.last_seq()
    with pytest.raises(BenchError) as refused:
        bench.request("POST", path, raw=raw, content_type=content_type)
    assert refused.value.status == status
    assert message in refused.value.message
    assert bench.controller() == before
    assert bench.frames(after=seq) == []


@pytest.mark.parametrize("fault, words", [
    ("melt", "unknown fault (one of: none, silence, cut:N"),
    ("cut:99", "cut: out of range 0-32"),
])
def test_a_bad_fault_says_why_and_lists_the_faults_at_most_once(bench, fault, words):
    with pytest.raises(BenchError) as refused:
        bench.request("POST", "/api/controller/fault", body={"fault": fault})
    assert words in refused.value.message
    assert refused.value.message.count("silence") <= 1, refused.value.message


@pytest.mark.parametrize("path, status", [
    ("/api/frames?after=-1", 400),
    ("/api/frames?limit=99999", 400),
    ("/api/frames?after=1x", 400),
    ("/api/controller/records?from=z", 400),
    ("/api/nothing", 404),
])
def test_bad_queries_are_refused(bench, path, status):
    with pytest.raises(BenchError) as refused:
        bench.get(path)
    assert refused.value.status == status and refused.value.message
