#!/usr/bin/env python3
"""An unchanged host on a bench directory, with fee-bench changing it from outside.

    host_on_bench.py --fee-bench PATH [--windows] [--kills N] -- HOST...

HOST is the host command (tagwell-cli and its options, no sim-* verbs); the script appends
the verbs. The host knows nothing of the simulator: the card, the plug and the key store
reach it only through the directory named by SIMREADER_DIR. --windows passes that directory
as a Wine path (Z:\\...). The connection message is the UTF-8 line on standard error: the line
the native library prints, or under Wine the tool's own line in place of the DLL's box.

Every file the script touches lies in a temporary directory of its own: the bench directory
inside it and, beside the bench, the sentinels that hostile field files, planted links and
trace targets name.
"""
import argparse
import fcntl
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

TRANSPORT_TRAILER = bytes.fromhex("FFFFFFFFFFFFFF078069FFFFFFFFFFFF")
CONNECTION_MESSAGE = "设备连接失败，请插拔重试!"
CAPTION = "错误信息"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class Bench:
    def __init__(self, args, root):
        self.fee_bench = args.fee_bench
        self.host_command = args.host
        self.windows = args.windows
        self.root = root
        self.dir = os.path.join(root, "bench")
        os.mkdir(self.dir)
        self.env = dict(os.environ, SIMREADER_DIR=self.host_path(self.dir))

    def host_path(self, path):
        return "Z:" + path.replace("/", "\\") if self.windows else path

    def bench(self, *verbs):
        result = subprocess.run([self.fee_bench, "--dir", self.dir, *verbs],
                                capture_output=True, text=True)
        check(result.returncode == 0, f"fee-bench {' '.join(verbs)}: {result.stderr}")
        return result.stdout

    def host(self, *verbs):
        return subprocess.run(self.host_command + ["session", *verbs], capture_output=True,
                              env=dict(self.env))

    def spawn_host(self, *verbs, env=None):
        return subprocess.Popen(self.host_command + ["session", *verbs], env=env or self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)

    def bounded_host(self, *verbs, env=None, timeout=None):
        """The host's run, killed with its whole group if it is still running after timeout."""
        h = subprocess.Popen(self.host_command + ["session", *verbs], env=env or self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True)
        try:
            stdout, stderr = h.communicate(timeout=timeout or (120 if self.windows else 20))
        except subprocess.TimeoutExpired:
            os.killpg(h.pid, signal.SIGKILL)
            h.communicate()
            raise Failure(f"the host {' '.join(verbs)} hung")
        return subprocess.CompletedProcess(h.args, h.returncode, stdout, stderr)

    def image(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)


def out(result):
    return result.stdout.decode("utf-8", "replace")


def block(image, n):
    return image[16 * n:16 * n + 16]


def trailers(size):
    small = [4 * s + 3 for s in range(32 if size == 4096 else 16)]
    return small + ([128 + 16 * s + 15 for s in range(8)] if size == 4096 else [])


def expect_delivered(image, size, uid=None):
    check(len(image) == size, f"image of {len(image)} bytes, not {size}")
    b0 = block(image, 0)
    check(b0[4] == b0[0] ^ b0[1] ^ b0[2] ^ b0[3], f"check byte {b0[4]:02X} of UID {b0[:4].hex()}")
    if uid is not None:
        check(b0[:4] == bytes.fromhex(uid), f"UID {b0[:4].hex()}")
    for t in trailers(size):
        check(block(image, t) == TRANSPORT_TRAILER, f"trailer block {t}: {block(image, t).hex()}")


def hand_made_card():
    """A 1K dump as a card reader tool would save it: UID AABBCCDD, key A of sector 2 changed."""
    image = bytearray(1024)
    uid = bytes.fromhex("AABBCCDD")
    image[0:5] = uid + bytes([uid[0] ^ uid[1] ^ uid[2] ^ uid[3]])
    for t in trailers(1024):
        image[16 * t:16 * t + 16] = TRANSPORT_TRAILER
    image[16 * 11:16 * 11 + 6] = bytes.fromhex("A0A1A2A3A4A5")
    image[16 * 8:16 * 9] = bytes(range(0x40, 0x50))
    return bytes(image)


