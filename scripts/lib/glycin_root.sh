# shellcheck shell=bash
# Sourced inside an overlay of a Debian root with glycin (Debian 13's glycin
# 1, or testing's and unstable's glycin 2; scripts/lib/debian_root.sh) by
# what runs the glycin loaders there (tests/toolkits/glycin_checks.sh,
# bench/glycin_loads.sh, scripts/root/check-packages.sh), from the tree:
# the release's glycin and what builds the loaders, installed there; the
# loaders built and installed into /usr, where glycin and its sandbox (a
# read-only /usr) find them.

# glycin_generation: the release's glycin, 1 or 2 (its C API's major
# version), from apt's lists.
glycin_generation() {
    if apt-cache show libglycin-2-dev >/dev/null 2>&1; then echo 2; else echo 1; fi
}

# glycin_api_packages: glycin with its C API, one a line. libglycin-1-dev's
# pkg-config file names libseccomp and lcms2, which that package does not
# depend on.
glycin_api_packages() {
    printf '%s\n' glycin-loaders "libglycin-$(glycin_generation)-dev" libseccomp-dev liblcms2-dev
}

# glycin_root_install LOG PACKAGE...: what building the tree and its test
# programs needs (debian/control's Build-Depends, read from the tree, the
# current folder), glycin with its C API and PACKAGEs, from Debian; on
# failure the end of LOG is shown and the status is 1.
glycin_root_install() {
    local log=$1
    shift
    if ! { eatmydata apt-get update -q &&
        mapfile -t api < <(glycin_api_packages) &&
        eatmydata apt-get build-dep -y -q --no-install-recommends ./ &&
        eatmydata apt-get install -y -q --no-install-recommends "${api[@]}" "$@"; } \
        >"$log" 2>&1; then
        tail -n 20 "$log"
        echo "the packages do not install; see $log" >&2
        return 1
    fi
}

# glycin_root_configure BUILD TYPE: BUILD configured for a TYPE build
# installing into /usr.
glycin_root_configure() {
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="$2" -DCMAKE_INSTALL_PREFIX=/usr \
        >"$1.cmake.log" || { cat "$1.cmake.log"; return 1; }
}

# glycin_root_tools BUILD TYPE: in BUILD, the test programs alone
# (xwd_expected, glycin_host against the release's glycin), for checks of
# what the project's packages installed.
glycin_root_tools() {
    glycin_root_configure "$1" "$2" || return 1
    cmake --build "$1" --target xwd_expected glycin_host
}

# glycin_root_build BUILD TYPE: in BUILD, a TYPE build of only what the
# glycin loaders and their tests need (the filter, the kernel, the loaders
# of both generations, xwd_expected, glycin_host against the release's
# glycin), installed into /usr: the filter's and the loaders' install
# components, then the desktop entries indexed, as the package's trigger
# does.
glycin_root_build() {
    local build=$1 type=$2
    glycin_root_configure "$build" "$type" || return 1
    cmake --build "$build" --target xwdfilter xwdkernel xwd-glycin-loader xwd-glycin2-loader \
        xwd_expected glycin_host
    cmake --install "$build" --component filter >/dev/null
    cmake --install "$build" --component glycin >/dev/null
    if command -v update-desktop-database >/dev/null; then
        update-desktop-database /usr/share/applications
    fi
}
