# shellcheck shell=bash disable=SC2154 # work and tools are the sourcing script's
# Sourced by the tests that run in a Debian 13 root with the XWD glycin
# loader installed (scripts/test-glycin.sh, from `cmake --install`, and the
# package test, from xwd-glycin-loader's .deb). The sourcing script gives
#   work    a scratch folder;
#   tools   a folder with xwd_expected and glycin_host (tests/toolkits);
#   pass MESSAGE / fail MESSAGE;
# and runs it from the tree (tests/data/).

# check_glycin_package: the release's glycin finds the XWD loader of its
# generation from what is installed alone (its conf.d entry, the loader it
# names, the filter the loader finds) and loads a dump through it, in its
# real sandbox, to libX11's pixels. glycin_generation is glycin_root.sh's.
check_glycin_package() {
    local loader fixture=tests/data/im_truecolor.xwd glycin_conf
    glycin_conf=/usr/share/glycin-loaders/$(glycin_generation)+/conf.d/xwd.conf
    [ -f "$glycin_conf" ] || { fail "glycin loader: no $glycin_conf"; return; }
    loader=$(sed -n 's/^Exec=//p' "$glycin_conf")
    [ -x "$loader" ] || { fail "glycin loader: $glycin_conf names $loader, which is no program"; return; }
    if ! timeout --kill-after=5 60 "$tools/glycin_host" load "$fixture" "$work/glycin-package.ppm" \
        >"$work/glycin-package.log" 2>&1; then
        fail "glycin does not load $fixture through $loader:"
        cat "$work/glycin-package.log"
        return
    fi
    if ! "$tools/xwd_expected" check "$fixture" "$work/glycin-package.ppm"; then
        fail "glycin loads $fixture through $loader, but not to libX11's pixels"
        return
    fi
    pass "glycin finds $loader from $glycin_conf and loads $(basename "$fixture") in its sandbox to libX11's pixels"
}
