"""The console page in headless Chromium against a native bench with native hosts (the shipped
tools on the bench's line and reader): its layout measured at 1024 and 1400 px wide, and what
its controls do.

Environment: FEE_BENCH (fee-bench), FEE_DIST (the native dist folder, for the tools);
FEE_SCREENSHOT_DIR, when set, receives console-1024.png and console-1400.png.
"""
import os
import time

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from bench_client import run_host, start_bench

LIST = ["%08X" % (0x10203040 + i) for i in range(12)]


def ventrix(bench, *verb):
    return run_host([os.path.join(bench.dist, "ventrix-cli"), "--port", "3", *verb],
                    env=bench.host_env(), timeout=30)


def tagwell(bench, *verb):
    return run_host([os.path.join(bench.dist, "tagwell-cli"), *verb], env=bench.host_env(),
                    timeout=30)


def wait(driver, predicate, what, timeout=10):
    return WebDriverWait(driver, timeout, poll_frequency=0.1).until(
        lambda d: predicate(d), message="the page never showed " + what)


@pytest.fixture(scope="module")
def page(tmp_path_factory):
    work = str(tmp_path_factory.mktemp("console"))
    with start_bench(os.environ["FEE_BENCH"], work, dist=os.environ["FEE_DIST"]) as bench:
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1400,900"):
            options.add_argument(arg)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        try:
            driver.get(bench.url + "/")
            wait(driver, lambda d: d.find_element(By.ID, "live").text == "live", "the stream")
            yield bench, driver
        finally:
            driver.quit()


@pytest.fixture(scope="module")
def busy_page(page):
    """The page after a short day: a 4K card on the field that a host read and wrote, list
    downloads, counters, and one reply spoiled."""
    bench, driver = page
    bench.new_card("visitor-card-with-a-long-name.mfd", size="4K", uid="0A1B2C3D")
    bench.place_card("visitor-card-with-a-long-name.mfd")
    assert tagwell(bench, "session", "guid", "load-key", "1", "FFFFFFFFFFFF", "read", "4",
                   "write", "5", "00112233445566778899AABBCCDDEEFF")[0] == 0
    assert ventrix(bench, "add-list", *LIST)[0] == 0
    assert ventrix(bench, "total")[0] == 0
    bench.fault_once("bad-s")
    assert ventrix(bench, "total")[0] == 1
    wait(driver, lambda d: "bad S check byte" in text_of(d, "#frames"), "the bad reply")
    wait(driver, lambda d: "write_block" in text_of(d, "#calls"), "the calls")
    return bench, driver


def set_width(driver, width):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": 900, "deviceScaleFactor": 1,
                            "mobile": False})
    time.sleep(0.3)  # let the layout settle


LAYOUT_FAULTS = """
const rect = (e) => e.getBoundingClientRect();
const faults = [];
const sections = [...document.querySelectorAll("main > section")];
for (let i = 0; i < sections.length; ++i) {
  for (let j = i + 1; j < sections.length; ++j) {
    const a = rect(sections[i]), b = rect(sections[j]);
    const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
    const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
    if (w > 0 && h > 0) faults.push(sections[i].id + " overlaps " + sections[j].id);
  }
}
for (const s of sections) {
  for (const e of s.querySelectorAll("*")) {
    if (e.offsetParent === null) continue;
    const r = rect(e), box = rect(s);
    if (r.width > 0 && (r.right > box.right + 1 || r.left < box.left - 1))
      faults.push(e.tagName + "#" + e.id + "." + e.className + " sticks out of " + s.id);
  }
}
if (document.documentElement.scrollWidth > window.innerWidth)
  faults.push("the page scrolls sideways: " + document.documentElement.scrollWidth);
for (const e of document.querySelectorAll(".scroll, .frames-scroll, #sectors")) {
  if (e.scrollWidth > e.clientWidth + 1)
    faults.push(e.className + "#" + e.id + " hides " + (e.scrollWidth - e.clientWidth) + " px sideways");
}
// cells that must stay on one line
const oneLine = [...document.querySelectorAll("#frames th, #frames td.dir, #frames td.checks, #calls th")];
for (const e of oneLine) {
  const range = document.createRange();
  range.selectNodeContents(e);
  const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
  if (lines.size > 1) faults.push("'" + e.innerText + "' wraps onto " + lines.size + " lines");
}
// columns squeezed until their text breaks letter by letter
for (const e of document.querySelectorAll("#frames td.fields, #calls td:nth-child(3)")) {
  if (e.innerText.trim().length > 12 && rect(e).width < 100)
    faults.push("a " + e.className + " cell is squeezed to " + Math.round(rect(e).width) + " px");
}
const boxes = [...document.querySelectorAll("#sectors .sector")];
for (let i = 1; i < boxes.length; ++i) {
  if (rect(boxes[i]).top - rect(boxes[i - 1]).bottom < 4) faults.push("sectors " + (i - 1) + " and " + i + " touch");
}
return faults;
"""


