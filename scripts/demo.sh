#!/usr/bin/env bash
# A day at a fee-collection installation, without hardware: the shipped 32-bit Windows DLLs
# under Wine, driven by the command-line tools, talking over a COM port (a pseudo-terminal) to
# the simulated controller and, through the simulated reader library, to a simulated card.
#
#   scripts/demo.sh            the windows-x86 DLLs under a private Wine prefix
#   scripts/demo.sh --native   the same day against the Linux build
#   scripts/demo.sh --bench    (with or without --native) the devices served by fee-bench serve,
#                              a card laid on its reader from outside the host, and at the end
#                              the console's address; the bench serves on until Ctrl-C
#
# Installs the packages it needs and builds what is missing first (presets linux and
# windows-x86, then windows-x64). For every step it prints the call, the frame bytes on the
# wire (from the simulator's log) and each call's result (the tools' --json). All output: build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

mode=windows
bench=no
for arg in "$@"; do
    case $arg in
        --native) mode=native ;;
        --bench) bench=yes ;;
        -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "usage: scripts/demo.sh [--native] [--bench]" >&2; exit 2 ;;
    esac
done

demo=$root/build/demo/$mode
[ "$bench" = no ] || demo=$demo-bench
mkdir -p "$demo"
rm -f "$demo/frames.log" "$demo/sim.out" "$demo/transcript.log"
exec > >(tee "$demo/transcript.log") 2>&1

port=3
started=$SECONDS

# --- building ----------------------------------------------------------------------------

deliverables=(ventrix tagwell simreader ventrix-cli tagwell-cli fee-bench)
build() {
    local preset=$1
    shift
    printf '== build %-12s' "$preset"
    if [ ! -f "build/$preset/build.ninja" ]; then
        cmake --preset "$preset" >>"$demo/build.log" 2>&1 ||
            { echo "failed: see $demo/build.log"; exit 1; }
    fi
    cmake --build --preset "$preset" --target "$@" >>"$demo/build.log" 2>&1 ||
        { echo "failed: see $demo/build.log"; exit 1; }
    echo "ok"
}
: >"$demo/build.log"
scripts/install-deps.sh --demo
build linux "${deliverables[@]}" ventrix-sim
if [ "$mode" = windows ]; then
    build windows-x86 "${deliverables[@]}"
    build windows-x64 "${deliverables[@]}"
fi

# --- the equipment -----------------------------------------------------------------------

sim_pid=
wineserver_pid=
stop_equipment() {
    # Only what this script started, by its PID.
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    if [ -n "$wineserver_pid" ]; then
        # Ends the Wine processes of this private prefix (its services), then the server.
        wineserver -k 2>/dev/null || true
        kill "$wineserver_pid" 2>/dev/null || true
        wait "$wineserver_pid" 2>/dev/null || true
    fi
}
trap stop_equipment EXIT

if [ "$mode" = windows ]; then
    dist=$root/build/windows-x86/dist
    export WINEPREFIX=$demo/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
    # Without a display a message box returns at once instead of waiting for a click.
    unset DISPLAY WAYLAND_DISPLAY
    [ -f "$WINEPREFIX/.ready" ] || echo "== making the Wine prefix (once, about 15 s)"
    tests/wine/prefix.sh "$WINEPREFIX"
    # One server for the whole day, so every tool call finds it running.
    wineserver -f -p >"$demo/wineserver.log" 2>&1 &
    wineserver_pid=$!
    # Starts the prefix's services now, with their output going to a log, not to a step's.
    wine cmd /c exit >"$demo/wine-start.log" 2>&1
    link=$WINEPREFIX/dosdevices/com$port
    ventrix_cli=(wine ventrix-cli.exe)
    # Tagwell.dll loads mwrf32.dll; --vendor hands it the simulated one, kept apart in sim/.
    tagwell_cli=(wine tagwell-cli.exe --vendor sim/mwrf32.dll)
    where="the windows-x86 DLLs in build/windows-x86/dist under Wine (prefix $WINEPREFIX), COM$port"
else
    dist=$root/build/linux/dist
    mkdir -p "$demo/dev"
    export VENTRIX_DEVICE_DIR=$demo/dev
    link=$VENTRIX_DEVICE_DIR/COM$port
    ventrix_cli=(./ventrix-cli)
    # libtagwell.so loads libmwrf32.so; --vendor hands it the simulated one, kept apart in sim/.
    tagwell_cli=(./tagwell-cli --vendor sim/libmwrf32.so)
    where="the Linux build in build/linux/dist, COM$port = $link"
