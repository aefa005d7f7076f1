#!/usr/bin/env bash
# The installed prefix as an integrator uses it: `cmake --install` of BUILD into an empty
# prefix, then a tiny host project (consumer/) configured against that prefix alone, built and
# run against the controller simulator, natively or under Wine. Natively the same source is also
# built a second time from the pkg-config files.
#
#   consumer_test.sh BUILD SIM native|wine [TOOLCHAIN_FILE]
#
# SIM is the native ventrix-sim. Under Wine: WINEPREFIX names the prefix. Everything made here
# is in one temporary directory; the simulator started here is stopped by its PID.
set -euo pipefail
build=$1 sim=$2 mode=$3 toolchain=${4:-}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/fee-consumer-XXXXXX")
sim_pid=
link=
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    [ -z "$link" ] || [ ! -L "$link" ] || rm -f "$link"
    rm -rf "$work"
}
trap cleanup EXIT

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
echo "installed:"
(cd "$prefix" && find . -type f | sort | sed 's/^\.\//  /')

args=(-S "$here/consumer" -B "$work/consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_PREFIX_PATH="$prefix")
[ -z "$toolchain" ] || args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
cmake "${args[@]}" >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/consumer" >"$work/build.log" || { cat "$work/build.log"; exit 1; }

start_sim() {
    "$sim" --pty --link "$link" >"$work/sim.out" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do [ -L "$link" ] && return; sleep 0.05; done
    echo "no simulator on $link" >&2
    exit 1
}

failures=0
expect_counters() {
    echo "--- $1: exit $2"
    sed 's/^/  | /' "$work/out"
    [ "$2" -eq 0 ] && tr -d "\r" <"$work/out" | grep -qx "counters: 5 3000 0" ||
        { echo "FAIL: $1 did not read the simulator's counters"; failures=$((failures + 1)); }
}

if [ "$mode" = native ]; then
    mkdir "$work/dev"
    link=$work/dev/COM5
    start_sim
    # The reader library the loader finds: the simulated one the prefix keeps apart.
    sim_dir=$(dirname "$(find "$prefix" -name libmwrf32.so)")
    lib_dir=$(dirname "$(find "$prefix" -name libventrix.so)")
    rc=0
    VENTRIX_DEVICE_DIR=$work/dev LD_LIBRARY_PATH=$lib_dir:$sim_dir \
        "$work/consumer/consumer" 5 >"$work/out" 2>&1 || rc=$?
    expect_counters "CMake consumer" $rc
    # The same host from the pkg-config files alone, linked as the README says: a run path to
    # the libraries, so that only the simulated reader is named at run time.
    export PKG_CONFIG_PATH=$lib_dir/pkgconfig
    read -r -a flags <<<"$(pkg-config --cflags --libs ventrix tagwell)"
    cc -o "$work/pc-consumer" "$here/consumer/consumer.c" "${flags[@]}" -Wl,-rpath-link,"$sim_dir" \
        -Wl,-rpath,"$lib_dir"
    rc=0
    VENTRIX_DEVICE_DIR=$work/dev LD_LIBRARY_PATH=$sim_dir \
        "$work/pc-consumer" 5 >"$work/out" 2>&1 || rc=$?
    expect_counters "pkg-config consumer" $rc
    [ "$(pkg-config --modversion ventrix)" = "$(pkg-config --modversion tagwell)" ] ||
        { echo "FAIL: the .pc files disagree on the version"; failures=$((failures + 1)); }
    # The installed tool finds the installed library, in the library folder beside bin/.
    rc=0
    VENTRIX_DEVICE_DIR=$work/dev "$prefix/bin/ventrix-cli" --port 5 total >"$work/out" 2>&1 ||
        rc=$?
    echo "--- installed ventrix-cli: exit $rc"
    sed 's/^/  | /' "$work/out"
    [ "$rc" -eq 0 ] && grep -q "first: 5" "$work/out" ||
        { echo "FAIL: the installed ventrix-cli missed the simulator"; failures=$((failures + 1)); }
    "$prefix/bin/ventrix-cli" --version >"$work/out" 2>&1 || true
    grep -q "^libventrix.so .* at $(realpath "$lib_dir")/libventrix.so$" "$work/out" ||
        { echo "FAIL: installed ventrix-cli --version"; failures=$((failures + 1)); }
else
    : "${WINEPREFIX:?}"
    export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
    for n in $(seq 60 99); do
        [ -e "$WINEPREFIX/dosdevices/com$n" ] || [ -L "$WINEPREFIX/dosdevices/com$n" ] || break
    done
    link=$WINEPREFIX/dosdevices/com$n
    start_sim
    # The DLLs from the prefix's bin/, the reader library from its sim/ folder.
    rc=0
    WINEPATH="$(winepath -w "$prefix/bin");$(winepath -w "$prefix/bin/sim")" \
        wine "$work/consumer/consumer.exe" "$n" >"$work/out" 2>&1 || rc=$?
    expect_counters "CMake consumer under Wine" $rc
fi
[ "$failures" -eq 0 ] && echo "consumer: ok"
exit $((failures > 0))
