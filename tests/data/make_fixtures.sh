#!/bin/sh
# Regenerates the real-file fixtures in this folder with real writers run as
# black boxes. Not run by CI: the committed files are the fixtures. With the
# tool versions named in this folder's README.md a run reproduces them byte
# for byte.
#
# Needs: Xvfb, xwd, ImageMagick (convert, display), GraphicsMagick (gm),
# netpbm (pnmtoxwd),
# ffmpeg, and the build's tests/realfiles/xwd_relayout, which rewrites a
# dump in another layout through libX11, tests/realfiles/argb_window, which
# shows a picture in a 32-bit ARGB window, and tests/realfiles/
# directcolor_window, which shows a picture through a DirectColor colour
# map of its own. Usage, from the repository:
#
#   tests/data/make_fixtures.sh [build folder, default build]
set -eu

data=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
relayout=$(cd "$build" && pwd)/tests/realfiles/xwd_relayout
argb_window=$(cd "$build" && pwd)/tests/realfiles/argb_window
directcolor=$(cd "$build" && pwd)/tests/realfiles/directcolor_window
for tool in "$relayout" "$argb_window" "$directcolor"; do
    [ -x "$tool" ] || { echo "build $tool first" >&2; exit 1; }
done

width=61 # odd, so rows end inside a byte, a unit and a pad
height=45
display_number=97
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The source picture: red falls from left to right, green from top to
# bottom, blue is plasma; each channel differs, so a swapped or misscaled
# channel shows.
convert \( -size ${height}x${width} gradient:black-white -rotate 90 \) \
        \( -size ${width}x${height} gradient:white-black \) \
        \( -seed 5 -size ${width}x${height} plasma:black-white -colorspace gray \) \
        -combine -depth 8 -strip picture.png
convert picture.png -depth 8 picture.ppm
convert picture.png -colors 256 -depth 8 picture256.ppm
convert picture.png -colorspace gray -depth 8 picture.pgm
convert picture.png -colorspace gray -dither FloydSteinberg -monochrome picture.pbm

