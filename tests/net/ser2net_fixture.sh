#!/usr/bin/env bash
# ser2net in front of the controller simulator's pseudo-terminal, as a CTest fixture for the
# Windows tests: one raw TCP accepter and one Telnet (RFC 2217) accepter on free loopback ports.
#
#   ser2net_fixture.sh start DIR SIM
#       starts SIM --pty with its control FIFO at DIR/control and frame log at DIR/frames.log,
#       then ser2net -n -c DIR/ser2net.yaml -P DIR/ser2net.pid; writes DIR/tcp.url and
#       DIR/rfc2217.url once ser2net listens
#   ser2net_fixture.sh stop DIR
#       stops the ser2net that DIR/ser2net.pid names, then the simulator
set -eu
here=$(dirname "$0")

stop_ser2net() {
    local pid_file=$1/ser2net.pid pid
    [ -f "$pid_file" ] || return 0
    pid=$(cat "$pid_file")
    if [ -r "/proc/$pid/cmdline" ] && tr '\0' '\n' <"/proc/$pid/cmdline" | head -n 1 |
        grep -q 'ser2net$'; then
        kill -TERM "$pid"
        for _ in $(seq 50); do
            [ -e "/proc/$pid" ] || break
            sleep 0.1
        done
    fi
    rm -f "$pid_file"
}

listening() {
    local hex
    hex=$(printf '0100007F:%04X' "$1")
    awk -v a="$hex" '$2 == a && $4 == "0A" { found = 1 } END { exit !found }' /proc/net/tcp
}

case ${1:-} in
start)
    [ $# -eq 3 ] || { echo "usage: $0 start DIR SIM" >&2; exit 2; }
    dir=$2 sim=$3
    mkdir -p "$dir"
    stop_ser2net "$dir"
    rm -f "$dir/tcp.url" "$dir/rfc2217.url" "$dir/frames.log"
    "$here/server_fixture.sh" start "$dir" "$dir/server.out" "$sim" --pty \
        --control "$dir/control" --log "$dir/frames.log"
    pty=$(head -n 1 "$dir/server.out")
    # Ports the system just handed out and took back.
    read -r raw telnet < <(python3 -c '
import socket
a, b = socket.socket(), socket.socket()
a.bind(("127.0.0.1", 0)); b.bind(("127.0.0.1", 0))
print(a.getsockname()[1], b.getsockname()[1])')
    cat >"$dir/ser2net.yaml" <<YAML
connection: &raw
  accepter: tcp,127.0.0.1,$raw
  connector: serialdev,$pty,9600n81,local
connection: &telnet
  accepter: telnet(rfc2217),tcp,127.0.0.1,$telnet
  connector: serialdev,$pty,9600n81,local
YAML
    ser2net -n -c "$dir/ser2net.yaml" -P "$dir/ser2net.pid" </dev/null \
        >"$dir/ser2net.out" 2>&1 &
    for _ in $(seq 100); do
        if listening "$raw" && listening "$telnet"; then
            echo "tcp://127.0.0.1:$raw" >"$dir/tcp.url"
            echo "rfc2217://127.0.0.1:$telnet" >"$dir/rfc2217.url"
            echo "ser2net serves $pty on ports $raw (raw) and $telnet (RFC 2217)"
            exit 0
        fi
        sleep 0.1
    done
    echo "ser2net did not listen within 10 s:" >&2
    cat "$dir/ser2net.out" >&2
    stop_ser2net "$dir"
    "$here/server_fixture.sh" stop "$dir"
    exit 1
    ;;
stop)
    [ $# -eq 2 ] || { echo "usage: $0 stop DIR" >&2; exit 2; }
    stop_ser2net "$2"
    "$here/server_fixture.sh" stop "$2"
    ;;
*)
    echo "usage: $0 start|stop ..." >&2
    exit 2
    ;;
esac
