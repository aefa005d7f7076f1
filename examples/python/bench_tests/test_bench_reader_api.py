"""The reader half of the bench API: card images, the field, the plug, a card's sectors and
the calls hosts made, against the shipped reader tool as the host."""
import os
import time

import pytest

from bench_client import BenchError
from host_tools import tagwell_cli


def wait_for(predicate, timeout=3.0):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def test_new_cards_are_images_in_the_directory(bench):
    small = bench.new_card("alice", uid="12345678")
    large = bench.new_card("bob.mfd", size="4K")
    assert small == {"name": "alice", "size": "1K", "uid": "12 34 56 78", "uid_check_ok": True}
    assert large["size"] == "4K" and large["uid_check_ok"]
    assert os.path.getsize(os.path.join(bench.dir, "alice")) == 1024
    assert os.path.getsize(os.path.join(bench.dir, "bob.mfd")) == 4096
    assert [c["name"] for c in bench.cards()] == ["alice", "bob.mfd"]
    with pytest.raises(BenchError) as again:
        bench.new_card("alice")
    assert again.value.status == 409


def test_a_card_shows_its_sectors_with_trailers_in_words(bench):
    bench.new_card("big", size="4K", uid="12345679")
    card = bench.card("big")
    assert len(card["sectors"]) == 40
    assert [len(s["blocks"]) for s in card["sectors"]] == [4] * 32 + [16] * 8
    first = card["sectors"][0]
    # the UID and its check byte, 12 ^ 34 ^ 56 ^ 79
    assert first["blocks"][0]["hex"].startswith("12 34 56 79 %02X" % (0x12 ^ 0x34 ^ 0x56 ^ 0x79))
    assert first["trailer"] == {
        "key_a": "FF FF FF FF FF FF", "access": "FF 07 80 69", "key_b": "FF FF FF FF FF FF",
        "valid": True, "words": first["trailer"]["words"]}
    assert first["trailer"]["words"][0] == "data group 0: read key A or B, write key A or B"
    assert "key B cannot authenticate" in first["trailer"]["words"][3]
    last = card["sectors"][39]["blocks"][-1]
    assert last["block"] == 255 and last["trailer"]
    assert last["hex"] == "FF FF FF FF FF FF FF 07 80 69 FF FF FF FF FF FF"
    # an image written by hand is read as it is, a broken trailer included
    image = bytearray(open(os.path.join(bench.dir, "big"), "rb").read())
    image[4 * 16 + 3 * 16 + 6] ^= 0x01  # sector 1's access bytes no longer check
    with open(os.path.join(bench.dir, "hand"), "wb") as f:
        f.write(image)
    assert not bench.card("hand")["sectors"][1]["trailer"]["valid"]


def test_place_take_off_and_plug_reach_an_unchanged_host(bench):
    assert tagwell_cli(bench, "guid")[0] == 1  # no card
    bench.new_card("alice", uid="12345678")
    bench.place_card("alice")
    assert bench.reader()["field"] == "alice"
    code, out = tagwell_cli(bench, "guid")
    assert code == 0 and "serial: 12345678" in out, out
    bench.unplug()
    assert bench.reader()["plugged"] is False
    assert os.path.exists(os.path.join(bench.dir, "unplugged"))
    code, out = tagwell_cli(bench, "guid")
    assert code == 1 and "设备连接失败，请插拔重试!" in out, out
    bench.plug()
    bench.remove_card()
    assert bench.reader()["field"] is None
    assert tagwell_cli(bench, "guid")[0] == 1
    bench.place_card("alice")
    assert tagwell_cli(bench, "guid")[0] == 0


def test_host_calls_and_hand_edits_show_up(bench):
    bench.new_card("alice", uid="12345678")
    with open(os.path.join(bench.dir, "field"), "w") as f:
        f.write("alice\n")  # a field file edited by hand
    assert wait_for(lambda: bench.reader()["field"] == "alice")
    assert tagwell_cli(bench, "session", "load-key", "1", "FFFFFFFFFFFF",
                       "write", "4", "00112233445566778899AABBCCDDEEFF")[0] == 0
    calls = bench.calls()
    names = [c["call"] for c in calls]
    assert "store_key" in names and "write_block" in names
    write = next(c for c in calls if c["call"] == "write_block")
    assert write["args"]["block"] == 4 and write["status"] == 0
    assert write["data"] == "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"
    assert bench.card("alice")["sectors"][1]["blocks"][0]["hex"] == write["data"]


