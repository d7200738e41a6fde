#!/usr/bin/env bash
# The XWD hosts as their users meet them, from a fresh `cmake --install`
# prefix: a GTK program (gdk-pixbuf), a Qt program, a Python program
# (Pillow), the thumbnailer, and eog under an Xvfb started here.
#   - every real fixture in tests/data/ opens to libX11's pixels, by
#     content alone too (no extension), and every X10 fixture in
#     tests/data/x10/ to the picture stored beside it;
#   - a picture saved through each host reads back right through libX11;
#   - the hostile fuzz corpus gives errors, never a crash; the gdk-pixbuf
#     and Qt hosts again under AddressSanitizer;
#   - eog shows an XWD file: a screenshot (xwd -root) holds its pixels;
#   - gdk-pixbuf-thumbnailer writes a PNG thumbnail of one.
# The Debian packages are tested by scripts/test-debian.sh.
#
#   scripts/test-hosts.sh [--no-asan]
set -euo pipefail
cd "$(dirname "$0")/.."

asan=1
for option in "$@"; do
    case $option in
    --no-asan) asan=0 ;;
    *) echo "unknown option: $option" >&2; exit 2 ;;
    esac
done

scripts/install-deps.sh build test
# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. scripts/lib/packages.sh
# shellcheck source-path=SCRIPTDIR source=lib/host_tests.sh
. scripts/lib/host_tests.sh
ensure_packages qt6-base-dev libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin eog python3-pil \
    xvfb x11-apps dbus dpkg-dev
# shellcheck source-path=SCRIPTDIR source=lib/host_checks.sh
. scripts/lib/host_checks.sh

