#!/usr/bin/env bash
# The GIMP 3 plug-in as a GIMP 3 user meets it, in a clean Debian 13 root
# (scripts/lib/debian_root.sh: an overlay of its own over the pristine
# root), built there and installed into a fresh prefix, with a fresh
# profile (GIMP3_DIRECTORY) whose gimprc puts the prefix's plug-in folder
# on GIMP's plug-in path:
#   - gimp-console-3.0 batches (Python-Fu, tests/toolkits/gimp3_checks.py)
#     open every real fixture in tests/data/ through gimp-file-load, GIMP
#     choosing the loader, and it must be this plug-in's (GIMP starts it
#     through a wrapper that counts its starts), to libX11's pixels:
#     palette files as INDEXED images with the file's colours, the layer
#     named after the file, the window name as the image's comment; so too
#     a fixture named without .xwd, with .XWD and with another extension;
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
#   scripts/test-gimp3.sh      KEEP_WORK=1 keeps (and names) the work folder
#   XWD_ROOTS                  where the Debian roots live (scripts/lib/debian_root.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

# ---- On this machine: the layer, and this script again inside it ----

if [ "${1:-}" != --inside ]; then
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

# ---- Inside the Debian 13 root ----

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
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
plugins=$gimp3_plugins
tools=$gimp3_tools
xwdconv=/prefix/bin/xwdconv
phase "build"

# shellcheck source-path=SCRIPTDIR source=lib/host_tests.sh
. /src/scripts/lib/host_tests.sh
work=/out/work
out=/out/out
mkdir -p "$work" "$out"
trap stop_started EXIT

home=$work/home
gimp3_profile "$home" "$plugins"

# The first start of a profile asks every plug-in what it offers: done
# once, then the profile is copied for the batches that run side by side.
# shellcheck disable=SC2046 # gimp3_env's words
timeout --kill-after=10 300 $(gimp3_env "$home") gimp-console-3.0 -n -i -d -f --quit \
    >"$work/first-start.log" 2>&1 ||
    { cat "$work/first-start.log"; echo "gimp-console-3.0 does not start" >&2; exit 1; }
grep -q "file-xwd-filter-load" "$home/gimp3/pluginrc" ||
    { cat "$work/first-start.log"; echo "GIMP did not take the plug-in" >&2; exit 1; }
phase "GIMP's first start"

# run_batches NAME JOB...: the Python-Fu JOBs (calls of job(...) after the
# checks' definitions, tests/toolkits/gimp3_checks.py) spread over batches
# that run side by side, each a gimp-console-3.0 on a copy of the profile
# (gimp3_batch), one a core: a batch is a chain of processes handing over
# to each other (GIMP, Python-Fu, the plug-in), mostly one at a time busy.
# Their reports are joined in $out/NAME.txt, their messages in
# $work/NAME.log. A batch that hangs (a plug-in that never returns) is
# stopped by its watchdog after ten minutes, and the job it was in named.
run_batches() {
    local name=$1 count i pids=() status=0
    shift
    count=$(nproc)
    [ "$count" -le 6 ] || count=6
    for ((i = 0; i < count; i++)); do
        cp -r "$home" "$work/home-$name-$i"
        cp /src/tests/toolkits/gimp3_checks.py "$work/$name.$i.py"
        : >"$out/$name.$i.txt"
    done
    i=0
    for line in "$@"; do
        echo "$line" >>"$work/$name.$((i % count)).py"
        i=$((i + 1))
    done
    for ((i = 0; i < count; i++)); do
        gimp3_batch "$work/home-$name-$i" "$work/$name.$i.py" "$out/$name.$i.txt" \
            "$work/$name.$i.log" 600 &
        pids+=($!)
    done
    for ((i = 0; i < count; i++)); do
        if ! wait "${pids[$i]}"; then
            echo "batch $i of $name stopped, in: $(grep "^start" "$out/$name.$i.txt" | tail -n 1)"
            tail -n 5 "$work/$name.$i.log"
            status=1
        fi
    done
    cat "$work/$name".*.log >"$work/$name.log"
    cat "$out/$name".*.txt >"$out/$name.txt"
    if grep -P "^error\t" "$out/$name.txt"; then
        status=1
    fi
    return $status
}
python_string() { printf "'%s'" "$1"; }
bits_of() { "$xwdconv" info "$1" | sed -E 's/.* ([0-9]+) bits per pixel.*/\1/'; }
# reads_back XWD PPM: libX11 reads XWD (an X10 one through an X11 copy:
# libX11 reads no X10 files) as the picture PPM.
reads_back() {
    local file=$1
    if "$xwdconv" info "$1" | grep -q "^[^,]*: X10"; then
        "$xwdconv" convert "$1" "$1.x11.xwd" >/dev/null || return 1
        file=$1.x11.xwd
    fi
    "$tools/xwd_expected" check "$file" "$2"
}

# ---- Fixtures, exports, preview ----

