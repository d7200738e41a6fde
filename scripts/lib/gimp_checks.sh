# shellcheck shell=bash disable=SC2154 # the variables below are the stage's
# Sourced by the GIMP stages (scripts/test-gimp.sh: GIMP 2.10 and
# Script-Fu; scripts/test-gimp3.sh: GIMP 3 and Python-Fu), after
# lib/host_tests.sh: what they check alike, from the reports their GIMP
# batches write (fields separated by tabs). The stage sets
#   work, out    a scratch folder, and the folder of the reports and pictures;
#   home         the GIMP profile's home, asked once what the plug-ins offer;
#   tools        where xwd_expected is;  xwdconv   the installed xwdconv;
#   console      GIMP's console and the options of a batch run, an array;
#   gui          GIMP's window program and its options, an array;
#   gimp_env     the words of `env` for a GIMP on a profile's home: a function;
#   gimp_name    "GIMP", "GIMP 3": what the messages call it;
#   export_procedure   the plug-in's save or export procedure;
#   who_field    1 when a load report names who loaded the file (the
#                plug-in or another), after the file's name; else 0;
#   source_root  the tree (its tests/data and fuzz/);
#   fixtures     tests/data's dumps and X10 ones (tests/data/x10/);
#   loads        what check_fixtures opens;
#   cut_refused  what a load report says after a refused file's path;
# and defines what its batches' language says:
#   batch_open SCRIPT REPORT  writes the checks' definitions to SCRIPT,
#                             reporting to REPORT;
#   batch_close SCRIPT        ends SCRIPT;
#   batch_run HOME SCRIPT REPORT LOG SECONDS   runs SCRIPT on HOME;
#   hostile_job FILE          the job that opens FILE, a hostile one;
#   check_fixture_more NAME LINE   its own checks of a fixture's load report.

# ---- Batches ----