fi

control=$demo/control
frames=$demo/frames.log
if [ "$bench" = yes ]; then
    # One process serves the controller, the reader's bench directory and the console.
    rm -rf "$demo/bench"
    mkdir -p "$demo/bench"
    "$root/build/linux/dist/fee-bench" serve --dir "$demo/bench" --link "$link" --log "$frames" \
        --port "${DEMO_CONSOLE_PORT:-0}" >"$demo/sim.out" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do
        [ -L "$link" ] && grep -q "console on" "$demo/sim.out" && break
        sleep 0.05
    done
    console=$(sed -n 's/^fee-bench: console on //p' "$demo/sim.out")
    [ -n "$console" ] || { echo "the bench did not start:"; cat "$demo/sim.out"; exit 1; }
else
    "$root/build/linux/dist/ventrix-sim" --pty --link "$link" --control "$control" --log "$frames" \
        >"$demo/sim.out" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do
        [ -L "$link" ] && [ -p "$control" ] && break
        sleep 0.05
    done
    [ -L "$link" ] || { echo "the controller simulator did not start:"; cat "$demo/sim.out"; exit 1; }
fi
cd "$dist"

echo
echo "Demo: $where"
if [ "$bench" = yes ]; then
    echo "Bench: fee-bench serve (PID $sim_pid), $(sed -n 's/^fee-bench: //p' "$demo/sim.out" | paste -sd ';' | sed 's/;/; /')"
else
    echo "Controller: ventrix-sim (PID $sim_pid) on $(head -n1 "$demo/sim.out")"
fi
echo

# --- showing a step ----------------------------------------------------------------------

step_number=0
frames_seen=0
status=0
output=

# The frames the simulator logged since the last step: > sent to it, < its reply.
show_frames() {
    # The simulator logs its reply just after sending it; give it a moment.
    for _ in $(seq 40); do
        [ "$(tail -n1 "$frames" 2>/dev/null | cut -d' ' -f2)" != "req" ] && break
        sleep 0.025
    done
    local total
    total=$(wc -l <"$frames")
    # Each log line is led by its time, which the transcript leaves out.
    tail -n "+$((frames_seen + 1))" "$frames" | head -n "$((total - frames_seen))" |
        cut -d' ' -f2- | awk '{
            tag = $1; $1 = ""; bytes = substr($0, 2); n = split(bytes, b, " ")
            if (tag == "note") { print "     wire  . " bytes; next }
            shown = bytes
            if (n > 24) { shown = ""; for (i = 1; i <= 20; i++) shown = shown b[i] " "
                          shown = shown "... (" n " bytes)" }
            print "     wire  " (tag == "req" ? ">" : tag == "rep" ? "<" : "?") " " shown
        }'
    frames_seen=$total
}

# run COMMAND...: its output in $output and its exit status in $status. Through a file, so
# that a process it leaves running cannot hold the demo up.
run() {
    status=0
    "$@" >"$demo/step.out" 2>&1 </dev/null || status=$?
    output=$(cat "$demo/step.out")
}

# The tools run with --json: one object per library call. This shows each as a line
# "function(args) -> status (success)" with its results below, and a sim-log call as the reader
# calls it returns ("reader . #ordinal ..."). Over a card session it keeps track of the story:
# from the first key loaded on, the open, information and close calls around each call are left
# out, and a read that fails with the old key after a key change is pointed out. A line that is
# no JSON (a library message on standard error) is shown as it is.
read -r -d '' show_calls_jq <<'JQ' || true
def shown:
    if type == "array" then
        if length > 6 then (.[0:6] | join(" ")) + " ... (\(length) in all)" else join(" ") end
    elif type == "string" then .
    else tojson end;
def call: "\(.function // .verb)(\(.args // {} | to_entries | map("\(.key)=\(.value | shown)") | join(", ")))";
def outcome:
    if has("status") then " -> \(.status) (\(if .ok then "success" else "failure" end))"
    elif .ok then " done" else " failed" end;
