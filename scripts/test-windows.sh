#!/usr/bin/env bash
# Cross-builds the plug-in as the Windows DLL xwdfilter.dll, with the stand-in
# kernel as xwdkernel.dll, in build-mingw/ (Debian's i686 MinGW-w64
# toolchain), checks the DLLs' export and import tables, and runs a small
# Windows host on them under wine.
#
# usage: scripts/test-windows.sh [--no-wine]
#   --no-wine  only the table checks: no wine, and no i386 packages
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-mingw
wine=ON
if [ "${1:-}" = "--no-wine" ]; then
    wine=OFF
elif [ $# -ne 0 ]; then
    echo "usage: $0 [--no-wine]" >&2
    exit 2
fi

# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. "$root/scripts/lib/packages.sh"
ensure_packages g++-mingw-w64-i686-posix binutils-mingw-w64-i686 cmake ninja-build
if [ "$wine" = ON ]; then
    # wine runs 32-bit Windows programs with its i386 build.
    ensure_architecture i386
    ensure_packages wine wine32:i386
fi

# The host library and the libX11 oracle have no Windows build.
cmake -S "$root" -B "$build" -G Ninja --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
    -DXWD_BUILD_TESTS=ON -DXWD_BUILD_HOST=OFF -DXWD_ORACLE_TESTS=OFF \
    -DXWD_BUILD_BENCH=OFF -DXWD_BUILD_FUZZ=OFF -DXWD_WINE_TESTS=$wine >/dev/null
ninja -C "$build" --quiet

ctest --test-dir "$build" --output-on-failure
