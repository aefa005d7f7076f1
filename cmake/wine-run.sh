#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest. The prefix comes from WINEPREFIX, which the
# test fixture creates once per run (tests/wine/prefix.sh).
set -eu
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"
