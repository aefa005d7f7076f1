"""Reader faults, card edits and card images through the API, with the shipped reader tool as
the host that meets them."""
import os

import pytest

from bench_client import BenchError
from host_tools import tagwell_cli

KEY = "FFFFFFFFFFFF"
READ_4 = ("session", "load-key", "1", KEY, "read", "4")
WRITE_4 = ("session", "load-key", "1", KEY, "write", "4", "00112233445566778899AABBCCDDEEFF")


def first_failure(calls):
    """The first call that failed, past the close every connection starts with."""
    for c in calls:
        if c["call"] == "open_reader" and c["status"] < 0 or c["call"] not in (
                "open_reader", "close_reader") and c["status"] != 0:
            return c["call"], c["status"]
    return None


@pytest.fixture
def card(bench):
    bench.new_card("alice", uid="12345678")
    bench.place_card("alice")
    return "alice"


@pytest.mark.parametrize("fault, verb, call, status", [
    ("fail-open", ("guid",), "open_reader", -1),
    ("fail-search", ("guid",), "request_card", 1),
    ("fail-authenticate", READ_4, "authenticate", 2),
    ("fail-read", READ_4, "read_block", 3),
    ("fail-write", WRITE_4, "write_block", 3),
    ("lift-at-authenticate", READ_4, "authenticate", 1),
    ("lift-at-read", READ_4, "read_block", 1),
    ("lift-at-write", WRITE_4, "write_block", 1),
])
def test_a_reader_fault_fails_its_call_once(bench, card, fault, verb, call, status):
    bench.reader_fault(fault)
    assert bench.reader()["faults"] == [fault]
    seen = len(bench.calls())
    code, out = tagwell_cli(bench, *verb)
    assert code == 1, out
    assert first_failure(bench.calls()[seen:]) == (call, status), bench.calls()[seen:]
    assert bench.reader()["faults"] == []
    lifted = fault.startswith("lift")
    assert bench.reader()["field"] == (None if lifted else card)
    assert os.path.getsize(os.path.join(bench.dir, card)) == 1024  # the image stays
    if lifted:
        bench.place_card(card)
    code, out = tagwell_cli(bench, *verb)
    assert code == 0, out


def test_reader_faults_are_used_in_the_order_planned_and_can_be_cleared(bench, card):
    for fault in ("fail-read", "fail-read", "fail-search"):
        bench.reader_fault(fault)
    assert bench.reader()["faults"] == ["fail-read", "fail-read", "fail-search"]
    # each call takes the first fault planned for it: the search comes before the reads
    seen = len(bench.calls())
    assert tagwell_cli(bench, *READ_4)[0] == 1
    assert first_failure(bench.calls()[seen:]) == ("request_card", 1)
    assert bench.reader()["faults"] == ["fail-read", "fail-read"]
    seen = len(bench.calls())
    assert tagwell_cli(bench, *READ_4)[0] == 1
    assert first_failure(bench.calls()[seen:]) == ("read_block", 3)
    assert bench.reader()["faults"] == ["fail-read"]
    bench.clear_reader_faults()
    assert bench.reader()["faults"] == [] and tagwell_cli(bench, *READ_4)[0] == 0
    with pytest.raises(BenchError) as bad:
        bench.reader_fault("fail-everything")
    assert bad.value.status == 400 and "fail-open, fail-search" in bad.value.message
    menu = bench.fault_menu()
    assert [f["name"] for f in menu["reader"]][:2] == ["fail-open", "fail-search"]
    cut = next(f for f in menu["controller"] if f["name"] == "cut")
    assert (cut["needs_number"], cut["min"], cut["max"]) == (True, 0, 32)
    assert "none" not in [f["name"] for f in menu["controller"]]


def test_a_block_written_through_the_api_is_what_the_host_reads(bench, card):
    shown = bench.write_block(card, 4, "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10")
    assert shown["sectors"][1]["blocks"][0]["hex"] == "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"
    code, out = tagwell_cli(bench, *READ_4)
    assert code == 0 and "0102030405060708090A0B0C0D0E0F10" in out.replace(" ", ""), out


