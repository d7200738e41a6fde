#!/usr/bin/env bash
# gimp.sh: how long gimp-console takes to load and drop a 32-bit X11 dump
# through the GIMP plug-in (file-xwd-filter-load) and through GIMP's own
# XWD reader (file-xwd-load), each a whole gimp-console run timed with
# hyperfine, beside a run that only starts and quits GIMP: its start-up,
# taken off the others. Prints a markdown table, then whether the
# plug-in's load took at most half of GIMP's own.
#
#   bench/gimp.sh --prefix DIR [--gimp 2|3] [--size N] [--runs N] [--out FILE]
#
# DIR is an install prefix holding the plug-in (cmake --install) of GIMP
# 2.10 (--gimp 2, the default) or GIMP 3 (--gimp 3, in a Debian 13 root:
# scripts/bench.sh runs it there). The dump is an N x N ffmpeg `testsrc2`
# pattern (4096 by default), `-pix_fmt bgra`. GIMP runs on a fresh profile
# whose gimprc puts DIR's plug-ins first. Exit status 1 when the goal is
# missed.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=goals.sh
source "$here/goals.sh"
prefix=""
release=2
size=4096
runs=10
out=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --gimp) release="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "gimp.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
case "$release" in
2)
    console='gimp-console-2.10'
    plugins="$prefix/lib/gimp/2.0/plug-ins"
    ;;
3)
    # shellcheck source-path=SCRIPTDIR source=../scripts/lib/gimp3_batch.sh
    source "$here/../scripts/lib/gimp3_batch.sh"
    console=$(gimp3_program gimp-console) || exit 2
    plugins="$prefix/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/gimp/3.0/plug-ins"
    ;;
*) echo "gimp.sh: --gimp 2 or 3" >&2; exit 2 ;;
esac
require_tools gimp.sh hyperfine jq ffmpeg "$console"
[[ -x "$plugins/file-xwd-filter/file-xwd-filter" ]] ||
    { echo "gimp.sh: no plug-in under --prefix '$prefix'" >&2; exit 2; }
plugins="$(cd "$plugins" && pwd)"

enter_scratch xwdgimp

ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=${size}x${size}" -frames:v 1 \
    -pix_fmt bgra dump.xwd
if [[ "$release" == 2 ]]; then
    mkdir -p home/.config/GIMP/2.10
    cat >home/.config/GIMP/2.10/gimprc <<GIMPRC
(plug-in-path "$plugins:\${gimp_dir}/plug-ins:\${gimp_plug_in_dir}/plug-ins")
GIMPRC
    gimp=(env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
        GSETTINGS_BACKEND=memory gimp-console-2.10 -i -d -f)
    quit=(-b "(gimp-quit 0)")
else
    gimp3_profile "$work/home" "$plugins"
    read -r -a gimp <<<"$(gimp3_env "$work/home") $console -n -i -d -f --batch-interpreter=plug-in-script-fu-eval"
    quit=(--quit)
fi
# The first start asks every plug-in what it offers: not part of any run.
"${gimp[@]}" "${quit[@]}" >/dev/null 2>&1

# gimp_run PROCEDURE: the command line of a gimp-console run that loads the
# dump with PROCEDURE and drops it, or only starts and quits without one.
# The run fails when the load does.
gimp_run() {
    local batches=()
    if [[ -n "$1" && "$release" == 2 ]]; then
        batches=(-b "(gimp-image-delete (car ($1 RUN-NONINTERACTIVE \"$work/dump.xwd\" \"dump.xwd\")))")
    elif [[ -n "$1" ]]; then
        batches=(-b "(gimp-image-delete (car ($1 #:run-mode RUN-NONINTERACTIVE #:file \"$work/dump.xwd\")))")
    fi
    printf '%q ' "${gimp[@]}" "${batches[@]}" "${quit[@]}"
}
hyperfine --style none --warmup 1 --runs "$runs" --export-json gimp.json \
    -n start-up "$(gimp_run "")" \
    -n plug-in "$(gimp_run file-xwd-filter-load)" \
    -n own "$(gimp_run file-xwd-load)" >/dev/null
mapfile -t medians < <(jq -r '.results[].median' gimp.json)
startup=${medians[0]}
version=$("$console" --version | sed 's/.*version //')

report() {
    echo "| Load | Median s | Beyond start-up s | × GIMP's own |"
    echo "|---|---:|---:|---:|"
    awk -v s="$startup" -v p="${medians[1]}" -v o="${medians[2]}" -v v="$version" 'BEGIN {
        printf "| file-xwd-filter-load (this tree) | %.3f | %.3f | %.2f |\n", p, p - s, (p - s) / (o - s)
        printf "| file-xwd-load (GIMP %s own) | %.3f | %.3f | 1.00 |\n", v, o, o - s
        printf "| (start-up and quit alone) | %.3f | | |\n", s
    }'
    echo
    if awk -v s="$startup" -v p="${medians[1]}" -v o="${medians[2]}" \
        'BEGIN { exit !((p - s) <= (o - s) / 2) }'; then
        echo "Goal: at most half of GIMP's own time beyond start-up. Met."
    else
        echo "Goal: at most half of GIMP's own time beyond start-up. MISSED."
        return 1
    fi
}
run_report "$out"
