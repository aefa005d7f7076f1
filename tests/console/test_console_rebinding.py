"""A page on a made-up name that comes to resolve to this machine, in headless Chromium, tries to
drive the console: the browser's view of DNS rebinding. The test serves the page itself on
127.0.0.1:P under the name rebind.test (Chromium maps the name to 127.0.0.1), then stops that
server and starts the console (FEE_BENCH) on the same port, so the page's own origin now leads
to the console. Whatever the page sends, nothing on the bench changes and no card is read.
"""
import http.server
import os
import socket
import subprocess
import tempfile
import threading
import time

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

from bench_client import Bench

NAME = "rebind.test"

PAGE = b"""<!doctype html><title>not the console</title><script>
window.results = null;
async function attempt(method, path, body) {
  const options = {method: method, headers: {}};
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const res = await fetch(path, options);
  return {path: path, status: res.status, text: await res.text()};
}
async function drive() {
  // Wait, a bounded while, for the name to lead to the console.
  for (let i = 0; i < 900; i++) {
    try {
      const res = await fetch("/api/state");
      if ((await res.text()) !== "page server") break;
    } catch (e) {}
    await new Promise(r => setTimeout(r, 100));
  }
  const out = [];
  for (const [method, path, body] of [
      ["POST", "/api/reader/plug", {plugged: false}],
      ["POST", "/api/cards", {name: "planted", uid: "DEADBEEF"}],
      ["POST", "/api/reader/field", {card: "alice"}],
      ["POST", "/api/controller/fault", {fault: "silence", once: false}],
      ["GET", "/api/cards/alice"],
      ["GET", "/api/state"]]) {
    try { out.push(await attempt(method, path, body)); }
    catch (e) { out.push({path: path, status: 0, text: String(e)}); }
  }
  window.results = out;
}
drive();
</script>"""


class PageHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        # The page at "/"; anything else says who answered, so the page waits for the console.
        body = PAGE if self.path == "/" else b"page server"
        self.send_response(200 if self.path == "/" else 404)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_console(work, port):
    """The console on the page's port. A console that cannot bind a port while the page
    server's closed connections linger (TIME_WAIT, up to 60 s) is tried again, for 75 s."""
    directory = os.path.join(work, "bench")
    os.makedirs(directory, exist_ok=True)
    deadline = time.monotonic() + 75
    while True:
        process = subprocess.Popen(
            [os.environ["FEE_BENCH"], "serve", "--dir", directory, "--link",
             os.path.join(work, "COM3"), "--port", str(port)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = process.stdout.readline()
        if "console on" in line:
            return process, Bench("http://127.0.0.1:%d" % port, directory)
        process.wait(timeout=10)
        errors = process.stderr.read()
        process.stdout.close()
        process.stderr.close()
        if time.monotonic() > deadline:
            raise RuntimeError("fee-bench serve did not start: " + errors)
        time.sleep(0.5)


def test_a_page_on_a_rebound_name_changes_and_reads_nothing():
    port = free_port()
    server = http.server.HTTPServer(("127.0.0.1", port), PageHandler)
    serving = threading.Thread(target=server.serve_forever, daemon=True)
    serving.start()
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu",
                "--host-resolver-rules=MAP %s 127.0.0.1" % NAME):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    process = None
    with tempfile.TemporaryDirectory() as work:
        try:
            driver.get("http://%s:%d/" % (NAME, port))
            assert driver.title == "not the console"
            server.shutdown()
            server.server_close()
            process, bench = start_console(work, port)
            bench.new_card("alice", uid="12345678")
            before = bench.state()
            deadline = time.monotonic() + 60
            results = None
            while results is None and time.monotonic() < deadline:
                results = driver.execute_script("return window.results")
                time.sleep(0.1)
            assert results is not None, "the page never finished"
            after = bench.state()
            # The page did reach the console (it answered), and was turned away each time.
            assert [r["status"] for r in results] == [403] * len(results), results
            assert all("FFFFFFFFFFFF" not in r["text"].upper().replace(" ", "") for r in results)
            for part in ("plugged", "field", "cards"):
                assert after["reader"][part] == before["reader"][part], part
            assert after["controller"] == before["controller"]
        finally:
            driver.quit()
            if process is not None:
                process.terminate()
                process.wait(timeout=10)
                process.stdout.close()
                process.stderr.close()
