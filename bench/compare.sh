#!/usr/bin/env bash
# compare.sh: whole-process conversions by xwdconv beside every other
# converter that is installed (ImageMagick `convert`, GraphicsMagick
# `gm convert`, netpbm, ffmpeg), timed with hyperfine, peak memory from GNU
# time; prints markdown tables of ratios, then the goals and whether each
# was met.
#
#   bench/compare.sh [--xwdconv PATH] [--size N] [--runs N] [--out FILE]
#
# The test image is an N x N ffmpeg `testsrc2` pattern (4096 by default):
# a 32-bit X11 dump written by ffmpeg (`-pix_fmt bgra`) and a PNG written
# by ffmpeg. Every job runs twice: on all cores, and on one core with
# `taskset -c 0` around every program. Outputs are removed before each run.
# Exit status 1 when xwdconv misses a goal.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=goals.sh
source "$here/goals.sh"
xwdconv="$here/../build-bench/tool/xwdconv"
size=4096
runs=10
out=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --xwdconv) xwdconv="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "compare.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
require_tools compare.sh hyperfine jq ffmpeg taskset /usr/bin/time
xwdconv="$(absolute_xwdconv compare.sh "$xwdconv")"

enter_scratch xwdcompare

# make_image N: test.N.xwd (32-bit) and test.N.png, both from ffmpeg.
make_image() {
    local pattern="testsrc2=size=${1}x${1}"
    ffmpeg -nostdin -loglevel error -f lavfi -i "$pattern" -frames:v 1 -pix_fmt bgra "test.$1.xwd"
    ffmpeg -nostdin -loglevel error -f lavfi -i "$pattern" -frames:v 1 "test.$1.png"
}

# The converters of one direction: "name;version;command" lines, xwdconv
# first, peers only when installed. {in} and {out} stand for the files.
converters() {
    local direction="$1"
    echo "xwdconv;this tree;$xwdconv convert {in} {out}"
    if command -v convert >/dev/null; then
        echo "ImageMagick convert;$(convert -version | sed -n 's/^Version: ImageMagick \([^ ]*\).*/\1/p');convert {in} {out}"
    fi
    if command -v gm >/dev/null; then
        echo "GraphicsMagick gm convert;$(gm version | sed -n 's/^GraphicsMagick \([^ ]*\).*/\1/p;1q');gm convert {in} {out}"
    fi
    local netpbm
    netpbm="$(dpkg-query -W -f='${Version}' netpbm 2>/dev/null || echo installed)"
    case "$direction" in
    xwd-ppm)
        command -v xwdtopnm >/dev/null && echo "netpbm xwdtopnm;$netpbm;xwdtopnm {in} > {out}"
        ;;
    xwd-png)
        command -v xwdtopnm >/dev/null && command -v pnmtopng >/dev/null &&
            echo "netpbm xwdtopnm and pnmtopng;$netpbm;xwdtopnm {in} | pnmtopng > {out}"
        ;;
    png-xwd)
        command -v pngtopam >/dev/null && command -v pnmtoxwd >/dev/null &&
            echo "netpbm pngtopam and pnmtoxwd;$netpbm;pngtopam {in} | pnmtoxwd > {out}"
        ;;
    esac
    echo "ffmpeg;$(ffmpeg -version | sed -n 's/^ffmpeg version \([^ ]*\).*/\1/p');ffmpeg -nostdin -y -loglevel error -i {in} -frames:v 1 {out}"
}

# Set by compare: xwdconv's time over the fastest peer's, and the sizes of
# xwdconv's and GraphicsMagick's outputs.
fastest_ratio=""
xwdconv_bytes=""
gm_bytes=""

