#!/usr/bin/env bash
# The shipped Windows tools under Wine: the library's message as a line on standard error, a
# failed call's reason, the ports the prefix's COM links give, load failures in words, and the
# simulator verbs only with the simulated reader.
#
#   tools_under_wine.sh SIM DIST WINE_RUN BITS
#
# SIM is the native ventrix-sim, DIST the target's dist folder, WINE_RUN the build's wine-run.sh,
# BITS 32 or 64. Everything the test makes is in its own temporary directory, and the COM links
# it makes in the prefix are its own numbers, removed at the end.
set -euo pipefail
sim=$1 dist=$2 wine_run=$3 bits=$4
: "${WINEPREFIX:?}"

work=$(mktemp -d "${TMPDIR:-/tmp}/fee-tools-wine-XXXXXX")
pids=()
links=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    for link in "${links[@]}"; do [ -L "$link" ] && rm -f "$link"; done
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME CWD PROGRAM ARGS...: the tool under Wine; sets out, err, rc.
run() {
    local name=$1 cwd=$2
    shift 2
    rc=0
    (cd "$cwd" && "$wine_run" "$@") >"$work/$name.out" 2>"$work/$name.err" || rc=$?
    out=$(cat "$work/$name.out")
    err=$(grep -v '^wine-run:' "$work/$name.err" || true)
    echo "--- $name: exit $rc"
    sed 's/^/  out| /' "$work/$name.out"
    printf '%s\n' "$err" | sed '/^$/d; s/^/  err| /'
}
expect_rc() { [ "$rc" -eq "$1" ] || fail "$2: exit status $rc, not $1"; }
expect_out() { grep -qF -- "$1" "$work/$2.out" || fail "$2: standard output lacks: $1"; }
expect_err() { printf '%s\n' "$err" | grep -qF -- "$1" || fail "$2: standard error lacks: $1"; }
expect_no_out() { ! grep -qF -- "$1" "$work/$2.out" || fail "$2: standard output shows: $1"; }

# serve PORT [FAULT]: a simulated controller on the prefix's comPORT.
serve() {
    local link=$WINEPREFIX/dosdevices/com$1
    [ -e "$link" ] || [ -L "$link" ] && { echo "com$1 is in use in the prefix" >&2; exit 1; }
    links+=("$link")
    "$sim" --pty --link "$link" ${2:+--fault "$2"} >"$work/sim$1.out" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -L "$link" ] && return; sleep 0.05; done
    echo "no simulator on $link" >&2
    exit 1
}

