#!/usr/bin/env bash
# The benchmarks in one command: installs what they need, builds in Release
# into build-bench/, runs the Google Benchmark cases of fltLoad and fltSave,
# bench/compare.sh, bench/xwd_to_xwd.sh, bench/gimp.sh (the GIMP plug-in
# against GIMP's own reader: GIMP 2.10 here, GIMP 3 in a Debian 13 root,
# scripts/lib/gimp3_root.sh) and bench/glycin.sh (the glycin loader against
# glycin's PNG loader, in a Debian 13 root), and writes bench/results.md (the tables and
# the machine they ran on), which docs/speed.md includes.
#   scripts/bench.sh [--runs N]   N: hyperfine runs per converter (default 10)
# Exit status 1 when a target was missed; the results are written anyway.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=10
if [[ "${1:-}" == --runs ]]; then
    runs="$2"
fi

scripts/install-deps.sh build bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DXWD_BUILD_BENCH=ON \
    -DXWD_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench

work="$(mktemp -d "${TMPDIR:-/tmp}/xwdresults.XXXXXX")"
trap 'rm -rf "$work"' EXIT

status=0
build-bench/bench/xwd_bench --summary="$work/filter.md" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true || status=1
bash bench/compare.sh --xwdconv build-bench/tool/xwdconv --runs "$runs" \
    --out "$work/compare.md" || status=1
bash bench/xwd_to_xwd.sh --xwdconv build-bench/tool/xwdconv --runs "$runs" \
    --out "$work/xwd_to_xwd.md" || status=1
# The GIMP plug-in of this build, installed, against GIMP's own XWD reader.
cmake --install build-bench --prefix "$work/prefix" >/dev/null
bash bench/gimp.sh --prefix "$work/prefix" --runs "$runs" --out "$work/gimp.md" || status=1
# GIMP 3's plug-in, built in Release in a Debian 13 root and installed
# there, against GIMP 3's own reader.
# shellcheck source-path=SCRIPTDIR source=lib/debian_root.sh
. scripts/lib/debian_root.sh
# shellcheck source-path=SCRIPTDIR source=lib/gimp3_root.sh
. scripts/lib/gimp3_root.sh
gimp3_layer_run "gimp3-bench-$$" "$work" /bin/bash -c ". /src/scripts/lib/gimp3_root.sh &&
    gimp3_root_packages hyperfine jq ffmpeg && gimp3_root_build Release &&
    bash /src/bench/gimp.sh --gimp 3 --prefix /prefix --runs $runs --out /out/gimp3.md" ||
    status=1
# The glycin loader against glycin's own PNG loader, in a Debian 13 root.
bash bench/glycin.sh --runs "$runs" --out "$work/glycin.md" || status=1

cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
memory="$(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)"
{
    echo "Measured $(date -u +%Y-%m-%d) on ${cpu:-an unknown CPU}, $(nproc) logical CPUs," \
        "$memory of memory, $(uname -sr), commit $(git rev-parse --short HEAD)" \
        "(\`scripts/bench.sh\`)."
    echo
    echo "### The filter: fltLoad and fltSave, 4096 × 4096"
    echo
    echo "Medians of 5 repetitions. Loads read a file on disk (warm page cache) through"
    echo "the kernel into a host bitmap; saves write a new file from a bitmap in memory."
    echo "MB/s counts the file's bytes (10^6); each case runs beside a memcpy of the"
    echo "same bytes, and \"of memcpy\" is its throughput as a fraction of memcpy's."
    echo "\`floor/*\` do the 32-bit rows' file work with no filter: one pread or one"
    echo "pwrite per row. The kernel gathers a save's rows into 256 KiB writes, which is"
    echo "why saves beat the per-row write floor."
    echo
    cat "$work/filter.md"
    echo
    echo "### Whole conversions: xwdconv and other converters"
    echo
    echo "Medians of $runs runs (hyperfine); peak memory is the maximum resident set (GNU time)."
    echo
    cat "$work/compare.md"
    echo
    cat "$work/xwd_to_xwd.md"
    echo
    echo "### GIMP: loading a 4096 × 4096 32-bit dump in gimp-console"
    echo
    echo "Medians of $runs gimp-console runs (hyperfine) that load the dump and drop it,"
    echo "through the plug-in and through GIMP's own reader, and of one that only starts"
    echo "and quits, whose time is taken off the others."
    echo
    cat "$work/gimp.md"
    echo
    echo "### GIMP 3: the same in GIMP 3's gimp-console, in a Debian 13 root"
    echo
    cat "$work/gimp3.md" 2>/dev/null || echo "(not measured: see the messages of scripts/bench.sh)"
    echo "### glycin: opening a 4096 × 4096 32-bit dump, against the same picture as PNG"
    echo
    echo "Medians of $runs loads each through libglycin's C API with glycin's real"
    echo "sandbox, in a Debian 13 root: the XWD loader of this tree against glycin's"
    echo "own PNG loader, each started, streamed the file and answering with the"
    echo "picture in a memory file."
    echo
    cat "$work/glycin.md"
} >bench/results.md
echo "wrote bench/results.md"
exit $status