def saw_connection_message(result):
    return f"{CAPTION}: {CONNECTION_MESSAGE}" in result.stderr.decode("utf-8", "replace")


def images_made_by_fee_bench(bench):
    bench.bench("new-card", "card.bin", "--uid", "12345678")
    bench.bench("new-card", "big.bin", "--4k")
    expect_delivered(bench.image("card.bin"), 1024, "12345678")
    expect_delivered(bench.image("big.bin"), 4096)


def host_reads_writes_and_a_second_host_reads_back(bench):
    r = bench.host("guid")
    check(r.returncode == 1 and "RFGetGuid() -> 1" in out(r), f"no card, yet: {out(r)}")
    bench.bench("place", "card.bin")
    before = bench.image("card.bin")
    data = "00112233445566778899AABBCCDDEEFF"
    r = bench.host("guid", "load-key", "1", "FFFFFFFFFFFF", "write", "4", data)
    check(r.returncode == 0 and "serial: 12345678" in out(r), f"first host: {out(r)}")
    after = bench.image("card.bin")
    check(block(after, 4) == bytes.fromhex(data), f"block 4 in the image: {block(after, 4).hex()}")
    check(after[:64] + after[80:] == before[:64] + before[80:], "other blocks changed")
    # The key the first host stored stays in the reader: the second one only searches and reads.
    r = bench.host("guid", "read", "4")
    check(r.returncode == 0 and f"data: {data}" in out(r), f"second host: {out(r)}")


def hand_made_image_is_read_as_it_is(bench):
    bench.write("hand.bin", hand_made_card())
    bench.bench("place", "hand.bin")
    r = bench.host("guid", "load-key", "2", "A0A1A2A3A4A5", "read", "8")
    check(r.returncode == 0 and "serial: AABBCCDD" in out(r), f"hand-made card: {out(r)}")
    check("data: 404142434445464748494A4B4C4D4E4F" in out(r), f"block 8: {out(r)}")
    check(bench.image("hand.bin") == hand_made_card(), "reading changed the hand-made image")


def unplugging_gives_the_connection_message(bench):
    bench.bench("place", "card.bin")
    bench.bench("unplug")
    r = bench.host("guid")
    check(r.returncode == 1, f"unplugged reader, host said: {out(r)}")
    check(saw_connection_message(r), "no connection message for the unplugged reader")
    bench.bench("plug")
    r = bench.host("guid")
    check(r.returncode == 0 and "serial: 12345678" in out(r), f"plugged again: {out(r)}")


def hostile_field_is_an_empty_field(bench):
    # A card beside the bench directory, which no field file may reach.
    sentinel = os.path.join(bench.root, "sentinel.bin")
    bench.bench("new-card", "outside.bin", "--uid", "99999999")
    os.rename(os.path.join(bench.dir, "outside.bin"), sentinel)
    with open(sentinel, "rb") as f:
        sentinel_before = f.read()
    os.mkdir(os.path.join(bench.dir, "sub"))
    bench.write("sub/inner.bin", bench.image("card.bin"))
    fields = [b"../sentinel.bin", sentinel.encode(), bench.host_path(sentinel).encode(),
              b"sub/inner.bin", b"sub\\inner.bin", b"card.bin\0.x", b"card.bin\ncard.bin",
              b"c" * 100000, b"..", b"."]
    for field in fields:
        bench.write("field", field)
        r = bench.host("guid", "load-key", "1", "FFFFFFFFFFFF", "write", "4", "EE" * 16)
        check(r.returncode == 1 and "RFGetGuid() -> 1" in out(r),
              f"field {field[:40]!r} gave a card: {out(r)}")
    with open(sentinel, "rb") as f:
        check(f.read() == sentinel_before, "the card outside the bench directory changed")
    check(sorted(os.listdir(bench.root)) == ["bench", "sentinel.bin"],
          f"files appeared beside the bench: {os.listdir(bench.root)}")


