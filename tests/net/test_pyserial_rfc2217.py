"""pyserial's RFC 2217 client, written by others, against the simulator listening with
rfc2217://: it negotiates, has its line settings acknowledged, and exchanges frames whose
bytes include IAC (0xFF) both ways.

    VENTRIX_SIM=path/to/ventrix-sim python3 -m pytest test_pyserial_rfc2217.py
"""

import os
import subprocess

import pytest
import serial

# GetRcdTotalNum to address 1, and the reply of a simulator seeded with 5 records.
TOTAL = bytes.fromhex("96 34 55 22 01 FF 36 00 00 00 83")
TOTAL_REPLY = bytes.fromhex("96 34 55 22 FF 01 36 0B 00 00 05 00 00 0B B8 00 00 00 00 B6 7E 83")


@pytest.fixture
def sim(tmp_path):
    log = tmp_path / "frames.log"
    proc = subprocess.Popen(
        [os.environ["VENTRIX_SIM"], "--listen", "rfc2217://127.0.0.1:0", "--log", str(log)],
        stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    try:
        url = proc.stdout.readline().strip()
        assert url.startswith("rfc2217://127.0.0.1:"), url
        yield url, log
    finally:
        proc.terminate()
        proc.wait(timeout=10)


def test_exchange_after_negotiation(sim):
    url, log = sim
    # pyserial waits for every setting to be acknowledged and fails the open otherwise.
    port = serial.serial_for_url(url, baudrate=9600, timeout=2)
    try:
        port.write(TOTAL)
        assert port.read(len(TOTAL_REPLY)) == TOTAL_REPLY
    finally:
        port.close()
    # Each log line is led by its time.
    lines = [line.split(" ", 1)[1] for line in log.read_text().splitlines()]
    assert "req " + TOTAL.hex(" ").upper() in lines
    assert "rep " + TOTAL_REPLY.hex(" ").upper() in lines


def test_one_connection_after_another(sim):
    url, _ = sim
    for _ in range(3):
        with serial.serial_for_url(url, baudrate=9600, timeout=2) as port:
            port.reset_input_buffer()  # a purge, acknowledged by the server
            port.write(TOTAL)
            assert port.read(len(TOTAL_REPLY)) == TOTAL_REPLY


def test_settings_other_than_the_line_are_acknowledged_too(sim):
    url, _ = sim
    with serial.serial_for_url(url, baudrate=9600, timeout=2) as port:
        port.baudrate = 19200  # raises unless the server answers the change
        port.dtr = False
        port.rts = True
        port.baudrate = 9600
        port.write(TOTAL)
        assert port.read(len(TOTAL_REPLY)) == TOTAL_REPLY