def test_keys_set_through_the_api_decide_what_the_host_may_do(bench, card):
    trailer = bench.set_keys(card, 1, key_a="A0A1A2A3A4A5")["sectors"][1]["trailer"]
    assert (trailer["key_a"], trailer["access"], trailer["key_b"]) == (
        "A0 A1 A2 A3 A4 A5", "FF 07 80 69", "FF FF FF FF FF FF")
    code, out = tagwell_cli(bench, *READ_4)
    assert code == 1 and bench.calls()[-2]["call"] == "authenticate", out
    assert tagwell_cli(bench, "session", "load-key", "1", "A0A1A2A3A4A5", "read", "4")[0] == 0
    trailer = bench.set_keys(card, 1, key_b="B0B1B2B3B4B5", access="FF 07 80 00")
    assert trailer["sectors"][1]["trailer"]["key_a"] == "A0 A1 A2 A3 A4 A5"
    assert trailer["sectors"][1]["trailer"]["key_b"] == "B0 B1 B2 B3 B4 B5"


@pytest.mark.parametrize("path, body, status, message", [
    ("/block", {"block": 0, "hex": "00" * 16}, 400, "block 0 holds the UID"),
    ("/block", {"block": 64, "hex": "00" * 16}, 400, "blocks 1 to 63"),
    ("/block", {"block": 4, "hex": "00" * 15}, 400, "expected 32 hex digits"),
    ("/block", {"block": 4, "hex": "zz" * 16}, 400, "not a hex digit"),
    ("/keys", {"sector": 16, "key_a": KEY}, 400, "sectors 0 to 15"),
    ("/keys", {"sector": 1, "key_a": "FF"}, 400, "expected 12 hex digits"),
    ("/keys", {"sector": 1, "key_c": KEY}, 400, "unknown field"),
])
def test_bad_edits_are_refused_and_change_nothing(bench, card, path, body, status, message):
    before = open(os.path.join(bench.dir, card), "rb").read()
    with pytest.raises(BenchError) as bad:
        bench.post("/api/cards/" + card + path, body)
    assert bad.value.status == status and message in bad.value.message, bad.value.message
    assert open(os.path.join(bench.dir, card), "rb").read() == before
    with pytest.raises(BenchError) as missing:
        bench.post("/api/cards/nobody" + path, body)
    assert missing.value.status in (400, 404)


def test_images_go_up_and_come_down_byte_for_byte(bench, card):
    image = bench.download_card(card)
    assert image == open(os.path.join(bench.dir, card), "rb").read() and len(image) == 1024
    dump = bytearray(4096)
    dump[0:5] = bytes([0xDE, 0xAD, 0xBE, 0xEF, 0xDE ^ 0xAD ^ 0xBE ^ 0xEF])
    assert bench.upload_card("dump.mfd", dump) == {
        "name": "dump.mfd", "size": "4K", "uid": "DE AD BE EF", "uid_check_ok": True}
    assert bench.download_card("dump.mfd") == bytes(dump)
    with pytest.raises(BenchError) as exists:
        bench.upload_card(card, dump)
    assert exists.value.status == 409 and bench.download_card(card) == image
    bench.upload_card(card, dump, replace=True)
    assert bench.download_card(card) == bytes(dump)
    for bad in (bytes(1000), b""):
        with pytest.raises(BenchError) as wrong:
            bench.upload_card("short", bad)
        assert wrong.value.status == 400
    assert not os.path.exists(os.path.join(bench.dir, "short"))
    for name, status in (("nobody", 404), (".hidden", 400), ("field", 400)):
        with pytest.raises(Exception) as missing:
            bench.download_card(name)
        assert getattr(missing.value, "code", None) == status


def test_editing_a_read_only_image_is_a_conflict_that_says_why(bench, card):
    path = os.path.join(bench.dir, card)
    before = open(path, "rb").read()
    os.chmod(path, 0o444)
    for edit, body in (("/block", {"block": 4, "hex": "00" * 16}),
                       ("/keys", {"sector": 1, "key_a": KEY}),
                       ("/image", {"hex": "00" * 1024, "replace": True})):
        with pytest.raises(BenchError) as refused:
            bench.post("/api/cards/" + card + edit, body)
        assert refused.value.status == 409 and "read-only" in refused.value.message, edit
    assert open(path, "rb").read() == before
