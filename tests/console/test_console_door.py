"""The console's door, end to end against `fee-bench serve` (FEE_BENCH) started by each test on
loopback on a port of its own: requests that do not name the console, changes from another
origin, a missing token, a second console on the port, bodies it must not read, clients that
send slowly or never, a bench lock held elsewhere, an idle console on a large bench, and a
console listening beyond loopback (inside a network namespace whose only interface is
loopback). Every loop here is bounded in count and time.
"""
import fcntl
import http.client
import json
import os
import socket
import struct
import subprocess
import tempfile
import termios
import threading
import time

import pytest

from bench_client import Bench, BenchError, start_bench

FEE_BENCH = os.environ.get("FEE_BENCH", "")


@pytest.fixture
def bench(tmp_path):
    with start_bench(FEE_BENCH, str(tmp_path)) as b:
        yield b


def host_port(bench):
    host, port = bench.url[len("http://"):].split(":")
    return host, int(port)


def raw(bench, method, path, headers, body=None, timeout=10):
    """One request with exactly these headers (http.client adds no Host of its own here)."""
    host, port = host_port(bench)
    connection = http.client.HTTPConnection(host, port, timeout=timeout)
    try:
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for name, value in headers.items():
            connection.putheader(name, value)
        if body is not None:
            connection.putheader("Content-Length", str(len(body)))
        connection.endheaders(body)
        response = connection.getresponse()
        return response.status, response.read(), response.getheaders()
    finally:
        connection.close()


def seen_state(bench):
    """What an attack could change: the reader's plug, field and cards, the fault plan."""
    state = bench.state()
    reader = state["reader"]
    return (reader["plugged"], reader["field"], [c["name"] for c in reader["cards"]],
            json.dumps(state["controller"].get("fault_plan", state["controller"]), sort_keys=True))


ATTACKS = [
    ("POST", "/api/reader/plug", {"plugged": False}),
    ("POST", "/api/cards", {"name": "planted", "uid": "DEADBEEF"}),
    ("POST", "/api/reader/field", {"card": "alice"}),
    ("POST", "/api/controller/fault", {"fault": "silence", "once": False}),
    ("POST", "/api/controller/reset", {}),
]


def test_a_foreign_host_or_origin_gets_nothing_and_changes_nothing(bench):
    bench.new_card("alice", uid="12345678")
    before = seen_state(bench)
    _, port = host_port(bench)
    own = "127.0.0.1:%d" % port
    foreign_hosts = ["evil.example:%d" % port, "evil.example", "127.0.0.1:%d" % (port + 1),
                     "localhost.evil.example:%d" % port, ""]
    for method, path, body in ATTACKS:
        data = json.dumps(body).encode()
        for host in foreign_hosts:
            headers = {"Content-Type": "application/json"}
            if host:
                headers["Host"] = host
            headers["Origin"] = "http://" + (host or "evil.example")
            status, text, _ = raw(bench, method, path, headers, data)
            assert status == 403, (path, host, text)
        # The console's own Host, from a page of another origin.
        for origin in ("http://evil.example:%d" % port, "null", "http://127.0.0.1:1"):
            status, text, _ = raw(bench, method, path, {"Host": own, "Origin": origin,
                                                        "Content-Type": "application/json"}, data)
            assert status == 403 and b"own pages" in text, (path, origin, text)
    # Reads on a rebound name: the page, the state and a card's blocks, keys included.
    for path in ("/", "/api/state", "/api/cards/alice", "/api/events"):
        status, text, _ = raw(bench, "GET", path, {"Host": "evil.example:%d" % port})
        assert status == 403, (path, text)
        assert b"FFFFFFFFFFFF" not in text.upper().replace(b" ", b"")
    assert seen_state(bench) == before
    # The console's own pages still work, with or without an Origin.
    status, _, _ = raw(bench, "POST", "/api/reader/plug",
                       {"Host": own, "Origin": "http://" + own,
                        "Content-Type": "application/json"}, b'{"plugged": false}')
    assert status == 200 and bench.reader()["plugged"] is False
    for host in ("localhost:%d" % port, "[::1]:%d" % port):
        assert raw(bench, "GET", "/api/state", {"Host": host})[0] == 200


