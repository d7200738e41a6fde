#!/usr/bin/env bash
# Run by scripts/test-debian.sh inside a clean root of a Debian release, as
# root: the binary packages that scripts/root/build-packages.sh built, as
# their users meet them.
#   - xwdconv, installed alone with `apt-get install ./…deb` into the
#     pristine root, brings no Qt, GTK, gdk-pixbuf, GLib or Python package
#     (what apt installed, and `apt-cache depends --recurse`), converts an
#     `xwd -root` dump of an Xvfb started here, and has its man page;
#   - each host's package, installed on its own, serves its toolkit as the
#     prefix tests of scripts/test-hosts.sh do: gdk-pixbuf (by content too),
#     the thumbnailer and eog; a Qt program; Pillow in Debian's Python and
#     through `pip install toolkits/python`; GIMP, which picks the plug-in
#     itself; the -dev package builds a C host with pkg-config;
#   - the autopkgtest tests (debian/tests) pass against the installed
#     packages (autopkgtest's null runner, in the root);
#   - purged, the packages leave no file behind, and gdk-pixbuf's loader
#     cache forgets the loader.
# Every check runs and says ok or FAIL, whatever failed before it; the
# script fails at the end if any did.
#
#   scripts/root/check-packages.sh DEBS TOOLS
#     DEBS   the folder of the .deb files
#     TOOLS  the build's test programs (xwd_expected, pixbuf_host, qt_host)
set -euo pipefail
cd "$(dirname "$0")/../.."
debs=${1:?the folder of the .deb files}
tools=${2:?the folder of the test programs}

# shellcheck source-path=SCRIPTDIR/.. source=lib/packages.sh
. scripts/lib/packages.sh
# shellcheck source-path=SCRIPTDIR/.. source=lib/host_tests.sh
. scripts/lib/host_tests.sh
# shellcheck source-path=SCRIPTDIR/.. source=lib/host_checks.sh
. scripts/lib/host_checks.sh
# shellcheck source-path=SCRIPTDIR/.. source=lib/glycin_package_check.sh
. scripts/lib/glycin_package_check.sh
# shellcheck source-path=SCRIPTDIR/.. source=lib/glycin_root.sh
. scripts/lib/glycin_root.sh
# shellcheck source-path=SCRIPTDIR/.. source=lib/gimp3_package_check.sh
. scripts/lib/gimp3_package_check.sh

mapfile -t packages < <(sed -n 's/^Package: *//p' debian/control)
installed_here=() # our packages this script installed, purged on the way out
work=$(mktemp -d)
# apt_get ARGUMENT...: apt-get without questions, its output shown on failure only.
apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -y -qq "$@" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; return 1; }
}
purge_ours() {
    [ "${#installed_here[@]}" -eq 0 ] || apt_get purge "${installed_here[@]}"
    installed_here=()
}
cleanup() {
    purge_ours || true
    stop_started
    rm -rf "$work"
}
trap cleanup EXIT

# checked CHECK...: runs the check function CHECK to its end, whatever it
# meets, and never stops this script: a check that ends in failure without
# having said why is counted as failed too.
checked() {
    local before=$failures status=0
    "$@" || status=$?
    if [ $status -ne 0 ] && [ "$failures" -eq "$before" ]; then
        fail "$1 stopped with status $status"
    fi
    return 0
}

is_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
deb_of() { echo "$debs/${1}"_*.deb; }
for package in "${packages[@]}"; do
    [ -f "$(deb_of "$package")" ] || fail "no $package package was built"
done
# install_debs PACKAGE...: each from its .deb, with apt finding what it needs.
install_debs() {
    local package files=()
    for package in "$@"; do
        files+=("$(deb_of "$package")")
    done
    apt_get install --no-install-recommends "${files[@]}" || { fail "installing $*"; return 1; }
    installed_here+=("$@")
}

apt_get update
# ---- xwdconv alone ----

