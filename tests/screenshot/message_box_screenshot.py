#!/usr/bin/env python3
"""Shows the open-failure message box of the shipped Ventrix.dll on a virtual X display, the way
a person at a Chinese Windows host sees it, saves a screenshot of it and dismisses it.

Steps: a zh_CN.UTF-8 glibc locale generated under the work directory (the system is left alone),
a Wine prefix of this test's own with CJK font links, Xvfb on a display it picks itself, a Wine
virtual desktop for a window frame, then the probe: it asserts code page 936 and calls an export
on an absent port. The test waits for the box titled 错误信息, photographs it, checks the picture
holds more than a plain frame, presses Return and expects the probe to exit with the export's
result, 0. Every wait is bounded, and only the processes started here are stopped.
"""

import argparse
import os
import select
import subprocess
import sys
import time
from pathlib import Path

CAPTION = "错误信息"
DESKTOP = "fee"
DESKTOP_SIZE = "640x400"
# Frame, face, title bar and button edges take fewer colours than this; the anti-aliased glyphs
# of the caption, the text and the button label bring many more.
MIN_BOX_COLOURS = 12
MARGIN = 24  # desktop shown around the box in the saved picture
HERE = Path(__file__).resolve().parent
# Wine draws the caption buttons with its own Marlett (Debian fonts-wine); this Wine build does
# not load it from there (seen with WINEDEBUG=+font), but it does read the prefix's Fonts folder.
MARLETT = Path("/usr/share/wine/fonts/marlett.ttf")
SKIPPED = 77  # the test's SKIP_RETURN_CODE


class Failure(Exception):
    pass


class DesktopMissing(Failure):
    """The Wine desktop never showed: Wine's side, before the library under test ran."""


