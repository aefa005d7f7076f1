#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when something is missing, and says
# which ones it installs.
#
#   scripts/install-deps.sh          everything: build, tests, lint, browser tests
#   scripts/install-deps.sh --demo   what scripts/demo.sh needs: the toolchains and Wine
set -euo pipefail

demo=(cmake ninja-build g++ googletest libgtest-dev python3 g++-mingw-w64-i686-posix
      g++-mingw-w64-x86-64-posix binutils-mingw-w64 wine wine32:i386 wine64 socat
      nlohmann-json3-dev jq llvm)
rest=(clang clang-format clang-tidy libbenchmark-dev libserial-dev libclang-rt-14-dev valgrind
      xvfb fonts-wqy-microhei locales imagemagick x11-apps x11-utils xdotool fonts-wine
      python3-pytest mono-mcs mono-runtime chromium chromium-driver
      python3-selenium ser2net python3-serial pkgconf lld)
case ${1:-} in
    "") pkgs=("${demo[@]}" "${rest[@]}") ;;
    --demo) pkgs=("${demo[@]}") ;;
    *) echo "usage: scripts/install-deps.sh [--demo]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then $SUDO dpkg --add-architecture i386; fi
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