def names_windows_cannot_hold_are_refused(bench):
    for name in ["alice.", "alice ", "NUL", "aux.txt", "COM1", "a?b*", 'a"b<c>|', "Calls.LOG"]:
        result = subprocess.run([bench.fee_bench, "--dir", bench.dir, "new-card", name],
                                capture_output=True, text=True)
        check(result.returncode == 1 and "is not a card name: the name " in result.stderr,
              f"fee-bench new-card {name!r}: {result.returncode} {result.stderr}")
        check(not os.path.lexists(os.path.join(bench.dir, name)), f"{name!r} was made")


def planted_files_neither_hang_nor_redirect_the_host(bench):
    """FIFOs where the host reads, writes or locks, hard links to a file outside the bench, a
    read-only image and an oversized key store. The sentinels lie beside the bench."""
    bench.bench("new-card", "hostile.bin", "--uid", "0E0E0E0E")
    bench.bench("place", "hostile.bin")
    sentinel = os.path.join(bench.root, "sentinel.txt")
    with open(sentinel, "w") as f:
        f.write("sentinel\n")
    planted = []
    os.unlink(os.path.join(bench.dir, "calls.log"))
    try:
        for name in ["calls.log", ".hostile.bin.tmp", ".reader.keys.tmp"]:
            os.mkfifo(os.path.join(bench.dir, name))
            planted.append(name)
        write = ["guid", "load-key", "1", "FFFFFFFFFFFF", "write", "4", "5A" * 16]
        r = bench.bounded_host(*write)
        check(r.returncode == 0, f"host beside FIFOs: {out(r)}")
        check(block(bench.image("hostile.bin"), 4) == b"\x5A" * 16, "the write did not land")
        for name in planted:
            os.unlink(os.path.join(bench.dir, name))
        planted = []
        for name in ["calls.log", ".hostile.bin.tmp", ".reader.keys.tmp"]:
            os.link(sentinel, os.path.join(bench.dir, name))
            planted.append(name)
        write[-1] = "A5" * 16
        r = bench.bounded_host(*write, "load-key", "2", "A0A1A2A3A4A5")
        check(r.returncode == 0, f"host beside hard links: {out(r)}")
        check(block(bench.image("hostile.bin"), 4) == b"\xA5" * 16, "the write did not land")
    finally:
        for name in planted:
            os.unlink(os.path.join(bench.dir, name))
    with open(sentinel) as f:
        check(f.read() == "sentinel\n", "the file outside the bench changed")

    image = os.path.join(bench.dir, "hostile.bin")
    before = bench.image("hostile.bin")
    os.chmod(image, 0o444)
    r = bench.bounded_host("guid", "load-key", "1", "FFFFFFFFFFFF", "write", "4", "00" * 16)
    os.chmod(image, 0o644)
    check(r.returncode == 1 and "RFWriteChar(" in out(r), f"read-only image: {out(r)}")
    check(bench.image("hostile.bin") == before, "the read-only image was replaced")

    keys = os.path.join(bench.dir, "reader.keys")
    with open(keys, "rb") as f:
        held = f.read()
    big = held + b"#" * (64 * 1024)
    bench.write("reader.keys", big)
    r = bench.bounded_host("load-key", "3", "FFFFFFFFFFFF")
    check(r.returncode == 1, f"oversized key store: {out(r)}")
    check(bench.image("reader.keys") == big, "the oversized key store was replaced")
    check("key store: refused: reader.keys is not a regular file of at most 64 KiB"
          in bench.bench("status"), "fee-bench status does not say why")
    bench.write("reader.keys", held)


def call_log_rotates_at_its_size(bench):
    bench.bench("place", "card.bin")
    log = os.path.join(bench.dir, "calls.log")
    full = b"x" * (1024 * 1024 - 1) + b"\n"
    bench.write("calls.log", full)
    bench.write("calls.log.1", b"the oldest\n")
    r = bench.bounded_host("guid")
    check(r.returncode == 0, f"host: {out(r)}")
    check(bench.image("calls.log.1") == full, "the full log was not kept as calls.log.1")
    lines = open(log, "rb").read().splitlines()
    check(lines and all(b" status=" in line for line in lines) and len(lines) < 20,
          f"the new log: {lines[:3]}")


