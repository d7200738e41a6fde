#!/usr/bin/env bash
# The GIMP 2.10 plug-in as a GIMP user meets it, from a fresh
# `cmake --install` prefix and a fresh HOME whose gimprc adds the prefix's
# plug-in folder to GIMP's plug-in path:
#   - gimp-console (Script-Fu, tests/toolkits/gimp_checks.scm) opens every
#     real fixture in tests/data/ through gimp-file-load, GIMP choosing the
#     loader, to libX11's pixels: palette files as INDEXED images, the
#     layer named after the file, the window name as the image's comment;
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

work=$(mktemp -d)
[ -z "${KEEP_WORK:-}" ] || echo "work folder: $work"
cleanup() {
    stop_started
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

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
gimp_env=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
    XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1)

# The first start of a profile asks every plug-in what it offers: done
# once, then the profile is copied for the batches that run side by side.
"${gimp_env[@]}" gimp-console-2.10 -i -d -f -b "(gimp-quit 0)" >"$work/first-start.log" 2>&1 ||
    { cat "$work/first-start.log"; echo "gimp-console does not start" >&2; exit 1; }

# run_batches NAME LINE...: the Script-Fu LINEs (after the checks'
# definitions, tests/toolkits/gimp_checks.scm) spread over batches that run
# side by side, each a gimp-console of its own profile writing its report
# (`port`); their reports are joined in $out/NAME.txt, their messages in
# $work/NAME.log. GIMP's start is slow, its plug-ins' too: one batch for
# every two cores. A batch that hangs (a plug-in that never returns) is
# stopped after ten minutes, with the plug-ins it started.
run_batches() {
    local name=$1 count i pids=() status=0
    shift
    count=$(($(nproc) / 2))
    [ $count -ge 1 ] || count=1
    [ $count -le 6 ] || count=6
    for ((i = 0; i < count; i++)); do
        cp -r "$home" "$work/home-$name-$i"
        {
            cat tests/toolkits/gimp_checks.scm
            echo "(define port (open-output-file $(scheme_string "$out/$name.$i.txt")))"
        } >"$work/$name.$i.scm"
    done
    i=0
    for line in "$@"; do
        echo "$line" >>"$work/$name.$((i % count)).scm"
        i=$((i + 1))
    done
    for ((i = 0; i < count; i++)); do
        echo "(close-output-port port)" >>"$work/$name.$i.scm"
        env HOME="$work/home-$name-$i" XDG_CONFIG_HOME="$work/home-$name-$i/.config" \
            XDG_CACHE_HOME="$work/home-$name-$i/.cache" GSETTINGS_BACKEND=memory \
            timeout --kill-after=10 600 \
            gimp-console-2.10 -i -d -f -b "(load \"$work/$name.$i.scm\")" -b "(gimp-quit 0)" \
            >"$work/$name.$i.log" 2>&1 &
        pids+=($!)
    done
    for ((i = 0; i < count; i++)); do
        wait "${pids[$i]}" || { echo "batch $i of $name stopped:"; tail -n 5 "$work/$name.$i.log"; status=1; }
    done
    cat "$work/$name".*.log >"$work/$name.log"
    cat "$out/$name".*.txt >"$out/$name.txt" 2>/dev/null || true
    return $status
}
scheme_string() { printf '"%s"' "$1"; }
# PICTURE.ppm as xwd_expected reads it: GIMP's PPMs carry a comment line.
uncomment_ppm() { { head -n 1 "$1"; tail -n +2 "$1" | sed '1{/^#/d}'; } >"$1.plain" && mv "$1.plain" "$1"; }

bits_of() { "$prefix/bin/xwdconv" info "$1" | sed -E 's/.* ([0-9]+) bits per pixel.*/\1/'; }