def run(cmd, env=None, timeout=30, cwd=None):
    """Runs cmd to completion within timeout; returns its standard output."""
    done = subprocess.run(cmd, env=env, cwd=cwd, timeout=timeout, capture_output=True, text=True,
                          check=False)
    if done.returncode != 0:
        raise Failure(f"{cmd[0]} exited with {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def wait_for(probe, timeout, what, interval=0.2):
    """Calls probe until it returns something truthy, for at most timeout seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(interval)
    raise Failure(f"timed out after {timeout} s waiting for {what}")


def ensure_locale(work):
    """Generates zh_CN.UTF-8 under work/locale, once; returns the directory for LOCPATH."""
    locpath = work / "locale"
    target = locpath / "zh_CN.UTF-8"
    if not (target / "LC_CTYPE").exists():
        locpath.mkdir(parents=True, exist_ok=True)
        run(["localedef", "-i", "zh_CN", "-f", "UTF-8", str(target)], timeout=120)
    return locpath


def wine_env(prefix, locpath):
    env = {k: v for k, v in os.environ.items()
           if not (k.startswith("LC_") or k in ("LANGUAGE", "DISPLAY", "WINEPREFIX"))}
    env.update(LANG="zh_CN.UTF-8", LOCPATH=str(locpath), WINEPREFIX=str(prefix),
               WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    return env


def prepare_prefix(prefix_script, env):
    run([str(prefix_script), env["WINEPREFIX"]], env=env, timeout=180)
    fonts = Path(env["WINEPREFIX"]) / "drive_c" / "windows" / "Fonts"
    if MARLETT.exists() and not (fonts / MARLETT.name).exists():
        fonts.mkdir(parents=True, exist_ok=True)
        (fonts / MARLETT.name).symlink_to(MARLETT)
    for reg in ("cjk_fontlink.reg", "probe_desktop.reg"):
        run(["wine", "regedit", "/S", str(HERE / reg)], env=env, timeout=60)


class Processes:
    """The processes this test starts, stopped in reverse order at the end."""

    def __init__(self):
        self.started = []

    def start(self, cmd, **kwargs):
        proc = subprocess.Popen(cmd, **kwargs)
        self.started.append(proc)
        return proc

    def stop_all(self):
        for proc in reversed(self.started):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(timeout=5)


def start_xvfb(procs):
    """Starts Xvfb on a display it chooses itself; returns the DISPLAY string."""
    read_end, write_end = os.pipe()
    procs.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                 "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        ready, _, _ = select.select([read_end], [], [], 15)
        if not ready:
            raise Failure("Xvfb did not report a display within 15 s")
        number = os.read(read_end, 32).decode().strip()
    finally:
        os.close(read_end)
    if not number.isdigit():
        raise Failure("Xvfb did not start")
    return f":{number}"


def find_window(display_env, name_regex):
    done = subprocess.run(["xdotool", "search", "--name", name_regex], env=display_env,
                          capture_output=True, text=True, timeout=10, check=False)
    ids = done.stdout.split()
    return ids[0] if ids else None


def window_geometry(display_env, window):
    """Absolute position and size of an X window: (x, y, width, height)."""
    fields = {}
    for line in run(["xwininfo", "-id", window], env=display_env).splitlines():
        key, _, value = line.strip().partition(":")
        fields[key] = value.strip()
    return tuple(int(fields[k]) for k in
                 ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def screenshot(display_env, box, path):
    x, y, w, h = box
    run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", str(path)],
        env=display_env)


def distinct_colours(path):
    return int(run(["identify", "-format", "%k", str(path)]))


def with_margin(box, limit_w, limit_h):
    x, y, w, h = box
    left, top = max(0, x - MARGIN), max(0, y - MARGIN)
    right, bottom = min(limit_w, x + w + MARGIN), min(limit_h, y + h + MARGIN)
    return left, top, right - left, bottom - top


def focus(display_env, window):
    run(["xdotool", "windowfocus", "--sync", window], env=display_env, timeout=10)


def dismiss(display_env, window, probe):
    """Presses Return in the box until the probe returns (a key may land before focus does).
    Under load Wine may replace the box's X window after it was found: then the box is found
    again by its caption."""
    for _ in range(3):
        try:
            focus(display_env, window)
        except Failure:
            if probe.poll() is not None:
                return probe.returncode
            time.sleep(0.5)
            window = find_window(display_env, f"^{CAPTION}$") or window
            continue
        run(["xdotool", "key", "Return"], env=display_env, timeout=10)
        try:
            return probe.wait(timeout=5)
        except subprocess.TimeoutExpired:
            continue
    raise Failure("the message box did not close on Return")


def stop_wineserver(env):
    """The prefix's wineserver was started by our wine processes; let it finish, or end it."""
    try:
        subprocess.run(["wineserver", "-w"], env=env, timeout=20, check=False)
    except subprocess.TimeoutExpired:
        subprocess.run(["wineserver", "-k"], env=env, timeout=20, check=False)


def start_desktop(env, procs, log_path):
    """Starts the virtual desktop the probe is sent to (probe_desktop.reg) and waits for it.

    A cold prefix sometimes loses the first explorer while Wine is still settling (it exits
    without a window); it is started again, a few times at most, and its output kept."""
    # One server for the whole run, so no program starts while a previous server shuts down.
    subprocess.run(["wineserver", "-p10"], env=env, timeout=20, check=False,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    log = open(log_path, "w")  # pylint: disable=consider-using-with
    state = {"desktop": None, "starts": 0}

    def start():
        state["starts"] += 1
        print(f"starting the Wine desktop (attempt {state['starts']})")
        state["desktop"] = procs.start(["wine", "explorer", f"/desktop={DESKTOP},{DESKTOP_SIZE}"],
                                       env=env, stdout=log, stderr=subprocess.STDOUT)

    def shown():
        if state["desktop"].poll() is not None:
            if state["starts"] >= 3:
                raise Failure(f"the Wine desktop exited three times; see {log_path}")
            start()
            return None
        return find_window(env, f"^{DESKTOP} - Wine")

    start()
    try:
        wait_for(shown, 120, "the Wine desktop")
    except Failure as err:
        log.flush()
        tail = Path(log_path).read_text(errors="replace").splitlines()[-15:]
        windows = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True,
                                 text=True, timeout=10, check=False).stdout.splitlines()[:20]
        raise DesktopMissing("\n".join([str(err), "explorer said:", *tail, "X windows:", *windows]))
    return state["desktop"]


def wait_for_box(env, probe):
    def box_or_early_exit():
        if probe.poll() is not None:
            raise Failure(f"{probe.args[1]} exited with {probe.returncode} before any box showed: "
                          f"{probe.stdout.read().strip()}")
        return find_window(env, f"^{CAPTION}$")

    window = wait_for(box_or_early_exit, 60, f"a window titled {CAPTION}")
    box = window_geometry(env, window)
    print(f"window {window} titled {CAPTION}: {box[2]}x{box[3]} at +{box[0]}+{box[1]}")
    return window, box


def photograph(env, box, work_dir, png):
    """Saves the box with some desktop around it, once the box itself shows its text."""
    exact = work_dir / "box-only.png"
    colours = [0]

    def painted():  # the box is mapped before it is painted
        screenshot(env, box, exact)
        colours[0] = distinct_colours(exact)
        return colours[0] >= MIN_BOX_COLOURS

    try:
        wait_for(painted, 10, "the box to be painted", interval=0.5)
    finally:
        print(f"{colours[0]} distinct colours in the box ({MIN_BOX_COLOURS} or more wanted)")
    width, height = (int(n) for n in DESKTOP_SIZE.split("x"))
    screenshot(env, with_margin(box, width, height), png)
    print(f"screenshot saved: {png}")


def show_box(args, env, procs):
    env = dict(env, DISPLAY=start_xvfb(procs))
    desktop = start_desktop(env, procs, args.work_dir / "desktop.log")
    probe = procs.start(["wine", str(args.probe)], env=env, cwd=args.dll_dir,
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    window, box = wait_for_box(env, probe)
    photograph(env, box, args.work_dir, args.png)

    code = dismiss(env, window, probe)
    output = probe.stdout.read().strip()
    print(f"probe said: {output}")
    print(f"probe exit code: {code}")
    if code != 0 or not output.endswith("returned 0"):
        raise Failure("the probe did not return the export's result 0")
    if args.tool:
        show_tool_box(args, env, procs)
    try:
        desktop.wait(timeout=15)  # the desktop closes once its last program is gone
    except subprocess.TimeoutExpired:
        pass  # stopped with the others


def show_tool_box(args, env, procs):
    """The command-line tool with --message-box keeps the library's real box: the same box shows,
    and the tool finishes once it is dismissed, with the failed call's exit status 1."""
    tool = procs.start(["wine", str(args.tool), "--message-box", "--port", "250", "delete-all"],
                       env=env, cwd=args.tool.parent, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    window, _ = wait_for_box(env, tool)
    code = dismiss(env, window, tool)
    output = tool.stdout.read().strip()
    print(f"tool said: {output}")
    print(f"tool exit code: {code}")
    if code != 1 or "Pelmora_DelAllRcd(port=250, addr=1) -> 0 (failure)" not in output:
        raise Failure("the tool did not report the failed call after its box")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--probe", type=Path, required=True)
    parser.add_argument("--dll-dir", type=Path, required=True)
    parser.add_argument("--work-dir", type=Path, required=True)
    parser.add_argument("--prefix-script", type=Path, required=True)
    parser.add_argument("--png", type=Path, required=True)
    parser.add_argument("--tool", type=Path, help="ventrix-cli.exe, shown with --message-box too")
    args = parser.parse_args()
    args.work_dir.mkdir(parents=True, exist_ok=True)
    args.png.unlink(missing_ok=True)

    env = wine_env(args.work_dir / "wineprefix", ensure_locale(args.work_dir))
    # A desktop that never shows is Wine's doing, not the library's: one more try from a new
    # display and a new server, saying why.
    for attempt in (1, 2):
        procs = Processes()
        try:
            prepare_prefix(args.prefix_script, env)
            show_box(args, env, procs)
            return 0
        except DesktopMissing as err:
            print(f"attempt {attempt}: {err}", file=sys.stderr)
            if attempt == 2:
                # Reported as skipped, not passed: the box was never shown, so nothing was seen.
                print("SKIPPED: Wine showed no desktop twice; the box could not be shown",
                      file=sys.stderr)
                return SKIPPED
        except (Failure, subprocess.TimeoutExpired) as err:
            print(f"FAILED: {err}", file=sys.stderr)
            return 1
        finally:
            procs.stop_all()
            stop_wineserver(env)
    return 1


if __name__ == "__main__":
    sys.exit(main())
