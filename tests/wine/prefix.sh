#!/usr/bin/env bash
# Makes sure the Wine prefix DIR exists and is initialised; safe to call from parallel tests.
set -eu
dir=$1
mkdir -p "$dir"
exec 9>"$dir.lock"
flock 9
if [ ! -f "$dir/.ready" ]; then
    WINEPREFIX=$dir WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wineboot -i >/dev/null 2>&1
    WINEPREFIX=$dir wineserver -w
    touch "$dir/.ready"
fi