# compare DIRECTION IN OUT-EXTENSION TITLE [one-core]: one table.
compare() {
    local direction="$1" input="$2" extension="$3" title="$4" cores="${5:-}"
    local names=() versions=() commands=() args=()
    local i=0 name version template
    while IFS=';' read -r name version template; do
        names+=("$name")
        versions+=("$version")
        local command="${template//\{in\}/$input}"
        command="${command//\{out\}/out$i.$extension}"
        if [[ -n "$cores" ]]; then
            # The shell too, so that both programs of a pipe share the core.
            command="taskset -c 0 sh -c '$command'"
        fi
        commands+=("$command")
        args+=(--command-name "$name" "$command")
        i=$((i + 1))
    done < <(converters "$direction")
    # Every run writes a new file: replacing one would have the file system
    # write the old one to disk first, and time the disk.
    hyperfine --style none --warmup 1 --runs "$runs" --prepare "rm -f out*.$extension" \
        --export-json "$direction.json" "${args[@]}" >/dev/null
    local medians=()
    mapfile -t medians < <(jq -r '.results[].median' "$direction.json")
    local reference="${medians[0]}" fastest=""
    for ((i = 1; i < ${#medians[@]}; i++)); do
        if [[ -z "$fastest" ]] || awk "BEGIN { exit !(${medians[$i]} < $fastest) }"; then
            fastest="${medians[$i]}"
        fi
    done
    echo "### $title"
    echo
    local sized=""
    [[ "$extension" == png ]] && sized=yes
    if [[ -n "$sized" ]]; then
        echo "| Converter | Version | Median s | × xwdconv's time | Peak MiB | File bytes |"
        echo "|---|---|---:|---:|---:|---:|"
    else
        echo "| Converter | Version | Median s | × xwdconv's time | Peak MiB |"
        echo "|---|---|---:|---:|---:|"
    fi
    gm_bytes=""
    for ((i = 0; i < ${#names[@]}; i++)); do
        local peak bytes=""
        peak="$(peak_kib "${commands[$i]}")"
        if [[ -n "$sized" ]]; then
            bytes="$(stat -c %s "out$i.$extension")"
            [[ $i -eq 0 ]] && xwdconv_bytes="$bytes"
            [[ "${names[$i]}" == GraphicsMagick* ]] && gm_bytes="$bytes"
            bytes=" $bytes |"
        fi
        awk -v n="${names[$i]}" -v v="${versions[$i]}" -v t="${medians[$i]}" -v r="$reference" \
            -v p="$peak" -v b="$bytes" \
            'BEGIN { printf "| %s | %s | %.3f | %.2f | %.1f |%s\n", n, v, t, t / r, p / 1024, b }'
    done
    local cat_median
    cat_median="$(hyperfine --style none --warmup 1 --runs "$runs" --export-json cat.json \
        "cat $input > /dev/null" >/dev/null && jq -r '.results[0].median' cat.json)"
    awk -v t="$cat_median" -v r="$reference" -v s="$sized" \
        'BEGIN { printf "| (reading the input: `cat`) | | %.3f | %.2f | |%s\n", t, t / r, s ? " |" : "" }'
    echo
    if [[ -n "$fastest" ]]; then
        fastest_ratio="$(awk -v r="$reference" -v f="$fastest" 'BEGIN { printf "%.2f", r / f }')"
        echo "xwdconv takes $fastest_ratio of the fastest peer's time."
    else
        fastest_ratio=""
        echo "No peer is installed."
    fi
    echo
}

report() {
    make_image "$size"
    local xwd="test.$size.xwd" png="test.$size.png"
    local mib=$(($(stat -c %s "$xwd") / 1048576))
    local mode
    for mode in all one; do
        local cores="" label="all cores"
        if [[ "$mode" == one ]]; then
            cores=one
            label="one core (taskset -c 0)"
        fi
        compare xwd-png "$xwd" png "XWD → PNG, $label: $size × $size, 32-bit dump, $mib MiB" $cores
        local png_ratio="$fastest_ratio" size_ratio=""
        [[ -n "$gm_bytes" ]] &&
            size_ratio="$(awk -v a="$xwdconv_bytes" -v b="$gm_bytes" 'BEGIN { printf "%.3f", a / b }')"
        compare png-xwd "$png" xwd "PNG → XWD, $label: $size × $size test pattern" $cores
        local png_xwd_ratio="$fastest_ratio"
        compare xwd-ppm "$xwd" ppm "XWD → PPM, $label: $size × $size, 32-bit dump, $mib MiB" $cores
        local ppm_ratio="$fastest_ratio"
        if [[ "$mode" == all ]]; then
            goal "XWD → PNG, × the fastest peer's time" "$png_ratio" 0.25
            goal "XWD → PNG, file × GraphicsMagick's" "$size_ratio" 1.05
            goal "PNG → XWD, × the fastest peer's time" "$png_xwd_ratio" 0.30
            goal "XWD → PPM, × the fastest peer's time" "$ppm_ratio" 0.25
        else
            goal "XWD → PNG on one core, × the fastest peer's time" "$png_ratio" 1.00
            goal "PNG → XWD on one core, × the fastest peer's time" "$png_xwd_ratio" 1.00
            goal "XWD → PPM on one core, × the fastest peer's time" "$ppm_ratio" 1.00
        fi
    done

    # Peak memory must not grow with the image.
    local other peaks=()
    for other in 1024 4096 8192; do
        [[ "$other" -eq "$size" ]] || make_image "$other"
        local to_png to_ppm
        to_png="$(peak_kib "$xwdconv convert test.$other.xwd out.$other.png")"
        to_ppm="$(peak_kib "$xwdconv convert test.$other.xwd out.$other.ppm")"
        peaks+=("$other:$to_png:$to_ppm")
        [[ "$other" -eq "$size" ]] || rm -f "test.$other.png" "test.$other.xwd"
        rm -f "out.$other.png" "out.$other.ppm"
    done
    echo "### xwdconv peak memory by image size (all cores)"
    echo
    echo "| Image | XWD → PNG MiB | XWD → PPM MiB |"
    echo "|---|---:|---:|"
    local side png_kib ppm_kib
    for entry in "${peaks[@]}"; do
        IFS=: read -r side png_kib ppm_kib <<<"$entry"
        awk -v s="$side" -v a="$png_kib" -v b="$ppm_kib" \
            'BEGIN { printf "| %s × %s | %.1f | %.1f |\n", s, s, a / 1024, b / 1024 }'
        if [[ "$side" -ge 4096 ]]; then
            goal "XWD → PNG peak MiB at $side × $side" \
                "$(awk -v k="$png_kib" 'BEGIN { printf "%.1f", k / 1024 }')" 64
        fi
        goal "XWD → PPM peak MiB at $side × $side" \
            "$(awk -v k="$ppm_kib" 'BEGIN { printf "%.1f", k / 1024 }')" 16
    done
    echo
    print_goals "### Goals"
}

run_report "$out"
