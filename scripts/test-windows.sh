#!/usr/bin/env bash
# Cross-builds the plug-in as the Windows DLL xwdfilter.dll, with the stand-in
# kernel as xwdkernel.dll, in build-mingw/ (Debian's i686 MinGW-w64
# toolchain), checks the DLLs' export and import tables, and runs the
# filter's test suites and a small Windows host on them under wine.
#
# GoogleTest is compiled for this build from the sources that Debian's
# googletest package ships, into build-mingw/googletest-prefix.
#
# usage: scripts/test-windows.sh [--no-wine]
#   --no-wine  build everything, run only the table checks: no wine, and no
#              i386 packages
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-mingw
prefix=$build/googletest-prefix
toolchain=$root/cmake/toolchain-mingw-i686.cmake
wine=ON
if [ "${1:-}" = "--no-wine" ]; then
    wine=OFF
elif [ $# -ne 0 ]; then
    echo "usage: $0 [--no-wine]" >&2
    exit 2
fi

# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. "$root/scripts/lib/packages.sh"
# shellcheck source-path=SCRIPTDIR source=lib/googletest.sh
. "$root/scripts/lib/googletest.sh"
ensure_packages g++-mingw-w64-i686-posix binutils-mingw-w64-i686 googletest cmake ninja-build
if [ "$wine" = ON ]; then
    # wine runs 32-bit Windows programs with its i386 build.
    ensure_architecture i386
    ensure_packages wine wine32:i386
fi

ensure_googletest "$toolchain" "$prefix"

if [ "$wine" = ON ]; then
    # A wine prefix of this run's own, in a fresh temporary folder, and one
    # wineserver for it that stays up from the first test listing during
    # the build to the last test: no program waits for a server to start,
    # and none finds a prefix half made. Both go when the script ends.
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/xwd-wine.XXXXXX")
    export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"
    stop_wine() {
        wineserver -k 2>/dev/null || true
        rm -rf "$WINEPREFIX"
    }
    trap stop_wine EXIT
    # An interrupted run ends through the EXIT trap too.
    trap 'exit 130' INT
    trap 'exit 143' TERM
    # No display is used, even where one is set: the test programs are
    # console programs, and wine's start-up dialogs are off
    # (WINEDLLOVERRIDES).
    unset DISPLAY WAYLAND_DISPLAY
    wineserver -p
    # To a file, not a pipe: the services wineboot starts keep its output
    # open as long as the server runs.
    if ! wineboot -i >"$WINEPREFIX/wineboot.log" 2>&1; then
        echo "wineboot could not make the wine prefix:" >&2
        cat "$WINEPREFIX/wineboot.log" >&2
        exit 1
    fi
fi

# The Linux build whose decoding the Windows one must match, file for
# file (tests/decode_digest): its digest program is all that is built.
linux_digest=
if [ "$wine" = ON ]; then
    ensure_packages g++ libgtest-dev
    cmake -S "$root" -B "$build/linux" -G Ninja --log-level=WARNING \
        -DXWD_BUILD_TESTS=ON -DXWD_BUILD_HOST=OFF -DXWD_ORACLE_TESTS=OFF \
        -DXWD_BUILD_BENCH=OFF -DXWD_BUILD_FUZZ=OFF >/dev/null
    ninja -C "$build/linux" --quiet xwd_decode_digest
    linux_digest=$build/linux/tests/decode_digest/xwd_decode_digest
fi

# The host library and the libX11 oracle have no Windows build.
cmake -S "$root" -B "$build" -G Ninja --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DGTest_DIR="$prefix/lib/cmake/GTest" -DXWD_LINUX_DECODE_DIGEST="$linux_digest" \
    -DXWD_BUILD_TESTS=ON -DXWD_BUILD_HOST=OFF -DXWD_ORACLE_TESTS=OFF \
    -DXWD_BUILD_BENCH=OFF -DXWD_BUILD_FUZZ=OFF -DXWD_WINE_TESTS=$wine >/dev/null
ninja -C "$build" --quiet

# A Windows program that hangs under wine fails its test after five
# minutes instead of holding the run.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