fixtures=(/src/tests/data/*.xwd)
# One fixture again under names GIMP cannot tell by: the magic decides.
mkdir -p "$work/named"
for copy in dump dump.XWD dump.dat; do
    cp /src/tests/data/xvfb_depth24.xwd "$work/named/$copy"
done
loads=("${fixtures[@]}" "$work"/named/*)
name_of() { basename "$1" .xwd | tr . _; }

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

check_fixtures() {
    local fixture name bad=0 line who kind layer comment colours want
    for fixture in "${loads[@]}"; do
        name=$(name_of "$fixture")
        line=$(grep -P "^load\t$name\t" "$out/fixtures.txt" || true)
        who=$(field 3 "$line") kind=$(field 4 "$line") layer=$(field 5 "$line")
        comment=$(field 6 "$line") colours=$(field 7 "$line")
        [ "$who" = plugin ] || { fail "GIMP opened $name with ${who:-nothing}, not this plug-in"; bad=1; }
        if [ "$(bits_of "$fixture")" -le 8 ]; then want=INDEXED; else want=RGB; fi
        if [ "$kind" != "$want" ]; then
            fail "$name opens as '${kind:-nothing}' ($(field 5 "$line")), not $want"
            bad=1
            continue
        fi
        "$tools/xwd_expected" check "$fixture" "$out/$name.ppm" ||
            { fail "GIMP's picture of $name is not libX11's"; bad=1; }
        [ "$layer" = "$(basename "$fixture")" ] || { fail "$name's layer is called '$layer'"; bad=1; }
        [ "$comment" = "$(window_name "$fixture")" ] ||
            { fail "$name's comment is '$comment', its window name '$(window_name "$fixture")'"; bad=1; }
        if [ "$want" = INDEXED ] && [ "$colours" -le 0 ]; then
            fail "$name opens INDEXED without colours"
            bad=1
        fi
        reads_back "$out/$name.proc.xwd" "$out/$name.ppm" ||
            { fail "$name exported through file-xwd-filter-export does not read back"; bad=1; }
        line=$(grep -P "^save\t$name\t" "$out/fixtures.txt" || true)
        [ "$(field 3 "$line")" = plugin ] ||
            { fail "gimp-file-save of $name went to ${line:-nothing}, not this plug-in"; bad=1; }
        cmp -s "$out/$name.proc.xwd" "$out/$name.file.xwd" ||
            { fail "$name saved through gimp-file-save is not the plug-in's file"; bad=1; }
        if [ "$want" = INDEXED ] && [ "$(bits_of "$out/$name.proc.xwd")" -gt 8 ]; then
            fail "$name, INDEXED, was exported with $(bits_of "$out/$name.proc.xwd") bits"
            bad=1
        fi
    done
    [ $bad -ne 0 ] ||
        pass "${#loads[@]} fixtures (3 by magic alone) open in GIMP 3 through this plug-in, by GIMP's choice, to libX11's pixels, and export back through both paths"
}
check_fixtures

# file_bits XWD: the bits a pixel of XWD takes in the file (X10 files
# store them as display_planes).
file_bits() {
    "$xwdconv" info --header "$1" | awk '$1 == "bits_per_pixel" || $1 == "display_planes" { print $2 }'
}
check_depths() {
    local before=$failures depth x10 line file want
    # what xwdconv writes for each depth (docs/xwdconv.md): X11 true colour
    # in 32-bit pixels, X10 at 8 bits at most; auto: 1 for two colours
    declare -A x11_bits=([auto]=1 [1]=1 [4]=4 [8]=8 [16]=32 [24]=32 [32]=32)
    declare -A x10_bits=([auto]=1 [1]=1 [4]=4 [8]=8 [16]=8 [24]=8 [32]=8)
    for depth in auto 1 4 8 16 24 32; do
        for x10 in x11 x10; do
            line=$(grep -P "^depth\ttwo\t$depth\t$x10\t" "$out/fixtures.txt" || true)
            file=$out/two.d$depth$([ $x10 = x11 ] || echo .x10).xwd
            [ "$(field 5 "$line")" = saved ] || { fail "export at $depth bits, $x10: '$line'"; continue; }
            if [ $x10 = x11 ]; then want=${x11_bits[$depth]}; else want=${x10_bits[$depth]}; fi
            [ "$(file_bits "$file")" = "$want" ] ||
                fail "the $depth-bit $x10 export has $(file_bits "$file") bits a pixel, not $want"
            reads_back "$file" "$out/two.ppm" || fail "the $depth-bit $x10 export does not read back"
        done
    done
    [ $failures -ne $before ] ||
        pass "a two-colour image exported at every depth (auto, 1, 4, 8, 16, 24, 32), X11 and X10, reads back, each of the bits xwdconv writes"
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
    [ $failures -ne $before ] ||
        pass "grey and transparent (flattened by GIMP's export step) images export and read back right"
}
check_saves

check_thumbnail() {
    local line size
    line=$(grep -P "^thumbnail\t" "$out/fixtures.txt" || true)
    size=$("$xwdconv" info /src/tests/data/xvfb_depth24.xwd | cut -d, -f2 | tr -d ' ')
    if [ "$(field 2 "$line")" -le 16 ] && [ "$(field 3 "$line")" -le 16 ] &&
        [ "$(field 2 "$line")" -gt 0 ] && [ "$(field 4 "$line")x$(field 5 "$line")" = "$size" ] &&
        [ "$(field 6 "$line")" = rgb-image ]; then
        pass "the preview is $(field 2 "$line") x $(field 3 "$line") of the file's $size"
    else
        fail "preview: '$line'"
    fi
    # what GIMP recorded of the plug-in: the preview is the loader's
    awk '/^ *\(proc-def "file-xwd-filter-load"/, /thumb-loader|^ *\(proc-def "file-xwd-filter-export"/' \
        "$home/gimp3/pluginrc" | grep -q '(thumb-loader "file-xwd-filter-load-thumb")' ||
        fail "GIMP does not take file-xwd-filter-load-thumb as the loader's preview"
}
check_thumbnail
phase "fixture checks"

# ---- Hostile files ----

cut_fixtures "$work/cut" "${fixtures[@]}"
hostile=(/src/fuzz/corpus/load/* /src/fuzz/regressions/load/* "$work"/cut/*)
jobs=()
for file in "${hostile[@]}"; do
    [ -f "$file" ] || continue
    jobs+=("job(check_hostile, $(python_string "$file"))")
done
run_batches hostile "${jobs[@]}" || fail "a hostile batch stopped"
phase "hostile batches"
check_hostile() {
    local before=$failures cut_refused
    no_crash "$work/hostile.log" "hostile files" || true
    [ "$(grep -c -P '^hostile\t/' "$out/hostile.txt")" -eq "${#jobs[@]}" ] ||
        fail "the hostile batches did not get to their end"
    # every fixture cut short is refused with the filter's reason
    cut_refused=$(grep -c -P "^hostile\t$work/cut/.*\tplugin\trefused\tCould not open .*: .+\t0$" "$out/hostile.txt" || true)
    [ "$cut_refused" -eq "${#fixtures[@]}" ] ||
        fail "$cut_refused of ${#fixtures[@]} cut-short fixtures refused by this plug-in with a reason"
    ! grep -P '^hostile\t.*\trefused\t.*\t[1-9][0-9]*$' "$out/hostile.txt" ||
        fail "a refused file left an image"
    [ $failures -ne $before ] ||
        pass "$(grep -c -P '^hostile\t/' "$out/hostile.txt") hostile files ($(grep -c -P '^hostile\t.*\tplugin\t' "$out/hostile.txt") through this plug-in): $(grep -c -P '\trefused\t' "$out/hostile.txt") refused with a reason and no image left, the rest loaded, no crash, no hang"
}
check_hostile

# ---- GIMP 3's window under Xvfb ----

gui_home=$work/home-gui
cp -r "$home" "$gui_home"
read -r -a gui_env <<<"$(gimp3_env "$gui_home")"

# gimp_shows FIXTURE: GIMP, started with FIXTURE on its command line, shows
# it at 1:1 in its window within a minute.
gimp_shows() {
    local fixture=$1 gimp_pid
    "${gui_env[@]}" DISPLAY="$display" timeout --kill-after=10 120 gimp-3.0 -n -d -f \
        --no-splash "$fixture" >"$work/gimp.log" 2>&1 &
    gimp_pid=$!
    started+=("$gimp_pid")
    if screen_shows "$tools/xwd_expected" "$out/$(name_of "$fixture").ppm" 60; then
        pass "GIMP 3 shows $(basename "$fixture") in its window: its pixels are on the screen"
    else
        fail "GIMP 3 does not show $(basename "$fixture"); see GIMP's log:"
        cat "$work/gimp.log"
    fi
    stop_process "$gimp_pid"
}

# answer_dialog KEYS...: the export dialog, once it is on the screen,
# focused (there is no window manager) and given KEYS.
answer_dialog() {
    local window=""
    for _ in $(seq 120); do
        sleep 0.5
        # a window found before it is mapped cannot take the focus
        window=$(DISPLAY=$display xdotool search --onlyvisible --name "Export Image as XWD" \
            2>/dev/null | head -n 1) || true
        [ -z "$window" ] || break
    done
    [ -n "$window" ] || return 1
    DISPLAY=$display xdotool windowfocus --sync "$window" key "$@"
}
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
    "${gui_env[@]}" DISPLAY="$display" timeout --kill-after=10 180 gimp-3.0 -n -d -f --no-splash \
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
        for _ in $(seq 60); do
            [ -s "$out/remembered.xwd" ] && break
            sleep 0.5
        done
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
gimp_shows /src/tests/data/xvfb_depth30.xwd
gimp_export_dialog /src/tests/data/im_palette.xwd
phase "GIMP windows"

if [ $failures -ne 0 ]; then
    echo "$failures GIMP 3 check(s) failed"
    exit 1
fi
echo "all GIMP 3 checks passed"
