#!/usr/bin/env bash
# The glycin checks, run by scripts/test-glycin.sh as root in an overlay of
# a clean root of a Debian release with glycin (Debian 13's glycin 1, or
# unstable's glycin 2), the tree at /src (read only) and a scratch folder
# at /work. What it installs from Debian, it installs here; the loaders and
# the filter are built from the tree and installed into /usr
# (scripts/lib/glycin_root.sh), or installed from the project's packages
# at /debs where scripts/test-glycin.sh --packages put them.
set -euo pipefail
cd /src
# shellcheck source-path=SCRIPTDIR/../.. source=scripts/lib/host_tests.sh
. scripts/lib/host_tests.sh
# shellcheck source-path=SCRIPTDIR/../.. source=scripts/lib/glycin_package_check.sh
. scripts/lib/glycin_package_check.sh
# shellcheck source-path=SCRIPTDIR/../.. source=scripts/lib/glycin_root.sh
. scripts/lib/glycin_root.sh
# shellcheck source-path=SCRIPTDIR/../.. source=scripts/lib/host_checks.sh
. scripts/lib/host_checks.sh # pass and fail
trap stop_started EXIT

# ---- The release's glycin, its image viewer, and the loaders built here ----

glycin_root_install /work/apt.log loupe libglib2.0-bin desktop-file-utils xvfb x11-apps \
    python3-gi gir1.2-gnomedesktop-4.0 libgdk-pixbuf-2.0-dev
generation=$(glycin_generation)
# A file manager's thumbnails: glycin 2's thumbnailer through the 2+
# loader; with glycin 1, gdk-pixbuf's thumbnailer through the project's
# gdk-pixbuf loader.
if [ "$generation" = 2 ]; then
    eatmydata apt-get install -y -q --no-install-recommends glycin-thumbnailers >>/work/apt.log
else
    eatmydata apt-get install -y -q --no-install-recommends libgdk-pixbuf2.0-bin >>/work/apt.log
fi
echo "packages installed after $SECONDS s (glycin $generation)"
build=/work/build
if [ -d /debs ]; then
    # The project's packages, as a user installs them (their triggers index
    # the desktop entries, the MIME types and gdk-pixbuf's loaders).
    debs=(/debs/libxwdkernel1_*.deb /debs/xwd-glycin-loader_*.deb)
    [ "$generation" = 2 ] || debs+=(/debs/xwd-gdk-pixbuf_*.deb)
    eatmydata apt-get install -y -q --no-install-recommends "${debs[@]}" >>/work/apt.log
    glycin_root_tools "$build" RelWithDebInfo >/dev/null
    echo "installed $(basename -a "${debs[@]}" | tr '\n' ' ')and built the test programs after $SECONDS s"
else
    glycin_root_build "$build" RelWithDebInfo
    if [ "$generation" = 1 ]; then
        cmake --build "$build" --target pixbufloader-xwd >/dev/null
        cmake --install "$build" --component gdk-pixbuf >/dev/null
        "$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)" --update-cache
        update-mime-database /usr/share/mime
    fi
    echo "built and installed after $SECONDS s"
fi
tools=$build/tests/toolkits
work=/work/scratch
mkdir -p "$work"
watchdog=(timeout --kill-after=10)

check_glycin_package

# ---- Every fixture, sandboxed, to libX11's pixels ----

