"""What the console holds for its clients, end to end against `fee-bench serve` (FEE_BENCH)
started by each test on loopback on a port of its own: the place of an event stream whose
client left goes to the next client at once; on a bench of many files, a host at work costs
the console little, and what changes by hand shows at once. Every loop here is bounded in count
and time."""
import os
import socket
import subprocess
import threading
import time

import pytest

from bench_client import start_bench

FEE_BENCH = os.environ.get("FEE_BENCH", "")
FEE_DIST = os.environ.get("FEE_DIST")  # the shipped tools the host runs; by default FEE_BENCH's
STREAMS = 48  # the streams the console admits at once


@pytest.fixture
def bench(tmp_path):
    with start_bench(FEE_BENCH, str(tmp_path)) as b:
        yield b


def open_stream(bench):
    """A socket with GET /api/events sent, and the status its answer's head gave."""
    host, port = bench.url[len("http://"):].split(":")
    s = socket.create_connection((host, int(port)), timeout=10)
    s.sendall(b"GET /api/events HTTP/1.1\r\nHost: %s:%s\r\n\r\n" % (host.encode(), port.encode()))
    head = b""
    while b"\r\n\r\n" not in head:
        piece = s.recv(4096)
        if not piece:
            break
        head += piece
    return s, int(head.split(b" ", 2)[1]) if head else 0


def test_a_stream_whose_client_left_gives_its_place_to_the_next_at_once(bench):
    streams = []
    try:
        for _ in range(STREAMS):
            s, status = open_stream(bench)
            streams.append(s)
            assert status == 200
        s, status = open_stream(bench)
        s.close()
        assert status == 503  # full
        statuses = []
        for i in range(50):  # one client after another leaves and comes straight back
            streams[i % STREAMS].close()
            streams[i % STREAMS], status = open_stream(bench)
            statuses.append(status)
        assert statuses == [200] * 50
    finally:
        for s in streams:
            s.close()


def console_pid(directory):
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/cmdline" % name, "rb") as f:
                    args = f.read().split(b"\0")
            except OSError:
                continue
            if b"serve" in args and str(directory).encode() in args:
                return int(name)
    raise AssertionError("the console's process was not found")


def ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def large_bench(tmp_path, files=20000):
    directory = tmp_path / "bench"
    directory.mkdir()
    for i in range(files):
        (directory / ("f%05d.bin" % i)).write_bytes(b"\0" * 16)
    return directory


def test_a_host_at_work_on_a_large_bench_costs_the_console_little(tmp_path):
    directory = large_bench(tmp_path)
    with start_bench(FEE_BENCH, str(tmp_path), dist=FEE_DIST) as b:
        b.new_card("alice")
        b.place_card("alice")
        pid = console_pid(directory)
        stop = threading.Event()
        calls = []

        def host():
            while not stop.is_set():
                done = subprocess.run([os.path.join(b.dist, "tagwell-cli"), "guid"],
                                      env=b.host_env(), capture_output=True, timeout=30)
                calls.append(done.returncode)

        worker = threading.Thread(target=host)
        worker.start()
        try:
            time.sleep(0.5)
            start = ticks(pid)
            time.sleep(3)
            used = ticks(pid) - start
        finally:
            stop.set()
            worker.join()
        assert len(calls) > 20 and set(calls) == {0}
        assert b.calls()[-1]["call"] == "close_reader"  # the host's calls reached the console
        # A look at every file for every change of the call log kept a third of a core or more
        # busy.
        assert used < 0.15 * 3 * os.sysconf("SC_CLK_TCK")


def test_what_changes_by_hand_on_a_large_bench_shows_at_once(tmp_path):
    directory = large_bench(tmp_path)
    with start_bench(FEE_BENCH, str(tmp_path)) as b:
        (directory / "a-card").write_bytes(bytes(1024))
        (directory / "b-card").write_bytes(bytes(4096))
        assert [c["name"] for c in b.cards()][:2] == ["a-card", "b-card"]
        os.rename(directory / "a-card", directory / "c-card")
        (directory / "b-card").unlink()
        os.symlink(directory / "c-card", directory / "a-link")
        (directory / "f00000.bin").write_bytes(bytes(1024))  # now an image
        names = [c["name"] for c in b.state()["reader"]["cards"]]
        assert names[:3] == ["c-card", "f00000.bin", "f00001.bin"] and len(names) == 500
        assert [c["size"] for c in b.cards()[:2]] == ["1K", "1K"]