def hostile_trace_targets_are_skipped(bench):
    """TAGWELL_TRACE naming a FIFO, a hard link or a dangling link: the host neither waits nor
    writes through them. (A link to an existing file is refused natively; under Wine the
    library sees only the file it leads to.)"""
    bench.bench("place", "card.bin")
    sentinel = os.path.join(bench.root, "trace-sentinel.txt")
    with open(sentinel, "w") as f:
        f.write("sentinel\n")
    made = os.path.join(bench.root, "made-by-a-link")
    targets = {"trace.fifo": os.mkfifo, "trace.hard": lambda p: os.link(sentinel, p),
               "trace.dangling": lambda p: os.symlink(made, p)}
    if not bench.windows:
        targets["trace.link"] = lambda p: os.symlink(sentinel, p)
    try:
        for name, plant in targets.items():
            path = os.path.join(bench.root, name)
            plant(path)
            r = bench.bounded_host("guid", env=dict(bench.env, TAGWELL_TRACE=bench.host_path(path)))
            check(r.returncode == 0 and "serial: 12345678" in out(r), f"trace {name}: {out(r)}")
    finally:
        for name in targets:
            if os.path.lexists(os.path.join(bench.root, name)):
                os.unlink(os.path.join(bench.root, name))
    with open(sentinel) as f:
        check(f.read() == "sentinel\n", "the trace wrote through a link")
    check(not os.path.lexists(made), "the trace made the target of a dangling link")