# Packages of a GUI toolkit or of Python, which xwdconv must not need.
toolkit_names='^(lib)?(qt|gtk|gdk-pixbuf|glib|python|gir1)'
# dependency_closure PACKAGE: every package PACKAGE needs, however
# indirectly, one a line.
dependency_closure() {
    apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances "$1" | grep -v '^ ' | sort -u
}
xwdconv_alone_installs() {
    dpkg-query -W -f='${Package}\n' | sort >"$work/before"
    install_debs xwdconv libxwdkernel1 || return
    dpkg-query -W -f='${Package}\n' | sort >"$work/after"
    local came
    came=$(comm -13 "$work/before" "$work/after" | tr '\n' ' ')
    echo "  installing xwdconv brought: $came"
    dependency_closure xwdconv >"$work/closure"
    if comm -13 "$work/before" "$work/after" | cat - "$work/closure" | grep -E "$toolkit_names"; then
        fail "xwdconv's package brings a GUI toolkit or Python (above)"
    else
        pass "xwdconv alone: none of its $(wc -l <"$work/closure") dependencies is Qt, GTK, gdk-pixbuf, GLib or Python"
    fi
}
xwdconv_alone_works() {
    [ "$(command -v xwdconv)" = /usr/bin/xwdconv ] || fail "xwdconv is not /usr/bin/xwdconv"
    local fixture=tests/data/im_palette.xwd before=$failures
    xwdconv convert "$fixture" "$work/conv.ppm" && "$tools/xwd_expected" check "$fixture" "$work/conv.ppm" ||
        fail "the packaged xwdconv converts $fixture to PPM"
    xwd -root -silent -display "$display" | tee "$work/root.xwd" | xwdconv convert - "$work/root.png" &&
        xwdconv convert "$work/root.png" "$work/root.ppm" &&
        "$tools/xwd_expected" check "$work/root.xwd" "$work/root.ppm" ||
        fail "xwd -root | xwdconv convert - root.png"
    man -w xwdconv >/dev/null 2>&1 || fail "no man page for xwdconv"
    [ $failures -ne $before ] || pass "the packaged xwdconv converts a file and an xwd -root pipe, and has its man page"
}
checked xwdconv_alone_installs

# What the checks below use: an X server and its clients, the session bus,
# man, Debian's Pillow and the means to pip-install into a venv over it.
ensure_packages eog libgdk-pixbuf2.0-bin python3-pil python3-venv python3-setuptools python3-pip \
    xvfb x11-apps libx11-6 dbus man-db pkgconf
export QT_QPA_PLATFORM=offscreen
start_xvfb "$work"
checked xwdconv_alone_works

# ---- Each host from its own package ----

# loads_right HOST FIXTURE LABEL: HOST (a command that writes FIXTURE's
# picture to the PPM file it is given) gives libX11's pixels.
loads_right() {
    local host=$1 fixture=$2 label=$3
    $host "$fixture" "$work/host.ppm" >/dev/null && "$tools/xwd_expected" check "$fixture" "$work/host.ppm" ||
        { fail "$label"; return 1; }
}
pixbuf_load() { "$tools/pixbuf_host" load "$@"; }
qt_load() { "$tools/qt_host" load "$@"; }
pillow_load() { pillow_host load "$@"; }

loader_cache=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/gdk-pixbuf-2.0/2.10.0/loaders.cache
fixture=tests/data/im_palette.xwd
cp "$fixture" "$work/no-extension"

