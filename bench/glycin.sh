#!/usr/bin/env bash
# glycin.sh: how long a program takes to open a 4096 x 4096 32-bit X11 dump
# through glycin and the XWD loader, against the same picture as PNG
# through glycin's own loader, both in glycin's sandbox, in a Debian 13
# root (scripts/lib/debian_root.sh; the loads: bench/glycin_loads.sh).
# A dump needs no inflating, so it should open in at most half the PNG's
# time. Prints a markdown table, then whether that goal was met.
#
#   bench/glycin.sh [--size N] [--runs N] [--out FILE]
#
# The picture is an N x N ffmpeg `testsrc2` pattern (4096 by default),
# `-pix_fmt bgra` for the dump and `rgb24` for the PNG (ffmpeg's default
# compression); the same pattern with noise added, which PNG compresses
# far less, is timed too, for the table alone. Exit status 1 when the goal
# is missed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
tree="$(dirname "$here")"
# shellcheck source-path=SCRIPTDIR source=goals.sh
source "$here/goals.sh"
size=4096
runs=10
out=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --size) size="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "glycin.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
require_tools glycin.sh ffmpeg mmdebstrap bwrap
cd "$tree"
# shellcheck source-path=SCRIPTDIR source=../scripts/lib/debian_root.sh
source scripts/lib/debian_root.sh
debian_root_make trixie >/dev/null

enter_scratch xwdglycin
layer=glycin-bench
trap 'rm -rf "$work"; debian_layer_remove trixie "$layer"' EXIT
pictures=(dump noisy)
filters=(null noise=alls=12:allf=u)
for i in 0 1; do
    for format in bgra:xwd rgb24:png; do
        ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=${size}x${size}" \
            -vf "${filters[$i]}" -frames:v 1 -pix_fmt "${format%:*}" "${pictures[$i]}.${format#*:}"
    done
done
debian_layer_new trixie "$layer"
mapfile -t medians < <(debian_layer_run trixie "$layer" --ro-bind "$tree" /src --bind "$work" /work \
    -- bash /src/bench/glycin_loads.sh "$runs" dump.xwd dump.png noisy.xwd noisy.png)
[[ ${#medians[@]} -eq 4 ]] || { echo "glycin.sh: the loads in the root failed" >&2; exit 2; }

# row PICTURE LABEL XWD PNG: the table's two rows of a picture.
row() {
    awk -v l="$2" -v x="$3" -v p="$4" -v xs="$(stat -c %s "$1.xwd")" -v ps="$(stat -c %s "$1.png")" \
        'BEGIN {
        printf "| %s | 32-bit dump, xwd-glycin-loader (this tree) | %.1f | %.3f | %.2f |\n", l, xs / 1e6, x, x / p
        printf "| %s | PNG, glycin-image-rs (Debian 13) | %.1f | %.3f | 1.00 |\n", l, ps / 1e6, p
    }'
}

report() {
    echo "| Picture | Open through glycin, sandboxed | File MB | Median s | × the PNG's |"
    echo "|---|---|---:|---:|---:|"
    row dump "testsrc2" "${medians[0]}" "${medians[1]}"
    row noisy "testsrc2 with noise" "${medians[2]}" "${medians[3]}"
    echo
    goal "testsrc2 dump's open time, × the PNG's" "$(awk -v x="${medians[0]}" -v p="${medians[1]}" \
        'BEGIN { printf "%.2f", x / p }')" 0.5
    print_goals "Medians of $runs loads each (libglycin's C API, glycin_host time)."
}
run_report "$out"
