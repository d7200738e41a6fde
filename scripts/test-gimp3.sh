#!/usr/bin/env bash
# The GIMP 3 plug-in as a GIMP 3 user meets it, in a clean Debian 13 root
# with GIMP 3.0 (or unstable's, with GIMP 3.2; scripts/lib/debian_root.sh:
# an overlay of its own over the pristine root), built there and installed into a fresh prefix, with a fresh
# profile (GIMP3_DIRECTORY) whose gimprc puts the prefix's plug-in folder
# on GIMP's plug-in path:
#   - gimp-console batches (Python-Fu, tests/toolkits/gimp3_checks.py)
#     open every real fixture in tests/data/ through gimp-file-load, GIMP
#     choosing the loader, and it must be this plug-in's (GIMP starts it
#     through a wrapper that counts its starts), to libX11's pixels:
#     palette files as INDEXED images with the file's colours, the layer
#     named after the file, the window name as the image's comment; so too
#     a fixture named without .xwd, with .XWD and with another extension;
#     the X10 fixtures (tests/data/x10/) to the pictures stored beside them;
#   - each, exported through file-xwd-filter-export and through
#     gimp-file-save (which must reach the plug-in: the same bytes), reads
#     back right through libX11; a two-colour image exported at every
#     depth, X11 and X10, reads back as it was, in files of the bits per
#     pixel xwdconv writes for that depth; a grey image and a layer with transparent
#     pixels (flattened by GIMP's export step) read back right;
#   - the preview procedure keeps at most the size asked for, reports the
#     file's, and is the load procedure's thumbnail loader;
#   - the fuzz corpus and the fixtures cut short go through gimp-file-load:
#     refused with the filter's reason and no image left, or loaded; no
#     crash, and a batch that hangs is stopped by its watchdog and failed;
#   - GIMP 3 itself, under an Xvfb started here, shows an XWD file named on
#     its command line: a screenshot (xwd -root) holds its pixels; and its
#     export dialog, answered from the keyboard (xdotool), takes a choice,
#     which GIMP's procedure config remembers for the next export.
#
#   scripts/test-gimp3.sh [trixie|sid]   the release whose GIMP 3 is tested:
#                              trixie (Debian 13, GIMP 3.0; the default) or
#                              sid (unstable, GIMP 3.2)
#   KEEP_WORK=1                keeps (and names) the work folder
#   XWD_ROOTS                  where the Debian roots live (scripts/lib/debian_root.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

# ---- On this machine: the layer, and this script again inside it ----

