#!/usr/bin/env bash
# Runs a command against the controller simulator and checks the frames it saw.
#
#   with_simulated_controller.sh SIM native:PORT|wine:PORT [--exit N] [--expect REGEX]...
#                                -- COMMAND...
#
# native:PORT links <tmp>/COM<PORT> and exports VENTRIX_DEVICE_DIR=<tmp>; wine:PORT links
# $WINEPREFIX/dosdevices/com<PORT>. The command must exit N (default 0) and every REGEX must
# match a line of the simulator's frame log. The simulator started here is stopped by its PID.
set -euo pipefail
sim=$1 where=$2
shift 2
expects=()
want=0
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    case $1 in
        --expect) expects+=("$2") ;;
        --exit) want=$2 ;;
        *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
    shift 2
done
shift

dir=$(mktemp -d "${TMPDIR:-/tmp}/fee-example-XXXXXX")
case $where in
    native:*) link=$dir/COM${where#native:}; export VENTRIX_DEVICE_DIR=$dir ;;
    wine:*) link=$WINEPREFIX/dosdevices/com${where#wine:} ;;
    *) echo "bad place $where" >&2; exit 2 ;;
esac

"$sim" --pty --link "$link" --log "$dir/frames.log" >"$dir/sim.out" 2>&1 &
sim_pid=$!
cleanup() {
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
for _ in $(seq 100); do
    [ -L "$link" ] && break
    sleep 0.05
done
[ -L "$link" ] || { echo "the simulator made no link at $link" >&2; cat "$dir/sim.out" >&2; exit 1; }

status=0
"$@" || status=$?
echo "--- frames"
cat "$dir/frames.log"
if [ "$status" -ne "$want" ]; then
    echo "FAIL: the command exited $status, not $want"
    exit 1
fi
for e in "${expects[@]}"; do
    grep -Eq "$e" "$dir/frames.log" || { echo "FAIL: no frame matches $e"; exit 1; }
done
echo "--- ok"
