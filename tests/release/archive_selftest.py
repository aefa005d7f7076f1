#!/usr/bin/env python3
"""The release archives prove themselves: each is unpacked into an empty temporary directory,
its MANIFEST and the release's SHA256SUMS are checked, and then, from the unpacked files alone,
the C example host runs a day against the simulators (natively from the Linux archive, under
Wine from each Windows archive), ventrix-cli --version reports the library it loaded, and
fee-bench serve shows its console in a headless browser. Hosts of an integrator's own are
built against each unpacked archive alone and run there too: a CMake project that finds the
packages, and on Windows a Visual C++ style link (integrator_builds.py); and every document
the archive's pages link to or its programs name is in it (shipped_docs.py).

    archive_selftest.py RELEASE_DIR VERSION --objdump PE_OBJDUMP --forbid PATH [--wineprefix P]

RELEASE_DIR holds the archives and SHA256SUMS. No program is given a path into the build or
source tree: every file a run needs comes from an unpacked archive, and a file that names the
--forbid path (the source tree, which holds the build trees) fails the test, as does a file
the archive lacks. Everything made here is under one temporary directory, removed at the end;
the only processes stopped are the ones started here, by their PID.
"""
import argparse
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "binary"))
import check_binary  # noqa: E402  (the shipped export and import tables)
import integrator_builds  # noqa: E402  (hosts built from an unpacked archive alone)
import shipped_docs  # noqa: E402  (the documents' links and the documents messages name)

PLATFORMS = {
    "linux-x86_64": "tar.gz",
    "windows-x86": "zip",
    "windows-x64": "zip",
}
COMMON = ["ventrix.h", "tagwell.h", "sim/simreader_control.h", "examples/c/fee_host.c",
          "examples/python/fee_host.py", "examples/csharp/FeeHost.cs", "examples/vb6/FeeHost.bas",
          "README.md", "CHANGELOG.md", "MANIFEST", "cmake/VentrixConfig.cmake",
          "cmake/VentrixConfigVersion.cmake", "cmake/TagwellConfig.cmake",
          "cmake/TagwellConfigVersion.cmake"]
# What each archive must hold, beyond COMMON.
REQUIRED = {
    "linux-x86_64": ["libventrix.so", "libtagwell.so", "sim/libmwrf32.so", "ventrix-cli",
                     "tagwell-cli", "fee-bench", "ventrix-sim", "examples/c/fee_host"],
    "windows": ["Ventrix.dll", "Tagwell.dll", "sim/mwrf32.dll", "Ventrix.lib", "Tagwell.lib",
                "ventrix.def", "tagwell.def", "ventrix-cli.exe", "tagwell-cli.exe",
                "fee-bench.exe", "examples/c/fee_host.exe", "examples/c/Ventrix.dll",
                "examples/c/Tagwell.dll"],
}
# The frame the host's day ends with: card 12 34 56 78 put on the controller's list.
ADD_LIST = "req 96 34 55 22 01 FF 51 05 01 12 34 56 78 09 1E 83"
# The simulator's counters, as a host prints them (the third counts the cards listed so far).
COUNTERS = re.compile(r"counters: 5 3000 \d+")
# What the Debian package must hold, and what runs from it unpacked.
DEB_FILES = ["usr/include/ventrix.h", "usr/include/tagwell.h", "usr/bin/ventrix-cli",
             "usr/bin/tagwell-cli", "usr/bin/fee-bench", "usr/bin/ventrix-sim"]
DEB_LIB_FILES = ["libventrix.so", "libtagwell.so", "pkgconfig/ventrix.pc", "pkgconfig/tagwell.pc",
                 "cmake/Ventrix/VentrixConfig.cmake", "cmake/Tagwell/TagwellConfig.cmake",
                 "ventrix-tagwell/sim/libmwrf32.so"]
VERSION_KEYS = ["FileVersion", "ProductVersion", "FileDescription", "ProductName",
                "OriginalFilename", "InternalName", "LegalCopyright"]

failures = []


def fail(text):
    print("FAIL: " + text)
    failures.append(text)


def check(condition, text):
    if not condition:
        fail(text)
    return condition


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            digest.update(block)
    return digest.hexdigest()


