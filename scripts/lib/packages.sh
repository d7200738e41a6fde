# shellcheck shell=bash
# Sourced by the platform scripts: installs Debian packages that are missing,
# quietly and without questions, and does nothing when all are there.

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# ensure_architecture ARCH: lets dpkg install packages of ARCH too.
ensure_architecture() {
    if [ "$(dpkg --print-architecture)" = "$1" ] ||
        dpkg --print-foreign-architectures | grep -qx "$1"; then
        return 0
    fi
    as_root dpkg --add-architecture "$1"
    # The package lists must be read again to know ARCH's packages.
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1800 update -qq
}

# ensure_packages NAME...: NAME may carry an architecture, as in wine32:i386.
ensure_packages() {
    local missing=()
    local name
    for name in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$name")
        fi
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "installing ${missing[*]}"
    # Another install may hold dpkg's lock (two scripts run side by side):
    # wait for it rather than fail.
    local wait_lock=(-o DPkg::Lock::Timeout=1800)
    as_root env DEBIAN_FRONTEND=noninteractive apt-get "${wait_lock[@]}" update -qq
    as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# ensure_build_depends [nocheck]: what debian/control's Build-Depends name,
# the one list of what building the tree needs; with nocheck, without the
# <!nocheck> tools that only the suite uses. The first alternative the
# release has is taken, as Debian's build daemons take it. Nothing is done
# when all is installed.
ensure_build_depends() {
    local tree profiles=${1:-}
    tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    if command -v dpkg-checkbuilddeps >/dev/null &&
        dpkg-checkbuilddeps -P "$profiles" "$tree/debian/control" 2>/dev/null; then
        return 0
    fi
    echo "installing debian/control's Build-Depends${profiles:+ (profile $profiles)}"
    local wait_lock=(-o DPkg::Lock::Timeout=1800)
    as_root env DEBIAN_FRONTEND=noninteractive apt-get "${wait_lock[@]}" update -qq
    as_root env DEBIAN_FRONTEND=noninteractive DEB_BUILD_PROFILES="$profiles" \
        apt-get "${wait_lock[@]}" build-dep -y -qq --no-install-recommends "$tree" >/dev/null
}