fixtures=(tests/data/*.xwd)
out=$work/out
mkdir -p "$out"

# ---- Fixtures, saves, preview ----

jobs=()
for fixture in "${fixtures[@]}"; do
    jobs+=("(check-fixture $(scheme_string "$PWD/$fixture") $(scheme_string "$(basename "$fixture" .xwd)") $(scheme_string "$out") port)")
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

check_fixtures() {
    local fixture name bad=0 line kind layer comment bytes want
    for fixture in "${fixtures[@]}"; do
        name=$(basename "$fixture" .xwd)
        line=$(grep -P "^load\t$name\t" "$out/fixtures.txt" || true)
        kind=$(field 3 "$line") layer=$(field 4 "$line") comment=$(field 5 "$line")
        bytes=$(field 6 "$line")
        if [ "$(bits_of "$fixture")" -le 8 ]; then want=INDEXED; else want=RGB; fi
        if [ "$kind" != "$want" ]; then
            fail "$name opens as '${kind:-nothing}' (${layer:-}), not $want"
            bad=1
            continue
        fi
        "$tools/xwd_expected" check "$fixture" "$out/$name.ppm" ||
            { fail "GIMP's picture of $name is not libX11's"; bad=1; }
        [ "$layer" = "$name.xwd" ] || { fail "$name's layer is called '$layer'"; bad=1; }
        [ "$comment" = "$(window_name "$fixture")" ] ||
            { fail "$name's comment is '$comment', its window name '$(window_name "$fixture")'"; bad=1; }
        if [ "$want" = INDEXED ] && [ "$bytes" -le 0 ]; then
            fail "$name opens INDEXED without a colour map"
            bad=1
        fi
        "$tools/xwd_expected" check "$out/$name.proc.xwd" "$out/$name.ppm" ||
            { fail "$name saved through file-xwd-filter-save does not read back"; bad=1; }
        # gimp-file-save chose the plug-in: the same file
        cmp -s "$out/$name.proc.xwd" "$out/$name.file.xwd" ||
            { fail "$name saved through gimp-file-save is not the plug-in's file"; bad=1; }
        if [ "$want" = INDEXED ] && [ "$(bits_of "$out/$name.proc.xwd")" -gt 8 ]; then
            fail "$name, INDEXED, was saved with $(bits_of "$out/$name.proc.xwd") bits"
            bad=1
        fi
    done
    [ $bad -ne 0 ] ||
        pass "${#fixtures[@]} fixtures open in GIMP to libX11's pixels and save back through both save paths"
}
check_fixtures

check_saves() {
    local name before=$failures
    grep -q -P "^saves\tdone" "$out/fixtures.txt" || { fail "the save checks did not finish"; return; }
    # libX11 reads no X10 files: the X10 one is read through an X11 copy
    "$prefix/bin/xwdconv" convert "$out/x10.xwd" "$out/x10.x11.xwd" >/dev/null
    for name in grey alpha x10.x11; do
        "$tools/xwd_expected" check "$out/$name.xwd" "$out/${name%.x11}.ppm" ||
            fail "the $name save does not read back as GIMP's picture"
    done
    [ "$(bits_of "$out/grey.xwd")" -le 8 ] || fail "a grey image was saved with more than 8 bits"
    "$prefix/bin/xwdconv" info "$out/x10.xwd" | grep -q "X10, .* 8 bits per pixel" ||
        fail "the remembered choice (X10, 8 bits) was not used: $("$prefix/bin/xwdconv" info "$out/x10.xwd")"
    [ $failures -ne $before ] ||
        pass "grey, transparent (flattened) and remembered X10 8-bit saves read back right"
}
check_saves

check_thumbnail() {
    local line width height full_width full_height
    line=$(grep -P "^thumbnail\t" "$out/fixtures.txt" || true)
    width=$(field 2 "$line") height=$(field 3 "$line")
    full_width=$(field 4 "$line") full_height=$(field 5 "$line")
    if [ -n "$line" ] && [ "$width" -le 16 ] && [ "$height" -le 16 ] && [ "$width" -gt 0 ] &&
        [ "$("$prefix/bin/xwdconv" info tests/data/xvfb_depth24.xwd | cut -d, -f2 | tr -d ' ')" = "${full_width}x$full_height" ]; then
        pass "the preview is $width x $height and reports the file's $full_width x $full_height"
    else
        fail "preview: '$line'"
    fi
}
check_thumbnail

# ---- Hostile files ----

cut_fixtures "$work/cut" "${fixtures[@]}"
hostile=(fuzz/corpus/load/* fuzz/regressions/load/* "$work"/cut/*)
jobs=()
for file in "${hostile[@]}"; do
    [ -f "$file" ] || continue
    case $file in /*) ;; *) file=$PWD/$file ;; esac
    jobs+=("(check-hostile $(scheme_string "$file") port)")
done
seconds=$SECONDS
run_batches hostile "${jobs[@]}" || fail "a hostile batch stopped"
echo "  (hostile batches: $((SECONDS - seconds)) s)"
check_hostile() {
    local before=$failures cut_refused
    no_crash "$work/hostile.log" "hostile files" || true
    [ "$(grep -c -P '^hostile\t/' "$out/hostile.txt")" -eq "${#jobs[@]}" ] ||
        fail "the hostile batches did not get to their end"
    # every fixture cut short is refused with the filter's reason
    cut_refused=$(grep -c -P "^hostile\t$work/cut/.*\trefused\t.*Could not open .*: .+" "$out/hostile.txt" || true)
    [ "$cut_refused" -eq "${#fixtures[@]}" ] ||
        fail "$cut_refused of ${#fixtures[@]} cut-short fixtures refused with a reason"
    [ $failures -ne $before ] ||
        pass "$(grep -c -P '^hostile\t/' "$out/hostile.txt") hostile files: $(grep -c -P '\trefused\t' "$out/hostile.txt") refused with a reason, the rest loaded, no crash"
}
check_hostile

# ---- GIMP's window under Xvfb ----

# gimp_shows FIXTURE: GIMP, started with FIXTURE on its command line, shows
# it at 1:1 in its window within a minute.
gimp_shows() {
    local fixture=$1 gimp_pid
    "${gimp_env[@]}" DISPLAY="$display" gimp-2.10 -n -d -f --no-splash "$fixture" \
        >"$work/gimp.log" 2>&1 &
    gimp_pid=$!
    started+=("$gimp_pid")
    if screen_shows "$tools/xwd_expected" "$out/$(basename "$fixture" .xwd).ppm" 60; then
        pass "GIMP shows $(basename "$fixture") in its window: its pixels are on the screen"
    else
        fail "GIMP does not show $(basename "$fixture"); see GIMP's log:"
        cat "$work/gimp.log"
    fi
    stop_process "$gimp_pid"
}
# gimp_export_dialog FIXTURE: GIMP exports FIXTURE (INDEXED) interactively.
# The remembered choice (8 bits, X10) is set first: the dialog must show
# it; the keyboard turns X10 off and exports. The file is then X11 and
# 8-bit, holds the picture, and an export with the last values repeats it.
gimp_export_dialog() {
    local fixture=$1 gimp_pid window="" batch
    batch="(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"$fixture\" \"$fixture\")))
                  (drawable (car (gimp-image-get-active-drawable image))))
      (gimp-procedural-db-set-data \"file-xwd-filter-save\" 8 #(8 0 0 0 1 0 0 0))
      (file-xwd-filter-save RUN-INTERACTIVE image drawable \"$out/dialog.xwd\" \"dialog.xwd\")
      (file-xwd-filter-save RUN-WITH-LAST-VALS image drawable \"$out/again.xwd\" \"again.xwd\")
      (gimp-image-delete image))"
    "${gimp_env[@]}" DISPLAY="$display" gimp-2.10 -n -d -f --no-splash -b "$batch" \
        -b "(gimp-quit 0)" >"$work/dialog.log" 2>&1 &
    gimp_pid=$!
    started+=("$gimp_pid")
    for _ in $(seq 120); do
        sleep 0.5
        # a window found before it is mapped cannot take the focus
        window=$(DISPLAY=$display xdotool search --onlyvisible --name "Export Image as XWD" \
            2>/dev/null | head -n 1) || true
        [ -z "$window" ] || break
    done
    if [ -z "$window" ]; then
        fail "no export dialog; see GIMP's log:"
        cat "$work/dialog.log"
    else
        # no window manager: focus the dialog by hand; Tab goes from the
        # depth to the X10 box
        DISPLAY=$display xdotool windowfocus --sync "$window" key Tab space Return ||
            fail "xdotool could not answer the export dialog"
        for _ in $(seq 60); do
            [ -s "$out/again.xwd" ] && break
            sleep 0.5
        done
        local name
        name=$(basename "$fixture" .xwd)
        if "$prefix/bin/xwdconv" info "$out/dialog.xwd" | grep -q "X11, .* 8 bits per pixel" &&
            "$prefix/bin/xwdconv" info "$out/again.xwd" | grep -q "X11, .* 8 bits per pixel" &&
            "$tools/xwd_expected" check "$out/dialog.xwd" "$out/$name.ppm"; then
            pass "the export dialog shows the remembered choice, takes the keyboard's, and remembers it"
        else
            fail "the export dialog's files: $("$prefix/bin/xwdconv" info "$out/dialog.xwd" "$out/again.xwd" 2>&1)"
        fi
    fi
    stop_process "$gimp_pid"
}

start_xvfb "$work"
seconds=$SECONDS
gimp_shows "$PWD/tests/data/xvfb_depth30.xwd"
gimp_export_dialog "$PWD/tests/data/im_palette.xwd"
echo "  (GIMP windows: $((SECONDS - seconds)) s)"

if [ $failures -ne 0 ]; then
    echo "$failures GIMP check(s) failed"
    exit 1
fi
echo "all GIMP checks passed"
