"""What the console holds for its clients, end to end against `fee-bench serve` (FEE_BENCH)
started by each test on loopback on a port of its own: the place of an event stream whose
client left goes to the next client at once. Every loop here is bounded in count and time."""
import os
import socket

import pytest

from bench_client import start_bench

FEE_BENCH = os.environ.get("FEE_BENCH", "")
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
