"""A client for the bench console's JSON API (docs/bench-api.md), and a way to start a bench.

    with start_bench("build/linux/dist/fee-bench", workdir) as bench:
        bench.new_card("alice", uid="12345678")
        bench.place_card("alice")
        mark = bench.mark()
        code, out = run_host(["./my-host"], env=bench.host_env())
        assert any(f["command"]["name"] == "Pelmora_AddList" for f in bench.frames_since(mark))

Only the standard library is used, so any Python 3 can run it.
"""
import contextlib
import json
import os
import re
import shutil
import subprocess
import tempfile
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


def windows_path(path):
    """A Linux path as a Windows program under Wine names it: through drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Bench:
    """A running bench. dist is the folder of the shipped native build (its sim/ holds the
    simulated reader); wine_prefix and com are set when the controller is linked into a Wine
    prefix as COMn, win_dist then names the Windows build whose sim/ a host loads."""

    def __init__(self, url, directory=None, link=None, line=None, dist=None, wine_prefix=None,
                 com=None, win_dist=None):
        self.url = url.rstrip("/")
        self.dir = directory
        self.link = link
        self.line = line
        self.dist = dist
        self.wine_prefix = wine_prefix
        self.com = com
        self.win_dist = win_dist

    def host_env(self, base=None):
        """The environment of a host under test, unchanged, on this bench: natively its COM3
        (VENTRIX_DEVICE_DIR) is the controller, and the loader's path (LD_LIBRARY_PATH) finds
        the simulated reader first, keeping its state here (SIMREADER_DIR), then the native
        build's libventrix.so and libtagwell.so; under Wine the
        prefix's dosdevices/comN is the controller, the Windows sim/ folder is on WINEPATH and
        SIMREADER_DIR is the Z: path of the bench directory."""
        env = dict(os.environ if base is None else base)
        if self.wine_prefix:
            env["WINEPREFIX"] = self.wine_prefix
            env["SIMREADER_DIR"] = windows_path(self.dir)
            if self.win_dist:
                env["WINEPATH"] = windows_path(os.path.join(self.win_dist, "sim"))
            return env
        env["VENTRIX_DEVICE_DIR"] = os.path.dirname(self.link)
        env["SIMREADER_DIR"] = self.dir
        if self.dist:
            # the simulated reader first, then the libraries a host links (libventrix.so,
            # libtagwell.so), which a shipped host finds through no run path of its own
            paths = [os.path.join(self.dist, "sim"), self.dist, env.get("LD_LIBRARY_PATH", "")]
            env["LD_LIBRARY_PATH"] = os.pathsep.join(p for p in paths if p)
        return env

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

    def mark(self):
        """A point in the frame log: frames_since(mark) and wait_for_frame(after=mark) see
        only what came after it."""
        return self.last_seq()

    def frames_since(self, mark):
        """Every frame log row after mark, oldest first."""
        return list(reversed(self.frames(after=mark, limit=5000)))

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

    def wait_for_call(self, call, after=0, timeout=5.0, predicate=None):
        """The first reader call named call ("read_block", ...) that a host made after the
        first `after` calls shown and that predicate (if given) accepts, waiting for it."""
        deadline = time.monotonic() + timeout
        while True:
            for row in self.calls()[after:]:
                if row["call"] == call and (predicate is None or predicate(row)):
                    return row
            if time.monotonic() > deadline:
                raise AssertionError("no %s call came within %.1f s" % (call, timeout))
            time.sleep(0.05)

    def reader_fault(self, fault):
        """The next matching reader call fails once: "fail-open", "fail-search",
        "fail-authenticate", "fail-read", "fail-write", or the card leaves the field at the
        next "lift-at-authenticate", "lift-at-read", "lift-at-write"."""
        return self.post("/api/reader/fault", {"fault": fault})

    def clear_reader_faults(self):
        return self.post("/api/reader/clear-faults")

    def fault_menu(self):
        """The faults the page offers: {"controller": [...], "reader": [...]}."""
        return self.get("/api/faults")

    def cards(self):
        return self.get("/api/cards")["cards"]

    def card(self, name):
        return self.get(self._card_path(name))

    def new_card(self, name, size="1K", uid=None):
        body = {"name": name, "size": size}
        if uid is not None:
            body["uid"] = uid
        return self.post("/api/cards", body)

    def write_block(self, name, block, hex_bytes):
        """Writes 16 bytes (hex) into a block of the card image, as a card tool would."""
        return self.post(self._card_path(name) + "/block", {"block": block, "hex": hex_bytes})

    def set_keys(self, name, sector, key_a=None, key_b=None, access=None):
        """Writes a sector trailer's key A, key B or access bytes (each hex; None keeps it)."""
        body = {"sector": sector}
        for field, value in (("key_a", key_a), ("key_b", key_b), ("access", access)):
            if value is not None:
                body[field] = value
        return self.post(self._card_path(name) + "/keys", body)

    def upload_card(self, name, image, replace=False):
        """Makes a card from an image's bytes (1024 or 4096), replacing one only if asked."""
        return self.post(self._card_path(name) + "/image",
                         {"hex": bytes(image).hex(" ").upper(), "replace": replace})

    def download_card(self, name):
        """The card image's bytes, as stored."""
        req = urllib.request.Request(self.url + self._card_path(name) + "/image")
        with urllib.request.urlopen(req, timeout=10) as res:
            return res.read()

    @staticmethod
    def _card_path(name):
        return "/api/cards/" + urllib.parse.quote(name, safe="")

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


