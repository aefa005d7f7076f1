#!/usr/bin/env bash
# Runs a host command through the line monitor to the controller simulator and checks that
# every call still works and that the monitor saw the very frames the simulator logged.
#
#   monitor_between.sh CLI SIM native:PORT|wine:PORT [--fault FAULT --exit N] [--pace 1]
#                      [--line-order 1] [--replies N]
#                      [--capture plain|masked [--hidden "HEX"]] [--check-trace 1] -- COMMAND...
#
# CLI is the native ventrix-cli (its monitor and decode), SIM the simulator; with --fault the
# simulator puts FAULT on every reply, the command must exit N and the frames need not be ok;
# with --pace 1 it answers at the line's speed, a byte at a time; with --line-order 1 the
# simulator's log is not in the line's order (it reads a request only after a slow reply to the
# one before), and the monitor's frames are not compared with it; with --replies N the monitor
# is stopped only once it has shown N replies (up to 10 s after the command ends), for replies
# that come after the host is gone.
# With --capture the monitor also writes a capture (masked: with --mask-cards), which must
# decode to the very frames the monitor printed, every masked frame still checking as it did,
# and never hold the bytes HEX.
# With --check-trace (native) the host also writes a trace, and replay-check must find the
# capture the same as the trace, call by call.
# Two linked pseudo-terminal pairs made with socat stand in for the two cables: the host's port
# is one end of the first (<tmp>/COM<PORT> for the native library with VENTRIX_DEVICE_DIR=<tmp>,
# $WINEPREFIX/dosdevices/com<PORT> under Wine), the simulator serves one end of the second
# (--device), and the monitor holds the other end of each. Everything started here is stopped by
# its PID.
set -euo pipefail
cli=$1 sim=$2 where=$3
shift 3
fault=() want=0 pace=() line_order=0 replies=0 capture=none hidden= check_trace=0
while [ $# -gt 1 ] && [ "$1" != "--" ]; do
    case $1 in
        --fault) fault=(--fault "$2") ;;
        --exit) want=$2 ;;
        --pace) pace=(--pace) ;;
        --line-order) line_order=1 ;;
        --replies) replies=$2 ;;
        --capture) capture=$2 ;;
        --hidden) hidden=$2 ;;
        --check-trace) check_trace=1 ;;
        *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
    shift 2
done
[ "${1:-}" = "--" ] || { echo "usage: $0 CLI SIM PLACE [--fault F --exit N] -- COMMAND..." >&2; exit 2; }
shift

dir=$(mktemp -d "${TMPDIR:-/tmp}/fee-monitor-XXXXXX")
case $where in
    native:*) host_end=$dir/COM${where#native:}; export VENTRIX_DEVICE_DIR=$dir ;;
    wine:*) host_end=$WINEPREFIX/dosdevices/com${where#wine:} ;;
    *) echo "bad place $where" >&2; exit 2 ;;
esac
if [ "$where" != "${where#wine:}" ]; then
    "$(dirname "$0")/../wine/prefix.sh" "$WINEPREFIX"
fi

pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ "$where" = "${where#wine:}" ] || rm -f "$host_end"
    rm -rf "$dir"
}
trap cleanup EXIT

wait_for() {  # wait_for TEST... : up to 10 s
    for _ in $(seq 200); do
        if "$@"; then return 0; fi
        sleep 0.05
    done
    return 1
}

rm -f "$host_end"
socat pty,raw,echo=0,link="$host_end" pty,raw,echo=0,link="$dir/monitor-host" \
    2>"$dir/socat.err" &
pids+=($!)
socat pty,raw,echo=0,link="$dir/controller" pty,raw,echo=0,link="$dir/sim-end" \
    2>>"$dir/socat.err" &
pids+=($!)
wait_for test -L "$host_end" -a -L "$dir/monitor-host" -a -L "$dir/controller" -a -L "$dir/sim-end" ||
    { echo "no links: socat: $(cat "$dir/socat.err")" >&2; exit 1; }
"$sim" --device "$dir/sim-end" --log "$dir/sim.log" "${fault[@]}" "${pace[@]}" \
    >"$dir/sim.out" 2>&1 &
pids+=($!)
wait_for grep -q . "$dir/sim.out" ||
    { echo "the simulator did not start: $(cat "$dir/sim.out")" >&2; exit 1; }

capture_args=()
case $capture in
    none) ;;
    plain) capture_args=(--capture "$dir/line.capture") ;;
    masked) capture_args=(--capture "$dir/line.capture" --mask-cards) ;;
    *) echo "bad capture $capture" >&2; exit 2 ;;
esac
"$cli" --json monitor --host "$dir/monitor-host" --controller "$dir/controller" \
    --log "$dir/monitor.log" "${capture_args[@]}" >"$dir/monitor.out" 2>"$dir/monitor.err" &
monitor_pid=$!
pids+=($monitor_pid)
wait_for grep -q "9600 8N1" "$dir/monitor.err" ||
    { echo "the monitor did not start:" >&2; cat "$dir/monitor.err" >&2; exit 1; }