version=$(sed -n 's/.*VERSION \([0-9.]*\) LANGUAGES.*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
# --version: the tool's, then each library it loaded, its file and its version resource.
run version-ventrix-cli "$dist" "$dist/ventrix-cli.exe" --version
expect_rc 0 version-ventrix-cli
expect_out "ventrix-cli $version" version-ventrix-cli
expect_out "Ventrix.dll $version.0 at Z:" version-ventrix-cli
run version-tagwell-cli "$dist" "$dist/tagwell-cli.exe" --vendor sim/mwrf32.dll --version
expect_rc 0 version-tagwell-cli
expect_out "Tagwell.dll $version.0 at Z:" version-tagwell-cli
expect_out 'mwrf32.dll '"$version"'.0 at Z:' version-tagwell-cli
# Without the reader's library Tagwell.dll does not load, and --version says so.
run version-no-vendor "$dist" "$dist/tagwell-cli.exe" --version
expect_rc 3 version-no-vendor
expect_out "tagwell-cli $version" version-no-vendor
expect_err "mwrf32.dll" version-no-vendor
# fee-bench reads no option before it answers --version or --help, wherever they stand.
mkdir "$work/bench"
for line in "--version" "--dir $work/bench --version" "--version --dir $work/bench"; do
    run version-fee-bench "$dist" "$dist/fee-bench.exe" $line
    expect_rc 0 "fee-bench $line"
    expect_out "fee-bench $version" version-fee-bench
done
run help-fee-bench "$dist" "$dist/fee-bench.exe" --dir "$work/bench" --help
expect_rc 0 "fee-bench --dir D --help"
expect_out "session VERB ARGS..." help-fee-bench

# The help offers only what serves here: no pseudo-terminal, serial device, link, FIFO or
# state file on Windows; what is given anyway is refused with its reason, exit 2.
expect_out "--controller-listen" help-fee-bench
for option in --link --device --state; do expect_no_out "$option" help-fee-bench; done
run help-serve "$dist" "$dist/fee-bench.exe" serve --help
expect_rc 0 "fee-bench serve --help"
expect_out "Ctrl+C" help-serve
for word in --link --device pseudo-terminal SIGINT; do expect_no_out "$word" help-serve; done
run help-sim "$dist" "$dist/ventrix-sim.exe" --help
expect_rc 0 "ventrix-sim --help"
expect_out "usage: ventrix-sim --listen URL" help-sim
expect_out "Ctrl+C" help-sim
for word in --pty --device --link --control --state WINEPREFIX SIGINT; do
    expect_no_out "$word" help-sim
done
run serve-no-line "$dist" "$dist/fee-bench.exe" --dir "$work/bench" serve --port 0
expect_rc 2 "fee-bench serve without --controller-listen"
expect_err "serve needs --controller-listen" serve-no-line
run serve-link "$dist" "$dist/fee-bench.exe" --dir "$work/bench" serve --port 0 \
    --controller-listen tcp://127.0.0.1:0 --state "$work/bench.state"
expect_rc 2 "fee-bench serve --state"
expect_err "--state: a state file is not kept on Windows" serve-link

# No such port: the library's box becomes a UTF-8 line, and the trace says why.
absent=219
[ ! -e "$WINEPREFIX/dosdevices/com$absent" ] || { echo "com$absent exists in the prefix" >&2; exit 1; }
run absent "$dist" "$dist/ventrix-cli.exe" --port $absent total
expect_rc 1 absent
expect_err "错误信息: 打开串口失败!" absent
expect_out "  reason: COM$absent does not exist" absent

serve 217
serve 216 bad-s
# A link to a plain file of the test's own: listed, and said to be no serial port.
plain=218
[ ! -e "$WINEPREFIX/dosdevices/com$plain" ] || { echo "com$plain exists in the prefix" >&2; exit 1; }
: >"$work/not-a-port"
links+=("$WINEPREFIX/dosdevices/com$plain")
ln -s "$work/not-a-port" "$WINEPREFIX/dosdevices/com$plain"
run ports "$dist" "$dist/ventrix-cli.exe" --json ports
expect_rc 0 ports
# Each link as where it leads: the simulators' terminals.
expect_out "\"COM216 -> $(readlink "$WINEPREFIX/dosdevices/com216")\",\"COM217 -> $(readlink "$WINEPREFIX/dosdevices/com217")\",\"COM218 -> $work/not-a-port (not a serial port)\"" ports
# The ports a map sends over TCP, and its refused entries with the reason.
VENTRIX_PORTS='COM5=tcp://127.0.0.1:4001;COM6=ftp://127.0.0.1:1;COMX=tcp://a:1' \
    run mapped "$dist" "$dist/ventrix-cli.exe" --json ports
expect_rc 0 mapped
expect_out '"mapped":["COM5 -> tcp://127.0.0.1:4001"]' mapped
expect_out '"refused":["'"'"'COM6=ftp://127.0.0.1:1'"'"': unknown scheme' mapped
expect_out "'COMX=tcp://a:1': not COM and a port number" mapped
run help-cli "$dist" "$dist/ventrix-cli.exe" --help
for word in VENTRIX_PORTS VENTRIX_TRACE; do expect_out "  $word " help-cli; done
run total "$dist" "$dist/ventrix-cli.exe" --port 217 total
expect_rc 0 total
run bad-s "$dist" "$dist/ventrix-cli.exe" --json --port 216 total
expect_rc 1 bad-s
expect_out '"reason":"reply rejected: bad S check byte"' bad-s

# The monitor between two TCP endpoints on Windows: a mapped host port on one side, a listening
# simulator on the other, every frame printed as on a serial line. A device is refused there
# with the reason.
run monitor-device "$dist" "$dist/ventrix-cli.exe" monitor --host COM3 --controller COM4
expect_rc 2 monitor-device
expect_err "a serial device is watched on Linux only" monitor-device
"$sim" --listen tcp://127.0.0.1:0 >"$work/listen.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/listen.out" ] && break; sleep 0.05; done
controller=$(head -n 1 "$work/listen.out")
host_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$dist" && WINEDEBUG=-all exec wine "$dist/ventrix-cli.exe" monitor \
    --host "tcp://127.0.0.1:$host_port" --controller "$controller") >"$work/monitor.out" 2>&1 &
pids+=($!)
for _ in $(seq 20); do  # until the monitor listens: the first calls find no endpoint
    VENTRIX_PORTS="COM9=tcp://127.0.0.1:$host_port" run through-monitor "$dist" \
        "$dist/ventrix-cli.exe" --port 9 total
    [ "$rc" -eq 0 ] && break
    sleep 0.2
done
expect_rc 0 through-monitor
for _ in $(seq 50); do grep -q "reply Pelmora_GetRcdTotalNum" "$work/monitor.out" && break; sleep 0.1; done
sed 's/^/  monitor| /' "$work/monitor.out"
grep -q "request Pelmora_GetRcdTotalNum 36 to=01 from=FF" "$work/monitor.out" ||
    fail "monitor.exe printed no request"
grep -q "reply Pelmora_GetRcdTotalNum 36 to=FF from=01 first=5.* ok, after " "$work/monitor.out" ||
    fail "monitor.exe printed no reply"

# Load failures, each in a directory of the test's own.
mkdir "$work/broken" "$work/alone" "$work/other"
echo "not a library" >"$work/broken/Ventrix.dll"
run broken "$work/broken" "$dist/ventrix-cli.exe" --lib Ventrix.dll --port 217 total
expect_rc 3 broken
expect_err "cannot load 'Ventrix.dll': it is not a library this system can load (error 193" broken
run absent-lib "$work/broken" "$dist/ventrix-cli.exe" --lib Nothing.dll --port 217 total
expect_rc 3 absent-lib
expect_err "cannot load 'Nothing.dll': the file does not exist" absent-lib
cp "$dist/Tagwell.dll" "$work/alone/"
run alone "$work/alone" "$dist/tagwell-cli.exe" --lib Tagwell.dll guid
expect_rc 3 alone
expect_err "cannot load 'Tagwell.dll': a library it needs is missing: mwrf32.dll" alone
# The same DLL marked as built for the other architecture.
python3 - "$dist/Ventrix.dll" "$work/other/Ventrix.dll" "$bits" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
struct.pack_into("<H", data, pe + 4, 0x8664 if sys.argv[3] == "32" else 0x014C)
open(sys.argv[2], "wb").write(data)
PY
other=$([ "$bits" = 32 ] && echo 64 || echo 32)
other_build=$([ "$bits" = 32 ] && echo windows-x64 || echo windows-x86)
run other "$work/other" "$dist/ventrix-cli.exe" --lib Ventrix.dll --port 217 total
expect_rc 3 other
expect_err "it is built for $other-bit programs and this ventrix-cli is $bits-bit: use the ventrix-cli of the $other_build build (error 193" other

# Simulator verbs only with the simulated reader, even when the card reader library finds it
# on the search path by itself.
WINEPATH=$dist/sim run not-sim "$dist" "$dist/tagwell-cli.exe" --vendor Ventrix.dll sim-insert 12345678
expect_rc 3 not-sim
expect_out "is not the simulated reader" not-sim
run sim "$dist" "$dist/tagwell-cli.exe" --vendor sim/mwrf32.dll session sim-insert 12345678 guid read 4
expect_rc 1 sim
expect_out "serial: 12345678" sim
expect_out "  reason: sector 1 refused the key (wrong key or key type) [status 2 from vendor_authenticate]; see docs/statuses.md" sim

# A bench directory that is not there: the reason says so, in the simulated reader's words.
SIMREADER_DIR=$work/no-such-bench run no-bench "$dist" "$dist/tagwell-cli.exe" --vendor sim/mwrf32.dll guid
expect_rc 1 no-bench
expect_out "  reason: the bench directory '$work/no-such-bench' does not exist (SIMREADER_DIR) [status 6 from vendor_query_info]" no-bench
[ ! -e "$work/no-such-bench" ] || fail "no-bench: the directory was made"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "--- ok"
