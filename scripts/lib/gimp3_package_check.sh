# shellcheck shell=bash
# Sourced by the package test inside a Debian root with GIMP 3, once the package
# gimp-plugin-xwd-filter is installed from its .deb: check_gimp3_package.
# It uses what that test gives: $work (a scratch folder), $tools (holding
# xwd_expected), pass MESSAGE and fail MESSAGE, and the tree as the
# current folder.
# shellcheck disable=SC2154 # work and tools are the package test's

# shellcheck source-path=SCRIPTDIR source=gimp3_batch.sh
. "$(dirname "${BASH_SOURCE[0]}")/gimp3_batch.sh"

# check_gimp3_package: GIMP 3, on a fresh profile that changes nothing of
# where it looks for plug-ins, opens a depth-30 dump (which GIMP's own XWD
# reader refuses) choosing the loader itself: the package's plug-in, to
# libX11's pixels; and gimp-file-save exports it through the plug-in to a
# file that reads back the same.
check_gimp3_package() {
    local home=$work/gimp3-package fixture=$PWD/tests/data/xvfb_depth30.xwd line
    local report=$work/gimp3-package.txt log=$work/gimp3-package.log
    gimp3_profile "$home"
    {
        cat tests/toolkits/gimp3_checks.py
        echo "job(check_fixture, '$fixture', 'depth30', '$work')"
    } >"$work/gimp3-package.py"
    : >"$report"
    if ! gimp3_batch "$home" "$work/gimp3-package.py" "$report" "$log" 300; then
        tail -n 20 "$log"
        fail "GIMP 3's gimp-console did not finish opening $(basename "$fixture")"
        return 1
    fi
    line=$(grep -P "^load\tdepth30\t" "$report" || true)
    if [ "$(printf '%s\n' "$line" | cut -f3,4)" != "$(printf 'plugin\tRGB')" ] ||
        ! "$tools/xwd_expected" check "$fixture" "$work/depth30.ppm"; then
        cat "$report" "$log"
        fail "GIMP 3 on $(basename "$fixture"): '$line'"
        return 1
    fi
    if ! grep -q -P "^save\tdepth30\tplugin\tsaved" "$report" ||
        ! "$tools/xwd_expected" check "$work/depth30.file.xwd" "$work/depth30.ppm"; then
        cat "$report"
        fail "GIMP 3's gimp-file-save of $(basename "$fixture") through gimp-plugin-xwd-filter"
        return 1
    fi
    pass "GIMP 3, choosing its loader and exporter itself, reads a depth-30 dump through gimp-plugin-xwd-filter to libX11's pixels and exports it back"
}