check_gdk_pixbuf() {
    grep -q libpixbufloader-xwd "$loader_cache" || fail "gdk-pixbuf's trigger left the loader out of $loader_cache"
    loads_right pixbuf_load "$fixture" "gdk-pixbuf from the package" &&
        loads_right pixbuf_load "$work/no-extension" "gdk-pixbuf by content from the package" &&
        pass "gdk-pixbuf from xwd-gdk-pixbuf reads libX11's pixels, by name and by content"
    # gdk-pixbuf 2.44 (Debian testing and unstable) ships no thumbnailer of
    # its own: glycin's thumbnails the files there.
    if command -v gdk-pixbuf-thumbnailer >/dev/null; then
        thumbnail /usr/share/thumbnailers/xwd.thumbnailer
    else
        echo "  skipped: the thumbnailer entry (gdk-pixbuf $(dpkg-query -W -f='${Version}' libgdk-pixbuf-2.0-0) has no gdk-pixbuf-thumbnailer to run it)"
    fi
    eog_shows "$PWD/tests/data/im_truecolor.xwd" "xwd-gdk-pixbuf"
}
check_qt() {
    loads_right qt_load "$fixture" "Qt from the package" || return
    [ "$("$tools/qt_host" size "$work/no-extension")" = "xwd 61 45 indexed8" ] ||
        { fail "Qt from the package by content"; return; }
    pass "a Qt program with xwd-qt6-image-plugin reads libX11's pixels, by name and by content"
}
check_pillow() {
    loads_right pillow_load "$fixture" "Pillow from the package" || return
    # pip puts the Python half into another Python (a virtual environment
    # over Debian's, for its Pillow); the native half is the package's.
    # pip builds in the folder it is given: a copy keeps the checkout clean.
    "$python" -m venv --system-site-packages "$work/venv"
    cp -r toolkits/python "$work/pillow-xwd-source"
    "$work/venv/bin/pip" install -q --no-index --no-build-isolation "$work/pillow-xwd-source" ||
        { fail "pip install toolkits/python"; return; }
    "$work/venv/bin/python" - "$fixture" "$work/venv.ppm" <<'EOF' || { fail "pillow_xwd installed by pip"; return; }
import sys
import pillow_xwd
from PIL import Image
assert "/venv/" in pillow_xwd.__file__, pillow_xwd.__file__
Image.open(sys.argv[1]).convert("RGB").save(sys.argv[2])
EOF
    "$tools/xwd_expected" check "$fixture" "$work/venv.ppm" || { fail "pip-installed pillow_xwd's pixels"; return; }
    pass "Pillow with python3-pillow-xwd reads libX11's pixels, in Debian's Python and through pip"
}
check_dev() {
    [ -f /usr/include/xwd-filter/host_api.h ] || fail "no host_api.h in libxwd-filter-dev"
    c_host_builds ""
}
# gimp_reads FIXTURE: gimp-console-2.10, in a fresh home, opens FIXTURE
# with the loader GIMP chooses and saves it as PPM: libX11's pixels. A
# watchdog stops a GIMP that hangs.
gimp_reads() {
    local fixture=$PWD/$1 out=$work/gimp.ppm home=$work/gimp-home
    mkdir -p "$home"
    rm -f "$out" "$work/gimp-plain.ppm"
    local session=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
        GSETTINGS_BACKEND=memory timeout -s KILL 300)
    "${session[@]}" gimp-console-2.10 -i -d -f --batch-interpreter plug-in-script-fu-eval -b "
(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"$fixture\" \"$fixture\"))))
  (if (not (= (car (gimp-image-base-type image)) RGB)) (gimp-image-convert-rgb image))
  (gimp-image-flatten image)
  (file-ppm-save RUN-NONINTERACTIVE image (car (gimp-image-get-active-drawable image))
                 \"$out\" \"$out\" 1)
  (gimp-image-delete image))" -b "(gimp-quit 0)" >"$work/gimp.log" 2>&1
    # GIMP's PPM starts with a comment, which xwd_expected does not read.
    [ -f "$out" ] && xwdconv convert "$out" "$work/gimp-plain.ppm" &&
        "$tools/xwd_expected" check "$fixture" "$work/gimp-plain.ppm" ||
        { cat "$work/gimp.log"; fail "GIMP on $(basename "$fixture")"; return 1; }
}
check_gimp() {
    if gimp3_program gimp-console >/dev/null 2>&1; then
        check_gimp3_package # GIMP 3.x (Debian 13 and later)
        return
    fi
    # A depth-30 dump, which GIMP's own XWD reader refuses: GIMP must pick
    # the plug-in. debian/tests/gimp opens every other dump.
    gimp_reads tests/data/xvfb_depth30.xwd &&
        pass "GIMP, choosing its loader itself, reads a depth-30 dump through gimp-plugin-xwd-filter to libX11's pixels"
}