def free_com(wine_prefix, first=30):
    """A COM number with no dosdevices link in the prefix yet."""
    dosdevices = os.path.join(wine_prefix, "dosdevices")
    for n in range(first, 256):
        if not os.path.lexists(os.path.join(dosdevices, "com%d" % n)):
            return n
    raise RuntimeError("no free COM number in " + dosdevices)


def bench_args(pace=False, state=None, records=None):
    """fee-bench serve's options for a paced line, a state file and a record count."""
    args = ["--pace"] if pace else []
    if state is not None:
        args += ["--state", str(state)]
    if records is not None:
        args += ["--records", str(records)]
    return args


@contextlib.contextmanager
def start_bench(fee_bench, workdir, link=None, extra_args=(), pace=False, state=None,
                records=None, dist=None, wine_prefix=None, com=None, win_dist=None):
    """Runs `fee-bench serve` on a free port with its bench directory and the controller's
    link in workdir (or, with wine_prefix, at the prefix's dosdevices/comN, a free N unless
    com is given); yields a Bench and stops the process (by its PID) afterwards. dist is the
    native build's folder (by default the one fee-bench is in)."""
    directory = os.path.join(workdir, "bench")
    os.makedirs(directory, exist_ok=True)
    if wine_prefix:
        com = com or free_com(wine_prefix)
        link = link or os.path.join(wine_prefix, "dosdevices", "com%d" % com)
    link = link or os.path.join(workdir, "COM3")
    dist = dist or os.path.dirname(os.path.abspath(fee_bench))
    args = [*bench_args(pace, state, records), *extra_args]
    process = subprocess.Popen(
        [fee_bench, "serve", "--dir", directory, "--link", link, "--port", "0", *args],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        url = line = None
        while url is None or line is None:
            text = process.stdout.readline()
            if not text:
                raise RuntimeError("fee-bench serve stopped: " + process.stderr.read())
            url = url or (_CONSOLE.search(text) and _CONSOLE.search(text).group(1))
            line = line or (_LINE.search(text) and _LINE.search(text).group(1))
        yield Bench(url, directory, link, line, dist, wine_prefix, com, win_dist)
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


def run_host(args, env=None, timeout=60, cwd=None):
    """Runs a host program and returns (exit code, standard output + standard error).

    The output goes to temporary files, not pipes: a Windows program's first start in a Wine
    prefix also starts the prefix's services and a Wine server, which inherit the program's
    standard output and error and keep them open long after it ends, so reading pipes to
    their end (subprocess.run(capture_output=True)) would wait for those instead."""
    with tempfile.TemporaryFile() as out:
        done = subprocess.run(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.STDOUT, timeout=timeout)
        out.seek(0)
        return done.returncode, out.read().decode("utf-8", "replace")


@contextlib.contextmanager
def keep_wineserver(wine_prefix, patience=10.0):
    """Keeps a Wine server running for the prefix while the block runs, so that each Windows
    program starts in a fraction of a second rather than in one to three. A server that is
    already running for the prefix is waited for (at most patience seconds: one a program
    left behind ends soon) and then replaced by a persistent one; one that does not end is
    left as it is. The server started here is stopped by its PID afterwards."""
    env = dict(os.environ, WINEPREFIX=wine_prefix)
    program = shutil.which("wineserver") or "wineserver"
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
             "stderr": subprocess.DEVNULL}
    deadline = time.monotonic() + patience
    server = None
    while server is None and time.monotonic() < deadline:
        server = subprocess.Popen([program, "-f", "-p"], env=env, **quiet)
        try:
            server.wait(timeout=0.5)  # it ends at once when another server holds the prefix
            server = None
            time.sleep(0.2)
        except subprocess.TimeoutExpired:
            pass
    try:
        yield server
    finally:
        if server is not None:
            server.terminate()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