def test_a_name_given_with_allow_host_is_answered(tmp_path):
    with start_bench(FEE_BENCH, str(tmp_path), extra_args=("--allow-host", "bench.test,desk")) as b:
        _, port = host_port(b)
        for name in ("bench.test", "desk"):
            host = "%s:%d" % (name, port)
            status, _, _ = raw(b, "POST", "/api/reader/plug",
                               {"Host": host, "Origin": "http://" + host,
                                "Content-Type": "application/json"}, b'{"plugged": true}')
            assert status == 200
        assert raw(b, "GET", "/api/state", {"Host": "other.test:%d" % port})[0] == 403


class TokenConsole:
    """fee-bench serve with a token file, on loopback: its port and the login code it printed."""

    def __init__(self, tmp_path, token_file):
        (tmp_path / "bench").mkdir(exist_ok=True)
        self.process = subprocess.Popen(
            [FEE_BENCH, "serve", "--dir", str(tmp_path / "bench"), "--link", str(tmp_path / "COM3"),
             "--port", "0", "--token", str(token_file)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        address = line.split("console on ", 1)[1].strip()
        self.port = int(address.split(":")[2].split("/")[0])
        self.address = address
        self.code = address.split("/?code=", 1)[1] if "/?code=" in address else None
        self.url = "http://127.0.0.1:%d" % self.port

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()
        self.process.stderr.close()


def test_a_console_with_a_token_answers_only_requests_that_carry_it(tmp_path):
    token_file = tmp_path / "token"
    token_file.write_text("t0ken-of-the-test\n")
    b = TokenConsole(tmp_path, token_file)
    try:
        port = b.port
        own = {"Host": "127.0.0.1:%d" % port}
        cookie_name = "console_token_%d" % port
        for headers in ({}, {"Authorization": "Bearer wrong"},
                        {"Cookie": cookie_name + "=wrong"},
                        # The name every console's cookie once had, and another port's.
                        {"Cookie": "console_token=t0ken-of-the-test"},
                        {"Cookie": "console_token_%d=t0ken-of-the-test" % (port + 1)},
                        {"Authorization": "t0ken-of-the-test"}):
            status, text, _ = raw(b, "GET", "/api/state", dict(own, **headers))
            assert status == 401 and b"token" in text, headers
        status, _, _ = raw(b, "POST", "/api/reader/plug",
                           dict(own, **{"Content-Type": "application/json"}), b'{"plugged": false}')
        assert status == 401
        for scheme in ("Bearer", "bearer", "BEARER"):
            assert raw(b, "GET", "/api/state",
                       dict(own, Authorization=scheme + " t0ken-of-the-test"))[0] == 200, scheme
        # The token in the address lets nothing in any more: the printed address carries a
        # code, which lets one visit in, once, and leaves the address.
        assert raw(b, "GET", "/?token=t0ken-of-the-test", own)[0] == 401
        assert b.code and len(b.code) == 32 and "t0ken" not in b.address
        assert raw(b, "GET", "/?code=" + "0" * 32, own)[0] == 401
        status, _, headers = raw(b, "GET", "/?code=" + b.code, own)
        headers = dict(headers)
        assert status == 303 and headers["Location"] == "/"
        cookie = headers["Set-Cookie"].split(";")[0]
        assert cookie == cookie_name + "=t0ken-of-the-test"
        assert "HttpOnly" in headers["Set-Cookie"] and "SameSite=Strict" in headers["Set-Cookie"]
        status, text, _ = raw(b, "GET", "/?code=" + b.code, own)
        assert status == 401 and b"used" in text
        status, _, _ = raw(b, "POST", "/api/reader/plug",
                           dict(own, **{"Content-Type": "application/json", "Cookie": cookie}),
                           b'{"plugged": false}')
        assert status == 200
    finally:
        b.close()
    for content in ("", "  \n", "two words\n"):
        token_file.write_text(content)
        done = subprocess.run([FEE_BENCH, "serve", "--dir", str(tmp_path / "bench"), "--port", "0",
                               "--token", str(token_file)], capture_output=True, text=True,
                              timeout=20)
        assert done.returncode == 2 and "token" in done.stderr, (content, done.stderr)
    # A FIFO or a link where the token file should be is refused at once, never waited on.
    planted = {"fifo": lambda p: os.mkfifo(p), "link": lambda p: p.symlink_to(token_file)}
    for kind, plant in planted.items():
        path = tmp_path / ("token." + kind)
        plant(path)
        done = subprocess.run([FEE_BENCH, "serve", "--dir", str(tmp_path / "bench"), "--port", "0",
                               "--token", str(path)], capture_output=True, text=True, timeout=20)
        assert done.returncode == 2 and "token file" in done.stderr, (kind, done.stderr)


def test_a_second_console_on_the_same_port_is_refused(bench, tmp_path):
    _, port = host_port(bench)
    os.makedirs(tmp_path / "second")
    done = subprocess.run([FEE_BENCH, "serve", "--dir", str(tmp_path / "second"), "--port",
                           str(port), "--link", str(tmp_path / "COM9")], capture_output=True,
                          text=True, timeout=20)
    assert done.returncode == 2
    assert "port %d is in use" % port in done.stderr
    assert "console on" not in done.stdout
    assert not os.path.lexists(tmp_path / "COM9")  # refused before the line was made
    line = bench.state()["line"]
    assert all(bench.state()["line"] == line for _ in range(20))


def refused_unread(bench, head, body_piece, pieces):
    """Sends head, then up to `pieces` copies of body_piece while the console answers; returns
    the status line it answered with and how many pieces went out before it did."""
    host, port = host_port(bench)
    s = socket.create_connection((host, port), timeout=10)
    answer = b""
    sent = 0
    with s:
        s.sendall(head % (host.encode(), port))
        s.setblocking(False)
        try:
            while sent < pieces and b"\r\n" not in answer:
                try:
                    answer += s.recv(4096)
                    if not answer:
                        break
                except BlockingIOError:
                    pass
                s.setblocking(True)
                s.sendall(body_piece)
                s.setblocking(False)
                sent += 1
        except OSError:
            pass  # the console closed the connection: it read no further
        s.setblocking(True)
        s.settimeout(5)
        try:
            while b"\r\n" not in answer:
                more = s.recv(4096)
                if not more:
                    break
                answer += more
        except OSError:
            pass
    return answer.split(b"\r\n", 1)[0], sent


@pytest.mark.parametrize("head, status", [
    (b"POST /api/controller/fault HTTP/1.1\r\nHost: %s:%d\r\nContent-Type: application/json\r\n"
     b"Transfer-Encoding: chunked\r\n\r\n", b"411"),
    (b"POST /api/controller/fault HTTP/1.1\r\nHost: %s:%d\r\nContent-Type: application/json\r\n"
     b"Content-Length: 419430400\r\n\r\n", b"413"),
])
def test_bodies_beyond_the_limit_are_refused_before_they_are_read(bench, head, status):
    piece = b"100000\r\n" + b"x" * 0x100000 + b"\r\n"  # a 1 MiB chunk
    line, sent = refused_unread(bench, head, piece, 400)
    assert line.startswith(b"HTTP/1.1 " + status), line
    assert sent < 64, "%d MiB went out before the console refused" % sent
    assert bench.state()["controller"]  # and it serves on


def slow_sender(host, port, stop, closed_after, started):
    """Sends a request head a byte every 0.25 s, for at most 20 s; releases `started` once its
    first byte is out; notes when the console closes the connection."""
    head = b"GET /api/state HTTP/1.1\r\nHost: %s:%d\r\nX-Pad: %s\r\n\r\n" % (
        host.encode(), port, b"y" * 200)
    start = time.monotonic()
    begun = False
    with socket.create_connection((host, port), timeout=20) as s:
        for byte in head:
            if stop.wait(0.25) or time.monotonic() - start > 20:
                return
            try:
                s.sendall(bytes([byte]))
            except OSError:
                break
            if not begun:
                begun = True
                started.release()
        s.settimeout(max(0.1, 21 - (time.monotonic() - start)))
        try:
            answer = s.recv(4096)
        except OSError:
            answer = b""
        closed_after.append((time.monotonic() - start, answer.split(b"\r\n", 1)[0]))


def test_slow_clients_and_open_streams_leave_a_worker_for_the_state(bench):
    host, port = host_port(bench)
    stop = threading.Event()
    closed_after = []
    streams = []
    try:
        for _ in range(48):
            s = socket.create_connection((host, port), timeout=10)
            s.sendall(b"GET /api/events HTTP/1.1\r\nHost: %s:%d\r\n\r\n" % (host.encode(), port))
            streams.append(s)
        started = threading.Semaphore(0)
        senders = [threading.Thread(target=slow_sender,
                                    args=(host, port, stop, closed_after, started))
                   for _ in range(64)]
        for t in senders:
            t.start()
        # Every slow head under way before the state is asked for.
        assert all(started.acquire(timeout=10) for _ in senders)
        for _ in range(5):
            # The slow heads take a minute to send; the state must not wait for them.
            status, text, _ = raw(bench, "GET", "/api/state",
                                  {"Host": "%s:%d" % (host, port)}, timeout=3)
            assert status == 200 and b'"controller"' in text
            assert bench.post("/api/controller/clear") == {"ok": True}
        for t in senders:
            t.join(timeout=25)
        # Each was cut off at the request deadline (10 s after its first byte), told so.
        assert len(closed_after) == 64
        for after, line in closed_after:
            assert 9 < after < 13 and line.startswith(b"HTTP/1.1 408"), (after, line)
    finally:
        stop.set()
        for s in streams:
            s.close()


def test_streams_however_their_path_is_written_leave_the_read_workers_free(bench):
    host, port = host_port(bench)
    streams = []
    try:
        # More of each than there are read workers, each served as a stream.
        for form in (b"GET  /api/events", b"GET /api/%65vents", b"GET /api/events#x"):
            for _ in range(8):
                s = socket.create_connection((host, port), timeout=5)
                s.sendall(form + b" HTTP/1.1\r\nHost: %s:%d\r\n\r\n" % (host.encode(), port))
                streams.append(s)
        for s in streams:
            head = b""
            while b"\r\n\r\n" not in head:
                head += s.recv(4096)
            assert head.startswith(b"HTTP/1.1 200") and b"text/event-stream" in head, head
        started = time.monotonic()
        status, text, _ = raw(bench, "GET", "/api/state", {"Host": "%s:%d" % (host, port)},
                              timeout=3)
        assert status == 200 and b'"controller"' in text
        assert time.monotonic() - started < 3
    finally:
        for s in streams:
            s.close()


def exchange(bench, request, wait_for=b"", then=b""):
    """Sends request (Host filled in), waits for wait_for in the answer before sending then,
    and returns everything the console sent until it closed the connection."""
    host, port = host_port(bench)
    with socket.create_connection((host, port), timeout=5) as s:
        s.sendall(request.replace(b"HOST", b"%s:%d" % (host.encode(), port)))
        seen = b""
        while wait_for not in seen:
            more = s.recv(4096)
            assert more, seen
            seen += more
        s.sendall(then)
        while True:
            try:
                more = s.recv(4096)
            except socket.timeout:
                raise AssertionError("the connection was kept open after %r" % seen)
            if not more:
                return seen
            seen += more


SMUGGLED = (b"POST /api/reader/plug HTTP/1.1\r\nHost: HOST\r\nContent-Type: application/json\r\n"
            b"Connection: close\r\nContent-Length: 19\r\n\r\n{\"plugged\": false}\r\n")


@pytest.mark.parametrize("head", [
    b"POST /api/controller/clear HTTP/1.1\r\nHost: HOST\r\nContent-Type: application/json\r\n"
    b"Transfer-Encoding : chunked\r\nContent-Length: 2\r\n\r\n{}",
    b"POST /api/controller/clear HTTP/1.1\r\nHost: HOST\r\nContent-Type: application/json\r\n"
    b"Content-Length: 2\r\n Transfer-Encoding: chunked\r\n\r\n{}",
    b"POST /api/controller/clear HTTP/1.1\r\nHost: HOST\r\nHost: evil.example\r\n"
    b"Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
    b"POST /api/controller/clear HTTP/1.1\r\nHost: HOST\r\nContent-Type: application/json\r\n"
    b"X-Pad: a\rContent-Length: 0\r\nContent-Length: 2\r\n\r\n{}",
    b"POST /api/controller/clear HTTP/1.1\r\nHost: HOST\r\nContent-Type: application/json\r\n"
    b"X-Pad: a\0b\r\nContent-Length: 2\r\n\r\n{}",
], ids=["space-before-colon", "folded", "two-hosts", "bare-cr", "nul"])
def test_heads_other_readers_could_read_otherwise_are_refused_and_run_nothing(bench, head):
    answer = exchange(bench, head + SMUGGLED)
    assert answer.startswith(b"HTTP/1.1 400 ") and answer.count(b"HTTP/1.1 ") == 1, answer
    assert b"Connection: close" in answer
    assert bench.reader()["plugged"] is True


def test_connection_close_is_honoured_and_a_body_is_asked_for_before_it_is_read(bench):
    answer = exchange(bench, b"GET /api/state HTTP/1.1\r\nHost: HOST\r\nConnection: Close\r\n\r\n")
    assert answer.startswith(b"HTTP/1.1 200 ") and b"Connection: close\r\n" in answer
    # The client sends its body only once it is told to.
    answer = exchange(bench, b"POST /api/reader/plug HTTP/1.1\r\nHost: HOST\r\n"
                             b"Content-Type: application/json\r\nExpect: 100-continue\r\n"
                             b"Connection: close\r\nContent-Length: 19\r\n\r\n",
                      wait_for=b"\r\n\r\n", then=b'{"plugged": false}\r\n')
    assert answer.startswith(b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 "), answer
    assert bench.reader()["plugged"] is False


def answers_pile_up(readers, limit=20):
    """Waits until the console has put answers in every reader's receive buffer and they have
    stopped growing: the console's side is as full as the readers make it."""
    deadline = time.monotonic() + limit
    last = None
    while time.monotonic() < deadline:
        waiting = [struct.unpack("i", fcntl.ioctl(r, termios.FIONREAD, b"\0\0\0\0"))[0]
                   for r in readers]
        if min(waiting) > 0 and waiting == last:
            return True
        last = waiting
        time.sleep(0.1)
    return False


def test_clients_that_do_not_read_their_answers_leave_a_worker_for_the_state(tmp_path):
    directory = tmp_path / "bench"
    directory.mkdir()
    for i in range(400):  # a state of some 30 KB
        (directory / ("card%03d" % i)).write_bytes(bytes(1024))
    with start_bench(FEE_BENCH, str(tmp_path)) as b:
        host, port = host_port(b)
        request = b"GET /api/state HTTP/1.1\r\nHost: %s:%d\r\n\r\n" % (host.encode(), port)
        readers = []
        try:
            for _ in range(72):
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.connect((host, port))
                s.sendall(request * 2000)  # and never reads a byte of the answers
                readers.append(s)
            assert answers_pile_up(readers), "the console never answered the readers"
            # Spread over ten seconds: the readers keep the pressure on, and the state must
            # keep its worker all that time, not only at first (no event marks a later moment).
            for _ in range(10):
                status, _, _ = raw(b, "GET", "/api/state", {"Host": "%s:%d" % (host, port)},
                                   timeout=3)
                assert status == 200
                time.sleep(1)
        finally:
            for s in readers:
                s.close()


@pytest.fixture
def held_lock(bench):
    """The bench directory's lock, held as a host stopped mid-call would hold it."""
    with open(os.path.join(bench.dir, ".lock"), "a+b") as f:
        fcntl.lockf(f, fcntl.LOCK_EX, 1, 0)
        yield
        fcntl.lockf(f, fcntl.LOCK_UN, 1, 0)


def test_a_held_bench_lock_makes_changes_busy_not_stuck(bench, held_lock):
    results = []

    def plug():
        try:
            results.append(bench.unplug())
        except BenchError as e:
            results.append((e.status, e.message))

    posts = [threading.Thread(target=plug) for _ in range(70)]
    for t in posts:
        t.start()
    status, _, _ = raw(bench, "GET", "/api/state", {"Host": "%s:%d" % host_port(bench)},
                       timeout=3)
    assert status == 200
    for t in posts:
        t.join(timeout=60)
    assert results == [(503, "bench busy, try again")] * 70
    assert bench.reader()["plugged"] is True


def console_pid(directory):
    """The PID of the fee-bench serving this bench directory: its command line names it."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue  # a process that ended meanwhile
        if b"serve" in args and str(directory).encode() in args:
            return int(name)
    raise AssertionError("the console's process was not found")


def test_an_idle_console_on_a_large_bench_looks_at_no_file_and_still_sees_changes(tmp_path):
    directory = tmp_path / "bench"
    directory.mkdir()
    for i in range(20000):
        (directory / ("f%05d.bin" % i)).write_bytes(b"\0" * 16)
    with start_bench(FEE_BENCH, str(tmp_path)) as b:
        pid = console_pid(directory)

        def ticks():
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])

        time.sleep(1)  # past the start, which is not idle
        start = ticks()
        time.sleep(3)  # a window to measure the CPU in: idleness has no event to wait for
        # A look at every file each 100 ms kept a core busy most of that time.
        assert ticks() - start < 0.1 * 3 * os.sysconf("SC_CLK_TCK")
        # A card image dropped in by hand is still seen, as a host's change would be.
        subprocess.run([FEE_BENCH, "--dir", str(directory), "new-card", "bob"], check=True,
                       capture_output=True, timeout=20)
        deadline = time.monotonic() + 5
        with socket.create_connection(host_port(b), timeout=5) as s:
            s.sendall(b"GET /api/events HTTP/1.1\r\nHost: %s:%d\r\n\r\n" % (
                host_port(b)[0].encode(), host_port(b)[1]))
            seen = b""
            (directory / "carol").write_bytes(bytes(1024))
            while b'"carol"' not in seen and time.monotonic() < deadline:
                try:
                    seen += s.recv(65536)
                except socket.timeout:
                    break
        assert b'"carol"' in seen
        assert any(c["name"] == "bob" for c in b.cards())


# Run in a network namespace of its own (unshare -rn), where loopback is the only interface:
# a console listening on every address there is reachable from loopback alone.
BEYOND_LOOPBACK = r'''
import json, re, subprocess, sys, tempfile, urllib.request
subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
work = tempfile.mkdtemp()
process = subprocess.Popen([sys.argv[1], "serve", "--dir", work, "--port", "0",
                            "--listen", "0.0.0.0"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
try:
    url = re.search(r"console on (\S+)", process.stdout.readline()).group(1)
    token = re.search(r"token (\S+)", process.stdout.readline()).group(1)
    port = int(re.search(r":(\d+)/", url).group(1))
    code = url.split("?code=")[1]
    base = "http://127.0.0.1:%d" % port
    def status(path, headers):
        try:
            with urllib.request.urlopen(urllib.request.Request(base + path, headers=headers),
                                        timeout=10) as res:
                return res.status
        except urllib.error.HTTPError as e:
            return e.code
    class Stay(urllib.request.HTTPRedirectHandler):
        def redirect_request(self, *args):
            return None
    def visit():
        try:
            urllib.request.build_opener(Stay).open(base + "/?code=" + code, timeout=10)
            return None
        except urllib.error.HTTPError as e:
            return [e.code, e.headers.get("Set-Cookie", "")]
    print(json.dumps({"url": url, "token": token, "code": code, "port": port,
                      "bare": status("/api/state", {}),
                      "bearer": status("/api/state", {"Authorization": "Bearer " + token}),
                      "visit": visit(), "again": visit()}))
finally:
    process.terminate()
    process.wait(timeout=10)
    print(json.dumps({"stderr": process.stderr.read()}))
'''


def test_beyond_loopback_the_console_warns_and_asks_for_the_token_it_printed():
    if subprocess.run(["unshare", "-rn", "true"], capture_output=True).returncode != 0:
        pytest.skip("no network namespace of our own (unshare -rn) to listen beyond loopback in")
    done = subprocess.run(["unshare", "-rn", "/usr/bin/python3", "-c", BEYOND_LOOPBACK,
                           FEE_BENCH], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    lines = [json.loads(line) for line in done.stdout.splitlines()]
    result, stderr = lines[0], lines[1]["stderr"]
    assert "warning" in stderr and "no login" in stderr and "0.0.0.0" in stderr
    assert len(result["token"]) == 32 and len(result["code"]) == 32
    assert result["url"].endswith("/?code=" + result["code"]) and result["token"] not in result["url"]
    assert result["bare"] == 401
    assert result["bearer"] == 200
    assert result["visit"][0] == 303
    assert result["visit"][1].startswith(
        "console_token_%d=%s;" % (result["port"], result["token"]))
    assert result["again"][0] == 401  # the code works once
