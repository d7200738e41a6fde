#!/usr/bin/env bash
# Installs the Debian packages that building and testing need; packages
# already present are left alone, so a second run costs nothing.
#   scripts/install-deps.sh [group...]   groups: build (default), test, cross, fuzz, bench
set -euo pipefail

declare -A groups=(
    [build]="cmake ninja-build g++ pkg-config libpng-dev libcli11-dev libimagequant-dev"
    [test]="googletest libgtest-dev libx11-dev imagemagick"
    [cross]="g++-multilib gcc-multilib mingw-w64 binutils-mingw-w64-i686 googletest"
    [fuzz]="clang libclang-rt-14-dev"
    [bench]="libbenchmark-dev hyperfine time ffmpeg netpbm graphicsmagick"
)

wanted=()
for group in "${@:-build}"; do
    [[ -n "${groups[$group]:-}" ]] || { echo "unknown group: $group" >&2; exit 2; }
    for package in ${groups[$group]}; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            wanted+=("$package")
    done
done
[[ ${#wanted[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "installing: ${wanted[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${wanted[@]}" >/dev/null
