#!/usr/bin/env bash
# Times the measured exchange through the shipped Windows DLL under Wine: starts two native
# responders (one answering, one silent) behind dosdevices COM links in the build's own Wine
# prefix, runs the timing program under Wine and prints its "key value" figures.
#
#   bench/run-wine-bench.sh [--build DIR] [--native DIR] [--count N] [--silent-count N]
#
# --build: the Windows build tree (default build/windows-x86); --native: the native build tree
# that holds bench-responder (default build/linux).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/windows-x86
native=$root/build/linux
count=2000
silent_count=3
port=91
silent_port=92
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=$2; shift 2 ;;
        --native) native=$2; shift 2 ;;
        --count) count=$2; shift 2 ;;
        --silent-count) silent_count=$2; shift 2 ;;
        *) echo "usage: $0 [--build DIR] [--native DIR] [--count N] [--silent-count N]" >&2; exit 2 ;;
    esac
done

build=$(cd "$build" && pwd)
native=$(cd "$native" && pwd)
responder=$native/bench/bench-responder
timing=$build/bench/wine_exchange_timing.exe
target=$(sed -n 's/^FEE_TARGET:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
dll=$root/dist/$target/Ventrix.dll
for f in "$responder" "$timing" "$dll"; do
    [ -e "$f" ] || { echo "run-wine-bench: $f is missing (build the linux and windows presets)" >&2; exit 1; }
done

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
"$root/tests/wine/prefix.sh" "$WINEPREFIX" || { echo "run-wine-bench: no Wine prefix in $WINEPREFIX" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/wine-bench.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# start_responder NAME PORT [ARGS...]: starts one responder, records its PID, waits until ready.
start_responder() {
    local name=$1 n=$2
    shift 2
    "$responder" --link "$WINEPREFIX/dosdevices/com$n" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    pids+=($!)
    for _ in $(seq 100); do
        grep -q '^ready ' "$work/$name.out" && return 0
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.05
    done
    echo "run-wine-bench: the $name responder did not start:" >&2
    cat "$work/$name.err" >&2
    exit 1
}

start_responder answering "$port" --stamps "$work/stamps"
start_responder silent "$silent_port" --silent

echo "target $target"
status=0
wine "$timing" --dll "$dll" --port "$port" --count "$count" --stamps "$work/stamps" \
    --silent-port "$silent_port" --silent-count "$silent_count" || status=$?
# The Wine server opens a COM device without O_NOCTTY, so the first pseudo-terminal it opens
# becomes its controlling terminal: closing the master before the server exits sends it
# SIGHUP (Debian's server then dumps its object table). Stop the responders only after it,
# or after 20 s when other programs keep the shared prefix's server alive.
timeout 20 wineserver -w || true
exit $status
