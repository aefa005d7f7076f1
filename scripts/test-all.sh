#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

presets=(linux windows-x86 windows-x64 linux-asan)
for p in "${presets[@]}"; do
    echo "== build $p"
    cmake --preset "$p" >/dev/null
    cmake --build --preset "$p"
done

# The release archives, for the native tests' self-test of them (built trees: only the packing
# is new work). --dirty: a working tree with local changes is tested too.
echo "== release archives"
scripts/release.sh --dirty
export FEE_RELEASE_REQUIRED=1

status=0
for p in "${presets[@]}"; do
    echo "== test $p"
    ctest --preset "$p" || status=1
done

echo "== lint"
scripts/lint.sh || status=1
exit $status
