# shellcheck shell=bash
# Sourced by what builds and runs the GIMP 3 plug-in in a Debian root
# (scripts/test-gimp3.sh, scripts/bench.sh): a layer of its own over the
# pristine root (scripts/lib/debian_root.sh), and inside it GIMP 3 and
# what building the plug-in needs, installed by apt, then the plug-in
# built and installed into a fresh prefix.

# ---- On this machine ----

# The release whose root GIMP 3 is tested in: trixie (Debian 13, GIMP
# 3.0) unless the sourcing script sets another (sid: GIMP 3.2).
gimp3_release=${gimp3_release:-trixie}

# gimp3_layer_run NAME OUT COMMAND...: COMMAND run in a fresh layer NAME
# of the root of $gimp3_release, with the tree at /src (read-only) and the
# folder OUT at /out; the layer is removed afterwards. Needs debian_root.sh. The
# layer's files (GIMP 3 and the build, over a GiB of them, kept by no one)
# are held in memory (/dev/shm): on disk, writing them and removing them
# again took about a minute more of the stage.
gimp3_layer_run() {
    local layer=$1 out=$2 status=0
    shift 2
    local release=$gimp3_release
    debian_root_make "$release" >/dev/null || return 1
    debian_layer_new "$release" "$layer" --in-memory
    # an interrupted stage leaves no GiB behind in memory either
    # shellcheck disable=SC2064 # the layer of this call
    trap "debian_layer_remove '$release' '$layer'; exit 130" INT TERM
    debian_layer_run "$release" "$layer" --ro-bind "$PWD" /src --bind "$out" /out -- "$@" || status=$?
    trap - INT TERM
    debian_layer_remove "$release" "$layer"
    return $status
}

# ---- Inside the root ----

# gimp3_root_packages PACKAGE...: GIMP 3, what building the plug-in and
# xwd_expected (libX11's reading of a dump) needs, and PACKAGEs, from
# Debian; apt's messages in /out/apt.log. The downloaded packages are kept
# in /tmp (memory), not in the layer, which is removed afterwards.
gimp3_root_packages() {
    mkdir -p /tmp/apt-archives/partial
    if ! eatmydata apt-get update >/out/apt.log 2>&1 ||
        ! eatmydata apt-get build-dep -y --no-install-recommends \
            -o Dir::Cache::Archives=/tmp/apt-archives /src >>/out/apt.log 2>&1 ||
        ! eatmydata apt-get install -y --no-install-recommends \
            -o Dir::Cache::Archives=/tmp/apt-archives \
            gimp python3-gi procps "$@" >>/out/apt.log 2>&1; then
        tail -n 20 /out/apt.log
        echo "apt could not install what GIMP 3's checks need" >&2
        return 1
    fi
}

# gimp3_root_configure BUILD-TYPE: the tree at /src configured in /build
# (with its compile database, which lint reads).
gimp3_root_configure() {
    cmake -S /src -B /build -G Ninja -DCMAKE_BUILD_TYPE="$1" >/out/cmake.log 2>&1 ||
        { tail -n 20 /out/cmake.log; return 1; }
}

# gimp3_root_build BUILD-TYPE: the tree at /src built in /build, only what
# the GIMP 3 checks use (the plug-in, xwdconv, xwd_expected, and the hosts
# cmake --install wants once configured), and installed into /prefix.
# Sets gimp3_plugins (the prefix's GIMP 3 plug-in folder) and gimp3_tools
# (where xwd_expected is).
gimp3_root_build() {
    local build=/build targets=(file-xwd-filter xwdconv xwd_expected) target multiarch configured
    gimp3_root_configure "$1" || return 1
    # read whole first: grep -q ending early would fail ninja's pipe
    configured=$(ninja -C $build -t targets all)
    for target in pixbufloader-xwd qxwd pillow_xwd xwd-glycin-loader xwd-glycin2-loader; do
        if grep -q "^$target:" <<<"$configured"; then
            targets+=("$target")
        fi
    done
    cmake --build $build --target "${targets[@]}" >/out/build.log 2>&1 ||
        { grep -E -A5 "error|FAILED" /out/build.log | head -n 40; return 1; }
    cmake --install $build --prefix /prefix >/dev/null || return 1
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    # shellcheck disable=SC2034 # for the sourcing script
    gimp3_plugins=/prefix/lib/$multiarch/gimp/3.0/plug-ins
    # shellcheck disable=SC2034
    gimp3_tools=$build/tests/toolkits
    [ -x "$gimp3_plugins/file-xwd-filter/file-xwd-filter" ] ||
        { echo "the install put no plug-in in $gimp3_plugins" >&2; return 1; }
}
