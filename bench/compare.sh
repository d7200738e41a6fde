#!/usr/bin/env bash
# compare.sh: whole-process conversions by xwdconv beside every other
# converter that is installed (ImageMagick `convert`, GraphicsMagick
# `gm convert`, netpbm `xwdtopnm` / `pnmtoxwd`, ffmpeg), timed with
# hyperfine, peak memory from GNU time; prints markdown tables of ratios.
#
#   bench/compare.sh [--xwdconv PATH] [--size N] [--runs N] [--out FILE]
#
# The test image is an N x N ffmpeg test pattern (4096 by default) as PNG,
# written as a 32-bit X11 XWD file by xwdconv itself. Exit status 1 when
# xwdconv misses a target: XWD -> PPM in at most half the time of the
# fastest peer, and under 16 MiB of peak memory at every size measured.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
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
for tool in hyperfine jq ffmpeg /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is needed" >&2; exit 2; }
done
[[ -x "$xwdconv" ]] || { echo "compare.sh: no xwdconv at $xwdconv" >&2; exit 2; }
xwdconv="$(cd "$(dirname "$xwdconv")" && pwd)/$(basename "$xwdconv")"

work="$(mktemp -d "${TMPDIR:-/tmp}/xwdcompare.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

# make_image N: test.N.png from ffmpeg, test.N.xwd from xwdconv (32-bit X11).
make_image() {
    ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=${1}x${1}" -frames:v 1 "test.$1.png"
    "$xwdconv" convert --depth 24 "test.$1.png" "test.$1.xwd" >/dev/null
}

# peak_kib COMMAND: the peak resident memory of one run, in KiB.
peak_kib() {
    rm -f out*
    /usr/bin/time -f '%M' -o peak.txt sh -c "$1" >/dev/null 2>&1
    tail -n 1 peak.txt
}

# The converters of one direction: "name;version;command" lines, xwdconv
# first, peers only when installed. {in} and {out} stand for the files.
converters() {
    local direction="$1"
    echo "xwdconv;this tree;$xwdconv convert --force {in} {out}"
    if command -v convert >/dev/null; then
        echo "ImageMagick convert;$(convert -version | sed -n 's/^Version: ImageMagick \([^ ]*\).*/\1/p');convert {in} {out}"
    fi
    if command -v gm >/dev/null; then
        echo "GraphicsMagick gm convert;$(gm version | sed -n 's/^GraphicsMagick \([^ ]*\).*/\1/p;1q');gm convert {in} {out}"
    fi
    local netpbm
    netpbm="$(dpkg-query -W -f='${Version}' netpbm 2>/dev/null || echo installed)"
    if [[ "$direction" == xwd-ppm ]] && command -v xwdtopnm >/dev/null; then
        echo "netpbm xwdtopnm;$netpbm;xwdtopnm {in} > {out}"
    fi
    if [[ "$direction" == png-xwd ]] && command -v pnmtoxwd >/dev/null && command -v pngtopam >/dev/null; then
        echo "netpbm pngtopam and pnmtoxwd;$netpbm;pngtopam {in} | pnmtoxwd > {out}"
    fi
    echo "ffmpeg;$(ffmpeg -version | sed -n 's/^ffmpeg version \([^ ]*\).*/\1/p');ffmpeg -nostdin -y -loglevel error -i {in} -frames:v 1 {out}"
}

# compare DIRECTION IN OUT-EXTENSION TITLE: one table; sets fastest_ratio
# to xwdconv's time over the fastest peer's.
compare() {
    local direction="$1" input="$2" extension="$3" title="$4"
    local names=() versions=() commands=() args=()
    local i=0 name version template
    while IFS=';' read -r name version template; do
        names+=("$name")
        versions+=("$version")
        local command="${template//\{in\}/$input}"
        commands+=("${command//\{out\}/out$i.$extension}")
        args+=(--command-name "$name" "${commands[$i]}")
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
    echo "| Converter | Version | Median s | × xwdconv's time | Peak MiB |"
    echo "|---|---|---:|---:|---:|"
    for ((i = 0; i < ${#names[@]}; i++)); do
        local peak
        peak="$(peak_kib "${commands[$i]}")"
        [[ $i -eq 0 ]] && xwdconv_peak_kib="$peak"
        awk -v n="${names[$i]}" -v v="${versions[$i]}" -v t="${medians[$i]}" -v r="$reference" \
            -v p="$peak" 'BEGIN { printf "| %s | %s | %.3f | %.2f | %.1f |\n", n, v, t, t / r, p / 1024 }'
    done
    local cat_median
    cat_median="$(hyperfine --style none --warmup 1 --runs "$runs" --export-json cat.json \
        "cat $input > /dev/null" >/dev/null && jq -r '.results[0].median' cat.json)"
    awk -v t="$cat_median" -v r="$reference" \
        'BEGIN { printf "| (reading the input: `cat`) | | %.3f | %.2f | |\n", t, t / r }'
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
    local missed=0
    make_image "$size"
    local bytes
    bytes="$(stat -c %s "test.$size.xwd")"
    compare xwd-ppm "test.$size.xwd" ppm \
        "XWD → PPM: $size × $size, 32-bit X11 ZPixmap, $((bytes / 1048576)) MiB"
    if [[ -n "$fastest_ratio" ]] && awk "BEGIN { exit !($fastest_ratio > 0.5) }"; then
        echo "**Target missed: at most 0.50 of the fastest peer's time.**"
        echo
        missed=1
    fi
    local peaks=("$size:$xwdconv_peak_kib")
    compare png-xwd "test.$size.png" xwd "PNG → XWD: $size × $size test pattern"

    # Peak memory must not grow with the image: two more sizes.
    local other
    for other in 1024 8192; do
        [[ "$other" -eq "$size" ]] && continue
        make_image "$other"
        peaks+=("$other:$(peak_kib "$xwdconv convert --force test.$other.xwd out.$other.ppm")")
        rm -f "test.$other.png" "test.$other.xwd" "out.$other.ppm"
    done
    echo "### xwdconv XWD → PPM peak memory by image size"
    echo
    echo "| Image | Peak MiB |"
    echo "|---|---:|"
    local side kib
    while IFS=: read -r side kib; do
        awk -v s="$side" -v k="$kib" 'BEGIN { printf "| %s × %s | %.1f |\n", s, s, k / 1024 }'
        if [[ "$kib" -ge $((16 * 1024)) ]]; then
            missed=1
        fi
    done < <(printf '%s\n' "${peaks[@]}" | sort -n)
    echo
    [[ $missed -eq 0 ]] || echo "**A target was missed.**"
    return $missed
}

status=0
if [[ -n "$out" ]]; then
    report | tee "$out" || status=$?
else
    report || status=$?
fi
exit $status