def two_hosts_at_once_lose_nothing(bench):
    bench.bench("new-card", "shared.bin", "--uid", "0A0B0C0D")
    bench.bench("place", "shared.bin")
    before = bench.image("shared.bin")
    writes = 25
    hosts = []
    for blk in (4, 8):
        verbs = ["guid", "load-key", str(blk // 4), "FFFFFFFFFFFF"]
        for i in range(writes):
            verbs += ["write", str(blk), f"{blk:02X}{i:02X}" * 8]
        hosts.append(bench.spawn_host(*verbs))
    for h in hosts:
        check(h.wait(timeout=600) == 0, "a host failed while the other wrote")
    after = bench.image("shared.bin")
    for blk in (4, 8):
        check(block(after, blk) == bytes.fromhex(f"{blk:02X}{writes - 1:02X}" * 8),
              f"block {blk} lost a write: {block(after, blk).hex()}")
    untouched = [n for n in range(64) if n not in (4, 8)]
    check(all(block(after, n) == block(before, n) for n in untouched), "other blocks changed")


def lock_waiter_listed(path):
    """Whether the kernel lists a process blocked on a record lock of this file (/proc/locks
    marks a waiting request with "->" before its lock, which names the file's inode)."""
    inode = ":%d " % os.stat(path).st_ino
    with open("/proc/locks") as f:
        return any("->" in line and inode in line + " " for line in f)


def host_waits_while_another_process_holds_the_lock(bench):
    # A plain POSIX record lock on the lock file, as any native tool may take: under Wine the
    # host's LockFileEx must wait for it as the native reader's own lock does.
    bench.bench("place", "card.bin")
    log = os.path.join(bench.dir, "calls.log")
    lines_before = open(log, "rb").read().count(b"\n")
    lock = os.path.join(bench.dir, ".lock")
    fd = os.open(lock, os.O_RDWR)
    try:
        fcntl.lockf(fd, fcntl.LOCK_EX, 1, 0)
        h = bench.spawn_host("guid")
        if bench.windows:
            # The Wine server keeps a LockFileEx that must wait for a Unix lock to itself and
            # tries again; nothing outside it shows the wait, so the host is given 3 s.
            time.sleep(3.0)
        else:
            # The native reader blocks in the kernel on the lock, which lists it as waiting.
            deadline = time.monotonic() + 60
            while not lock_waiter_listed(lock) and time.monotonic() < deadline:
                check(h.poll() is None, "the host ran while another process held the lock")
                time.sleep(0.01)
            check(lock_waiter_listed(lock), "the host never waited on the lock")
        check(h.poll() is None, "the host ran while another process held the lock")
        check(open(log, "rb").read().count(b"\n") == lines_before, "a call ran under the lock")
    finally:
        os.close(fd)
    check(h.wait(timeout=120) == 0, "the host failed after the lock was released")


def host_killed_inside_the_write_leaves_the_old_block(bench):
    bench.bench("new-card", "killed.bin", "--uid", "01020304")
    bench.bench("place", "killed.bin")
    before = bench.image("killed.bin")
    paused = dict(bench.env, SIMREADER_TEST_WRITE_PAUSE_MS="20000")
    h = bench.spawn_host("guid", "load-key", "1", "FFFFFFFFFFFF", "write", "4", "AB" * 16,
                         env=paused)
    # Paused with half of the 1024 bytes written, wherever the writer writes them.
    deadline = time.monotonic() + 60
    while not any(os.path.getsize(os.path.join(bench.dir, n)) == 512
                  for n in os.listdir(bench.dir)):
        check(time.monotonic() < deadline and h.poll() is None, "the write never paused")
        time.sleep(0.01)
    os.killpg(h.pid, signal.SIGKILL)
    h.wait()
    check(bench.image("killed.bin") == before, "a host killed inside the write changed the image")
    r = bench.host("guid", "load-key", "1", "FFFFFFFFFFFF", "write", "4", "AB" * 16)
    check(r.returncode == 0 and block(bench.image("killed.bin"), 4) == b"\xAB" * 16,
          f"the next host could not write: {out(r)}")


def killed_host_leaves_the_old_or_the_new_block(bench, kills):
    before = bench.image("killed.bin")
    values = [f"{i:02X}" * 16 for i in range(1, 200)]
    allowed = {block(before, 4)} | {bytes.fromhex(v) for v in values}
    verbs = ["guid", "load-key", "1", "FFFFFFFFFFFF"]
    for v in values:
        verbs += ["write", "4", v]
    rng = random.Random(10)
    changed = 0
    for _ in range(kills):
        h = bench.spawn_host(*verbs)
        time.sleep(rng.uniform(0.0, 0.3 if not bench.windows else 1.5))
        os.killpg(h.pid, signal.SIGKILL)
        h.wait()
        image = bench.image("killed.bin")
        check(len(image) == 1024, f"image of {len(image)} bytes after a kill")
        check(block(image, 4) in allowed, f"block 4 after a kill: {block(image, 4).hex()}")
        check(image[:64] + image[80:] == before[:64] + before[80:], "a kill changed other blocks")
        changed += block(image, 4) != block(before, 4)
        leftovers = [n for n in os.listdir(bench.dir) if n.endswith(".tmp")]
        check(all(n.startswith(".killed.bin.") for n in leftovers), f"temporary files: {leftovers}")
    print(f"{kills} kills, {changed} left a written block, every image whole")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fee-bench", required=True)
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--kills", type=int, default=20)
    parser.add_argument("host", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if args.host[:1] == ["--"]:
        args.host = args.host[1:]
    steps = [images_made_by_fee_bench, host_reads_writes_and_a_second_host_reads_back,
             hand_made_image_is_read_as_it_is, unplugging_gives_the_connection_message,
             hostile_field_is_an_empty_field, names_windows_cannot_hold_are_refused,
             planted_files_neither_hang_nor_redirect_the_host, call_log_rotates_at_its_size,
             hostile_trace_targets_are_skipped,
             two_hosts_at_once_lose_nothing,
             host_waits_while_another_process_holds_the_lock,
             host_killed_inside_the_write_leaves_the_old_block]
    with tempfile.TemporaryDirectory(prefix="bench-host-") as root:
        bench = Bench(args, root)
        try:
            for step in steps:
                step(bench)
                print(f"ok: {step.__name__}")
            killed_host_leaves_the_old_or_the_new_block(bench, args.kills)
            print("ok: killed_host_leaves_the_old_or_the_new_block")
        except Failure as failure:
            print(f"FAILED: {failure}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