status=0
if [ "$check_trace" = 1 ]; then
    VENTRIX_TRACE=$dir/host.trace "$@" || status=$?
else
    "$@" || status=$?
fi

# The last reply may still be on its way through the monitor.
sleep 0.3
replies_seen() { [ "$(grep -cE '"direction": ?"reply"' "$dir/monitor.out")" -ge "$replies" ]; }
wait_for replies_seen || true  # the checks below say what is missing
kill -TERM "$monitor_pid"
monitor_status=0
wait "$monitor_pid" || monitor_status=$?

echo "--- simulator log"
cat "$dir/sim.log"
echo "--- monitor"
cat "$dir/monitor.out"
[ "$status" -eq "$want" ] || { echo "FAIL: the host command exited $status, not $want"; exit 1; }
[ "$monitor_status" -eq 0 ] || { echo "FAIL: the monitor exited $monitor_status on SIGTERM"; exit 1; }
cmp -s "$dir/monitor.out" "$dir/monitor.log" || { echo "FAIL: --log differs from the output"; exit 1; }

"$cli" --json decode "$dir/sim.log" >"$dir/sim.decoded"
if [ "$capture" != none ]; then
    echo "--- capture"
    cat "$dir/line.capture"
    head -n 3 "$dir/line.capture" | grep -qx "line 9600 8N1" ||
        { echo "FAIL: the capture has no line settings"; exit 1; }
    [ -z "$hidden" ] || ! grep -q "$hidden" "$dir/line.capture" ||
        { echo "FAIL: the capture holds $hidden"; exit 1; }
    "$cli" --json decode "$dir/line.capture" >"$dir/capture.decoded" ||
        { echo "FAIL: decode refused the capture"; exit 1; }
fi
if [ "$check_trace" = 1 ]; then
    echo "--- replay-check of the capture against the host's trace"
    check=0
    "$cli" replay-check "$dir/line.capture" --against "$dir/host.trace" || check=$?
    [ "$check" -eq 0 ] || { echo "FAIL: replay-check exited $check"; cat "$dir/host.trace"; exit 1; }
fi
python3 - "$dir/sim.decoded" "$dir/monitor.out" "${#fault[@]}" "$line_order" "$capture" \
    "$dir/capture.decoded" <<'PY'
import json, sys
faulty = sys.argv[3] != "0"
compared = sys.argv[4] == "0"
captured = sys.argv[5]

def frames(path):
    return [json.loads(line) for line in open(path) if line.strip()]

logged, seen = frames(sys.argv[1]), frames(sys.argv[2])
name = lambda f: f["command"]["name"] if f["command"] else "-"
key = lambda f: (f["kind"], f["direction"], f["hex"], name(f), f["verdict"])
if captured != "none":
    # The capture decodes to what the monitor printed; masked, to the same frames with the
    # same verdicts, but other bytes. Noise the monitor joined may come apart in pieces.
    joined = lambda fs: [f for f in fs if f["kind"] != "noise"]
    if captured == "plain":
        mark = key
    else:
        mark = lambda f: (f["kind"], f["direction"], f["length"], name(f), f["verdict"])
    got, want = [mark(f) for f in joined(frames(sys.argv[6]))], [mark(f) for f in joined(seen)]
    if got != want:
        print("FAIL: the capture's frames differ from the monitor's")
        for a, b in zip(got, want):
            print(" ", "==" if a == b else "!=", a, b)
        print("  counts:", len(got), len(want))
        sys.exit(1)
    print("--- capture: the monitor's %d frames%s" % (len(want), ", masked" if captured == "masked" else ""))
if compared and [key(f) for f in logged] != [key(f) for f in seen]:
    print("FAIL: the monitor's frames differ from the simulator's log")
    for a, b in zip(map(key, logged), map(key, seen)):
        print(" ", "==" if a == b else "!=", a, b)
    print("  counts:", len(logged), len(seen))
    sys.exit(1)
for f in seen:
    marks = (" late" if f["late"] else "") + (
        " answers-earlier:%s" % f["answered_index"] if f["answers_earlier"] else "")
    verdict = f["verdict"] if f["kind"] == "frame" else "-"
    print("seen:", f["direction"], f["kind"], name(f), verdict + marks)
bad = [] if faulty else [f for f in seen if f["kind"] != "frame" or f["verdict"] != "ok"]
untimed = [f for f in seen if f["direction"] == "reply" and f["kind"] not in ("noise", "no-reply")
           and f["reply_ms"] is None]
if not seen or bad or untimed:
    print("FAIL: no frames, or frames that are not ok, or replies without their time:",
          bad or untimed)
    sys.exit(1)
commands = sorted({name(f) for f in seen if f["command"]})
print("--- ok:", len(seen), "decoded lines" + (", the same as the simulator's log:" if compared
                                              else " (in the line's order):"), " ".join(commands))
PY