# run_batches NAME JOB...: the JOBs (lines of the batches' language after
# the checks' definitions) spread over batches that run side by side, each
# a gimp-console on a copy of the profile, one a core: a batch is a chain
# of processes handing over to each other (GIMP, its script interpreter,
# the plug-in), mostly one at a time busy. Their reports are joined in
# $out/NAME.txt, their messages in $work/NAME.log. A batch that hangs (a
# plug-in that never returns) is stopped by its watchdog after ten
# minutes, and the job it was in named.
run_batches() {
    local name=$1 count i pids=() status=0 script
    shift
    count=$(nproc)
    [ "$count" -le 6 ] || count=6
    for ((i = 0; i < count; i++)); do
        cp -r "$home" "$work/home-$name-$i"
        : >"$out/$name.$i.txt"
        batch_open "$work/$name.$i.batch" "$out/$name.$i.txt"
    done
    i=0
    for script in "$@"; do
        echo "$script" >>"$work/$name.$((i % count)).batch"
        i=$((i + 1))
    done
    for ((i = 0; i < count; i++)); do
        batch_close "$work/$name.$i.batch"
        batch_run "$work/home-$name-$i" "$work/$name.$i.batch" "$out/$name.$i.txt" \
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

# first_start: GIMP's first start on the profile $home, which asks every
# plug-in what it offers (done once; the batches copy the profile).
first_start() {
    # shellcheck disable=SC2046 # gimp_env's words
    timeout --kill-after=10 300 $(gimp_env "$home") "${console[@]}" "$@" \
        >"$work/first-start.log" 2>&1 ||
        { cat "$work/first-start.log"; echo "${console[0]} does not start" >&2; exit 1; }
}

# ---- What the batches report ----

name_of() { basename "$1" .xwd | tr . _; }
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

# opens_right FIXTURE PICTURE: whether PICTURE (a PPM) is what FIXTURE
# holds: the picture stored beside it (tests/data/x10/NAME.ppm, made by the
# fixtures' own generator: libX11 reads no X10 files) exactly, else
# libX11's reading of it.
opens_right() {
    if [ -f "${1%.xwd}.ppm" ]; then
        "$tools/xwd_expected" same "${1%.xwd}.ppm" "$2"
    else
        "$tools/xwd_expected" check "$1" "$2"
    fi
}
picture_source() {
    if [ -f "${1%.xwd}.ppm" ]; then echo "the stored $(basename "${1%.xwd}.ppm")"; else echo "libX11's"; fi
}

# check_fixtures: every one of `loads` opened as libX11 reads it, an X10
# one to the picture stored beside it (opens_right; palette files INDEXED
# with their colours), its layer named after the file, its
# window name the image's comment; saved back through the plug-in's
# procedure and through gimp-file-save (GIMP choosing the plug-in: the
# same file), reading back the same. The stage's check_fixture_more NAME
# LINE adds its own checks of one (its status: whether they held).
check_fixtures() {
    local fixture name bad=0 line kind layer comment colours want
    for fixture in "${loads[@]}"; do
        name=$(name_of "$fixture")
        line=$(grep -P "^load\t$name\t" "$out/fixtures.txt" || true)
        check_fixture_more "$name" "$line" || bad=1
        kind=$(field $((3 + who_field)) "$line") layer=$(field $((4 + who_field)) "$line")
        comment=$(field $((5 + who_field)) "$line") colours=$(field $((6 + who_field)) "$line")
        if [ "$(bits_of "$fixture")" -le 8 ]; then want=INDEXED; else want=RGB; fi
        if [ "$kind" != "$want" ]; then
            fail "$name opens as '${kind:-nothing}' (${layer:-}), not $want"
            bad=1
            continue
        fi
        opens_right "$fixture" "$out/$name.ppm" ||
            { fail "$gimp_name's picture of $name is not $(picture_source "$fixture")"; bad=1; }
        [ "$layer" = "$(basename "$fixture")" ] || { fail "$name's layer is called '$layer'"; bad=1; }
        [ "$comment" = "$(window_name "$fixture")" ] ||
            { fail "$name's comment is '$comment', its window name '$(window_name "$fixture")'"; bad=1; }
        if [ "$want" = INDEXED ] && [ "$colours" -le 0 ]; then
            fail "$name opens INDEXED without colours"
            bad=1
        fi
        reads_back "$out/$name.proc.xwd" "$out/$name.ppm" ||
            { fail "$name saved through $export_procedure does not read back"; bad=1; }
        cmp -s "$out/$name.proc.xwd" "$out/$name.file.xwd" ||
            { fail "$name saved through gimp-file-save is not the plug-in's file"; bad=1; }
        if [ "$want" = INDEXED ] && [ "$(bits_of "$out/$name.proc.xwd")" -gt 8 ]; then
            fail "$name, INDEXED, was saved with $(bits_of "$out/$name.proc.xwd") bits"
            bad=1
        fi
    done
    return $bad
}

# thumbnail_fits SIZE: whether the preview's report (thumbnail WIDTH
# HEIGHT FULL-WIDTH FULL-HEIGHT ...), kept in `thumbnail`, is at most SIZE
# a side and reports the size of tests/data/xvfb_depth24.xwd, its file.
thumbnail_fits() {
    local size
    thumbnail=$(grep -P "^thumbnail\t" "$out/fixtures.txt" || true)
    size=$("$xwdconv" info "$source_root/tests/data/xvfb_depth24.xwd" | cut -d, -f2 | tr -d ' ')
    if [ -n "$thumbnail" ] && [ "$(field 2 "$thumbnail")" -le "$1" ] &&
        [ "$(field 3 "$thumbnail")" -le "$1" ] && [ "$(field 2 "$thumbnail")" -gt 0 ] &&
        [ "$(field 4 "$thumbnail")x$(field 5 "$thumbnail")" = "$size" ]; then
        return 0
    fi
    fail "preview: '$thumbnail'"
    return 1
}

# ---- Hostile files ----

# hostile_batches: the fuzz corpus and every fixture cut short through
# gimp-file-load (the batches' hostile_job FILE): no crash, every batch to
# its end, every cut fixture refused with the filter's reason (a report
# line matching $cut_refused after the file's path).
hostile_batches() {
    local file jobs=() refused
    cut_fixtures "$work/cut" "${fixtures[@]}"
    for file in "$source_root"/fuzz/corpus/load/* "$source_root"/fuzz/regressions/load/* \
        "$work"/cut/*; do
        [ -f "$file" ] && jobs+=("$(hostile_job "$file")")
    done
    run_batches hostile "${jobs[@]}" || fail "a hostile batch stopped"
    no_crash "$work/hostile.log" "hostile files" || true
    [ "$(grep -c -P '^hostile\t/' "$out/hostile.txt")" -eq "${#jobs[@]}" ] ||
        fail "the hostile batches did not get to their end"
    refused=$(grep -c -P "^hostile\t$work/cut/.*\t$cut_refused" "$out/hostile.txt" || true)
    [ "$refused" -eq "${#fixtures[@]}" ] ||
        fail "$refused of ${#fixtures[@]} cut-short fixtures refused by this plug-in with a reason"
}

# ---- GIMP's window under Xvfb ----

# gimp_shows FIXTURE HOME: GIMP on the profile HOME, started with FIXTURE
# on its command line, shows it at 1:1 in its window within a minute.
gimp_shows() {
    local fixture=$1 gimp_pid
    # shellcheck disable=SC2046 # gimp_env's words
    $(gimp_env "$2") DISPLAY="$display" timeout --kill-after=10 120 "${gui[@]}" "$fixture" \
        >"$work/gimp.log" 2>&1 &
    gimp_pid=$!
    started+=("$gimp_pid")
    if screen_shows "$tools/xwd_expected" "$out/$(name_of "$fixture").ppm" 60; then
        pass "$gimp_name shows $(basename "$fixture") in its window: its pixels are on the screen"
    else
        fail "$gimp_name does not show $(basename "$fixture"); see GIMP's log:"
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

# wait_for FILE: until FILE has bytes, for half a minute at most.
wait_for() {
    for _ in $(seq 60); do
        [ -s "$1" ] && return
        sleep 0.5
    done
}

# checks_end: the stage's verdict, from `failures`.
checks_end() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures $gimp_name check(s) failed"
        exit 1
    fi
    echo "all $gimp_name checks passed"
}
