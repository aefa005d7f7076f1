#!/usr/bin/env bash
# Counters reads through the shipped Windows DLL under Wine against ser2net in front of the
# native simulator's pseudo-terminal: COM7 mapped to its raw TCP accepter, then COM7 mapped to
# its RFC 2217 one (wine_net_timing.exe), each with a simulator and ser2net of its own (after
# one accepter's connections ser2net may refuse the other's for a while).
#
#   benchmarks/run-wine-net-bench.sh [--build DIR] [--native DIR] [--count N] [--dll PATH]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/windows-x86
native=$root/build/linux
count=200
dll=
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=$2; shift 2 ;;
        --native) native=$2; shift 2 ;;
        --count) count=$2; shift 2 ;;
        --dll) dll=$2; shift 2 ;;
        *) echo "usage: $0 [--build DIR] [--native DIR] [--count N] [--dll PATH]" >&2; exit 2 ;;
    esac
done
build=$(cd "$build" && pwd)
native=$(cd "$native" && pwd)
dll=${dll:-$build/dist/Ventrix.dll}
timing=$build/benchmarks/wine_net_timing.exe
sim=$native/sim/controller/ventrix-sim
for f in "$timing" "$dll" "$sim"; do
    [ -e "$f" ] || { echo "run-wine-net-bench: $f is missing (build the linux and windows presets)" >&2; exit 1; }
done

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
"$root/tests/wine/prefix.sh" "$WINEPREFIX" || { echo "run-wine-net-bench: no Wine prefix in $WINEPREFIX" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-net-bench.XXXXXX")
cleanup() {
    "$root/tests/net/ser2net_fixture.sh" stop "$work" >/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for scheme in tcp rfc2217; do
    "$root/tests/net/ser2net_fixture.sh" start "$work" "$sim" >/dev/null
    echo "$scheme: COM7=$(cat "$work/$scheme.url")"
    VENTRIX_PORTS="COM7=$(cat "$work/$scheme.url")" wine "$timing" --dll "$(winepath -w "$dll")" \
        --port 7 --count "$count"
    "$root/tests/net/ser2net_fixture.sh" stop "$work" >/dev/null
done
