#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, leak checking on), replays the committed
# corpus and every kept regression input, then fuzzes each target for a
# bounded time. Any crash, sanitizer report, leak, input slower than 1 s,
# allocation above 256 MiB or memory above 512 MiB fails the script.
#
#   scripts/fuzz.sh [--seconds N] [--workers N] [target...]
#   targets: info load row_converter plane_combine pixbuf_loader qt_handler
#   gimp_load glycin_stream xlib_differential png_reader anymap_reader
#   pipe_spool web_module dbus_peer
#   (default: all; pixbuf_loader and qt_handler run the gdk-pixbuf loader's
#   and the Qt handler's load entries, gimp_load the GIMP plug-in's load into
#   GEGL buffers, glycin_stream the glycin loader's reading of a stream
#   into rows, over the same filter; xlib_differential loads random valid
#   layouts and fails on any pixel that differs from libX11's reading of the
#   same bytes; png_reader and anymap_reader judge the host's readers against
#   libpng and netpbm, pipe_spool the standard-input spool, web_module the
#   web module's sources built natively, dbus_peer the glycin loader's D-Bus
#   peer fed by a client over a socket pair: docs/fuzzing.md)
#   FUZZ_SECONDS and FUZZ_WORKERS set the same as the options (60 s, 1 worker).
#   Targets run side by side, as many at a time as there are cores
#   (FUZZ_PARALLEL sets another number), each target's report printed whole
#   once it ends.
#
# A failing input is left in build-fuzz/artifacts/<target>/, and printed in
# base64 so that it outlives a machine that is thrown away; once the fault
# is fixed, keep it in fuzz/regressions/<target>/ so that it is replayed here
# and in the test suite from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
workers=${FUZZ_WORKERS:-1}
targets=()
while [[ $# -gt 0 ]]; do
    case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
    esac
done
[[ ${#targets[@]} -gt 0 ]] ||
    targets=(info load row_converter plane_combine pixbuf_loader qt_handler gimp_load
        glycin_stream xlib_differential png_reader anymap_reader pipe_spool web_module dbus_peer)

scripts/install-deps.sh build fuzz
build=$PWD/build-fuzz
root=$PWD
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DXWD_BUILD_FUZZ=ON -DXWD_BUILD_TESTS=OFF -DXWD_BUILD_HOST=ON -DXWD_REQUIRE_HOSTS=ON \
    -DXWD_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"

# Crafted seeds for every target, and the real fixtures for those that read files.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{info,load,row_converter,plane_combine,pixbuf_loader,qt_handler,gimp_load,glycin_stream}
mkdir -p "$seeds"/xlib_differential
mkdir -p "$seeds"/{png_reader,anymap_reader,pipe_spool,web_module,dbus_peer}
"$build"/fuzz/xwd_fuzz_seeds "$seeds"
if [[ -d tests/data ]]; then
    while IFS= read -r -d '' fixture; do
        for target in info load row_converter pixbuf_loader qt_handler gimp_load glycin_stream \
            pipe_spool web_module; do
            cp "$fixture" "$seeds/$target/fixture-$(basename "$fixture")"
        done
    done < <(find tests/data -type f -name '*.xwd' -size -1024k -print0)
fi

# AddressSanitizer keeps freed memory aside to catch its use after the free;
# its default 256 MiB of that quarantine, on top of a campaign's own memory,
# reaches the RSS limit in a run of some minutes with no fault to show. 32
# MiB still catches a use soon after the free, and the memory levels off, so
# that the RSS limit fails only memory that grows without bound (which is
# also why no target starts a thread per input: docs/fuzzing.md).
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0:abort_on_error=0:quarantine_size_mb=32
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
limits=(-rss_limit_mb=512 -malloc_limit_mb=256 -timeout=1)

# Each input this run found failing, in base64 (inputs are at most 16 KiB;
# those of earlier runs stay in the folder unprinted).
print_failing_inputs() {
    local input
    while IFS= read -r -d '' input; do
        echo "failing input $(basename "$input") in base64:"
        base64 -w 0 "$input"
        echo
    done < <(find "$1" -maxdepth 1 -type f -newer "$1/.started" \
        \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \
        -o -name 'slow-unit-*' \) -print0)
}

# fuzz_target TARGET: its kept inputs replayed, then fuzzed; the status
# says whether it failed.
fuzz_target() {
    local target=$1 fuzzer corpus artifacts kept dict options
    fuzzer=$build/fuzz/fuzz_$target
    corpus=$build/corpus/$target
    artifacts=$build/artifacts/$target
    mkdir -p "$corpus" "$artifacts"
    rm -f "$artifacts"/*.log
    touch "$artifacts/.started"
    kept=("$root/fuzz/regressions/$target" "$seeds/$target")
    [[ -d fuzz/corpus/$target ]] && kept+=("$root/fuzz/corpus/$target")
    # The hosts' loads start from what the filter's load target has found.
    [[ $target == pixbuf_loader || $target == qt_handler || $target == gimp_load ||
        $target == glycin_stream ]] &&
        kept+=("$root/fuzz/corpus/load")

    echo "== $target: replaying the corpus and kept inputs"
    if ! "$fuzzer" "${limits[@]}" -runs=0 -artifact_prefix="$artifacts/" \
        "$corpus" "${kept[@]}" >"$artifacts/replay.log" 2>&1; then
        tail -n 40 "$artifacts/replay.log"
        print_failing_inputs "$artifacts"
        echo "$target: a kept input fails; see $artifacts/replay.log"
        return 1
    fi

    echo "== $target: fuzzing for $seconds s with $workers worker(s)"
    # The readers of other formats have dictionaries of their own.
    dict=$root/fuzz/xwd.dict
    [[ -f $root/fuzz/$target.dict ]] && dict=$root/fuzz/$target.dict
    options=("${limits[@]}" -dict="$dict" -max_len=16384 -max_total_time="$seconds"
        -print_final_stats=1 -artifact_prefix="$artifacts/")
    if [[ $workers -gt 1 ]]; then
        options+=(-jobs="$workers" -workers="$workers")
    fi
    # Parallel workers write their logs to the working folder.
    if ! (cd "$artifacts" && "$fuzzer" "${options[@]}" "$corpus" "${kept[@]}" >fuzz.log 2>&1); then
        tail -q -n 40 "$artifacts"/fuzz*.log
        print_failing_inputs "$artifacts"
        echo "$target: fuzzing failed; see $artifacts/fuzz*.log and the inputs in $artifacts/"
        return 1
    fi
    grep -h -E "stat::number_of_executed_units|^Done [0-9]+ runs" "$artifacts"/fuzz*.log || true
}

for target in "${targets[@]}"; do
    [[ -x $build/fuzz/fuzz_$target ]] || { echo "unknown target: $target" >&2; exit 2; }
done
# Each target in the background, its report and status in files of its own
# (a status that `wait -n` reaps is gone for a later `wait`).
reports=$build/reports
rm -rf "$reports"
mkdir -p "$reports"
parallel=${FUZZ_PARALLEL:-$(nproc)}
for target in "${targets[@]}"; do
    while [[ $(jobs -rp | wc -l) -ge $parallel ]]; do
        wait -n || true
    done
    (
        status=0
        fuzz_target "$target" >"$reports/$target.log" 2>&1 || status=$?
        echo "$status" >"$reports/$target.status"
    ) &
done
wait
failed=0
for target in "${targets[@]}"; do
    cat "$reports/$target.log"
    [[ $(cat "$reports/$target.status" 2>/dev/null) == 0 ]] || failed=1
done
exit $failed
