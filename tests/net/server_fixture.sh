#!/usr/bin/env bash
# Runs a test server in the background as a CTest fixture.
#
#   server_fixture.sh start DIR READY PROGRAM [ARGS...]
#       starts PROGRAM ARGS in DIR (made if missing), records its PID in DIR/server.pid and
#       waits until the file READY holds something (the server writes it once it listens)
#   server_fixture.sh stop DIR
#       stops exactly the process DIR/server.pid names, if it still runs that program
set -eu

. "$(dirname "$0")/../support/pid_file.sh"

case ${1:-} in
start)
    [ $# -ge 4 ] || { echo "usage: $0 start DIR READY PROGRAM [ARGS...]" >&2; exit 2; }
    dir=$2 ready=$3
    shift 3
    mkdir -p "$dir"
    stop_pid_file "$dir/server.pid"
    rm -f "$ready"
    # Nothing of the server may hold CTest's pipes, or CTest waits for it to exit.
    (cd "$dir" && exec "$@" </dev/null >"$dir/server.out" 2>"$dir/server.err") &
    pid=$!
    printf '%s\n%s\n' "$pid" "$1" >"$dir/server.pid"
    for _ in $(seq 100); do
        [ -s "$ready" ] && { echo "server $pid ($1) ready"; exit 0; }
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "server exited early:" >&2
            cat "$dir/server.err" >&2
            rm -f "$dir/server.pid"
            exit 1
        fi
        sleep 0.1
    done
    echo "server $pid did not make $ready within 10 s" >&2
    stop_pid_file "$dir/server.pid"
    exit 1
    ;;
stop)
    [ $# -eq 2 ] || { echo "usage: $0 stop DIR" >&2; exit 2; }
    stop_pid_file "$2/server.pid"
    ;;
*)
    echo "usage: $0 start|stop ..." >&2
    exit 2
    ;;
esac
