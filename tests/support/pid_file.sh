# Sourced by the test fixtures that run a program in the background: a PID file holds the
# process id on its first line and the program's path on its second, so that a stop never
# signals a process that reused the id.

# True when pid is alive and runs program.
pid_runs() {
    local pid=$1 program=$2
    [ -r "/proc/$pid/cmdline" ] || return 1
    [ "$(tr '\0' '\n' <"/proc/$pid/cmdline" | head -n 1)" = "$program" ]
}

# Stops the process pid_file names, if it still runs its program: SIGTERM, then after 5 s
# SIGKILL. Removes the file.
stop_pid_file() {
    local pid_file=$1
    [ -f "$pid_file" ] || return 0
    local pid program
    pid=$(sed -n 1p "$pid_file")
    program=$(sed -n 2p "$pid_file")
    if pid_runs "$pid" "$program"; then
        kill -TERM "$pid"
        for _ in $(seq 50); do
            pid_runs "$pid" "$program" || break
            sleep 0.1
        done
        if pid_runs "$pid" "$program"; then
            echo "process $pid ($program) did not stop on SIGTERM; killing it" >&2
            kill -KILL "$pid"
        fi
    fi
    rm -f "$pid_file"
}
