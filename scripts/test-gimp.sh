#!/usr/bin/env bash
# The GIMP 2.10 plug-in as a GIMP user meets it, from a fresh
# `cmake --install` prefix and a fresh HOME whose gimprc adds the prefix's
# plug-in folder to GIMP's plug-in path:
#   - gimp-console (Script-Fu, tests/toolkits/gimp_checks.scm) opens every
#     real fixture in tests/data/ through gimp-file-load, GIMP choosing the
#     loader, to libX11's pixels: palette files as INDEXED images, the
#     layer named after the file, the window name as the image's comment;
#     the X10 fixtures (tests/data/x10/) to the pictures stored beside them;
#   - what it loaded, saved through file-xwd-filter-save and through
#     gimp-file-save (GIMP choosing the saver: the same bytes), reads back
#     right through libX11; so do a grey image, a layer with transparent
#     pixels and an X10 file of the remembered choice;
#   - the preview procedure keeps at most the size asked for;
#   - the fuzz corpus and the fixtures cut short give errors with the
#     filter's reason, never a crash;
#   - GIMP itself, under an Xvfb started here, shows an XWD file named on
#     its command line: a screenshot (xwd -root) holds its pixels; and its
#     export dialog, answered from the keyboard (xdotool), shows and keeps
#     the choice of depth and generation.
#
#   scripts/test-gimp.sh      KEEP_WORK=1 keeps (and names) the work folder
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test
# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. scripts/lib/packages.sh
# shellcheck source-path=SCRIPTDIR source=lib/host_tests.sh
. scripts/lib/host_tests.sh
ensure_packages gimp libgimp2.0-dev xvfb x11-apps xdotool

# shellcheck source-path=SCRIPTDIR source=lib/gimp_checks.sh
. scripts/lib/gimp_checks.sh