wrong=0
for fixture in tests/data/*.xwd; do
    name=$(basename "$fixture" .xwd)
    if ! "${watchdog[@]}" 60 "$tools/glycin_host" load "$fixture" "$work/$name.ppm" \
        >"$work/$name.log" 2>&1; then
        fail "glycin does not load $fixture: $(head -n 3 "$work/$name.log")"
        wrong=$((wrong + 1))
    elif ! "$tools/xwd_expected" check "$fixture" "$work/$name.ppm"; then
        fail "glycin loads $fixture, but not to libX11's pixels"
        wrong=$((wrong + 1))
    fi
done
[ $wrong -gt 0 ] || pass "every fixture in tests/data/ opens through glycin, sandboxed, to libX11's pixels"
# Grey files come as glycin's G8 (19), colour ones as R8G8B8 (7).
if grep -q "memory-format 19" "$work/im_grey.log" && grep -q "memory-format 7" "$work/im_palette.log"; then
    pass "a grey file comes as 8-bit grey, a palette file as 8-bit RGB"
else
    fail "memory formats: $(cat "$work/im_grey.log" "$work/im_palette.log")"
fi

# ---- Hostile files: an error with the loader's reason, never a crash or a hang ----

# glycin tells XWD files by their name (shared-mime-info has no magic for
# them), so each file is given the name of one.
mkdir -p "$work/hostile"
for file in fuzz/corpus/load/* fuzz/corpus/info/* fuzz/regressions/load/*; do
    cp "$file" "$work/hostile/$(basename "$file").xwd"
done
if "${watchdog[@]}" 600 "$tools/glycin_host" survive "$work"/hostile/*.xwd >"$work/hostile.log" 2>&1; then
    pass "the fuzz corpus ($(find "$work/hostile" -type f | wc -l) files): each a picture or the loader's GlyLoaderError"
else
    fail "the fuzz corpus: $(grep -v '^/work/scratch/hostile/.*: Remote error' "$work/hostile.log" | head -n 5)"
fi
cut_fixtures "$work/cut" tests/data/*.xwd
if "${watchdog[@]}" 300 "$tools/glycin_host" refuse "$work"/cut/*.xwd >"$work/cut.log" 2>&1 &&
    ! grep -qv "LoadingError: the file ends after" "$work/cut.log"; then
    pass "every fixture cut short: a LoadingError saying where the file ends"
else
    fail "fixtures cut short: $(grep -v "LoadingError: the file ends after" "$work/cut.log" | head -n 5)"
fi
# Zeros: no type by content, so the name decides.
head -c 4096 /dev/zero >"$work/not-a-dump.xwd"
if "${watchdog[@]}" 60 "$tools/glycin_host" refuse "$work/not-a-dump.xwd" >"$work/not-xwd.log" 2>&1 &&
    grep -q "Error.UnsupportedImageFormat" "$work/not-xwd.log"; then
    pass "a file named .xwd that is no dump: UnsupportedImageFormat"
else
    fail "a file named .xwd that is no dump: $(head -n 5 "$work/not-xwd.log")"
fi
# A real header whose size fields announce 32767 x 1000000 24-bit pixels:
# about 98 GB, more than any sandbox's memory limit, in a file of 100 bytes
# and a colour map. The loader must say so rather than try.
perl -e 'open my $in, "<:raw", $ARGV[0] or die; local $/; my $bytes = <$in>;
    my @field = unpack "N25", $bytes;
    @field[4, 5, 12] = (32767, 1000000, 32767 * 3 + 1);
    print pack("N25", @field), substr($bytes, 100, $field[0] - 100 + 12 * $field[19]);' \
    tests/data/im_truecolor.xwd >"$work/huge-header.xwd"
if "${watchdog[@]}" 60 "$tools/glycin_host" refuse "$work/huge-header.xwd" >"$work/huge.log" 2>&1 &&
    grep -q "Error.OutOfMemory: the XWD header announces 32767 x 1000000 pixels" "$work/huge.log"; then
    pass "a header announcing 98 GB: OutOfMemory with the sizes, within the memory limit"
else
    fail "a header announcing 98 GB: $(head -n 5 "$work/huge.log")"
fi

# ---- GNOME's image viewer ----

offered=$(gio mime image/x-xwindowdump 2>&1) || true
if grep -q xwd-image-viewer.desktop <<<"$offered"; then
    pass "GIO offers the image viewer for image/x-xwindowdump (xwd-image-viewer.desktop)"
else
    fail "GIO does not offer the image viewer for XWD files: $offered"
fi
# The viewer, started as the entry starts it with a dump, shows its pixels:
# a screenshot of the Xvfb holds them.
start_xvfb "$work"
fixture=$PWD/tests/data/im_truecolor.xwd
command=$(sed -n 's/^Exec=//p' /usr/share/applications/xwd-image-viewer.desktop)
home=$work/loupe-home
mkdir -p "$home"
# shellcheck disable=SC2086 # the Exec line is words
env HOME="$home" XDG_RUNTIME_DIR="$home" XDG_CACHE_HOME="$home/.cache" GSETTINGS_BACKEND=memory \
    NO_AT_BRIDGE=1 GSK_RENDERER=cairo GDK_BACKEND=x11 DISPLAY="$display" \
    ${command//%U/$fixture} >"$work/loupe.log" 2>&1 &
loupe_pid=$!
started+=("$loupe_pid")
if screen_shows "$tools/xwd_expected" "$work/im_truecolor.ppm" 30; then
    pass "the image viewer shows $(basename "$fixture"): its pixels are on the screen"
else
    fail "the image viewer does not show $(basename "$fixture"); its log:"
    cat "$work/loupe.log"
fi
stop_process "$loupe_pid"

# ---- A file manager's thumbnail ----

# GNOME Desktop's thumbnail factory, as a file manager asks it: the entry
# for the type among those installed, run in the factory's sandbox, the
# thumbnail saved where file managers look.
thumbs=$work/thumbnail-home
mkdir -p "$thumbs"
# The XWD entries whose TryExec is installed: those the factory may pick.
usable=()
for entry in /usr/share/thumbnailers/*.thumbnailer; do
    if grep -q '^MimeType=.*image/x-xwindowdump;' "$entry" &&
        command -v "$(sed -n 's/^TryExec=//p' "$entry")" >/dev/null; then
        usable+=("$(basename "$entry")")
    fi
done
# The factory's sandbox (bwrap) mounts a /proc of its own, which the kernel
# allows only where a /proc lies whole: this root's /proc has the parts
# that its own bwrap covered, so the factory runs with a fresh one.
if env HOME="$thumbs" XDG_CACHE_HOME="$thumbs/.cache" XDG_RUNTIME_DIR="$thumbs" \
    "${watchdog[@]}" 120 unshare --mount --pid --fork --mount-proc \
    python3 tests/toolkits/thumbnail_factory.py "$fixture" "$work/im_truecolor.ppm" \
    >"$work/thumbnail.log" 2>&1; then
    pass "GNOME Desktop's thumbnail factory makes a thumbnail of $(basename "$fixture") through ${usable[*]}"
else
    fail "GNOME Desktop's thumbnail factory makes no thumbnail of $(basename "$fixture"):"
    cat "$work/thumbnail.log"
fi

echo "glycin checks: $failures failure(s), $SECONDS s"
[ "$failures" -eq 0 ]
