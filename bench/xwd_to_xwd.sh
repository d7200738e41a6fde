#!/usr/bin/env bash
# xwd_to_xwd.sh: xwdconv's XWD to XWD beside its XWD to PPM of the same
# dump, timed with hyperfine, and the peak memory of each kind of XWD to
# XWD at 4096² and 8192² (GNU time); prints markdown tables, then the goals
# and whether each was met.
#
#   bench/xwd_to_xwd.sh [--xwdconv PATH] [--runs N] [--out FILE]
#
# The images are ffmpeg `testsrc2` patterns: a 32-bit X11 dump
# (`-pix_fmt bgra`) and an 8-bit one with a palette (`-pix_fmt pal8`).
# Exit status 1 when a goal is missed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=goals.sh
source "$here/goals.sh"
xwdconv="$here/../build-bench/tool/xwdconv"
runs=10
out=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --xwdconv) xwdconv="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "xwd_to_xwd.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
require_tools xwd_to_xwd.sh hyperfine jq ffmpeg /usr/bin/time
xwdconv="$(absolute_xwdconv xwd_to_xwd.sh "$xwdconv")"

enter_scratch xwdtoxwd

# make_images N: true.N.xwd (32-bit) and palette.N.xwd (8-bit, 256 colours).
make_images() {
    local pattern="testsrc2=size=${1}x${1}"
    ffmpeg -nostdin -loglevel error -f lavfi -i "$pattern" -frames:v 1 -pix_fmt bgra "true.$1.xwd"
    ffmpeg -nostdin -loglevel error -f lavfi -i "$pattern" -frames:v 1 -pix_fmt pal8 \
        "palette.$1.xwd"
}

# The conversions: "name;arguments" with {n} for the image size; the first
# is the reference the others are timed against.
cases() {
    echo "XWD → PPM;true.{n}.xwd out.ppm"
    echo "XWD → XWD, default depth (two readings);true.{n}.xwd out.xwd"
    echo "XWD → XWD, --depth 32 (one reading);--depth 32 true.{n}.xwd out.xwd"
    echo "XWD → XWD, 8-bit palette kept (two readings);palette.{n}.xwd out.xwd"
    echo "XWD → XWD, quantised to 8 bits;--depth 8 true.{n}.xwd out.xwd"
}

report() {
    make_images 4096
    make_images 8192
    local names=() arguments=() args=() name argument
    while IFS=';' read -r name argument; do
        names+=("$name")
        arguments+=("$argument")
        args+=(--command-name "$name" "$xwdconv convert ${argument//\{n\}/4096}")
    done < <(cases)
    hyperfine --style none --warmup 1 --runs "$runs" --prepare "rm -f out.*" \
        --export-json times.json "${args[@]}" >/dev/null
    local medians=()
    mapfile -t medians < <(jq -r '.results[].median' times.json)
    echo "### XWD to XWD beside XWD to PPM, 4096 × 4096"
    echo
    echo "Medians of $runs runs (hyperfine), all cores; peak memory is the maximum resident"
    echo "set (GNU time)."
    echo
    echo "| Conversion | Median s | × XWD → PPM | Peak MiB 4096² | Peak MiB 8192² |"
    echo "|---|---:|---:|---:|---:|"
    local i small large
    for ((i = 0; i < ${#names[@]}; i++)); do
        small="$(peak_kib "$xwdconv convert ${arguments[$i]//\{n\}/4096}")"
        large="$(peak_kib "$xwdconv convert ${arguments[$i]//\{n\}/8192}")"
        awk -v n="${names[$i]}" -v t="${medians[$i]}" -v r="${medians[0]}" -v s="$small" \
            -v l="$large" \
            'BEGIN { printf "| %s | %.3f | %.2f | %.1f | %.1f |\n", n, t, t / r, s / 1024, l / 1024 }'
        if [[ $i -eq 1 ]]; then
            goal "XWD → XWD (default depth), × XWD → PPM's time" \
                "$(awk -v t="${medians[1]}" -v r="${medians[0]}" 'BEGIN { printf "%.2f", t / r }')" 1.5
        fi
        if [[ $i -gt 0 ]]; then
            # Flat: the larger image may cost no more than a MiB more.
            goal "${names[$i]}: peak MiB at 8192² − at 4096²" \
                "$(awk -v s="$small" -v l="$large" 'BEGIN { printf "%.1f", (l - s) / 1024 }')" 1.0
        fi
    done
    echo
    print_goals "#### Goals"
}

run_report "$out"