work=$(mktemp -d)
[ -z "${KEEP_WORK:-}" ] || echo "work folder: $work"
cleanup() {
    stop_started
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# ---- Build, install into a fresh prefix, and a fresh GIMP profile ----

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXWD_REQUIRE_HOSTS=ON >/dev/null
cmake --build build
tools=$PWD/build/tests/toolkits
prefix=$work/prefix
cmake --install build --prefix "$prefix" >/dev/null
plugin=$prefix/lib/gimp/2.0/plug-ins/file-xwd-filter/file-xwd-filter
[ -x "$plugin" ] || { echo "the install put no plug-in at $plugin" >&2; exit 1; }

home=$work/home
profile=$home/.config/GIMP/2.10
mkdir -p "$profile"/{brushes,dynamics,fonts,gradients,palettes,patterns,tool-presets}
# The prefix's plug-ins first (GIMP takes the first of two of a name, and
# the machine may have the package's), then GIMP's own; colours shown as
# stored, and
# pictures at 1:1, so that the screenshot holds the file's pixels.
cat >"$profile/gimprc" <<GIMPRC
(plug-in-path "$prefix/lib/gimp/2.0/plug-ins:\${gimp_dir}/plug-ins:\${gimp_plug_in_dir}/plug-ins")
(color-management (mode off))
(initial-zoom-to-fit no)
(restore-session no)
(show-tips no)
(default-view (show-layer-boundary no) (show-selection no))
GIMPRC

# What lib/gimp_checks.sh asks of GIMP 2.10: Script-Fu batches
# (tests/toolkits/gimp_checks.scm), each writing its report (`port`).
gimp_name=GIMP
console=(gimp-console-2.10 -i -d -f)
gui=(gimp-2.10 -n -d -f --no-splash)
gimp_env() { desktop_env "$1"; }
export_procedure="file-xwd-filter-save"
xwdconv=$prefix/bin/xwdconv
source_root=$PWD
who_field=0
cut_refused='refused\t.*Could not open .*: .+'
scheme_string() { printf '"%s"' "$1"; }
batch_open() {
    {
        cat tests/toolkits/gimp_checks.scm
        echo "(define port (open-output-file $(scheme_string "$2")))"
    } >"$1"
}
batch_close() { echo "(close-output-port port)" >>"$1"; }
batch_run() {
    # shellcheck disable=SC2046 # gimp_env's words
    $(gimp_env "$1") timeout --kill-after=10 "$5" "${console[@]}" \
        -b "(load $(scheme_string "$2"))" -b "(gimp-quit 0)" >"$4" 2>&1
}
hostile_job() { echo "(check-hostile $(scheme_string "$1") port)"; }
check_fixture_more() { :; } # GIMP 2.10 cannot say who loaded a file

# The first start of a profile asks every plug-in what it offers: done
# once, then the profile is copied for the batches that run side by side.
first_start -b "(gimp-quit 0)"

# PICTURE.ppm as xwd_expected reads it: GIMP's PPMs carry a comment line.
uncomment_ppm() { { head -n 1 "$1"; tail -n +2 "$1" | sed '1{/^#/d}'; } >"$1.plain" && mv "$1.plain" "$1"; }

fixtures=(tests/data/*.xwd tests/data/x10/*.xwd)
loads=("${fixtures[@]}")
out=$work/out
mkdir -p "$out"

# ---- Fixtures, saves, preview ----

jobs=()
for fixture in "${loads[@]}"; do
    jobs+=("(check-fixture $(scheme_string "$PWD/$fixture") $(scheme_string "$(name_of "$fixture")") $(scheme_string "$out") port)")
done
jobs+=("(check-saves $(scheme_string "$PWD/tests/data/im_truecolor.xwd") $(scheme_string "$PWD/tests/data/im_palette.xwd") $(scheme_string "$out") port)")
jobs+=("(check-thumbnail $(scheme_string "$PWD/tests/data/xvfb_depth24.xwd") 16 port)")
seconds=$SECONDS
run_batches fixtures "${jobs[@]}" || fail "a fixture batch stopped"
no_crash "$work/fixtures.log" fixtures || true
for picture in "$out"/*.ppm; do
    uncomment_ppm "$picture"
done
echo "  (fixture batches: $((SECONDS - seconds)) s)"

! check_fixtures ||
    pass "${#loads[@]} fixtures open in GIMP to libX11's pixels (the X10 ones to their stored pictures) and save back through both save paths"

check_saves() {
    local name pair before=$failures
    grep -q -P "^saves\tdone" "$out/fixtures.txt" || { fail "the save checks did not finish"; return; }
    # FILE:PICTURE (both remembered X10 saves are of the one picture)
    for pair in grey:grey alpha:alpha x10:x10 x10-raw:x10; do
        reads_back "$out/${pair%:*}.xwd" "$out/${pair#*:}.ppm" ||
            fail "the ${pair%:*} save does not read back as GIMP's picture"
    done
    [ "$(bits_of "$out/grey.xwd")" -le 8 ] || fail "a grey image was saved with more than 8 bits"
    for name in x10 x10-raw; do
        "$xwdconv" info "$out/$name.xwd" | grep -q "X10, .* 8 bits per pixel" ||
            fail "the remembered choice (X10, 8 bits) was not used ($name): $("$xwdconv" info "$out/$name.xwd")"
    done
    [ "$failures" -ne "$before" ] ||
        pass "grey, transparent (flattened) and remembered X10 8-bit saves (the choice kept by name, and as earlier releases kept it) read back right"
}
check_saves

! thumbnail_fits 16 ||
    pass "the preview is $(field 2 "$thumbnail") x $(field 3 "$thumbnail") and reports the file's $(field 4 "$thumbnail") x $(field 5 "$thumbnail")"

# ---- Hostile files ----

seconds=$SECONDS
before=$failures
hostile_batches
echo "  (hostile batches: $((SECONDS - seconds)) s)"
[ "$failures" -ne "$before" ] ||
    pass "$(grep -c -P '^hostile\t/' "$out/hostile.txt") hostile files: $(grep -c -P '\trefused\t' "$out/hostile.txt") refused with a reason, the rest loaded, no crash"

# ---- GIMP's window under Xvfb ----

# gimp_export_dialog FIXTURE: GIMP exports FIXTURE (INDEXED) interactively.
# The remembered choice (8 bits, X10) is set first: the dialog must show
# it; the keyboard turns X10 off and exports. The file is then X11 and
# 8-bit, holds the picture, and an export with the last values repeats it.
gimp_export_dialog() {
    local fixture=$1 gimp_pid batch
    # one batch command: GIMP forgets a command's definitions before the next
    batch="(load $(scheme_string "$PWD/tests/toolkits/gimp_checks.scm"))
    (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"$fixture\" \"$fixture\")))
           (drawable (car (gimp-image-get-active-drawable image))))
      (remember-save-choice \"depth=8 x10=1\")
      (file-xwd-filter-save RUN-INTERACTIVE image drawable \"$out/dialog.xwd\" \"dialog.xwd\")
      (file-xwd-filter-save RUN-WITH-LAST-VALS image drawable \"$out/again.xwd\" \"again.xwd\")
      (gimp-image-delete image))"
    # shellcheck disable=SC2046 # gimp_env's words
    $(gimp_env "$home") DISPLAY="$display" timeout --kill-after=10 180 "${gui[@]}" \
        -b "(begin $batch)" -b "(gimp-quit 0)" >"$work/dialog.log" 2>&1 &
    gimp_pid=$!
    started+=("$gimp_pid")
    # Tab goes from the depth to the X10 box
    if ! answer_dialog Tab space Return; then
        fail "no export dialog, or xdotool could not answer it; see GIMP's log:"
        cat "$work/dialog.log"
    else
        wait_for "$out/again.xwd"
        if "$xwdconv" info "$out/dialog.xwd" | grep -q "X11, .* 8 bits per pixel" &&
            "$xwdconv" info "$out/again.xwd" | grep -q "X11, .* 8 bits per pixel" &&
            "$tools/xwd_expected" check "$out/dialog.xwd" "$out/$(name_of "$fixture").ppm"; then
            pass "the export dialog shows the remembered choice, takes the keyboard's, and remembers it"
        else
            fail "the export dialog's files: $("$xwdconv" info "$out/dialog.xwd" "$out/again.xwd" 2>&1)"
        fi
    fi
    stop_process "$gimp_pid"
}

start_xvfb "$work"
seconds=$SECONDS
gimp_shows "$PWD/tests/data/xvfb_depth30.xwd" "$home"
gimp_export_dialog "$PWD/tests/data/im_palette.xwd"
echo "  (GIMP windows: $((SECONDS - seconds)) s)"

checks_end
