"""A client for the bench console's JSON API (docs/bench-api.md), and a way to start a bench.

    with start_bench("build/linux/dist/fee-bench", workdir) as bench:
        bench.new_card("alice", uid="12345678")
        bench.place_card("alice")
        ... run the host under test against bench.link and bench.dir ...
        assert any(f["command"]["name"] == "Pelmora_AddList" for f in bench.frames())

Only the standard library is used, so any Python 3 can run it.
"""
import contextlib
import json
import os
import re
import subprocess
import time
import urllib.error
import urllib.parse
import urllib.request


class BenchError(Exception):
    """The API answered with an error: status is the HTTP status, message its text."""

    def __init__(self, status, message):
        super().__init__(f"{status}: {message}")
        self.status = status
        self.message = message


class Bench:
    def __init__(self, url, directory=None, link=None, line=None):
        self.url = url.rstrip("/")
        self.dir = directory
        self.link = link
        self.line = line

    # ---- plain requests

    def request(self, method, path, body=None, raw=None, content_type="application/json"):
        data = raw if raw is not None else (None if body is None else json.dumps(body).encode())
        req = urllib.request.Request(self.url + path, data=data, method=method)
        if data is not None and content_type:
            req.add_header("Content-Type", content_type)
        try:
            with urllib.request.urlopen(req, timeout=10) as res:
                return json.loads(res.read())
        except urllib.error.HTTPError as e:
            text = e.read()
            try:
                message = json.loads(text)["error"]
            except (ValueError, KeyError, TypeError):
                message = text.decode(errors="replace")
            raise BenchError(e.code, message) from None

    def get(self, path):
        return self.request("GET", path)

    def post(self, path, body=None):
        return self.request("POST", path, {} if body is None else body)

    # ---- the controller

    def state(self):
        return self.get("/api/state")

    def controller(self):
        return self.get("/api/controller")

    def records(self):
        return self.get("/api/controller/records")["records"]

    def frames(self, after=0, limit=500):
        """Frame log rows with a number above `after`, newest first."""
        query = urllib.parse.urlencode({"after": after, "limit": limit})
        return self.get("/api/frames?" + query)["frames"]

    def last_seq(self):
        return self.get("/api/frames?limit=0")["last_seq"]

    def wait_for_frame(self, predicate, after=0, timeout=5.0):
        """The oldest row after `after` that predicate accepts, waiting for it to come."""
        deadline = time.monotonic() + timeout
        while True:
            for row in reversed(self.frames(after=after, limit=5000)):
                if predicate(row):
                    return row
            if time.monotonic() > deadline:
                raise AssertionError("no such frame came within %.1f s" % timeout)
            time.sleep(0.05)

    def fault_once(self, fault):
        """The next reply gets this fault: "silence", "cut:5", "bad-s", "slow:2500", ..."""
        return self.post("/api/controller/fault", {"fault": fault, "once": True})

    def fault(self, fault):
        """Every reply gets this fault until clear_faults()."""
        return self.post("/api/controller/fault", {"fault": fault, "once": False})

    def clear_faults(self):
        return self.post("/api/controller/clear")

    def reset(self):
        return self.post("/api/controller/reset")

    # ---- the reader

    def reader(self):
        return self.get("/api/reader")

    def calls(self):
        return self.reader()["calls"]

    def cards(self):
        return self.get("/api/cards")["cards"]

    def card(self, name):
        return self.get("/api/cards/" + urllib.parse.quote(name, safe=""))

    def new_card(self, name, size="1K", uid=None):
        body = {"name": name, "size": size}
        if uid is not None:
            body["uid"] = uid
        return self.post("/api/cards", body)

    def place_card(self, name):
        return self.post("/api/reader/field", {"card": name})

    def remove_card(self):
        return self.post("/api/reader/field", {"card": None})

    def unplug(self):
        return self.post("/api/reader/plug", {"plugged": False})

    def plug(self):
        return self.post("/api/reader/plug", {"plugged": True})


_CONSOLE = re.compile(r"console on (http://\S+)")
_LINE = re.compile(r"controller on (\S+?)(?:,|$)")


@contextlib.contextmanager
def start_bench(fee_bench, workdir, link=None, extra_args=()):
    """Runs `fee-bench serve` on a free port with its bench directory and the controller's
    link in workdir; yields a Bench and stops the process (by its PID) afterwards."""
    directory = os.path.join(workdir, "bench")
    os.makedirs(directory, exist_ok=True)
    link = link or os.path.join(workdir, "COM3")
    process = subprocess.Popen(
        [fee_bench, "serve", "--dir", directory, "--link", link, "--port", "0", *extra_args],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        url = line = None
        while url is None or line is None:
            text = process.stdout.readline()
            if not text:
                raise RuntimeError("fee-bench serve stopped: " + process.stderr.read())
            url = url or (_CONSOLE.search(text) and _CONSOLE.search(text).group(1))
            line = line or (_LINE.search(text) and _LINE.search(text).group(1))
        yield Bench(url, directory, link, line)
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        errors = process.stderr.read()
        process.stdout.close()
        process.stderr.close()
    # Outside the finally: a test that failed keeps its own error. A bench that did not stop
    # cleanly on SIGTERM is a fault of its own.
    if process.returncode != 0:
        raise RuntimeError(f"fee-bench serve exited {process.returncode}: {errors}")
