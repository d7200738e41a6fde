#!/usr/bin/env bash
# Installs the Debian packages that building and testing need; packages
# already present are left alone, so a second run costs nothing.
#   scripts/install-deps.sh [group...]   groups: build (default), test, fuzz, bench, roots, lint
set -euo pipefail

declare -A groups=(
    [build]="cmake ninja-build g++ pkg-config libpng-dev zlib1g-dev libisal-dev libcli11-dev libimagequant-dev nlohmann-json3-dev"
    [test]="googletest libgtest-dev libx11-dev imagemagick xvfb x11-apps graphicsmagick netpbm libnetpbm-dev ffmpeg pngcheck libgimp2.0-dev"
    [fuzz]="clang libclang-rt-14-dev libgdk-pixbuf-2.0-dev qt6-base-dev libx11-dev libnetpbm-dev libgimp2.0-dev"
    [bench]="libbenchmark-dev hyperfine time jq ffmpeg netpbm graphicsmagick imagemagick gimp libgimp2.0-dev"
    [roots]="mmdebstrap bubblewrap"
    [lint]="clang-format clang-tidy cppcheck clang libbenchmark-dev g++-mingw-w64-i686-posix binutils-mingw-w64-i686 libgdk-pixbuf-2.0-dev qt6-base-dev libgimp2.0-dev libnetpbm-dev emscripten"
)

wanted=()
for group in "${@:-build}"; do
    [[ -n "${groups[$group]:-}" ]] || { echo "unknown group: $group" >&2; exit 2; }
    read -r -a names <<<"${groups[$group]}"
    wanted+=("${names[@]}")
done

# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. "$(dirname "$0")/lib/packages.sh"
ensure_packages "${wanted[@]}"