def sums_file(path):
    """{name: digest} of a "digest  name" file."""
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            digest, name = line.rstrip("\n").split("  ", 1)
            entries[name] = digest
    return entries


def unpack(archive, into):
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as z:
            z.extractall(into)
    else:
        with tarfile.open(archive) as t:
            if hasattr(tarfile, "tar_filter"):  # Python 3.12 and later
                t.extractall(into, filter="tar")
            else:
                t.extractall(into)
    (top,) = os.listdir(into)
    return os.path.join(into, top)


def files_under(root):
    found = set()
    for dirpath, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/"))
    return found


def check_manifest(tree, manifest, label):
    listed = sums_file(os.path.join(tree, manifest))
    present = files_under(tree) - {manifest}
    check(set(listed) == present, f"{label}: {manifest} lists {sorted(set(listed) ^ present)} "
                                  "differently from the files unpacked")
    for name, digest in listed.items():
        path = os.path.join(tree, name)
        if os.path.isfile(path):
            check(sha256(path) == digest, f"{label}: {name} does not match its {manifest} line")


def check_no_tree_paths(tree, forbid, label):
    needle = forbid.encode()
    for name in sorted(files_under(tree)):
        with open(os.path.join(tree, name), "rb") as f:
            if needle in f.read():
                fail(f"{label}: {name} names {forbid}")


def sections(objdump, path):
    out = subprocess.run([objdump, "-h", path], capture_output=True, text=True, check=True).stdout
    return set(re.findall(r"^\s*\d+\s+(\S+)", out, re.M))


def is_binary(path):
    with open(path, "rb") as f:
        head = f.read(4)
    return head == b"\x7fELF" or head[:2] == b"MZ"


def check_stripped(tree, symbols, objdump, label):
    for name in sorted(files_under(tree)):
        path = os.path.join(tree, name)
        if not is_binary(path):
            continue
        found = sections(objdump, path)
        check(not any(s.startswith(".debug_") for s in found), f"{label}: {name} is not stripped")
        check(".gnu_debuglink" in found, f"{label}: {name} has no .gnu_debuglink")
        check(os.path.isfile(os.path.join(symbols, name + ".debug")),
              f"{label}: the symbols archive lacks {name}.debug")


def version_strings(path):
    """The VERSIONINFO string values of a PE file: UTF-16 "key\\0...value\\0" pairs."""
    with open(path, "rb") as f:
        data = f.read()
    values = {}
    for key in VERSION_KEYS:
        at = data.find(key.encode("utf-16-le") + b"\0\0")
        if at < 0:
            continue
        at += 2 * len(key) + 2
        while data[at:at + 2] == b"\0\0":  # padding to a 32-bit boundary
            at += 2
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        values[key] = data[at:end].decode("utf-16-le")
    return values


def check_version_resources(tree, version, label):
    for name in sorted(files_under(tree)):
        if not name.endswith((".dll", ".exe")):
            continue
        values = version_strings(os.path.join(tree, name))
        base = os.path.basename(name)
        check(set(values) == set(VERSION_KEYS), f"{label}: {name} version resource has "
                                                f"{sorted(values)}")
        check(values.get("FileVersion") == version and values.get("ProductVersion") == version,
              f"{label}: {name} says version {values.get('FileVersion')}")
        check(values.get("OriginalFilename") == base,
              f"{label}: {name} calls itself {values.get('OriginalFilename')}")
        check(values.get("LegalCopyright", "").startswith("Copyright"),
              f"{label}: {name} has no LegalCopyright")


def check_tables(tree, objdump, label):
    """The stripped files' export and import tables, as the build's own are checked."""
    cb = check_binary
    ventrix, tagwell = os.path.join(tree, "Ventrix.dll"), os.path.join(tree, "Tagwell.dll")
    steps = [
        lambda: cb.check_named_exports(objdump, ventrix, cb.VENTRIX_EXPORTS),
        lambda: cb.check_imports(objdump, ventrix, cb.SYSTEM_DLLS),
        lambda: cb.check_named_exports(objdump, tagwell, cb.TAGWELL_EXPORTS),
        lambda: cb.check_imports(objdump, tagwell, cb.SYSTEM_DLLS, cb.VENDOR_ORDINALS),
        lambda: cb.check_vendor_stand_in(objdump, os.path.join(tree, "sim", cb.VENDOR_DLL)),
        lambda: cb.check_shipped_defs(tree),
    ]
    for step in steps:
        try:
            step()
        except cb.Failure as failure:
            fail(f"{label}: {failure}")


