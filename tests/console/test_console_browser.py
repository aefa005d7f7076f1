"""The console in headless Chromium while a Windows host runs under Wine: the shipped
windows-x86 DLLs through ventrix-cli.exe and tagwell-cli.exe, the controller on a COM port
linked to the bench's pseudo-terminal, the reader through sim/mwrf32.dll and SIMREADER_DIR.

Environment: FEE_BENCH (the native fee-bench), FEE_WIN_DIST (build/windows-x86/dist), WINE_RUN (the
build tree's wine-run.sh), WINEPREFIX.
"""
import os
import subprocess
import tempfile

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from bench_client import start_bench

CAPTION = "错误信息"
CONNECTION_MESSAGE = "设备连接失败，请插拔重试!"


def free_com(prefix):
    dosdevices = os.path.join(prefix, "dosdevices")
    for n in range(30, 100):
        if not os.path.lexists(os.path.join(dosdevices, "com%d" % n)):
            return n
    raise RuntimeError("no free COM number in " + dosdevices)


class Host:
    """The Windows host under Wine."""

    def __init__(self, bench, com):
        self.bench = bench
        self.com = com
        self.dist = os.environ["FEE_WIN_DIST"]

    def run(self, program, *args, env=None):
        done = subprocess.run([os.environ["WINE_RUN"], os.path.join(self.dist, program), *args],
                              cwd=self.dist, env=dict(os.environ, **(env or {})),
                              capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout + done.stderr

    def run_watching_messages(self, program, *args, env=None):
        """Runs the program and returns its exit code and the texts of the library's messages:
        the tools show each one as a UTF-8 line "caption: text" on standard error."""
        done = subprocess.run([os.environ["WINE_RUN"], os.path.join(self.dist, program), *args],
                              cwd=self.dist, env=dict(os.environ, **(env or {})),
                              capture_output=True, timeout=120)
        prefix = CAPTION + ": "
        texts = [line[len(prefix):] for line in done.stderr.decode("utf-8", "replace").splitlines()
                 if line.startswith(prefix)]
        return done.returncode, texts

    def ventrix(self, *verb):
        return self.run("ventrix-cli.exe", "--port", str(self.com), *verb)

    def tagwell(self, *verb):
        return self.run("tagwell-cli.exe", "--vendor", "sim/mwrf32.dll", *verb,
                        env=self.reader_env())

    def tagwell_watching_messages(self, *verb):
        return self.run_watching_messages("tagwell-cli.exe", "--vendor", "sim/mwrf32.dll", *verb,
                                          env=self.reader_env())

    def reader_env(self):
        return {"SIMREADER_DIR": "Z:" + self.bench.dir.replace("/", "\\")}


@pytest.fixture(scope="module")
def console():
    prefix = os.environ["WINEPREFIX"]
    subprocess.run([os.environ["WINE_RUN"], "cmd", "/c", "exit"], capture_output=True,
                   timeout=300)  # the prefix exists before the link goes into it
    com = free_com(prefix)
    link = os.path.join(prefix, "dosdevices", "com%d" % com)
    with tempfile.TemporaryDirectory() as work:
        with start_bench(os.environ["FEE_BENCH"], work, link=link) as bench:
            options = webdriver.ChromeOptions()
            options.binary_location = "/usr/bin/chromium"
            for arg in ("--headless=new", "--no-sandbox", "--disable-gpu",
                        "--window-size=1600,1000"):
                options.add_argument(arg)
            options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
            driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
            try:
                driver.get(bench.url + "/")
                yield bench, driver, Host(bench, com)
            finally:
                driver.quit()


def wait(driver, predicate, what, timeout=10):
    return WebDriverWait(driver, timeout, poll_frequency=0.1).until(
        lambda d: predicate(d), message="the page never showed " + what)


def frame_rows(driver):
    # read in one go: the table is redrawn as frames come
    return driver.execute_script(
        "return [...document.querySelectorAll('#frames tbody tr.frame')].map(r => r.innerText)")


def test_the_page_loads_without_script_errors(console):
    bench, driver, _ = console
    wait(driver, lambda d: d.find_element(By.ID, "live").text == "live", "the live stream")
    wait(driver, lambda d: "records" in d.find_element(By.ID, "controller-summary").text,
         "the controller")
    assert driver.find_element(By.ID, "btn-plug").text == "Unplug"
    errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
    assert errors == []


def test_a_host_call_appears_decoded_in_the_frame_log(console):
    bench, driver, host = console
    code, out = host.ventrix("add-list", "12345678", "CAFEBABE")
    assert code == 0, out
    row = wait(driver, lambda d: next((r for r in frame_rows(d) if "Pelmora_AddList" in r
                                       and "count=2" in r), None), "the list request")
    assert "entries=[12 34 56 78, CA FE BA BE]" in row
    assert "ok" in row
    reply = wait(driver, lambda d: next((r for r in frame_rows(d) if "← rep" in r
                                         and "Pelmora_AddList" in r), None), "the reply")
    assert " ms" in reply  # the time from request to reply


def test_clicking_place_card_gives_the_host_that_serial(console):
    bench, driver, host = console
    assert host.tagwell("guid")[0] == 1  # nothing on the reader yet
    driver.find_element(By.ID, "new-card-name").send_keys("alice")
    driver.find_element(By.ID, "new-card-uid").send_keys("A1B2C3D4")
    driver.find_element(By.ID, "btn-new-card").click()
    place = wait(driver, lambda d: d.find_elements(
        By.CSS_SELECTOR, '#cards li[data-card="alice"] button.place'), "the new card")[0]
    place.click()
    wait(driver, lambda d: d.find_element(By.ID, "field-card").text == "on the field: alice",
         "the card on the field")
    code, out = host.tagwell("guid")
    assert code == 0 and "serial: A1B2C3D4" in out, out
    wait(driver, lambda d: "select_card" in d.find_element(By.ID, "calls").text,
         "the host's reader calls")
    assert "sector 15" in driver.find_element(By.ID, "sectors").text


def test_clicking_unplug_fails_the_next_host_call(console):
    bench, driver, host = console
    driver.find_element(By.ID, "btn-plug").click()
    wait(driver, lambda d: d.find_element(By.ID, "plugged").text == "unplugged", "unplugged")
    code, messages = host.tagwell_watching_messages("guid")
    assert code == 1
    assert messages == [CONNECTION_MESSAGE]
    driver.find_element(By.ID, "btn-plug").click()
    wait(driver, lambda d: d.find_element(By.ID, "plugged").text == "plugged", "plugged again")
    assert host.tagwell("guid")[0] == 0


def test_a_fault_button_fails_the_next_exchange_and_shows_the_verdict(console):
    bench, driver, host = console
    driver.find_element(By.ID, "btn-bad-s-once").click()
    wait(driver, lambda d: "next reply: bad-s" in d.find_element(By.ID, "fault-plan").text,
         "the planned fault")
    code, out = host.ventrix("total")
    assert code == 1, out
    wait(driver, lambda d: any("Pelmora_GetRcdTotalNum" in r and "bad S check byte" in r
                               for r in frame_rows(d)), "the bad S verdict")
    assert "next reply" not in driver.find_element(By.ID, "fault-plan").text
    assert host.ventrix("total")[0] == 0
    errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
    assert errors == []
