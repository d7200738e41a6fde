#!/usr/bin/env bash
# Cross-builds the plug-in as the Windows DLL xwdfilter.dll, with the stand-in
# kernel as xwdkernel.dll, in build-mingw/ (Debian's i686 MinGW-w64
# toolchain), and checks the DLLs' export and import tables.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-mingw

# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. "$root/scripts/lib/packages.sh"
ensure_packages g++-mingw-w64-i686-posix binutils-mingw-w64-i686 cmake ninja-build

# The host library and the libX11 oracle have no Windows build.
cmake -S "$root" -B "$build" -G Ninja --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
    -DXWD_BUILD_TESTS=ON -DXWD_BUILD_HOST=OFF -DXWD_ORACLE_TESTS=OFF \
    -DXWD_BUILD_BENCH=OFF -DXWD_BUILD_FUZZ=OFF >/dev/null
ninja -C "$build" --quiet

ctest --test-dir "$build" --output-on-failure
