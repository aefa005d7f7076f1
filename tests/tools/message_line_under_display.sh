#!/usr/bin/env bash
# With an X display, where the library's MessageBoxA would show a box and wait for a person,
# the tool under Wine prints the message as a line and finishes within the call's 2 s budget
# plus Wine's start-up: `ventrix-cli.exe --port PORT total` on a port that does not exist.
#
#   message_line_under_display.sh DIST WINE_RUN PORT
set -euo pipefail
dist=$1 wine_run=$2 port=$3
: "${WINEPREFIX:?}"
command -v xvfb-run >/dev/null || { echo "SKIPPED: xvfb-run is not installed"; exit 77; }
[ ! -e "$WINEPREFIX/dosdevices/com$port" ] || { echo "com$port exists in the prefix" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/fee-display-XXXXXX")
trap 'rm -rf "$work"' EXIT

cat >"$work/timed.sh" <<'SH'
#!/usr/bin/env bash
# Inside the display: Wine's start-up (a run that makes no call), then the failing call, timed.
set -u
cd "$1"
"$2" ./ventrix-cli.exe --version >/dev/null 2>&1  # the display's first Wine program
t0=$(date +%s.%N)
"$2" ./ventrix-cli.exe --version >/dev/null 2>&1
t1=$(date +%s.%N)
rc=0
timeout 60 "$2" ./ventrix-cli.exe --port "$4" total >"$3/out" 2>"$3/err" || rc=$?
t2=$(date +%s.%N)
echo "$rc $t0 $t1 $t2" >"$3/times"
SH
chmod +x "$work/timed.sh"
xvfb-run -a "$work/timed.sh" "$dist" "$wine_run" "$work" "$port"
read -r rc t0 t1 t2 <"$work/times"
echo "--- out"; cat "$work/out"; echo "--- err"; grep -v '^wine-run:' "$work/err" || true
startup=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
call=$(awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.2f", b - a }')
echo "start-up ${startup} s, failing call ${call} s, exit status $rc"
failed=0
[ "$rc" -ne 124 ] || { echo "FAIL: still running after 60 s: blocked on a box"; exit 1; }
[ "$rc" -eq 1 ] || { echo "FAIL: exit status $rc, not 1"; failed=1; }
grep -qF "错误信息: 打开串口失败!" "$work/err" || { echo "FAIL: no message line on standard error"; failed=1; }
awk -v c="$call" -v s="$startup" 'BEGIN { exit !(c <= s + 2.5) }' || { echo "FAIL: longer than start-up plus the 2 s budget"; failed=1; }
[ "$failed" -eq 0 ] && echo "--- ok"
exit "$failed"
