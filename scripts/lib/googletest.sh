# shellcheck shell=bash
# Sourced by the platform scripts: compiles GoogleTest for a build whose
# target the system's own GoogleTest does not serve (32-bit x86, Windows),
# from the sources that Debian's googletest package ships in
# /usr/src/googletest. The package must be installed first.

# ensure_googletest TOOLCHAIN_FILE PREFIX: GoogleTest compiled with the
# toolchain and installed in PREFIX, once; PREFIX/lib/cmake/GTest is then
# the build's GTest_DIR. The library's own build tree is PREFIX-build.
ensure_googletest() {
    local toolchain=$1 prefix=$2
    if [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
        return 0
    fi
    echo "building GoogleTest with $(basename "$toolchain")"
    # The test programs use GoogleTest alone, not its mocking library.
    cmake -S /usr/src/googletest -B "$prefix-build" -G Ninja --log-level=WARNING \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
    ninja -C "$prefix-build" --quiet install >/dev/null
}