# X server dumps: the picture as the root window's background, read back.
# root_dump DEPTH OUTPUT [Xvfb option...] [-- xwd option...]
root_dump() {
    depth=$1 output=$2
    shift 2
    server_options=""
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        server_options="$server_options $1"
        shift
    done
    [ $# -gt 0 ] && shift
    # shellcheck disable=SC2086 # the options are separate arguments
    Xvfb :$display_number -screen 0 ${width}x${height}x$depth $server_options -nolisten tcp \
        2>/dev/null &
    server=$!
    sleep 1
    DISPLAY=:$display_number display -window root picture.png || true
    DISPLAY=:$display_number xwd -root -silent "$@" > "$data/$output"
    kill $server
    wait $server || true
}

for depth in 8 15 16 24 30; do
    root_dump $depth xvfb_depth$depth.xwd
done
# Every visual class the server offers at depth 8 (-cc); PseudoColor is
# the default.
root_dump 8 xvfb_depth8_staticgray.xwd -cc 0
root_dump 8 xvfb_depth8_grayscale.xwd -cc 1
root_dump 8 xvfb_depth8_staticcolor.xwd -cc 2
root_dump 8 xvfb_depth8_truecolor.xwd -cc 4
root_dump 8 xvfb_depth8_directcolor.xwd -cc 5
# Bit planes as the server writes them.
for depth in 8 16 24 30; do
    root_dump $depth xvfb_xy_depth$depth.xwd -- -xy
done

# A 32-bit ARGB window (the server's depth-32 visual on a depth-24 screen),
# dumped by its id while the client keeps it shown.
Xvfb :$display_number -screen 0 ${width}x${height}x24 -nolisten tcp 2>/dev/null &
server=$!
sleep 1
mkfifo argb_hold
DISPLAY=:$display_number "$argb_window" picture.ppm < argb_hold > window_id &
client=$!
exec 7> argb_hold
tries=0
while [ ! -s window_id ] && [ $tries -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
DISPLAY=:$display_number xwd -id "$(cat window_id)" -silent > "$data/xvfb_argb_window.xwd"
exec 7>&-
wait $client || true
kill $server
wait $server || true

# A DirectColor screen: a window drawn through a colour map that is not the
# identity (a ramp of its own per channel), dumped with that map.
Xvfb :$display_number -screen 0 ${width}x${height}x24 -cc 5 -nolisten tcp 2>/dev/null &
server=$!
sleep 1
mkfifo hold
DISPLAY=:$display_number "$directcolor" $width $height <hold >window &
client=$!
exec 3>hold # the client stays until this closes
while [ ! -s window ]; do sleep 0.1; done
DISPLAY=:$display_number xwd -silent -id "$(cat window)" > "$data/xvfb_directcolor.xwd"
exec 3>&-
wait $client
kill $server
wait $server || true

# ImageMagick: true colour, palettes, grey and bilevel.
convert picture.png -type TrueColor xwd:"$data/im_truecolor.xwd"
convert picture.png -type Palette xwd:"$data/im_palette.xwd"
convert picture.png -colors 16 -type Palette xwd:"$data/im_palette16.xwd"
convert picture.png -colorspace gray -colorspace sRGB -colors 64 xwd:"$data/im_grey.xwd"
convert picture.png -colorspace gray -colorspace sRGB -dither FloydSteinberg -colors 2 \
        xwd:"$data/im_bilevel.xwd"

# GraphicsMagick: true colour, a palette, bilevel.
gm convert picture.png -type TrueColor xwd:"$data/gm_truecolor.xwd"
gm convert picture.png -type Palette xwd:"$data/gm_palette.xwd"
gm convert picture.png -colorspace gray -monochrome xwd:"$data/gm_bilevel.xwd"

# netpbm: pseudo colour (at most 256 colours), direct colour, grey, bilevel.
pnmtoxwd picture256.ppm > "$data/pnm_pseudocolor.xwd"
pnmtoxwd -directcolor picture.ppm > "$data/pnm_directcolor.xwd"
pnmtoxwd picture.pgm > "$data/pnm_grey.xwd"
pnmtoxwd picture.pbm > "$data/pnm_bilevel.xwd"

# ffmpeg: every pixel format its XWD encoder takes.
for format in bgra rgba argb abgr rgb24 bgr24 rgb565be rgb565le bgr565be bgr565le \
              rgb555be rgb555le bgr555be bgr555le rgb8 bgr8 rgb4_byte bgr4_byte pal8 gray monow; do
    ffmpeg -hide_banner -loglevel error -y -i picture.png -frames:v 1 -c:v xwd -pix_fmt $format \
           -f image2 "$data/ffmpeg_$format.xwd"
done

# libX11 (XGetPixel from a dump above, XPutPixel into the new layout): bit
# planes and bitmaps in both bit orders, and packed layouts no writer above
# produces.
# One line a fixture: source, target, the layout fields that change.
while read -r source target fields; do
    # shellcheck disable=SC2086 # the fields are separate arguments
    "$relayout" "$data/$source" "$data/$target" $fields
done <<'LAYOUTS'
pnm_bilevel.xwd xlib_xypixmap1_lsb.xwd pixmap_format=1 byte_order=0 bitmap_unit=32 bitmap_bit_order=0 bitmap_pad=32
pnm_bilevel.xwd xlib_xypixmap1_msb_unit16.xwd pixmap_format=1 byte_order=1 bitmap_unit=16 bitmap_bit_order=1 bitmap_pad=16
pnm_bilevel.xwd xlib_xybitmap_msbbytes_lsbbits.xwd pixmap_format=0 byte_order=1 bitmap_unit=32 bitmap_bit_order=0 bitmap_pad=32
pnm_bilevel.xwd xlib_zpixmap1_lsb.xwd pixmap_format=2 bits_per_pixel=1 byte_order=0 bitmap_unit=32 bitmap_bit_order=0 bitmap_pad=32
ffmpeg_rgb4_byte.xwd xlib_zpixmap4_msb.xwd pixmap_format=2 bits_per_pixel=4 byte_order=1 bitmap_unit=8 bitmap_bit_order=1 bitmap_pad=8
ffmpeg_rgb4_byte.xwd xlib_zpixmap4_lsb.xwd pixmap_format=2 bits_per_pixel=4 byte_order=0 bitmap_unit=32 bitmap_bit_order=0 bitmap_pad=32
xvfb_depth8.xwd xlib_xypixmap8_lsb.xwd pixmap_format=1 byte_order=0 bitmap_unit=32 bitmap_bit_order=0 bitmap_pad=32
xvfb_depth8.xwd xlib_xypixmap8_msb.xwd pixmap_format=1 byte_order=1 bitmap_unit=32 bitmap_bit_order=1 bitmap_pad=32
xvfb_depth16.xwd xlib_xypixmap16_msbbytes_lsbbits.xwd pixmap_format=1 byte_order=1 bitmap_unit=32 bitmap_bit_order=0 bitmap_pad=32
xvfb_depth24.xwd xlib_xypixmap24_lsb.xwd pixmap_format=1 byte_order=0 bitmap_unit=32 bitmap_bit_order=0 bitmap_pad=32
xvfb_depth24.xwd xlib_xypixmap24_lsbbytes_msbbits_unit16.xwd pixmap_format=1 byte_order=0 bitmap_unit=16 bitmap_bit_order=1 bitmap_pad=16
xvfb_depth8.xwd xlib_zpixmap8_msb_unit16_pad32.xwd pixmap_format=2 bits_per_pixel=8 byte_order=1 bitmap_unit=16 bitmap_bit_order=1 bitmap_pad=32
pnm_bilevel.xwd xlib_xypixmap1_msbbytes_lsbbits_unit16_pad32.xwd pixmap_format=1 byte_order=1 bitmap_unit=16 bitmap_bit_order=0 bitmap_pad=32
xvfb_depth24.xwd xlib_xypixmap24_unit32_pad8_xoffset8.xwd pixmap_format=1 byte_order=0 bitmap_unit=32 bitmap_bit_order=1 bitmap_pad=8 xoffset=8
pnm_bilevel.xwd xlib_zpixmap1_xoffset5.xwd pixmap_format=2 bits_per_pixel=1 byte_order=1 bitmap_unit=32 bitmap_bit_order=0 bitmap_pad=16 xoffset=5
pnm_grey.xwd xlib_zpixmap2_msb_grey.xwd pixmap_format=2 pixmap_depth=2 ncolors=0 bits_per_pixel=4 byte_order=1 bitmap_unit=8 bitmap_bit_order=1 bitmap_pad=8
pnm_grey.xwd xlib_zpixmap3_lsb_grey.xwd pixmap_format=2 pixmap_depth=3 ncolors=0 bits_per_pixel=4 byte_order=0 bitmap_unit=32 bitmap_bit_order=0 bitmap_pad=32
pnm_grey.xwd xlib_zpixmap5_grey.xwd pixmap_format=2 pixmap_depth=5 ncolors=0 bits_per_pixel=8 byte_order=0 bitmap_unit=32 bitmap_bit_order=0 bitmap_pad=32
pnm_grey.xwd xlib_zpixmap6_msb16_grey.xwd pixmap_format=2 pixmap_depth=6 ncolors=0 bits_per_pixel=16 byte_order=1 bitmap_unit=16 bitmap_bit_order=1 bitmap_pad=16
pnm_grey.xwd xlib_xypixmap7_grey.xwd pixmap_format=1 pixmap_depth=7 ncolors=0 byte_order=1 bitmap_unit=32 bitmap_bit_order=0 bitmap_pad=32
pnm_grey.xwd xlib_xypixmap3_grey.xwd pixmap_format=1 pixmap_depth=3 ncolors=0 byte_order=0 bitmap_unit=16 bitmap_bit_order=1 bitmap_pad=8
xvfb_directcolor.xwd xlib_xypixmap24_directcolor.xwd pixmap_format=1 byte_order=1 bitmap_unit=32 bitmap_bit_order=1 bitmap_pad=32
LAYOUTS
