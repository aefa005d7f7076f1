"""The console in headless Chromium against this build's fee-bench (FEE_BENCH) on loopback: the
page works under the policy its answers carry (no violation reported, its controls and its
stream work), and a page of another origin that frames it, nearly transparent over a button of
its own, gets no console in the frame, so a click there changes nothing on the bench.
"""
import http.server
import os
import tempfile
import threading
import time

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By

from bench_client import start_bench

FEE_BENCH = os.environ.get("FEE_BENCH", "")
WIDTH, HEIGHT = 1400, 1000

# Registered before any of the page's own scripts run.
WATCH_VIOLATIONS = """
window.violations = [];
document.addEventListener("securitypolicyviolation",
    (e) => window.violations.push(e.violatedDirective + " " + e.blockedURI));
"""

FRAMING_PAGE = """<!doctype html><title>win a prize</title>
<style>body{margin:0} iframe{position:absolute;left:0;top:0;width:%dpx;height:%dpx;border:0;
opacity:0.05}</style>
<button style="position:absolute;left:%dpx;top:%dpx">Claim your prize</button>
<iframe id="console" src="%s"></iframe>"""


def wait(predicate, what, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError("waited %d s for %s" % (timeout, what))


@pytest.fixture
def bench():
    with tempfile.TemporaryDirectory() as work:
        with start_bench(FEE_BENCH, work) as b:
            yield b


@pytest.fixture
def driver():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu",
                "--window-size=%d,%d" % (WIDTH, HEIGHT)):
        options.add_argument(arg)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH_VIOLATIONS})
        yield d
    finally:
        d.quit()


def open_console(driver, bench):
    driver.get(bench.url + "/")
    wait(lambda: driver.find_element(By.ID, "live").text == "live", "the page's stream")


def test_the_page_works_under_its_own_policy(driver, bench):
    open_console(driver, bench)
    driver.find_element(By.ID, "btn-plug").click()
    wait(lambda: bench.reader()["plugged"] is False, "the click to unplug the reader")
    # A change made elsewhere reaches the page through its stream.
    bench.new_card("alice", uid="12345678")
    wait(lambda: "alice" in driver.find_element(By.ID, "cards").text, "the new card on the page")
    driver.find_element(By.ID, "new-card-name").send_keys("bob")
    driver.find_element(By.ID, "btn-new-card").click()
    wait(lambda: any(c["name"] == "bob" for c in bench.cards()), "the card made from the page")
    assert driver.execute_script("return window.violations") == []
    refused = [e["message"] for e in driver.get_log("browser")
               if "Content Security Policy" in e["message"]]
    assert refused == []


def test_a_framed_console_does_not_render_and_a_click_there_changes_nothing(driver, bench):
    # Where the console's own page has its button to unplug the reader.
    open_console(driver, bench)
    button = driver.find_element(By.ID, "btn-plug")
    assert button.text == "Unplug"
    rect = button.rect
    x, y = int(rect["x"] + rect["width"] / 2), int(rect["y"] + rect["height"] / 2)

    page = (FRAMING_PAGE % (WIDTH, HEIGHT, x - 20, y - 8, bench.url + "/")).encode()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def log_message(self, *args):
            pass

    # Another origin: the same address on a port of its own.
    # Threads: a connection Chromium opens ahead and leaves idle must not hold up the page.
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        driver.get("http://127.0.0.1:%d/" % server.server_address[1])
        frame = driver.find_element(By.ID, "console")
        wait(lambda: driver.execute_script(
            "return document.getElementById('console').contentWindow.length !== undefined"),
            "the frame")
        driver.switch_to.frame(frame)
        wait(lambda: driver.execute_script("return document.readyState") == "complete",
             "the frame to settle")
        framed = driver.execute_script(
            "return [location.href, document.title, !!document.getElementById('btn-plug')]")
        driver.switch_to.default_content()
        assert framed[1] != "Fee bench" and framed[2] is False, framed
        click = ActionBuilder(driver)
        click.pointer_action.move_to_location(x, y).click()
        click.perform()
        # A click that reached the console would have unplugged the reader at once; give it a
        # bounded while to show.
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            assert bench.reader()["plugged"] is True, "the click through the frame unplugged it"
            time.sleep(0.1)
    finally:
        server.shutdown()
        server.server_close()
