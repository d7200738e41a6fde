# shellcheck shell=bash disable=SC2154 # work and tools are the sourcing script's
# Sourced by the host and package tests (scripts/test-hosts.sh,
# scripts/root/check-packages.sh), after lib/host_tests.sh (whose fail and
# pass give the verdicts): the XWD hosts checked
# as their users meet them, wherever they are installed. The sourcing
# script sets
#   work    a scratch folder of its own, removed on its way out;
#   tools   the folder of the built test programs (build/tests/toolkits);
# and calls stop_started on its way out.

# Debian's Python with Debian's Pillow, whatever python3 comes first on PATH.
python=/usr/bin/python3
pillow_host() { "$python" -W ignore tests/toolkits/pillow_host.py "$@"; }

# c_host_builds [PKG_CONFIG_PATH]: a C host built with nothing but
# `pkg-config xwd-filter` (from PKG_CONFIG_PATH, or the system's) describes
# a file through the plug-in that the pkg-config file names.
c_host_builds() {
    local pc=(env "PKG_CONFIG_PATH=${1:-}" pkg-config)
    # shellcheck disable=SC2046 # pkg-config's output is words
    gcc -Wall -Wextra -Werror -o "$work/boundary_user" tests/toolkits/boundary_user.c \
        $("${pc[@]}" --cflags --libs xwd-filter) -Wl,-rpath,"$("${pc[@]}" --variable=libdir xwd-filter)" \
        -ldl &&
        [ "$("$work/boundary_user" "$("${pc[@]}" --variable=filter xwd-filter)" tests/data/im_palette.xwd)" = "61 45 8" ] ||
        { fail "a C host built with pkg-config xwd-filter"; return; }
    pass "a C host built with pkg-config xwd-filter describes a file through the installed plug-in"
}

# thumbnail ENTRY: the thumbnailer entry's Exec line, run as a file manager
# runs it, writes a 128-pixel PNG of an XWD file.
thumbnail() {
    local entry=$1 fixture=$PWD/tests/data/im_truecolor.xwd command
    # The Exec line as a file manager runs it: size, input URI, output.
    command=$(sed -n 's/^Exec=//p' "$entry")
    command=${command//%s/128}
    command=${command//%u/file://$fixture}
    command=${command//%o/$work/thumbnail.png}
    rm -f "$work/thumbnail.png"
    # shellcheck disable=SC2086 # the Exec line is words
    $command || { fail "thumbnailer ($entry)"; return; }
    "$python" - "$work/thumbnail.png" <<'EOF' || { fail "thumbnail is no PNG"; return; }
import sys
from PIL import Image
with Image.open(sys.argv[1]) as im:
    assert im.format == "PNG", im.format
    assert max(im.size) == 128, im.size
EOF
    pass "thumbnailer entry $entry writes a 128-pixel PNG"
}

# eog_shows FIXTURE LABEL: eog, on its own session bus, shows FIXTURE on
# the display of start_xvfb (lib/host_tests.sh) within 20 s.
eog_shows() {
    local fixture=$1 label=$2 home=$work/eog-home bus_pid eog_pid shown=0 address
    mkdir -p "$home"
    dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus" 2>/dev/null
    address=$(sed -n 1p "$work/bus")
    bus_pid=$(sed -n 2p "$work/bus")
    started+=("$bus_pid")
    # shellcheck disable=SC2046 # desktop_env's words
    $(desktop_env "$home" DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$address") \
        eog "$fixture" >"$work/eog.log" 2>&1 &
    eog_pid=$!
    started+=("$eog_pid")
    "$tools/pixbuf_host" load "$fixture" "$work/eog-expected.ppm"
    if screen_shows "$tools/xwd_expected" "$work/eog-expected.ppm" 20; then
        shown=1
    fi
    stop_process "$eog_pid"
    stop_process "$bus_pid"
    if [ $shown -eq 1 ]; then
        pass "eog shows $(basename "$fixture") ($label): its pixels are on the screen"
    else
        fail "eog does not show $(basename "$fixture") ($label); see eog's log:"
        cat "$work/eog.log"
    fi
}
