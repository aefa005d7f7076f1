#!/usr/bin/env bash
# Times the measured exchange through the shipped Windows DLL under Wine: starts two native
# responders (one answering, one silent) behind dosdevices COM links in the build's own Wine
# prefix, runs the timing program under Wine and prints its "key value" figures.
#
#   benchmarks/run-wine-bench.sh [--build DIR] [--native DIR] [--count N] [--silent-count N]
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
responder=$native/benchmarks/bench-responder
timing=$build/benchmarks/wine_exchange_timing.exe
target=$(sed -n 's/^FEE_TARGET:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
dll=$build/dist/Ventrix.dll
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

# claim_port NAME FIRST [ARGS...]: starts a responder on the first free COM number from FIRST
# (several runs may share the prefix: a responder refuses a link that exists), records its PID
# and sets $claimed to the number.
claim_port() {
    local name=$1 first=$2 n pid rc
    shift 2
    for ((n = first; n < first + 200; n++)); do
        "$responder" --link "$WINEPREFIX/dosdevices/com$n" "$@" >"$work/$name.out" \
            2>"$work/$name.err" &
        pid=$!
        for _ in $(seq 100); do
            if grep -q '^ready ' "$work/$name.out"; then
                pids+=("$pid")
                claimed=$n
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid"  # alive but never ready
        fi
        rc=0
        wait "$pid" || rc=$?
        [ "$rc" -eq 3 ] || break
    done
    echo "run-wine-bench: the $name responder did not start:" >&2
    cat "$work/$name.err" >&2
    exit 1
}

claim_port answering "$port" --stamps "$work/stamps"
port=$claimed
claim_port silent $((port + 1)) --silent
silent_port=$claimed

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