class Processes:
    """Processes started here, stopped by their PID."""

    def __init__(self):
        self.started = []

    def start(self, args, log, **kwargs):
        out = open(log, "wb")
        process = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, **kwargs)
        self.started.append((process, out))
        return process

    def stop(self, process):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def stop_all(self):
        for process, out in self.started:
            self.stop(process)
            out.close()


def wait_for(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False


def clean_env(**extra):
    """No path of ours: the system's programs and the variables given."""
    env = {k: v for k, v in os.environ.items()
           if k in ("HOME", "LANG", "LC_ALL", "TMPDIR", "DISPLAY", "USER")}
    env["PATH"] = "/usr/local/bin:/usr/bin:/bin"
    env.update(extra)
    return env


def run_only(args, label, **kwargs):
    done = subprocess.run(args, capture_output=True, text=True, timeout=120, **kwargs)
    text = done.stdout + done.stderr
    print(f"--- {label}: exit {done.returncode}")
    print("".join("  | " + line + "\n" for line in text.splitlines()), end="")
    return done


def run(args, label, want=0, **kwargs):
    done = run_only(args, label, **kwargs)
    check(done.returncode == want, f"{label}: exit status {done.returncode}, not {want}")
    return done.stdout, done.stdout + done.stderr


def start_controller(procs, linux_tree, link, work, name):
    log = os.path.join(work, name + ".frames")
    sim = procs.start([os.path.join(linux_tree, "ventrix-sim"), "--pty", "--link", link,
                       "--log", log], os.path.join(work, name + ".out"), env=clean_env(),
                      cwd=work)
    if not wait_for(lambda: os.path.islink(link)):
        fail(f"{name}: the archive's ventrix-sim did not link {link}")
    return sim, log


def frames(log):
    with open(log, encoding="utf-8", errors="replace") as f:
        return f.read()


def make_bench(bench_cmd, bench_dir, label, **kwargs):
    os.makedirs(bench_dir.local, exist_ok=True)
    run(bench_cmd + ["--dir", bench_dir.given, "new-card", "card.bin", "--uid", "12345678"],
        f"{label} new-card", **kwargs)
    run(bench_cmd + ["--dir", bench_dir.given, "place", "card.bin"], f"{label} place", **kwargs)


class BenchDir:
    def __init__(self, local, given):
        self.local = local  # the path here
        self.given = given  # the path as the program under test is given it


def linux_day(tree, work, procs, version):
    label = "linux-x86_64"
    dev = os.path.join(work, "dev")
    os.makedirs(dev)
    sim, log = start_controller(procs, tree, os.path.join(dev, "COM3"), work, "linux-sim")
    bench = BenchDir(os.path.join(work, "bench"), os.path.join(work, "bench"))
    make_bench([os.path.join(tree, "fee-bench")], bench, label, env=clean_env(), cwd=work)
    env = clean_env(LD_LIBRARY_PATH=f"{tree}:{tree}/sim", SIMREADER_DIR=bench.local,
                    VENTRIX_DEVICE_DIR=dev)
    out, _ = run([os.path.join(tree, "examples", "c", "fee_host"), "3"], f"{label} C host",
                 env=env, cwd=work)
    check("card: 12345678" in out and "list: card added" in out,
          f"{label}: the C host did not find the card and list it")
    check(ADD_LIST in frames(log), f"{label}: the simulator saw no AddList frame of the card")
    # A CMake project of one's own against the unpacked folder: the library it links is found
    # by the run path CMake gives it, the reader library by the loader's path.
    consumer = integrator_builds.cmake_consumer(label, tree, work)
    out, _ = run([consumer, "3"], f"{label} CMake consumer",
                 env=clean_env(LD_LIBRARY_PATH=f"{tree}/sim", VENTRIX_DEVICE_DIR=dev), cwd=work)
    check(COUNTERS.search(out) is not None,
          f"{label}: the CMake consumer did not read the counters")
    procs.stop(sim)
    out, _ = run([os.path.join(tree, "ventrix-cli"), "--version"], f"{label} ventrix-cli --version",
                 env=clean_env(), cwd=work)
    check(out == f"ventrix-cli {version}\nlibventrix.so {version} (the package's) at "
                 f"{os.path.realpath(tree)}/libventrix.so\n",
          f"{label}: ventrix-cli --version")


def console_in_browser(tree, work, procs):
    label = "fee-bench serve"
    bench = os.path.join(work, "serve-bench")
    os.makedirs(bench)
    log = os.path.join(work, "serve.out")
    serve = procs.start([os.path.join(tree, "fee-bench"), "--dir", bench, "serve", "--link",
                         os.path.join(work, "dev", "COM4"), "--port", "0"], log,
                        env=clean_env(), cwd=work)

    def address():
        with open(log, encoding="utf-8", errors="replace") as f:
            found = re.search(r"console on (http://127\.0\.0\.1:\d+/)", f.read())
        return found.group(1) if found else None

    if not check(wait_for(lambda: address() is not None), f"{label}: no console address"):
        return
    # Selenium and the driver are Debian's (python3-selenium, chromium-driver).
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu"):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.get(address())
        check(driver.title == "Fee bench", f"{label}: the page is {driver.title!r}")

        # Filled in by the page's script: the event stream is live and the controller's
        # summary came from the JSON API.
        def shown(d):
            terms = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#controller-summary dt")]
            return d.find_element(By.ID, "live").text == "live" and "records" in terms

        try:
            WebDriverWait(driver, 15, poll_frequency=0.1).until(shown)
            print(f"--- {label}: the console is live and shows the controller")
        except Exception:  # noqa: BLE001 (a timeout is the failure reported here)
            fail(f"{label}: the console never went live with the controller's summary")
    finally:
        driver.quit()
    procs.stop(serve)


def make_prefix(script, prefix):
    """A prefix of the test's own; the serial ports a new prefix maps to real devices go, so
    nothing here can open one."""
    subprocess.run([script, prefix], check=True, timeout=300)
    dosdevices = os.path.join(prefix, "dosdevices")
    for name in os.listdir(dosdevices):
        path = os.path.join(dosdevices, name)
        if re.fullmatch(r"com\d+", name) and os.path.islink(path) and \
                os.readlink(path).startswith("/dev/"):
            os.remove(path)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def free_com(prefix):
    for n in range(40, 100):
        if not os.path.lexists(os.path.join(prefix, "dosdevices", f"com{n}")):
            return n
    raise RuntimeError("no free COM number in " + prefix)


def wine(args, label, prefix, want=0, env=None, cwd=None):
    """A program under Wine; Wine now and then fails to start one at all, then it runs again."""
    env = dict(env or clean_env(), WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    for _ in range(3):
        done = run_only(["wine", *args], label, env=env, cwd=cwd)
        if "Application could not be started" not in done.stderr:
            break
    check(done.returncode == want, f"{label}: exit status {done.returncode}, not {want}")
    return done.stdout, done.stdout + done.stderr


def windows_day(platform, tree, linux_tree, work, procs, prefix, version):
    label = platform
    com = free_com(prefix)
    link = os.path.join(prefix, "dosdevices", f"com{com}")
    sim, log = start_controller(procs, linux_tree, link, work, f"{platform}-sim")
    try:
        local = os.path.join(work, f"{platform}-bench")
        os.makedirs(local)
        bench = windows_path(local)
        for verb in (["new-card", "card.bin", "--uid", "12345678"], ["place", "card.bin"]):
            _, text = wine([os.path.join(tree, "fee-bench.exe"), "--dir", bench, *verb],
                           f"{label} fee-bench.exe {verb[0]}", prefix, cwd=work)
        env = clean_env(SIMREADER_DIR=bench, WINEPATH=windows_path(os.path.join(tree, "sim")))
        # started from elsewhere: it finds its DLLs where it ships, not in the current folder
        out, text = wine([os.path.join(tree, "examples", "c", "fee_host.exe"), str(com)],
                         f"{label} C host", prefix, env=env, cwd=work)
        check("card: 12345678" in out and "list: card added" in out,
              f"{label}: the C host did not find the card and list it")
        check(ADD_LIST in frames(log), f"{label}: the simulator saw no AddList frame of the card")
        other_hosts(platform, tree, work, prefix, com, bench)
        out, _ = wine([os.path.join(tree, "ventrix-cli.exe"), "--version"],
                      f"{label} ventrix-cli.exe --version", prefix, cwd=work)
        expected = (f"ventrix-cli {version}\nVentrix.dll {version}.0 at "
                    f"{windows_path(os.path.join(tree, 'Ventrix.dll'))}\n")
        check(out == expected, f"{label}: ventrix-cli.exe --version said {out!r}")
    finally:
        procs.stop(sim)
        if os.path.islink(link):
            os.remove(link)


def other_hosts(platform, tree, work, prefix, com, bench):
    """Hosts built from the unpacked archive with other toolchains, run under Wine against the
    same simulator and bench: a Visual C++ style link (and, on x64, one against import
    libraries rebuilt from the shipped .def files), and a CMake project of MinGW-w64's."""
    env = clean_env(SIMREADER_DIR=bench, WINEPATH=";".join(
        windows_path(p) for p in (tree, os.path.join(tree, "sim"))))
    hosts = [("Visual C++ style host", integrator_builds.msvc_host(platform, tree, work))]
    if platform == "windows-x64":
        libs = integrator_builds.implibs_from_defs(tree, work)
        hosts.append(("Visual C++ style host, import libraries from the .def files",
                      integrator_builds.msvc_host(platform, tree, work, libs)))
    for name, exe in hosts:
        out, _ = wine([exe, str(com)], f"{platform} {name}", prefix, env=env, cwd=work)
        lines = out.replace("\r", "").splitlines()
        check(len(lines) == 3 and COUNTERS.fullmatch(lines[0]) is not None and
              lines[1:] == ["card: 12345678", "list: card added"],
              f"{platform}: the {name} said {lines}")
    consumer = integrator_builds.cmake_consumer(platform, tree, work)
    out, _ = wine([consumer, str(com)], f"{platform} CMake consumer", prefix, env=env, cwd=work)
    check(COUNTERS.search(out) is not None,
          f"{platform}: the CMake consumer did not read the counters")


def check_documents(tree, label, doc_root=None):
    for problem in shipped_docs.link_problems(doc_root or tree) + \
            shipped_docs.named_doc_problems(tree, doc_root):
        fail(f"{label}: {problem}")


def debian_package(deb, work, version):
    """The package's files, unpacked with dpkg-deb (never installed): the libraries in the
    multiarch folder, and its ventrix-cli finding its library there."""
    label = os.path.basename(deb)
    root = os.path.join(work, "deb")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    fields = subprocess.run(["dpkg-deb", "-f", deb, "Version", "Architecture"],
                            capture_output=True, text=True, check=True).stdout
    check(f"Version: {version}" in fields, f"{label}: {fields!r}")
    arch = subprocess.run(["gcc", "-print-multiarch"], capture_output=True, text=True,
                          check=True).stdout.strip()
    present = files_under(root)
    for name in DEB_FILES + [f"usr/lib/{arch}/{f}" for f in DEB_LIB_FILES]:
        check(name in present, f"{label}: lacks /{name}")
    check_documents(root, label, os.path.join(root, "usr", "share", "doc", "ventrix-tagwell"))
    out, _ = run([os.path.join(root, "usr", "bin", "ventrix-cli"), "--version"],
                 f"{label} ventrix-cli --version", env=clean_env(), cwd=work)
    check(f"libventrix.so {version} (the package's) at {os.path.realpath(root)}/usr/lib/{arch}/"
          "libventrix.so" in out, f"{label}: ventrix-cli did not load the package's library")


def run_subtest(function, *args):
    """A step that raises is a failure of the test, not the end of it."""
    try:
        function(*args)
    except Exception as error:  # noqa: BLE001 (reported, and the test fails)
        fail(f"{function.__name__}: {error!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("release")
    parser.add_argument("version")
    parser.add_argument("--objdump", required=True, help="an objdump that reads PE32 and PE32+")
    parser.add_argument("--forbid", required=True, help="a path no shipped file may name")
    parser.add_argument("--wineprefix", help="the Wine prefix to run the Windows archives in")
    parser.add_argument("--make-prefix", help="the script that makes the prefix when missing")
    args = parser.parse_args()

    names = {p: f"ventrix-tagwell-{args.version}-{p}" for p in PLATFORMS}
    sums_path = os.path.join(args.release, "SHA256SUMS")
    if not os.path.isfile(sums_path) and not os.environ.get("FEE_RELEASE_REQUIRED"):
        print(f"{sums_path} is missing: no release gathered yet (scripts/release.sh)")
        return 77
    if not check(os.path.isfile(sums_path), f"{sums_path} is missing"):
        return 1
    if args.wineprefix and args.make_prefix:
        make_prefix(args.make_prefix, args.wineprefix)
    sums = sums_file(sums_path)
    expected = {f"{names[p]}{tail}.{PLATFORMS[p]}" for p in PLATFORMS for tail in ("", "-symbols")}
    check(expected <= set(sums), f"SHA256SUMS lacks {sorted(expected - set(sums))}")
    for name, digest in sums.items():
        path = os.path.join(args.release, name)
        if check(os.path.isfile(path), f"{name} is listed in SHA256SUMS but missing"):
            check(sha256(path) == digest, f"{name} does not match SHA256SUMS")

    debs = [n for n in sums if n.endswith(".deb")]
    check(debs == [f"ventrix-tagwell_{args.version}_amd64.deb"], f"SHA256SUMS lists {debs}")
    work = tempfile.mkdtemp(prefix="fee-release-")
    procs = Processes()
    try:
        trees = {}
        for platform, ext in PLATFORMS.items():
            archive = os.path.join(args.release, f"{names[platform]}.{ext}")
            symbols = os.path.join(args.release, f"{names[platform]}-symbols.{ext}")
            if not check(os.path.isfile(archive) and os.path.isfile(symbols),
                         f"{platform}: archive or symbols archive missing"):
                continue
            os.makedirs(os.path.join(work, platform, "symbols"))
            tree = unpack(archive, os.path.join(work, platform, "release"))
            symbols_tree = unpack(symbols, os.path.join(work, platform, "symbols"))
            trees[platform] = tree
            need = COMMON + REQUIRED["linux-x86_64" if platform.startswith("linux") else "windows"]
            present = files_under(tree)
            for name in need:
                check(name in present, f"{platform}: the archive lacks {name}")
            check_manifest(tree, "MANIFEST", platform)
            check_manifest(symbols_tree, "MANIFEST-symbols", platform + " symbols")
            check_no_tree_paths(tree, args.forbid, platform)
            check_no_tree_paths(symbols_tree, args.forbid, platform + " symbols")
            objdump = args.objdump if platform.startswith("windows") else "objdump"
            check_stripped(tree, symbols_tree, objdump, platform)
            check_documents(tree, platform)
            with open(os.path.join(tree, "CHANGELOG.md"), encoding="utf-8") as f:
                # Changes made since sit above the releases under "## Unreleased"; the newest
                # release's heading names this archive's version.
                first = next(line for line in f
                             if line.startswith("## ") and not line.startswith("## Unreleased"))
            check(first.startswith(f"## {args.version} "), f"{platform}: CHANGELOG starts {first}")
            if platform.startswith("windows"):
                check_version_resources(tree, args.version, platform)
                check_tables(tree, args.objdump, platform)
                for problem in integrator_builds.implib_member_problems(tree):
                    fail(f"{platform}: {problem}")

        for deb in debs:
            if os.path.isfile(os.path.join(args.release, deb)):
                run_subtest(debian_package, os.path.join(args.release, deb), work, args.version)
        linux = trees.get("linux-x86_64")
        if check(linux is not None, "no Linux archive: nothing runs the simulators"):
            run_subtest(linux_day, linux, work, procs, args.version)
            run_subtest(console_in_browser, linux, work, procs)
            prefix = args.wineprefix
            for platform in ("windows-x86", "windows-x64"):
                if platform in trees and check(prefix is not None, "no Wine prefix given"):
                    run_subtest(windows_day, platform, trees[platform], linux, work, procs,
                                prefix, args.version)
    finally:
        procs.stop_all()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failure(s)" if failures else "archives: ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