@pytest.mark.parametrize("name", [
    "../x", "a/b", "/etc/passwd", ".hidden", "..", "a\u0000b", "c:d", "x" * 201, "field",
    "reader.faults", "COM\u00b9", "lpt\u00b3.bin", "txt\u202egnp.exe", "a\u2066b\u2069",
])
def test_bad_card_names_are_refused_and_nothing_is_written(bench, name):
    before = sorted(os.listdir(bench.dir))
    parent = sorted(os.listdir(os.path.dirname(bench.dir)))
    for call in (lambda: bench.new_card(name), lambda: bench.place_card(name),
                 lambda: bench.card(name)):
        with pytest.raises(BenchError) as refused:
            call()
        assert refused.value.status == 400, name
        assert "not a card name" in refused.value.message
    assert sorted(os.listdir(bench.dir)) == before
    assert sorted(os.listdir(os.path.dirname(bench.dir))) == parent
    assert bench.reader()["field"] is None


@pytest.mark.parametrize("body, status, message", [
    ({"name": "a", "size": "2K"}, 400, "must be \"1K\" or \"4K\""),
    ({"name": "a", "uid": "1234567"}, 400, "8 hex digits"),
    ({"name": "a", "uid": "12345G78"}, 400, "8 hex digits"),
    ({"name": "a", "uid": 12345678}, 400, "must be a string"),
    ({"name": "a", "colour": "red"}, 400, "unknown field"),
    ({"size": "1K"}, 400, "missing field \"name\""),
])
def test_bad_new_cards_are_refused(bench, body, status, message):
    with pytest.raises(BenchError) as refused:
        bench.post("/api/cards", body)
    assert refused.value.status == status and message in refused.value.message
    assert bench.cards() == []


@pytest.mark.parametrize("path, body, status, message", [
    ("/api/reader/field", {"card": "nobody"}, 404, "no card image named"),
    ("/api/reader/field", {"card": 3}, 400, "must be a string"),
    ("/api/reader/field", {}, 400, "missing field \"card\""),
    ("/api/reader/plug", {"plugged": "no"}, 400, "must be true or false"),
    ("/api/reader/plug", {"plugged": 0}, 400, "must be true or false"),
    ("/api/reader/plug", {}, 400, "missing field \"plugged\""),
])
def test_bad_reader_changes_are_refused(bench, path, body, status, message):
    before = bench.reader()
    with pytest.raises(BenchError) as refused:
        bench.post(path, body)
    assert refused.value.status == status and message in refused.value.message
    assert bench.reader() == before


def test_an_image_of_the_wrong_size_is_no_card(bench):
    with open(os.path.join(bench.dir, "short"), "wb") as f:
        f.write(b"\0" * 1000)
    assert bench.cards() == [{"name": "short", "size": None, "uid": None, "uid_check_ok": False}]
    with pytest.raises(BenchError) as refused:
        bench.place_card("short")
    assert refused.value.status == 404
    with pytest.raises(BenchError):
        bench.card("short")


def test_a_name_that_is_not_utf8_is_no_card_and_asking_for_it_says_why(bench):
    with open(os.path.join(os.fsencode(bench.dir), b"caf\xe9"), "wb") as f:
        f.write(bytes(1024))
    assert "caf\ufffd" not in [c["name"] for c in bench.cards()]
    assert bench.cards() == []
    with pytest.raises(BenchError) as refused:
        bench.get("/api/cards/caf%E9")
    assert refused.value.status == 400 and "not UTF-8" in refused.value.message


def test_an_oversized_fault_plan_is_shown_as_refused_and_left_for_its_owner(bench):
    path = os.path.join(bench.dir, "reader.faults")
    with open(path, "w") as f:
        f.write("fail-open\n" * 2000)  # 20,000 bytes
    reader = bench.reader()
    assert reader["faults"] == []
    assert "20000 bytes" in reader["faults_refused"] and "16384" in reader["faults_refused"]
    with pytest.raises(BenchError) as refused:
        bench.post("/api/reader/fault", {"fault": "fail-open"})
    assert refused.value.status == 409 and "refused" in refused.value.message
    assert os.path.getsize(path) == 20000
    bench.post("/api/reader/clear-faults")
    assert bench.reader()["faults_refused"] is None and not os.path.exists(path)
