#!/usr/bin/env bash
# The files xwdconv writes, opened by the other XWD readers on this machine.
#
#   reader_matrix.sh XWDCONV READER_PICTURE [DATA_FOLDER]
#
# For each depth (1, 4, 8, 32) and a width whose rows are (320) and are not
# (317) a multiple of 32 bits, READER_PICTURE makes a picture whose colours
# the depth holds exactly, xwdconv writes it as an X11 file, and every reader
# found must give back exactly the picture's pixels:
#   xwud            shown under an Xvfb this script starts, its window dumped
#                   with xwd and read back by xwdconv;
#   convert, gm     ImageMagick and GraphicsMagick, to PPM;
#   xwdtopnm        netpbm, to PNM, brought to 8-bit PPM by netpbm;
#   ffmpeg          to rgb24 PPM (8 and 32 bits: it reads no 1- or 4-bit file).
# With DATA_FOLDER, the DirectColor screen dump there must also read the
# same in xwdconv, ImageMagick and GraphicsMagick: through its colour map.
# (xwud on a TrueColor screen shows DirectColor pixel values unmapped, and
# netpbm and ffmpeg do not map them either.) A reader that is not installed is reported and left out; the script
# fails when any reader that is installed gets a pixel wrong.
set -euo pipefail

xwdconv=$1
picture=$2
data=${3:-}
height=24
widths=(320 317)
depths=(1 4 8 32)

work=$(mktemp -d)
server_pid=
viewer_pid=
# Only the processes this script started are stopped, by their ids.
stop() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
cleanup() {
    stop "$viewer_pid"
    stop "$server_pid"
    rm -rf "$work"
}
trap cleanup EXIT

have() { command -v "$1" >/dev/null 2>&1; }

# pixels_of PPM WIDTH HEIGHT: the RGB bytes of a binary PPM of maxval 255 on
# standard output, or a failure naming what the file is instead.
pixels_of() {
    local file=$1 width=$2 height=$3
    local size body header
    size=$(stat -c %s "$file")
    body=$((width * height * 3))
    if [ "$size" -le "$body" ]; then
        echo "an output of $size bytes" >&2
        return 1
    fi
    # Writers may put comment lines in the header; the tokens must be these.
    header=$(head -c $((size - body)) "$file" | sed '/^#/d' | tr -s ' \n' '  ' | sed 's/ $//')
    if [ "$header" != "P6 $width $height 255" ]; then
        echo "a header \"$header\"" >&2
        return 1
    fi
    tail -c "$body" "$file"
}

# compare OUTPUT EXPECTED WIDTH HEIGHT: prints "ok" or what differs.
compare() {
    local output=$1 expected=$2 width=$3 height=$4 why differing
    if [ ! -s "$output" ]; then
        echo "no output"
        return
    fi
    if ! pixels_of "$output" "$width" "$height" >"$output.rgb" 2>"$output.why"; then
        why=$(cat "$output.why")
        echo "$why"
        return
    fi
    if cmp -s "$output.rgb" "$expected"; then
        echo ok
        return
    fi
    # cmp -l lists each differing byte: its position, then both values in octal.
    cmp -l "$output.rgb" "$expected" 2>/dev/null | awk -v total=$((width * height)) '
        function decimal(octal, i, n) {
            n = 0
            for (i = 1; i <= length(octal); i++) n = n * 8 + substr(octal, i, 1)
            return n
        }
        {
            pixel = int(($1 - 1) / 3)
            if (pixel != last) { count++; last = pixel }
            step = decimal($2) - decimal($3)
            if (step < 0) step = -step
            if (step > most) most = step
        }
        END { printf "%d of %d pixels differ, by up to %d\n", count, total, most }' last=-1
}

