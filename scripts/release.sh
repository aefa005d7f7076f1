#!/usr/bin/env bash
# Builds what ships of every target and writes the release: one archive per target and its
# -symbols twin, and a Debian package of the Linux build, gathered with a SHA256SUMS file in
# build/release/ (nothing is written into the sources). The test programs are not built.
#
#   scripts/release.sh           from a clean checkout: refuses a tree with local changes
#   scripts/release.sh --dirty   the same archives from a tree with local changes (for tests;
#                                what it makes is not a release)
#   scripts/release.sh -j N      N build jobs at once (default: the build tool's own choice)
#
# The version is the CMake project version; the archives are
# ventrix-tagwell-<version>-{windows-x86,windows-x64}.zip and -linux-x86_64.tar.gz.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/release.sh [--dirty] [-j N]"
dirty=no
jobs=()
while [ $# -gt 0 ]; do
    case $1 in
        --dirty) dirty=yes ;;
        -j | --jobs)
            [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
            jobs=(-j "$2"); shift ;;
        -j*) jobs=(-j "${1#-j}") ;;
        --jobs=*) jobs=(-j "${1#--jobs=}") ;;
        -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
    shift
done
if [ ${#jobs[@]} -gt 0 ] && ! [[ ${jobs[1]} =~ ^[1-9][0-9]*$ ]]; then
    echo "release: -j takes a number of jobs, not '${jobs[1]}'" >&2
    exit 2
fi
if [ "$dirty" = no ] && [ -n "$(git status --porcelain 2>/dev/null)" ]; then
    echo "release: the tree has local changes (git status); commit them or use --dirty" >&2
    exit 1
fi

presets=(linux windows-x86 windows-x64)
for p in "${presets[@]}"; do
    echo "== build $p"
    cmake --preset "$p" >/dev/null
    # The archive's inputs are every file that ships (the Debian package installs the same).
    cmake --build --preset "$p" --target archive "${jobs[@]}"
done
echo "== Debian package"
(cd build/linux && cpack --config CPackConfig.cmake >/dev/null)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux/CMakeCache.txt)
out=build/release
rm -rf "$out"
mkdir -p "$out"
for p in "${presets[@]}"; do
    cp build/"$p"/release/ventrix-tagwell-"$version"-* "$out"/
done
cp build/linux/release/ventrix-tagwell_"$version"_*.deb "$out"/
(cd "$out" && sha256sum ventrix-tagwell-"$version"-* ventrix-tagwell_"$version"_*.deb >SHA256SUMS)
echo "== release $version in $out"
(cd "$out" && ls -l --time-style=+ ventrix-tagwell* | awk '{print $5, $NF}')
