#!/usr/bin/env bash
# Builds the filter, the stand-in kernel and the whole test suite for 32-bit
# x86 in build-i686/ and runs the suite. The host records are laid out for a
# 32-bit host, so this is the build whose layout is the interface.
#
# GoogleTest is compiled for this build from the sources that Debian's
# googletest package ships, into build-i686/googletest-prefix.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-i686
prefix=$build/googletest-prefix
toolchain=$root/cmake/toolchain-i686-linux.cmake

# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. "$root/scripts/lib/packages.sh"
# shellcheck source-path=SCRIPTDIR source=lib/googletest.sh
. "$root/scripts/lib/googletest.sh"
ensure_packages g++-multilib googletest cmake ninja-build
ensure_googletest "$toolchain" "$prefix"

# No host library and no libX11 oracle: neither has a 32-bit build here.
cmake -S "$root" -B "$build" -G Ninja --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DGTest_DIR="$prefix/lib/cmake/GTest" \
    -DXWD_BUILD_TESTS=ON -DXWD_BUILD_HOST=OFF -DXWD_ORACLE_TESTS=OFF \
    -DXWD_BUILD_BENCH=OFF -DXWD_BUILD_FUZZ=OFF >/dev/null
ninja -C "$build" --quiet

# The plug-in itself must be 32-bit, not just the test programs.
for library in "$build/filter/libxwdfilter.so" "$build/kernel/libxwdkernel.so"; do
    if ! readelf -h "$library" | grep -q 'Class:[[:space:]]*ELF32'; then
        echo "error: $library is not a 32-bit ELF file" >&2
        exit 1
    fi
done

ctest --test-dir "$build" --output-on-failure