def details:
    (.result // {} | to_entries[]
        | if (.value | type) == "array" then "  \(.key):", "    \(.value[] | shown)"
          else "  \(.key): \(.value | shown)" end),
    (select(.reason) | "  reason: \(.reason)"),
    (select(.error) | "  error: \(.error)");
def remark($s):
    if .function == "simreader_insert_card" and .ok then "   <- a card in the simulated field"
    elif .function == "RFChangePassA" and .ok then
        "   <- key A of sector \(.args.sector) is now \(.args.key)"
    elif .function == "RFReadChar" and (.ok | not) and $s.changed and $s.loaded == $s.first_key
        then "   <- the old key no longer opens the sector"
    else "" end;
foreach (inputs | . as $line | (fromjson? // {raw: $line})) as $c (
    {phase: "start", note: false, loaded: null, first_key: null, changed: false};
    .note = false
    | if $c.function == "RFGetGuid" then .phase = "all"
      elif $c.function == "RFLoadKey" and .phase == "all" then .phase = "brief" | .note = true
      else . end
    | if $c.function == "RFLoadKey" then .loaded = $c.args.key | .first_key //= $c.args.key
      else . end
    | if $c.function == "RFChangePassA" and $c.ok then .changed = true else . end;
    . as $s | $c
    | if .raw then .raw
      elif .verb == "sim-log" then
          .result.calls[] | select($s.phase != "brief" or (test("^#(3|4|28) ") | not))
          | "reader . " + .
      else
          (if $s.note then
              "reader . (open, information and close calls around each call from here on left out)"
           else empty end),
          call + outcome + remark($s),
          details
      end
)
JQ
show_calls() {
    jq -nRr "$show_calls_jq" <<<"$output" | sed 's/^/     /'
}

# json FILTER: what FILTER finds in the step's JSON (in the last call that has it). Stops the
# demo when the tool's JSON does not have it, so an explanation never rests on nothing.
json() {
    local value
    value=$(jq -nRr "[inputs | fromjson? | $1 | select(. != null)] | last // empty" <<<"$output")
    if [ -z "$value" ]; then
        echo "demo: the tool's JSON has no $1:" >&2
        printf '%s\n' "$output" >&2
        exit 1
    fi
    printf '%s' "$value"
}

# step TITLE COMMAND...: runs the command, shows it, its frames and its calls.
step() {
    local title=$1
    shift
    step_number=$((step_number + 1))
    echo "-- $step_number. $title"
    echo "     \$ $*" | cut -c1-140
    run "$@"
    show_frames
    show_calls
    echo "     exit status $status"
}

ventrix() { step "$1" "${ventrix_cli[@]}" --json --port "$port" "${@:2}"; }

# How the simulated controller fills its records and counters (its own layout: a real
# controller defines its own, and the library only moves the bytes).
explain_record() {
    local h
    h=$(json .result.record)
    printf '     = card %s, 20%02d-%02d-%02d %02d:%02d:%02d, fee %d.%02d, lane %d, kind %d (simulator layout)\n' \
        "${h:0:8}" $((16#${h:8:2})) $((16#${h:10:2})) $((16#${h:12:2})) $((16#${h:14:2})) \
        $((16#${h:16:2})) $((16#${h:18:2})) $((16#${h:20:4} / 100)) $((16#${h:20:4} % 100)) \
        $((16#${h:24:2})) $((16#${h:26:2}))
}
# Hex as text, "." for what is not printable.
hex_text() {
    local h=$1 i c out=
    for ((i = 0; i < ${#h}; i += 2)); do
        c=$((16#${h:i:2}))
        if ((c >= 32 && c < 127)); then
            out+=$(printf '%b' "\\0$(printf '%03o' "$c")")
        else
            out+=.
        fi
    done
    printf '%s' "$out"
}
explain_counters() {
    local records fee entries
    records=$(json .result.first)
    fee=$(json .result.second)
    entries=$(json .result.third)
    printf '     = %s records, fees %d.%02d, %s list entries (simulator counters)\n' \
        "$records" $((fee / 100)) $((fee % 100)) "$entries"
}

# --- the day -----------------------------------------------------------------------------

ventrix "Morning: read the controller's counters" total
explain_counters

ventrix "The newest record" recent
explain_record

ventrix "The record at index 2" record 2
explain_record

ventrix "Delete record 2" delete 2

ventrix "The counters again: one record fewer" total
explain_counters

serials=()
for i in $(seq 1 120); do
    serials+=("$(printf '%08X' $((0x5A100000 + i * 0x1F3)))")
done
ventrix "Download a list of 120 card serials (three calls of at most 50)" add-list "${serials[@]}"

ventrix "The counters: the list now holds 120 entries" total
explain_counters

ventrix "Clear the list" clear-list

read -r yy mo dd hh mi ss wd <<<"$(date '+%y %m %d %H %M %S %u')"
clock=$(printf '%02X' $((10#$yy)) $((10#$mo)) $((10#$dd)) $((10#$hh)) $((10#$mi)) $((10#$ss)) $((10#$wd)))
ventrix "Set the controller's clock to now (yy mm dd hh mi ss weekday)" set-time "$clock"
echo "     = 20$yy-$mo-$dd $hh:$mi:$ss, weekday $wd, as plain numbers (the simulator's clock layout)"

echo "-- $((step_number + 1)). A card session: one tool process, since the simulated reader's state"
echo "     (the card in its field, the keys it holds) lives in the process that loaded it"
step_number=$((step_number + 1))
data=48656C6C6F2C20636172642034212121
session=(--json --keep-going session sim-insert 12345678 sim-log
    guid sim-log
    load-key 1 FFFFFFFFFFFF sim-log
    read 4 sim-log
    write 4 "$data" sim-log
    read 4 sim-log
    change-key 1 A0A1A2A3A4A5 sim-log
    load-key 1 FFFFFFFFFFFF sim-log
    read 4 sim-log
    load-key 1 A0A1A2A3A4A5
    read 4 sim-block 7)
echo "     \$ ${tagwell_cli[*]} ${session[*]}" | fold -s -w 110 | sed '2,$s/^/         /'
# The reader calls (by ordinal) play the part the frames play for the controller.
run "${tagwell_cli[@]}" "${session[@]}"
show_calls
echo "     exit status $status (1: one call failed, as it should; --keep-going went on)"
block=$(json 'select(.verb == "read" and .ok) | .result.data')
echo "     = block 4 now reads \"$(hex_text "$block")\""

if [ "$bench" = yes ]; then
    bench_tool=("$root/build/linux/dist/fee-bench" --dir "$demo/bench")
    if [ "$mode" = windows ]; then
        reader_dir="Z:${demo//\//\\}\\bench"
    else
        reader_dir=$demo/bench
    fi
    step "A visitor's card laid on the bench's reader from outside the host" \
        "${bench_tool[@]}" --uid 0A1B2C3D session new-card visitor place visitor
    step "An unchanged host reads it: no simulator calls, only SIMREADER_DIR" \
        env SIMREADER_DIR="$reader_dir" "${tagwell_cli[@]}" session guid load-key 1 FFFFFFFFFFFF \
        write 4 "$data" read 4
    ventrix "The visitor's card onto the controller's list" add-list 0A1B2C3D
    # The console's API does what its buttons do.
    python3 - "$console" <<'PY'
import json, sys, urllib.request
req = urllib.request.Request(sys.argv[1] + "api/controller/fault", method="POST",
                             data=json.dumps({"fault": "silence", "once": True}).encode(),
                             headers={"Content-Type": "application/json"})
urllib.request.urlopen(req).read()
PY
    ventrix "A failure: the controller falls silent (the console's \"Silence once\", via its API)" total
else
    echo "fault-once silence" >"$control"
    ventrix "A failure: the controller falls silent (fault-once silence via the control FIFO)" total
fi
result=$(json .status)
echo "     = result $result after the library's 2 s read time-out; the tool's exit status is $status"

echo
echo "Done in $((SECONDS - started)) s."
echo "Logs in $demo:"
echo "  transcript.log  this output        frames.log  every frame on the line"
echo "  sim.out         the simulator      build.log   the build"
[ "$mode" = native ] || echo "  wineprefix/     the private Wine prefix (COM$port is dosdevices/com$port)"
if [ "$bench" = yes ]; then
    echo "  bench/          the reader's bench directory (cards, field, calls.log)"
    echo
    echo "Console: $console"
    echo "(the bench serves on: open the address in a browser; Ctrl-C stops it)"
    wait "$sim_pid" || true
fi
