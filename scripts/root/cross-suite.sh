#!/usr/bin/env bash
# Run by scripts/test-arch.sh inside a clean Debian 13 root, as root, with
# the tree at /src (read-only) and a work folder at /work: for each Debian
# architecture named, cross-builds the filter, the kernel, the host,
# xwdconv and the suite with Debian's cross compiler for it, and runs the
# suite under qemu-user, as a build daemon of that architecture would.
#
#   1. the cross toolchains, qemu-user and the build tools, once for all;
#   2. the architecture's libraries: its -dev packages through multiarch;
#      where the archive cannot give all of them (a package of the newest
#      build missing for that architecture, libc6 among them), the build
#      uses the cross toolchain's own C library, unpacks the packages the
#      archive has into a prefix, and cross-builds the rest from Debian's
#      source package into the same prefix;
#   3. GoogleTest from Debian's googletest sources, with the cross compiler;
#   4. the tree built, programs the suite starts by their path put behind a
#      qemu wrapper, and ctest run with each test program under qemu:
#      tests that measure the process's own peak memory are left out (they
#      would measure qemu) and timeouts are stretched for emulation;
#   5. xwdconv converts every real dump of the tree, and must write the same
#      bytes as the build of the machine outside (/reference/digests).
#
#   scripts/root/cross-suite.sh ARCH...
#   scripts/root/cross-suite.sh --one ARCH    (the tools installed: one architecture)
set -euo pipefail
shopt -s inherit_errexit

# shellcheck source-path=SCRIPTDIR/.. source=lib/quietly.sh
. "$(dirname "$0")/../lib/quietly.sh"
jobs=${XWD_JOBS:-$(nproc)}
# Emulated programs run several times slower than native ones.
timeout_factor=${XWD_TIMEOUT_FACTOR:-8}

# What the suite links against, as Debian names the development packages.
dev_packages=(libpng-dev zlib1g-dev libimagequant-dev libisal-dev libnetpbm-dev libx11-dev)
# The packages behind them, for the prefix: each development package and
# the run-time library it is for.
prefix_packages=(libpng-dev libpng16-16t64 zlib1g-dev zlib1g libimagequant-dev libimagequant0
    libisal-dev libisal2 libnetpbm-dev libnetpbm11t64 libx11-dev libx11-6 libxcb1-dev libxcb1
    libxau-dev libxau6 libxdmcp-dev libxdmcp6 libbsd0 libmd0)

# triplet ARCH / gnu_type ARCH / qemu_name ARCH: the folder name of ARCH's
# libraries (i386-linux-gnu), the prefix of its cross tools and the folder
# of their C library (i686-linux-gnu), and qemu-user's name of ARCH.
triplet() { dpkg-architecture -a "$1" -q DEB_HOST_MULTIARCH 2>/dev/null; }
gnu_type() { dpkg-architecture -a "$1" -q DEB_HOST_GNU_TYPE 2>/dev/null; }
qemu_name() {
    case $1 in
    amd64) echo x86_64 ;; arm64) echo aarch64 ;; armel | armhf) echo arm ;;
    i386) echo i386 ;; ppc64el) echo ppc64le ;; riscv64) echo riscv64 ;; s390x) echo s390x ;;
    *) return 1 ;;
    esac
}

# available PACKAGE:ARCH: whether ARCH's archive lists the package at all
# (ISA-L has no build for some architectures; the build then goes without).
available() {
    local policy
    policy=$(apt-cache policy "$1" 2>/dev/null)
    [[ $policy == *"Candidate: "* && $policy != *"Candidate: (none)"* ]]
}

# wanted_packages ARCH NAME...: the NAMEs ARCH has, as NAME:ARCH.
wanted_packages() {
    local arch=$1 name
    shift
    for name in "$@"; do
        ! available "$name:$arch" || echo "$name:$arch"
    done
}

# build_from_source ARCH PREFIX PACKAGE: Debian's source package of the
# binary PACKAGE, cross-built for ARCH and installed in PREFIX/usr.
build_from_source() {
    local arch=$1 prefix=$2 package=$3 source dir host libdir
    source=$(apt-cache showsrc "$package" | awk '/^Package:/ { print $2; exit }')
    host=$(gnu_type "$arch")
    libdir=/usr/lib/$(triplet "$arch")
    mkdir -p "/work/sources/$arch"
    (cd "/work/sources/$arch" && quietly apt-get source -q "$source")
    dir=$(find "/work/sources/$arch" -mindepth 1 -maxdepth 1 -type d -name "${source%%[0-9]*}*" | head -n 1)
    step "$arch: $package is missing from the archive: cross-building $(basename "$dir") from Debian's source"
    case $source in
    zlib)
        (cd "$dir" && CHOST=$host CC=$host-gcc quietly ./configure --prefix=/usr --libdir="$libdir" &&
            quietly make -j "$jobs" && quietly make install DESTDIR="$prefix")
        ;;
    libpng1.6)
        (cd "$dir" && quietly ./configure --host="$host" --prefix=/usr --libdir="$libdir" \
            CPPFLAGS="-I$prefix/usr/include" LDFLAGS="-L$prefix$libdir" &&
            quietly make -j "$jobs" && quietly make install DESTDIR="$prefix")
        ;;
    *)
        echo "error: $package:$arch is missing from the archive and no source build is known for $source" >&2
        return 1
        ;;
    esac
}

