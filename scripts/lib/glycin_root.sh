# shellcheck shell=bash
# Sourced inside an overlay of a Debian 13 root (scripts/lib/debian_root.sh)
# by what runs the glycin loader there (tests/toolkits/glycin_checks.sh,
# bench/glycin_loads.sh, scripts/root/check-packages.sh), from the tree:
# Debian 13's glycin and what builds the loader, installed there; the
# loader built and installed into /usr, where glycin and its sandbox (a
# read-only /usr) find it.

# glycin with its C API. libglycin-1-dev's pkg-config file names libseccomp
# and lcms2, which that package does not depend on.
glycin_api_packages=(glycin-loaders libglycin-1-dev libseccomp-dev liblcms2-dev)

# glycin_root_install LOG PACKAGE...: what building the tree and its test
# programs needs (debian/control's Build-Depends, read from the tree, the
# current folder), glycin with its C API and PACKAGEs, from Debian; on
# failure the end of LOG is shown and the status is 1.
glycin_root_install() {
    local log=$1
    shift
    if ! { eatmydata apt-get update -q &&
        eatmydata apt-get build-dep -y -q --no-install-recommends ./ &&
        eatmydata apt-get install -y -q --no-install-recommends "${glycin_api_packages[@]}" "$@"; } \
        >"$log" 2>&1; then
        tail -n 20 "$log"
        echo "the packages do not install; see $log" >&2
        return 1
    fi
}

# glycin_root_build BUILD TYPE: in BUILD, a TYPE build of only what the
# glycin loader and its tests need (the filter, the kernel, the loader,
# xwd_expected, glycin_host), installed into /usr: the filter's and the
# loader's install components, then the desktop entries indexed, as the
# package's trigger does.
glycin_root_build() {
    local build=$1 type=$2
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCMAKE_INSTALL_PREFIX=/usr \
        >"$build.cmake.log" || { cat "$build.cmake.log"; return 1; }
    cmake --build "$build" --target xwdfilter xwdkernel xwd-glycin-loader xwd_expected glycin_host
    cmake --install "$build" --component filter >/dev/null
    cmake --install "$build" --component glycin >/dev/null
    if command -v update-desktop-database >/dev/null; then
        update-desktop-database /usr/share/applications
    fi
}