# The X server for xwud: a free display chosen by the server itself.
start_server() {
    local number_file=$work/display
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number_file" \
        >"$work/xvfb.log" 2>&1 &
    server_pid=$!
    local tries=0
    while [ ! -s "$number_file" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$server_pid" 2>/dev/null; then
            echo "Xvfb did not start:" >&2
            cat "$work/xvfb.log" >&2
            server_pid=
            return 1
        fi
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$number_file")"
}

# through_xwud XWD OUTPUT WIDTH HEIGHT EXPECTED: shows the file with xwud at
# the screen's corner and dumps its window, until the window shows the
# picture or xwud has had two seconds; converts the last dump to OUTPUT.
through_xwud() {
    local file=$1 output=$2 width=$3 height=$4 expected=$5
    xwud -in "$file" -geometry +0+0 >"$work/xwud.log" 2>&1 &
    viewer_pid=$!
    local tries=0 shot=$work/shot.xwd
    rm -f "$output"
    while [ "$tries" -lt 20 ]; do
        tries=$((tries + 1))
        sleep 0.1
        if ! kill -0 "$viewer_pid" 2>/dev/null; then
            break # xwud refused the file (its message is in the log)
        fi
        if xwd -silent -name "xwud: " -out "$shot" 2>/dev/null &&
            "$xwdconv" convert --force "$shot" "$output" >/dev/null 2>&1 &&
            [ "$(compare "$output" "$expected" "$width" "$height")" = ok ]; then
            break
        fi
    done
    stop "$viewer_pid"
    viewer_pid=
    if [ ! -s "$output" ] && [ -s "$work/xwud.log" ]; then
        cp "$work/xwud.log" "$output.refused"
    fi
}

# read_with READER XWD OUTPUT: the reader's PPM of the file in OUTPUT.
read_with() {
    local reader=$1 file=$2 output=$3
    rm -f "$output"
    case $reader in
    convert) convert "$file" -depth 8 "ppm:$output" ;;
    gm) gm convert "$file" -depth 8 "ppm:$output" ;;
    xwdtopnm) xwdtopnm "$file" 2>/dev/null | ppmtoppm | pamdepth 255 >"$output" ;;
    ffmpeg) ffmpeg -hide_banner -loglevel error -y -i "$file" -frames:v 1 -pix_fmt rgb24 \
        -c:v ppm -f image2 "$output" ;;
    esac
}

# cell READER XWD EXPECTED WIDTH HEIGHT: one reader on one file.
cell() {
    local reader=$1 file=$2 expected=$3 width=$4 height=$5
    local output=$work/out.ppm
    if [ "$reader" = xwud ]; then
        through_xwud "$file" "$output" "$width" "$height" "$expected"
        if [ -e "$output.refused" ]; then
            echo "refused: $(head -n 1 "$output.refused")"
            rm -f "$output.refused"
            return
        fi
    elif ! read_with "$reader" "$file" "$output" 2>"$work/reader.log"; then
        echo "refused: $(head -n 1 "$work/reader.log")"
        return
    fi
    compare "$output" "$expected" "$width" "$height"
}

readers=()
missing=()
have Xvfb && have xwud && have xwd && readers+=(xwud) || missing+=(xwud)
have convert && readers+=(convert) || missing+=(convert)
have gm && readers+=(gm) || missing+=(gm)
have xwdtopnm && have ppmtoppm && have pamdepth && readers+=(xwdtopnm) || missing+=(xwdtopnm)
have ffmpeg && readers+=(ffmpeg) || missing+=(ffmpeg)
[ "${#missing[@]}" -eq 0 ] || echo "not installed, left out: ${missing[*]}"
if [ "${#readers[@]}" -eq 0 ]; then
    echo "no XWD reader installed: nothing to compare"
    exit 0
fi
if [[ " ${readers[*]} " == *" xwud "* ]]; then
    start_server
fi

failures=0
checked=0
# report FILE READER RESULT
report() {
    printf '%-28s %-9s %s\n' "$1" "$2" "$3"
    checked=$((checked + 1))
    if [ "$3" != ok ]; then
        failures=$((failures + 1))
    fi
}

for depth in "${depths[@]}"; do
    for width in "${widths[@]}"; do
        name=depth${depth}_width$width
        "$picture" "$depth" "$width" "$height" "$work/$name.ppm"
        pixels_of "$work/$name.ppm" "$width" "$height" >"$work/$name.rgb"
        "$xwdconv" convert --depth "$depth" "$work/$name.ppm" "$work/$name.xwd" >/dev/null
        for reader in "${readers[@]}"; do
            if [ "$reader" = ffmpeg ] && [ "$depth" -lt 8 ]; then
                continue # ffmpeg's XWD decoder takes no 1- or 4-bit file
            fi
            report "$name.xwd" "$reader" \
                "$(cell "$reader" "$work/$name.xwd" "$work/$name.rgb" "$width" "$height")"
        done
    done
done

# The DirectColor screen dump: the readers that map DirectColor pixels
# through the colour map must show what xwdconv reads.
fixture=${data:+$data/xvfb_directcolor.xwd}
if [ -n "$fixture" ] && [ -f "$fixture" ]; then
    "$xwdconv" convert "$fixture" "$work/direct.ppm" >/dev/null
    size=$("$xwdconv" info "$fixture" | sed -n 's/.*X11, \([0-9]*\) x \([0-9]*\),.*/\1 \2/p')
    read -r width fixture_height <<<"$size"
    pixels_of "$work/direct.ppm" "$width" "$fixture_height" >"$work/direct.rgb"
    for reader in convert gm; do
        if [[ " ${readers[*]} " == *" $reader "* ]]; then
            report "$(basename "$fixture")" "$reader" \
                "$(cell "$reader" "$fixture" "$work/direct.rgb" "$width" "$fixture_height")"
        fi
    done
fi

echo "$((checked - failures)) of $checked read right"
[ "$failures" -eq 0 ]