work=$(mktemp -d)
cleanup() {
    stop_started
    rm -rf "$work"
}
trap cleanup EXIT

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
query_loaders=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
system_loaders=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
fixtures=(tests/data/*.xwd)
x10_fixtures=(tests/data/x10/*.xwd)
hostile=(fuzz/corpus/load/* fuzz/corpus/info/* fuzz/regressions/load/*)

# ---- Build, and install into a fresh prefix ----

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXWD_REQUIRE_HOSTS=ON >/dev/null
cmake --build build
tools=$PWD/build/tests/toolkits

# install_prefix BUILD PREFIX: installs, and writes the loader cache that
# gdk-pixbuf reads for the prefix: the system's loaders and the prefix's.
install_prefix() {
    cmake --install "$1" --prefix "$2" >/dev/null
    "$query_loaders" "$system_loaders"/*.so \
        "$2/lib/$multiarch/gdk-pixbuf-2.0/2.10.0/loaders/libpixbufloader-xwd.so" \
        >"$2/loaders.cache"
    update-mime-database "$2/share/mime" >/dev/null 2>&1
}
use_prefix() {
    export GDK_PIXBUF_MODULE_FILE=$1/loaders.cache
    export XDG_DATA_DIRS=$1/share:/usr/local/share:/usr/share
    export QT_PLUGIN_PATH=$1/lib/$multiarch/qt6/plugins
    export PYTHONPATH=$1/lib/python3/dist-packages
}
export QT_QPA_PLATFORM=offscreen

prefix=$work/prefix
install_prefix build "$prefix"
use_prefix "$prefix"

# The bits per pixel the filter delivers, from the installed xwdconv.
bits_of() { "$prefix/bin/xwdconv" info "$1" | sed -E 's/.* ([0-9]+) bits per pixel.*/\1/'; }

# ---- The C boundary, for a new host: headers, kernel and plug-in by pkg-config ----

c_host_builds "$prefix/lib/$multiarch/pkgconfig"

# ---- Every fixture, through every host ----

pictures=$work/pictures
mkdir -p "$pictures"
# loads_right FIXTURE KIND MODE JUDGE...: FIXTURE loaded through gdk-pixbuf
# (file and incremental), Qt (a KIND QImage) and Pillow (mode MODE), each
# picture judged by JUDGE PICTURE; each failure is said, and the status is
# 1 if there was one.
loads_right() {
    local fixture=$1 kind=$2 mode=$3 name bad=0
    shift 3
    name=$(basename "$fixture" .xwd)
    "$tools/pixbuf_host" load "$fixture" "$pictures/$name.gdk.ppm" &&
        "$@" "$pictures/$name.gdk.ppm" ||
        { fail "gdk-pixbuf file load of $name"; bad=1; }
    "$tools/pixbuf_host" stream "$fixture" "$pictures/$name.stream.ppm" &&
        "$@" "$pictures/$name.stream.ppm" ||
        { fail "gdk-pixbuf incremental load of $name"; bad=1; }
    [ "$("$tools/qt_host" load "$fixture" "$pictures/$name.qt.ppm" | cut -d' ' -f1,2)" = "xwd $kind" ] &&
        "$@" "$pictures/$name.qt.ppm" ||
        { fail "Qt load of $name (want a $kind QImage)"; bad=1; }
    [ "$(pillow_host load "$fixture" "$pictures/$name.pil.ppm" | cut -d' ' -f1,2)" = "XWD $mode" ] &&
        "$@" "$pictures/$name.pil.ppm" ||
        { fail "Pillow load of $name (want mode $mode)"; bad=1; }
    return $bad
}

check_fixtures() {
    local fixture kind mode bad=0
    for fixture in "${fixtures[@]}"; do
        if [ "$(bits_of "$fixture")" -le 8 ]; then kind=indexed8 mode=P; else kind=rgb32 mode=RGB; fi
        loads_right "$fixture" $kind $mode "$tools/xwd_expected" check "$fixture" || bad=1
    done
    [ $bad -ne 0 ] || pass "${#fixtures[@]} fixtures to libX11's pixels through gdk-pixbuf (file and incremental), Qt and Pillow"
}
check_fixtures

# The X10 fixtures, which libX11 cannot read: each to the picture its
# generator stored beside it (NAME.ppm), exactly.
check_x10_fixtures() {
    local fixture bad=0
    for fixture in "${x10_fixtures[@]}"; do
        loads_right "$fixture" indexed8 P "$tools/xwd_expected" same "${fixture%.xwd}.ppm" || bad=1
    done
    [ $bad -ne 0 ] || pass "${#x10_fixtures[@]} X10 fixtures to their stored pictures through gdk-pixbuf (file and incremental), Qt and Pillow"
}
check_x10_fixtures

# Size and format from the header alone, and files found by content.
sizes() {
    local fixture=tests/data/im_palette.xwd before=$failures
    cp "$fixture" "$work/no-extension"
    [ "$("$tools/pixbuf_host" size "$fixture")" = "xwd 61 45" ] || fail "gdk-pixbuf file info"
    [ "$("$tools/qt_host" size "$work/no-extension")" = "xwd 61 45 indexed8" ] ||
        fail "Qt size and format by the probe"
    "$tools/pixbuf_host" load "$work/no-extension" "$work/no-extension.ppm" &&
        "$tools/xwd_expected" check "$fixture" "$work/no-extension.ppm" ||
        fail "gdk-pixbuf by content"
    pillow_host load "$work/no-extension" "$work/no-extension-pil.ppm" >/dev/null &&
        "$tools/xwd_expected" check "$fixture" "$work/no-extension-pil.ppm" ||
        fail "Pillow by the probe"
    [ $failures -ne $before ] || pass "size without pixels, and files without extension, in every host"
}
sizes

# ---- Saving through every host, read back by libX11 ----

saves() {
    local source name kind mode bad=0 saved
    saved=$work/saved
    mkdir -p "$saved"
    for name in im_truecolor im_palette im_grey im_bilevel; do
        source=$pictures/$name.gdk.ppm
        for kind in rgb rgba; do
            "$tools/pixbuf_host" save "$source" "$saved/$name.$kind.gdk.xwd" $kind &&
                "$tools/xwd_expected" check "$saved/$name.$kind.gdk.xwd" "$source" ||
                { fail "gdk-pixbuf save of $name as $kind"; bad=1; }
        done
        for kind in rgb32 argb32 indexed8; do
            "$tools/qt_host" save "$source" "$saved/$name.$kind.qt.xwd" $kind "$saved/$name.$kind.qt.ppm" &&
                "$tools/xwd_expected" check "$saved/$name.$kind.qt.xwd" "$saved/$name.$kind.qt.ppm" ||
                { fail "Qt save of $name as $kind"; bad=1; }
        done
        for mode in 1 L P RGB RGBA; do
            pillow_host save "$source" "$saved/$name.$mode.pil.xwd" $mode "$saved/$name.$mode.pil.ppm" &&
                "$tools/xwd_expected" check "$saved/$name.$mode.pil.xwd" "$saved/$name.$mode.pil.ppm" ||
                { fail "Pillow save of $name in mode $mode"; bad=1; }
        done
    done
    [ $bad -ne 0 ] || pass "saved through gdk-pixbuf (RGB, RGBA), Qt (RGB32, ARGB32, Indexed8) and Pillow (1, L, P, RGB, RGBA), read back by libX11"
}
saves

# ---- Hostile files: an error, never a crash ----

# The fixtures cut short, and the fuzz corpus.
cut_fixtures "$work/cut" "${fixtures[@]}" "${x10_fixtures[@]}"
hostile+=("$work"/cut/*)

survive() {
    local label=$1
    "$tools/pixbuf_host" survive "${hostile[@]}" || fail "gdk-pixbuf on hostile files ($label)"
    "$tools/qt_host" survive "${hostile[@]}" || fail "Qt on hostile files ($label)"
}
survive plain
pillow_host survive "${hostile[@]}" >/dev/null || fail "Pillow on hostile files"
pass "${#hostile[@]} hostile files through gdk-pixbuf, Qt and Pillow"

if [ $asan -eq 1 ]; then
    # The same hosts built with AddressSanitizer and UndefinedBehaviorSanitizer
    # (the folder and flags of scripts/test-sanitizers.sh, so that the two
    # share their work), installed into a prefix of their own.
    scripts/install-deps.sh fuzz
    flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DXWD_BUILD_TESTS=ON -DXWD_BUILD_FUZZ=OFF -DXWD_BUILD_BENCH=OFF -DXWD_REQUIRE_HOSTS=ON \
        "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
        "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" >/dev/null
    cmake --build build-asan --target xwdconv xwdfilter pixbufloader-xwd qxwd pillow_xwd file-xwd-filter xwd-glycin-loader \
        xwd-glycin2-loader pixbuf_host qt_host xwd_expected
    asan_prefix=$work/asan-prefix
    cmake --install build-asan --prefix "$asan_prefix" >/dev/null
    update-mime-database "$asan_prefix/share/mime" >/dev/null 2>&1
    # gdk-pixbuf-query-loaders has no sanitizer runtime to load an
    # instrumented loader with: its entry is the plain one's, moved.
    sed "s|$prefix/|$asan_prefix/|" "$prefix/loaders.cache" >"$asan_prefix/loaders.cache"
    use_prefix "$asan_prefix"
    tools=$PWD/build-asan/tests/toolkits
    # Leaks are the toolkits' own at exit (type systems, caches); the
    # sanitizer suite checks the host library's.
    # A hostile header may ask for a bitmap larger than memory; the
    # toolkits then get no memory and report it, as without the sanitizer.
    export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    before=$failures
    survive AddressSanitizer
    for fixture in "${fixtures[@]}" "${x10_fixtures[@]}"; do
        "$tools/pixbuf_host" stream "$fixture" "$work/asan.ppm" &&
            "$tools/qt_host" load "$fixture" "$work/asan.ppm" >/dev/null ||
            fail "AddressSanitizer load of $fixture"
    done
    [ $failures -ne $before ] ||
        pass "hostile files and fixtures through gdk-pixbuf and Qt under AddressSanitizer"
    unset ASAN_OPTIONS UBSAN_OPTIONS
    use_prefix "$prefix"
    tools=$PWD/build/tests/toolkits
fi

# ---- The thumbnailer entry ----

thumbnail "$prefix/share/thumbnailers/xwd.thumbnailer"

# ---- eog under Xvfb ----

start_xvfb "$work"
eog_shows "$PWD/tests/data/im_truecolor.xwd" "prefix"

if [ $failures -ne 0 ]; then
    echo "$failures host check(s) failed"
    exit 1
fi
echo "all host checks passed"