if [ "${1:-}" != --inside ]; then
    case ${1:-trixie} in
    trixie | sid) gimp3_release=${1:-trixie} ;;
    *) echo "usage: scripts/test-gimp3.sh [trixie|sid]" >&2; exit 2 ;;
    esac
    # shellcheck source-path=SCRIPTDIR source=lib/packages.sh
    . scripts/lib/packages.sh
    ensure_packages mmdebstrap bubblewrap
    # shellcheck source-path=SCRIPTDIR source=lib/debian_root.sh
    . scripts/lib/debian_root.sh
    # shellcheck source-path=SCRIPTDIR source=lib/gimp3_root.sh
    . scripts/lib/gimp3_root.sh
    work=$(mktemp -d)
    [ -z "${KEEP_WORK:-}" ] || echo "work folder: $work"
    [ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
    gimp3_layer_run "gimp3-test-$$" "$work" /bin/bash /src/scripts/test-gimp3.sh --inside
    exit $?
fi

# ---- Inside the Debian root ----

seconds=$SECONDS
phase() {
    echo "  ($1: $((SECONDS - seconds)) s)"
    seconds=$SECONDS
}

# shellcheck source-path=SCRIPTDIR source=lib/gimp3_root.sh
. /src/scripts/lib/gimp3_root.sh
# shellcheck source-path=SCRIPTDIR source=lib/gimp3_batch.sh
. /src/scripts/lib/gimp3_batch.sh
gimp3_root_packages xvfb x11-apps xdotool || exit 1
phase "apt"
gimp3_root_build RelWithDebInfo || exit 1
tools=$gimp3_tools
phase "build"

# shellcheck source-path=SCRIPTDIR source=lib/host_tests.sh
. /src/scripts/lib/host_tests.sh
# shellcheck source-path=SCRIPTDIR source=lib/gimp_checks.sh
. /src/scripts/lib/gimp_checks.sh
work=/out/work
out=/out/out
mkdir -p "$work" "$out"
trap stop_started EXIT

home=$work/home
gimp3_profile "$home" "$gimp3_plugins"

# What lib/gimp_checks.sh asks of GIMP 3: Python-Fu batches
# (tests/toolkits/gimp3_checks.py, gimp3_batch), under the names this
# release's GIMP 3 gives its programs (gimp-console-3.0, -3.2...).
gimp_name="GIMP 3"
console=("$(gimp3_program gimp-console)" -n -i -d -f) || exit 1
gui=("$(gimp3_program gimp)" -n -d -f --no-splash) || exit 1
echo "  (${console[0]}, ${gui[0]}: $("${console[0]}" --version))"
gimp_env() { gimp3_env "$1"; }
export_procedure="file-xwd-filter-export"
xwdconv=/prefix/bin/xwdconv
source_root=/src
who_field=1
cut_refused='plugin\trefused\tCould not open .*: .+\t0$'
python_string() { printf "'%s'" "$1"; }
batch_open() { cp /src/tests/toolkits/gimp3_checks.py "$1"; }
batch_close() { :; }
batch_run() { gimp3_batch "$@"; }
hostile_job() { echo "job(check_hostile, $(python_string "$1"))"; }
# check_fixture_more NAME LINE: GIMP chose this plug-in to load and save.
check_fixture_more() {
    local save
    save=$(grep -P "^save\t$1\t" "$out/fixtures.txt" || true)
    [ "$(field 3 "$2")" = plugin ] || { fail "GIMP opened $1 with $(field 3 "$2"), not this plug-in"; return 1; }
    [ "$(field 3 "$save")" = plugin ] || { fail "gimp-file-save of $1 went to ${save:-nothing}, not this plug-in"; return 1; }
}

# The first start of a profile asks every plug-in what it offers: done
# once, then the profile is copied for the batches that run side by side.
first_start --quit
grep -q "file-xwd-filter-load" "$home/gimp3/pluginrc" ||
    { cat "$work/first-start.log"; echo "GIMP did not take the plug-in" >&2; exit 1; }
phase "GIMP's first start"

# ---- Fixtures, exports, preview ----

fixtures=(/src/tests/data/*.xwd /src/tests/data/x10/*.xwd)
# One fixture again under names GIMP cannot tell by: the magic decides.
mkdir -p "$work/named"
for copy in dump dump.XWD dump.dat; do
    cp /src/tests/data/xvfb_depth24.xwd "$work/named/$copy"
done
loads=("${fixtures[@]}" "$work"/named/*)

jobs=()
for fixture in "${loads[@]}"; do
    jobs+=("job(check_fixture, $(python_string "$fixture"), $(python_string "$(name_of "$fixture")"), $(python_string "$out"))")
done
jobs+=("job(check_depths, '/src/tests/data/xlib_zpixmap1_lsb.xwd', 'two', $(python_string "$out"))")
jobs+=("job(check_saves, '/src/tests/data/im_truecolor.xwd', $(python_string "$out"))")
jobs+=("job(check_thumbnail, '/src/tests/data/xvfb_depth24.xwd', 16)")
run_batches fixtures "${jobs[@]}" || fail "a fixture batch stopped"
no_crash "$work/fixtures.log" fixtures || true
phase "fixture batches"

! check_fixtures ||
    pass "${#loads[@]} fixtures (3 by magic alone) open in GIMP 3 through this plug-in, by GIMP's choice, to libX11's pixels (the X10 ones to their stored pictures), and export back through both paths"

# file_bits XWD: the bits a pixel of XWD takes in the file (X10 files
# store them as display_planes).
file_bits() {
    "$xwdconv" info --header "$1" | awk '$1 == "bits_per_pixel" || $1 == "display_planes" { print $2 }'
}
# export_bits DEPTH x11|x10: the bits a pixel of a two-colour image
# exported at DEPTH takes, as xwdconv writes them (docs/xwdconv.md): auto
# the fewest (1), X11 true colour in 32-bit pixels, X10 8 bits at most.
export_bits() {
    local bits=${1/auto/1}
    if [ "$bits" -le 8 ]; then echo "$bits"; elif [ "$2" = x10 ]; then echo 8; else echo 32; fi
}
check_depths() {
    local before=$failures depth x10 line file want depths table
    # the plug-ins' one table of depths (its nicks), which GIMP must offer
    table=$(grep -oP '^ *\{"\K[^"]+(?=", [0-9]+, ")' /src/toolkits/gimp/save_choice.h | paste -sd ' ')
    depths=$(grep -P "^depths\ttwo\t" "$out/fixtures.txt" | cut -f3- | tr '\t' ' ')
    if [ -z "$table" ] || [ "$depths" != "$table" ]; then
        fail "GIMP 3 offers the depths '$depths', the plug-ins' table is '$table'"
    fi
    for depth in $table; do
        for x10 in x11 x10; do
            line=$(grep -P "^depth\ttwo\t$depth\t$x10\t" "$out/fixtures.txt" || true)
            file=$out/two.d$depth$([ $x10 = x11 ] || echo .x10).xwd
            [ "$(field 5 "$line")" = saved ] || { fail "export at $depth bits, $x10: '$line'"; continue; }
            want=$(export_bits "$depth" $x10)
            [ "$(file_bits "$file")" = "$want" ] ||
                fail "the $depth-bit $x10 export has $(file_bits "$file") bits a pixel, not $want"
            reads_back "$file" "$out/two.ppm" || fail "the $depth-bit $x10 export does not read back"
        done
    done
    [ "$failures" -ne "$before" ] ||
        pass "a two-colour image exported at every depth of the plug-ins' table ($table), X11 and X10, reads back, each of the bits xwdconv writes"
}
check_depths

check_saves() {
    local name before=$failures
    grep -q -P "^saves\tdone" "$out/fixtures.txt" || { fail "the save checks did not finish"; return; }
    for name in grey alpha; do
        reads_back "$out/$name.xwd" "$out/$name.ppm" ||
            fail "the $name export does not read back as GIMP's picture"
    done
    [ "$(bits_of "$out/grey.xwd")" -le 8 ] || fail "a grey image was exported with more than 8 bits"
    [ "$failures" -ne "$before" ] ||
        pass "grey and transparent (flattened by GIMP's export step) images export and read back right"
}
check_saves

if ! thumbnail_fits 16; then
    : # failed
elif [ "$(field 6 "$thumbnail")" != rgb-image ]; then
    fail "the preview is no RGB image: '$thumbnail'"
else
    pass "the preview is $(field 2 "$thumbnail") x $(field 3 "$thumbnail") of the file's $(field 4 "$thumbnail")x$(field 5 "$thumbnail")"
fi
# what GIMP recorded of the plug-in: the preview is the loader's
awk '/^ *\(proc-def "file-xwd-filter-load"/, /thumb-loader|^ *\(proc-def "file-xwd-filter-export"/' \
    "$home/gimp3/pluginrc" | grep -q '(thumb-loader "file-xwd-filter-load-thumb")' ||
    fail "GIMP does not take file-xwd-filter-load-thumb as the loader's preview"
phase "fixture checks"

# ---- Hostile files ----

before=$failures
hostile_batches
phase "hostile batches"
! grep -P '^hostile\t.*\trefused\t.*\t[1-9][0-9]*$' "$out/hostile.txt" ||
    fail "a refused file left an image"
[ "$failures" -ne "$before" ] ||
    pass "$(grep -c -P '^hostile\t/' "$out/hostile.txt") hostile files ($(grep -c -P '^hostile\t.*\tplugin\t' "$out/hostile.txt") through this plug-in): $(grep -c -P '\trefused\t' "$out/hostile.txt") refused with a reason and no image left, the rest loaded, no crash, no hang"

# ---- GIMP 3's window under Xvfb ----

gui_home=$work/home-gui
cp -r "$home" "$gui_home"

# gimp_export_dialog FIXTURE: GIMP exports FIXTURE interactively twice and
# once with the last values. The first dialog shows the defaults; the
# keyboard picks X10 (its mnemonic) and exports. The export with the last
# values repeats that choice, and so does the second dialog, which is only
# confirmed: GIMP's procedure config remembers it.
gimp_export_dialog() {
    local fixture=$1 gimp_pid name file
    name=$(name_of "$fixture")
    cat >"$work/dialog.py" <<PYTHON
import gi
gi.require_version("Gimp", "3.0")
from gi.repository import Gimp, Gio
pdb = Gimp.get_pdb()
image = Gimp.file_load(Gimp.RunMode.NONINTERACTIVE, Gio.File.new_for_path("$fixture"))
procedure = pdb.lookup_procedure("file-xwd-filter-export")
for mode, path in ((Gimp.RunMode.INTERACTIVE, "$out/dialog.xwd"),
                   (Gimp.RunMode.WITH_LAST_VALS, "$out/again.xwd"),
                   (Gimp.RunMode.INTERACTIVE, "$out/remembered.xwd")):
    config = procedure.create_config()
    config.set_property("run-mode", mode)
    config.set_property("image", image)
    config.set_property("file", Gio.File.new_for_path(path))
    procedure.run(config)
image.delete()
PYTHON
    # shellcheck disable=SC2046 # gimp_env's words
    $(gimp_env "$gui_home") DISPLAY="$display" timeout --kill-after=10 180 "${gui[@]}" \
        --batch-interpreter=python-fu-eval -b - --quit <"$work/dialog.py" >"$work/dialog.log" 2>&1 &
    gimp_pid=$!
    started+=("$gimp_pid")
    if ! answer_dialog alt+x Return; then
        fail "no export dialog, or xdotool could not answer it; see GIMP's log:"
        cat "$work/dialog.log"
    elif ! answer_dialog Return; then
        fail "no second export dialog; see GIMP's log:"
        cat "$work/dialog.log"
    else
        wait_for "$out/remembered.xwd"
        local bad=0
        for file in dialog again remembered; do
            "$xwdconv" info "$out/$file.xwd" 2>/dev/null | grep -q "X10, .* 8 bits per pixel" &&
                reads_back "$out/$file.xwd" "$out/$name.ppm" || bad=1
        done
        if [ $bad -eq 0 ]; then
            pass "the export dialog takes the keyboard's choice (X10), and GIMP remembers it for the last values and the next dialog"
        else
            fail "the export dialog's files: $("$xwdconv" info "$out"/{dialog,again,remembered}.xwd 2>&1)"
        fi
    fi
    stop_process "$gimp_pid"
}

start_xvfb "$work"
gimp_shows /src/tests/data/xvfb_depth30.xwd "$gui_home"
gimp_export_dialog /src/tests/data/im_palette.xwd
phase "GIMP windows"

checks_end
