#!/usr/bin/env bash
# Runs the controller simulator for the Windows tests under Wine, as a CTest fixture.
#
#   sim_fixture.sh start SIM PREFIX COM DIR [SIM OPTIONS...]
#       makes sure the Wine prefix exists, starts SIM in the background serving a pty linked
#       at PREFIX/dosdevices/com<COM>, with its control FIFO at DIR/control and its frame log
#       at DIR/frames.log; records its PID in DIR/sim.pid and waits for the link.
#   sim_fixture.sh stop DIR
#       stops exactly the process DIR/sim.pid names (if it is still that simulator).
set -eu

. "$(dirname "$0")/../../support/pid_file.sh"

case ${1:-} in
start)
    [ $# -ge 5 ] || { echo "usage: $0 start SIM PREFIX COM DIR [OPTIONS...]" >&2; exit 2; }
    sim=$2 prefix=$3 com=$4 dir=$5
    shift 5
    if [ ! -x "$sim" ]; then
        echo "no simulator at $sim: build the linux preset first" \
             "(cmake --preset linux && cmake --build --preset linux)" >&2
        exit 1
    fi
    "$(dirname "$0")/../prefix.sh" "$prefix"
    # Start the prefix's Wine session here, detached from CTest's pipes: a session that a test
    # program starts keeps that test's output pipes open (and CTest waiting) until it ends.
    WINEPREFIX=$prefix WINEDEBUG=-all wineserver -p5 </dev/null >/dev/null 2>&1 || true
    WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
        wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    mkdir -p "$dir"
    stop_pid_file "$dir/sim.pid"  # one left over from an interrupted run
    link="$prefix/dosdevices/com$com"
    rm -f "$link" "$dir/frames.log"
    # Nothing of the simulator may hold CTest's pipes, or CTest waits for it to exit.
    "$sim" --pty --link "$link" --control "$dir/control" --log "$dir/frames.log" "$@" \
        </dev/null >"$dir/sim.out" 2>"$dir/sim.err" &
    pid=$!
    printf '%s\n%s\n' "$pid" "$sim" >"$dir/sim.pid"
    for _ in $(seq 100); do
        if [ -L "$link" ] && [ -p "$dir/control" ]; then
            echo "simulator $pid serves $(readlink "$link") as COM$com"
            exit 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "simulator exited early:" >&2
            cat "$dir/sim.err" >&2
            rm -f "$dir/sim.pid"
            exit 1
        fi
        sleep 0.1
    done
    echo "simulator $pid made no link at $link within 10 s" >&2
    stop_pid_file "$dir/sim.pid"
    exit 1
    ;;
stop)
    [ $# -eq 2 ] || { echo "usage: $0 stop DIR" >&2; exit 2; }
    stop_pid_file "$2/sim.pid"
    ;;
*)
    echo "usage: $0 start|stop ..." >&2
    exit 2
    ;;
esac