@pytest.mark.parametrize("width", [1024, 1400, 1800, 2200])
def test_the_layout_holds_at_common_widths(busy_page, width):
    bench, driver = busy_page
    set_width(driver, width)
    assert driver.execute_script("return window.innerWidth") == width
    # open a frame's bytes too: the longest row there is
    driver.execute_script("document.querySelector('#frames tbody tr.frame').click()")
    faults = driver.execute_script(LAYOUT_FAULTS)
    shots = os.environ.get("FEE_SCREENSHOT_DIR")
    if shots:  # the whole page, not just the first screen
        os.makedirs(shots, exist_ok=True)
        height = driver.execute_script("return document.documentElement.scrollHeight")
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": width, "height": height, "deviceScaleFactor": 1,
                                "mobile": False})
        time.sleep(0.3)
        driver.save_screenshot(os.path.join(shots, "console-%d.png" % width))
        set_width(driver, width)
    assert faults == []
    driver.execute_script("document.querySelector('#frames tbody tr.frame').click()")


def frame_rows(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#frames tbody tr.frame')].map(r => r.innerText)")


def test_frames_read_as_a_person_reads_them(busy_page):
    bench, driver = busy_page
    rows = frame_rows(driver)
    add_list_reply = next(r for r in rows if "← rep" in r and "Pelmora_AddList" in r)
    assert "status ok" in add_list_reply and "bytes=" not in add_list_reply
    summary = driver.find_element(By.ID, "controller-summary").text
    assert "12 list entries" in summary
    bench.post("/api/controller/reset")
    assert ventrix(bench, "add-list", "CAFEBABE")[0] == 0
    wait(driver, lambda d: "1 list entry" in d.find_element(By.ID, "controller-summary").text
         and "1 list entries" not in d.find_element(By.ID, "controller-summary").text,
         "one list entry")


OPEN_BAD_S_FRAME = """
const row = [...document.querySelectorAll('#frames tbody tr.frame.bad')]
  .find((r) => r.innerText.includes('bad S check byte'));
const hex = row.nextElementSibling;
if (hex.hidden) row.click();
return [...hex.querySelectorAll('.byte')].map((b) => [b.textContent, b.classList.contains('bad'),
  b.nextElementSibling && b.nextElementSibling.className === 'expected'
    ? b.nextElementSibling.textContent : null, hex.hidden]);
"""


def test_a_clicked_bad_frame_marks_the_wrong_byte_with_the_expected_value(busy_page):
    bench, driver = busy_page
    # read in one go: the table is drawn again as frames come
    shown = driver.execute_script(OPEN_BAD_S_FRAME)
    reply = next(f for f in bench.frames() if f.get("verdict") == "bad S check byte")
    assert [b[0] for b in shown] == reply["hex"].split()
    assert not any(hidden for *_, hidden in shown)
    marked = [(i, text, expected) for i, (text, bad, expected, _) in enumerate(shown) if bad]
    assert marked == [(len(shown) - 2, reply["checks"]["s"]["found"][2:],
                       "expected " + reply["checks"]["s"]["expected"][2:])]


def test_blocks_a_host_just_wrote_are_marked(busy_page):
    bench, driver = busy_page
    written = wait(driver, lambda d: d.execute_script(
        "return [...document.querySelectorAll('#sectors .block.written')]"
        ".map(b => [b.dataset.block, b.textContent])"), "the written block")
    assert [block for block, _ in written] == ["5"]
    assert "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF" in written[0][1]
    assert "host wrote" in written[0][1]


def test_the_block_input_shows_all_16_bytes_at_1024_px(busy_page):
    bench, driver = busy_page
    set_width(driver, 1024)
    driver.execute_script("document.querySelector('#sectors .block[data-block=\"5\"]').click()")
    box = driver.find_element(By.ID, "edit-block-hex")
    assert box.get_attribute("value") == "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"
    hidden = driver.execute_script("return arguments[0].scrollWidth - arguments[0].clientWidth",
                                   box)
    shots = os.environ.get("FEE_SCREENSHOT_DIR")
    if shots:
        os.makedirs(shots, exist_ok=True)
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", box)
        driver.save_screenshot(os.path.join(shots, "console-1024-block-edit.png"))
    assert hidden <= 0, "the block input hides %d px of its bytes" % hidden
    set_width(driver, 1400)


def test_the_call_log_shows_a_serial_as_the_card_shows_its_bytes(busy_page):
    bench, driver = busy_page
    args = driver.execute_script(
        "return [...document.querySelectorAll('#calls tbody tr')]"
        ".map((r) => r.children[2].textContent)")
    serials = [a[a.index("serial="):] for a in args if "serial=" in a]
    card = next(c for c in bench.cards() if c["name"].startswith("visitor-card"))
    assert card["uid"] == "0A 1B 2C 3D"
    assert serials and all(s == "serial=" + card["uid"] for s in serials), serials


def test_faults_come_from_a_menu_within_the_simulators_range(page):
    bench, driver = page
    kind = Select(driver.find_element(By.ID, "fault-kind"))
    names = [o.get_attribute("value") for o in kind.options]
    assert names == [f["name"] for f in bench.fault_menu()["controller"]]
    assert driver.find_elements(By.ID, "standing-fault") == []  # no free text
    kind.select_by_value("cut")
    number = driver.find_element(By.ID, "fault-number")
    assert (number.get_attribute("min"), number.get_attribute("max")) == ("0", "32")
    kind.select_by_value("bad-x")
    assert not driver.find_element(By.ID, "fault-number").is_displayed()
    kind.select_by_value("slow")
    number.clear()
    number.send_keys("2600")
    driver.find_element(By.ID, "btn-fault-once").click()
    wait(driver, lambda d: "next reply: slow:2600" in d.find_element(By.ID, "fault-plan").text,
         "the planned fault")
    assert bench.controller()["faults"]["once"] == "slow:2600"
    bench.clear_faults()


def test_the_one_shot_banner_goes_once_the_fault_is_used(page):
    bench, driver = page
    driver.find_element(By.ID, "btn-silence-once").click()
    wait(driver, lambda d: d.find_element(By.ID, "message").text == "next reply: silence",
         "the banner")
    assert ventrix(bench, "total")[0] == 1
    wait(driver, lambda d: d.find_element(By.ID, "message").text == "", "the banner gone")
    assert "next reply" not in driver.find_element(By.ID, "fault-plan").text


def test_the_new_card_form_is_cleared_after_a_card_is_made(page):
    bench, driver = page
    driver.find_element(By.ID, "new-card-name").send_keys("fresh")
    driver.find_element(By.ID, "new-card-uid").send_keys("01020304")
    driver.find_element(By.ID, "btn-new-card").click()
    wait(driver, lambda d: d.find_elements(By.CSS_SELECTOR, '#cards li[data-card="fresh"]'),
         "the new card")
    assert driver.find_element(By.ID, "new-card-name").get_attribute("value") == ""
    assert driver.find_element(By.ID, "new-card-uid").get_attribute("value") == ""
    # a refused card keeps what was typed, to be corrected
    driver.find_element(By.ID, "new-card-name").send_keys("fresh")
    driver.find_element(By.ID, "btn-new-card").click()
    wait(driver, lambda d: "exists already" in d.find_element(By.ID, "message").text, "409")
    assert driver.find_element(By.ID, "new-card-name").get_attribute("value") == "fresh"


def test_a_reader_fault_from_the_page_fails_the_hosts_next_read(page):
    bench, driver = page
    bench.new_card("reader-fault-card", uid="11223344")
    bench.place_card("reader-fault-card")
    Select(driver.find_element(By.ID, "reader-fault")).select_by_value("lift-at-read")
    driver.find_element(By.ID, "btn-reader-fault").click()
    wait(driver, lambda d: "planned: lift-at-read" in
         d.find_element(By.ID, "reader-fault-plan").text, "the planned reader fault")
    code, out = tagwell(bench, "session", "load-key", "1", "FFFFFFFFFFFF", "read", "4")
    assert code == 1, out
    wait(driver, lambda d: d.find_element(By.ID, "field-card").text == "field empty",
         "the card lifted")
    wait(driver, lambda d: "none planned" in d.find_element(By.ID, "reader-fault-plan").text,
         "the fault used up")
    assert d_message(driver) == ""


def test_a_refused_fault_plan_shows_as_refused_and_why(page):
    bench, driver = page
    with open(os.path.join(bench.dir, "reader.faults"), "w") as f:
        f.write("fail-open\n" * 2000)
    wait(driver, lambda d: "refused: reader.faults holds 20000 bytes" in
         d.find_element(By.ID, "reader-fault-plan").text, "the plan refused")
    bench.post("/api/reader/clear-faults")
    wait(driver, lambda d: "none planned" in d.find_element(By.ID, "reader-fault-plan").text,
         "the plan cleared")


def text_of(driver, selector):
    """The element's text, read in one go: the page redraws the card as it changes."""
    return driver.execute_script(
        "const e = document.querySelector(arguments[0]); return e ? e.textContent : ''", selector)


def d_message(driver):
    return driver.find_element(By.ID, "message").text


def test_a_card_is_edited_uploaded_and_downloaded_from_the_page(page, tmp_path):
    bench, driver = page
    image = bytearray(1024)
    image[0:5] = bytes([0xAB, 0xCD, 0xEF, 0x01, 0xAB ^ 0xCD ^ 0xEF ^ 0x01])
    for sector in range(16):
        image[sector * 64 + 48:sector * 64 + 64] = bytes.fromhex("FFFFFFFFFFFFFF078069FFFFFFFFFFFF")
    path = tmp_path / "dump.bin"
    path.write_bytes(bytes(image))
    driver.find_element(By.ID, "upload-file").send_keys(str(path))
    driver.find_element(By.ID, "btn-upload").click()
    wait(driver, lambda d: d.find_elements(By.CSS_SELECTOR, '#cards li[data-card="dump.bin"]'),
         "the uploaded card")
    assert bench.download_card("dump.bin") == bytes(image)
    wait(driver, lambda d: d.find_element(By.ID, "sectors-card").text.startswith("dump.bin"),
         "its sectors")
    driver.execute_script("document.querySelector('#sectors .block[data-block=\"8\"]').click()")
    hex_box = driver.find_element(By.ID, "edit-block-hex")
    assert hex_box.get_attribute("value") == " ".join(["00"] * 16)
    hex_box.clear()
    hex_box.send_keys("CA FE BA BE 00 00 00 00 00 00 00 00 00 00 00 01")
    driver.find_element(By.ID, "btn-write-block").click()
    wait(driver, lambda d: "CA FE BA BE" in text_of(d, '#sectors .block[data-block="8"]'),
         "the written block")
    sector = driver.find_element(By.ID, "edit-sector")
    sector.clear()
    sector.send_keys("2")
    driver.find_element(By.ID, "edit-key-a").send_keys("A0A1A2A3A4A5")
    driver.find_element(By.ID, "btn-set-keys").click()
    wait(driver, lambda d: "key A A0 A1 A2 A3 A4 A5" in text_of(
        d, '#sectors .sector[data-sector="2"]'), "the new key")
    stored = bench.download_card("dump.bin")
    assert stored[8 * 16:9 * 16] == bytes.fromhex("CAFEBABE000000000000000000000001")
    assert stored[2 * 64 + 48:2 * 64 + 54] == bytes.fromhex("A0A1A2A3A4A5")
    # the page's download gives the same bytes
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": str(tmp_path)})
    (tmp_path / "dump.bin").unlink()
    driver.execute_script(
        "document.querySelector('#cards li[data-card=\"dump.bin\"] button.download').click()")
    deadline = time.monotonic() + 10
    while not (tmp_path / "dump.bin").exists() and time.monotonic() < deadline:
        time.sleep(0.1)
    assert (tmp_path / "dump.bin").read_bytes() == stored
    errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
    assert [e for e in errors if "409" not in e["message"]] == []


def test_a_late_reply_and_the_silence_before_it_are_flagged(page):
    bench, driver = page
    mark = bench.mark()
    bench.fault_once("slow:2600")
    assert ventrix(bench, "record", "1")[0] == 1  # the host gives up at 2000 ms
    late = bench.wait_for_frame(lambda r: r.get("warnings"), after=mark, timeout=5)
    read_rows = """return [...document.querySelectorAll('#frames tbody tr.frame')]
        .filter((r) => Number(r.dataset.seq) > arguments[0])
        .map((r) => [r.dataset.seq, r.className, r.innerText])"""
    rows = wait(driver, lambda d: (lambda rows: rows if str(late["seq"]) in [r[0] for r in rows]
                                   else None)(d.execute_script(read_rows, mark)), "the late reply")
    shown = {seq: (cls, text) for seq, cls, text in rows}
    cls, text = shown[str(late["seq"])]
    assert "bad" in cls and late["warnings"][0] in text and "← rep" in text
    silent = [t for c, t in shown.values() if "← none" in t and "Pelmora_GetRcdByIndex" in t]
    assert len(silent) == 1 and "the host gave up at 2000 ms" in silent[0]
