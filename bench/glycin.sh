#!/usr/bin/env bash
# glycin.sh: how long a program takes to open a 4096 x 4096 32-bit X11 dump
# through glycin and the XWD loader, against the same picture as PNG
# through glycin's own loader, both in glycin's sandbox, in a Debian 13
# root (glycin 1, the 1+ loader) and in an unstable root (glycin 2, the 2+
# loader; scripts/lib/debian_root.sh; the loads: bench/glycin_loads.sh).
# A dump needs no inflating, so it should open in at most half the PNG's
# time: with glycin 1 on the testsrc2 picture, with glycin 2 on the noisy
# one; and the 2+ loader no slower than the 1+ one on the noisy picture
# (the testsrc2 ratio is printed too). Prints a markdown table, then whether those goals were met.
#
#   bench/glycin.sh [--size N] [--runs N] [--out FILE]
#
# The picture is an N x N ffmpeg `testsrc2` pattern (4096 by default),
# `-pix_fmt bgra` for the dump and `rgb24` for the PNG (ffmpeg's default
# compression); the same pattern with noise added, which PNG compresses
# far less, is timed too. Exit status 1 when a goal is missed.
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
releases=(trixie sid)
for release in "${releases[@]}"; do
    debian_root_make "$release" >/dev/null
done

enter_scratch xwdglycin
layer=glycin-bench
cleanup() {
    rm -rf "$work"
    local release
    for release in "${releases[@]}"; do
        debian_layer_remove "$release" "$layer"
    done
}
trap cleanup EXIT
pictures=(dump noisy)
filters=(null noise=alls=12:allf=u)
for i in 0 1; do
    for format in bgra:xwd rgb24:png; do
        ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=${size}x${size}" \
            -vf "${filters[$i]}" -frames:v 1 -pix_fmt "${format%:*}" "${pictures[$i]}.${format#*:}"
    done
done
# One root after the other, so that the two do not share the cores.
# medians[RELEASE]: the medians of dump.xwd, dump.png, noisy.xwd, noisy.png.
declare -A medians
for release in "${releases[@]}"; do
    debian_layer_new "$release" "$layer"
    mkdir -p "$work/$release"
    cp -l dump.xwd dump.png noisy.xwd noisy.png "$work/$release/"
    mapfile -t loads < <(debian_layer_run "$release" "$layer" --ro-bind "$tree" /src \
        --bind "$work/$release" /work -- bash /src/bench/glycin_loads.sh "$runs" dump.xwd dump.png \
        noisy.xwd noisy.png)
    [[ ${#loads[@]} -eq 4 ]] || { echo "glycin.sh: the loads in the $release root failed" >&2; exit 2; }
    medians[$release]="${loads[*]}"
    debian_layer_remove "$release" "$layer"
done
read -r -a one <<<"${medians[trixie]}"
read -r -a two <<<"${medians[sid]}"

# row PICTURE LABEL GLYCIN XWD PNG: the table's two rows of a picture
# through one glycin.
row() {
    awk -v l="$2" -v g="$3" -v x="$4" -v p="$5" -v xs="$(stat -c %s "$1.xwd")" \
        -v ps="$(stat -c %s "$1.png")" 'BEGIN {
        printf "| %s | %s | 32-bit dump, xwd-glycin-loader (this tree) | %.1f | %.3f | %.2f |\n", l, g, xs / 1e6, x, x / p
        printf "| %s | %s | PNG, glycin-image-rs | %.1f | %.3f | 1.00 |\n", l, g, ps / 1e6, p
    }'
}

# ratio A B: A / B, two decimals.
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

report() {
    echo "| Picture | glycin | Open through glycin, sandboxed | File MB | Median s | × the PNG's |"
    echo "|---|---|---|---:|---:|---:|"
    row dump "testsrc2" "1 (Debian 13)" "${one[0]}" "${one[1]}"
    row noisy "testsrc2 with noise" "1 (Debian 13)" "${one[2]}" "${one[3]}"
    row dump "testsrc2" "2 (unstable)" "${two[0]}" "${two[1]}"
    row noisy "testsrc2 with noise" "2 (unstable)" "${two[2]}" "${two[3]}"
    echo
    goal "glycin 1: testsrc2 dump's open time, × the PNG's" "$(ratio "${one[0]}" "${one[1]}")" 0.5
    goal "glycin 2: noisy dump's open time, × the PNG's" "$(ratio "${two[2]}" "${two[3]}")" 0.5
    goal "glycin 2: noisy dump's open time, × the 1+ loader's" "$(ratio "${two[2]}" "${one[2]}")" 1.0
    echo "The 2+ loader's testsrc2 dump, × the 1+ loader's: $(ratio "${two[0]}" "${one[0]}")."
    echo
    print_goals "Medians of $runs loads each (libglycin's C API, glycin_host time), the Debian 13 root's and then the unstable root's."
}
run_report "$out"