# check_glycin: where the release has glycin (1 on Debian 13, 2 on testing
# and unstable), glycin finds the loader of its generation from the package
# alone and loads a dump in its sandbox; the test host is built here against libglycin, which the build does not need.
# Everywhere, the package brings nothing of a GUI toolkit or GLib.
check_glycin() {
    if dependency_closure xwd-glycin-loader | grep -E "$toolkit_names"; then
        fail "xwd-glycin-loader brings a GUI toolkit, GLib or Python (above)"
        return
    fi
    # (glycin-loaders is known to apt wherever this package enhances it,
    # so its candidate tells whether the release has it.)
    local candidate
    candidate=$(apt-cache policy glycin-loaders | sed -n 's/^ *Candidate: //p')
    if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
        pass "xwd-glycin-loader installs alone; this release has no glycin to use it"
        return
    fi
    local api glycin_tools=$work/glycin-tools
    mapfile -t api < <(glycin_api_packages)
    ensure_packages "${api[@]}"
    mkdir -p "$glycin_tools"
    ln -sf "$tools/xwd_expected" "$glycin_tools/xwd_expected"
    # shellcheck disable=SC2046 # pkg-config's output is words
    gcc -Wall -Wextra -Werror -o "$glycin_tools/glycin_host" tests/toolkits/glycin_host.c \
        $(pkg-config --cflags --libs "glycin-$(glycin_generation)") ||
        { fail "building the glycin test host"; return; }
    tools=$glycin_tools check_glycin_package
}

for package in "${packages[@]}"; do
    case $package in
    libxwdkernel1 | xwdconv) ;;
    libxwd-filter-dev) install_debs "$package" && checked check_dev ;;
    xwd-gdk-pixbuf) install_debs "$package" && checked check_gdk_pixbuf ;;
    xwd-qt6-image-plugin) install_debs "$package" && checked check_qt ;;
    python3-pillow-xwd) install_debs "$package" && checked check_pillow ;;
    gimp-plugin-xwd-filter) install_debs "$package" && checked check_gimp ;;
    xwd-glycin-loader) install_debs "$package" && checked check_glycin ;;
    *) fail "no check for the package $package" ;;
    esac
done

# ---- autopkgtest, against what is installed ----

# The null runner tests in this root, with the packages installed above
# and the tests' own dependencies (installed here beforehand, so that its
# own apt-get has nothing to fetch).
ensure_packages autopkgtest python3-gi gir1.2-gdkpixbuf-2.0 python3-pyqt6
if autopkgtest --no-built-binaries . -- null >"$work/autopkgtest.log" 2>&1; then
    pass "autopkgtest: $(sed -n '/@@@ summary/,$p' "$work/autopkgtest.log" | grep -c ' PASS') tests of debian/tests pass"
else
    tail -n 40 "$work/autopkgtest.log"
    fail "autopkgtest on the installed packages"
fi

# ---- Purge: nothing of theirs is left ----

ours=("${installed_here[@]}")
before_purge=$failures
for package in "${ours[@]}"; do
    dpkg -L "$package"
done | sort -u >"$work/package-files"
purge_ours || fail "purging ${ours[*]}"
for package in "${ours[@]}"; do
    ! is_installed "$package" || fail "dpkg still lists $package after its purge"
done
left=0
while IFS= read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then
        echo "  left behind: $path"
        left=1
    fi
done <"$work/package-files"
[ $left -eq 0 ] || fail "the packages left files behind"
! grep -q libpixbufloader-xwd "$loader_cache" || fail "the loader is still in $loader_cache after the purge"
[ "$failures" -ne "$before_purge" ] || pass "${#ours[@]} packages purged: none of their $(wc -l <"$work/package-files") files is left"

if [ $failures -ne 0 ]; then
    echo "$failures package check(s) failed"
    exit 1
fi
echo "all package checks passed ($SECONDS s)"