# make_prefix ARCH PREFIX: ARCH's libraries unpacked into PREFIX where the
# archive has them, built from source where it does not.
make_prefix() {
    local arch=$1 prefix=$2 package debs=/work/debs/$1
    mkdir -p "$debs" "$prefix"
    local wanted missing=()
    mapfile -t wanted < <(wanted_packages "$arch" "${prefix_packages[@]}")
    # In one go: apt fetches what it can and names each file it could not
    # (.../NAME_VERSION_ARCH.deb).
    if ! (cd "$debs" && apt-get download -q "${wanted[@]}" >"$log" 2>&1); then
        mapfile -t missing < <(sed -n 's|^E: Failed to fetch .*/\([^/_]*\)_[^/]*\.deb .*|\1|p' "$log" | sort -u)
        [ "${#missing[@]}" -gt 0 ] || {
            cat "$log" >&2
            return 1
        }
    fi
    for package in "$debs"/*.deb; do
        dpkg-deb -x "$package" "$prefix"
    done
    [ "${#missing[@]}" -eq 0 ] || step "$arch: the archive does not serve ${missing[*]}"
    # A development package the archive lacks is built with its library.
    local source built=" "
    for package in "${missing[@]}"; do
        source=$(apt-cache showsrc "$package" | awk '/^Package:/ { print $2; exit }')
        [[ $built == *" $source "* ]] && continue
        built+="$source "
        build_from_source "$arch" "$prefix" "$package"
    done
}

install_tools() {
    local arch tools=(cmake ninja-build pkgconf qemu-user googletest libcli11-dev nlohmann-json3-dev
        x11proto-dev dpkg-dev file pngcheck)
    for arch in "$@"; do
        dpkg --add-architecture "$arch"
        tools+=("crossbuild-essential-$arch")
    done
    # Source packages come from the same archive as the binary ones.
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/sources.list
    quietly apt-get update
    quietly apt-get install -y --no-install-recommends "${tools[@]}"
    step "cross toolchains: $(for a in "$@"; do dpkg-query -W -f='${Package} ${Version} ' "g++-$(gnu_type "$a")"; done)"
}

# libraries ARCH: installs or makes ARCH's libraries; prints the prefix
# they are in ("" for the root itself).
libraries() {
    local arch=$1 wanted
    mapfile -t wanted < <(wanted_packages "$arch" "${dev_packages[@]}")
    if apt-get install -y --no-install-recommends "${wanted[@]}" >"$log" 2>&1; then
        step "$arch: ${wanted[*]} installed through multiarch" >&2
        echo ""
        return 0
    fi
    grep -E '^(E|Err):|404' "$log" | head -n 6 | sed "s/^/    $arch: /" >&2
    step "$arch: the archive cannot install ${wanted[*]}: the cross toolchain's C library and a prefix instead" >&2
    make_prefix "$arch" "/work/prefix-$arch" >&2
    echo "/work/prefix-$arch"
}

# wrap PROGRAM EMULATOR...: PROGRAM, which the suite starts by its path,
# run under the emulator from now on.
wrap() {
    local program=$1
    shift
    [ -f "$program" ] || return 0
    mv "$program" "$program.target"
    # shellcheck disable=SC2016 # $0 and $@ are the wrapper's own
    printf '#!/bin/sh\nexec %s "$0.target" "$@"\n' "$*" >"$program"
    chmod +x "$program"
}

cross_suite() {
    local arch=$1 host tools prefix build=/work/build-$1 qemu
    host=$(triplet "$arch")
    tools=$(gnu_type "$arch")
    qemu=/usr/bin/qemu-$(qemu_name "$arch")
    prefix=$(libraries "$arch")
    # The cross toolchain's own C library, and the prefix's libraries, for
    # the programs run under qemu.
    local libs=/usr/$tools/lib
    [ -z "$prefix" ] || libs+=":$prefix/usr/lib/$host"
    local emulator="$qemu;-L;/usr/$tools;-E;LD_LIBRARY_PATH=$libs"

    cat >"/work/toolchain-$arch.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR $(dpkg-architecture -a "$arch" -q DEB_HOST_GNU_CPU 2>/dev/null))
set(CMAKE_C_COMPILER $tools-gcc)
set(CMAKE_CXX_COMPILER $tools-g++)
set(CMAKE_LIBRARY_ARCHITECTURE $host)
set(CMAKE_CROSSCOMPILING_EMULATOR "$emulator")
set(CMAKE_FIND_ROOT_PATH "$prefix")
set(PKG_CONFIG_EXECUTABLE pkgconf)
EOF
    # pkg-config reads the architecture's own .pc files alone.
    export PKG_CONFIG_LIBDIR=$prefix/usr/lib/$host/pkgconfig:$prefix/usr/share/pkgconfig
    if [ -n "$prefix" ]; then
        export PKG_CONFIG_SYSROOT_DIR=$prefix
        # The prefix is searched as the root's /usr would be: its headers
        # by every compile, its libraries by each other at link time.
        cat >>"/work/toolchain-$arch.cmake" <<EOF
set(CMAKE_C_FLAGS_INIT "-isystem $prefix/usr/include")
set(CMAKE_CXX_FLAGS_INIT "-isystem $prefix/usr/include")
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,-rpath-link,$prefix/usr/lib/$host)
EOF
    fi
    # shellcheck source-path=SCRIPTDIR source=../lib/googletest.sh
    . /src/scripts/lib/googletest.sh
    quietly ensure_googletest "/work/toolchain-$arch.cmake" "/work/googletest-$arch"

    # The native build's code (-O2), without its debug information, which
    # only costs compile time here.
    quietly cmake -S /src -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
        -DCMAKE_TOOLCHAIN_FILE="/work/toolchain-$arch.cmake" \
        -DGTest_DIR="/work/googletest-$arch/lib/cmake/GTest" \
        -DXWD_BUILD_TESTS=ON -DXWD_BUILD_HOST=ON -DXWD_BUILD_HOSTS=OFF -DXWD_ORACLE_TESTS=OFF \
        -DXWD_BUILD_BENCH=OFF -DXWD_BUILD_FUZZ=OFF -DXWD_TEST_TIMEOUT_FACTOR="$timeout_factor"
    quietly cmake --build "$build" -j "$jobs"
    step "$arch: built with $tools-g++ $(grep -o 'XWD_INFLATE_LIBRARY_USED:[^=]*=.*' "$build/CMakeCache.txt" | cut -d= -f2 | sed 's/^/(inflate: /; s/$/)/')"
    local program
    for program in tool/xwdconv tests/readers/reader_picture tests/decode_digest/xwd_decode_digest; do
        wrap "$build/$program" "$qemu" -L "/usr/$tools" -E "LD_LIBRARY_PATH=$libs"
    done
    file -b "$build/tool/xwdconv.target" 2>/dev/null | cut -d, -f1-2 | sed "s/^/  $arch: xwdconv is /" || true
    if ! ctest --test-dir "$build" --output-on-failure -j "$jobs" --label-exclude peak-memory >"$log" 2>&1; then
        grep -E -A 40 '(Failed|\*\*\*Timeout|Exception)' "$log" | head -n 200
        tail -n 40 "$log"
        echo "$arch: the suite fails under qemu" >&2
        return 1
    fi
    step "$arch: $(grep -E '^[0-9]+% tests passed' "$log") under $(basename "$qemu")"
    same_bytes_as_native "$arch" "$build/tool/xwdconv"
}

# same_bytes_as_native ARCH XWDCONV: XWDCONV writes what this machine's
# build wrote for every real dump of the tree (/reference/digests).
same_bytes_as_native() {
    local arch=$1 xwdconv=$2 digests=/work/digests-$1
    [ -f /reference/digests ] || return 0
    bash /src/scripts/lib/conversion_digests.sh "$xwdconv" /src "/work/outputs-$arch" >"$digests"
    if ! diff -u /reference/digests "$digests" >"$log"; then
        head -n 60 "$log"
        echo "$arch: xwdconv writes other bytes than this machine's build for the files above" >&2
        return 1
    fi
    step "$arch: xwdconv wrote the same bytes as this machine's build in $(grep -c '^[0-9a-f]\{64\} ' "$digests") conversions"
}

if [ "${1:-}" = --one ]; then
    cross_suite "$2"
    exit
fi
install_tools "$@"
# Each architecture in a process of its own: one that fails stops at its
# first fault, and the others still run.
status=0
for arch in "$@"; do
    bash "$0" --one "$arch" || status=1
done
exit $status
