# shellcheck shell=bash
# Sourced by the scripts that test in a clean root of a Debian release, as
# Debian's build daemons build: a minimal root made with mmdebstrap from the
# Debian source this machine's apt is configured with, entered with bwrap.
#
# bwrap gives the root a mount namespace of its own and pivots into it; a
# chroot would not do, since the kernel refuses new user namespaces inside
# one and glycin's sandbox (and bwrap-based tests) need them. The root made
# by mmdebstrap is never written to: every stage works in an overlay of its
# own, so each starts from the same pristine root and a root is made once
# per run, however many stages use it.
#
#   XWD_ROOTS   where the roots live (default: build-roots/ in the tree)

debian_roots=${XWD_ROOTS:-$PWD/build-roots}

# root_fail MESSAGE: what is missing, and a non-zero status.
root_fail() {
    echo "debian root: $*" >&2
    return 1
}

# suite_exists ADDRESS SUITE: whether the archive at ADDRESS serves SUITE
# (its InRelease file answers). Releases differ in their suites: unstable
# has no -updates and no -security, testing may lack -updates.
suite_exists() {
    local file status=0
    file=$(mktemp)
    /usr/lib/apt/apt-helper download-file "${1%/}/dists/$2/InRelease" "$file" >/dev/null 2>&1 || status=$?
    rm -f "$file"
    return $status
}

# debian_sources RELEASE: the apt source lines of RELEASE, from the Debian
# archive and security archive this machine's apt reads (no host name is
# written anywhere: the addresses are apt's own), one line for each suite
# of RELEASE the archives serve.
debian_sources() {
    local release=$1 targets archive security
    # shellcheck disable=SC2016 # apt expands $(LABEL) and $(REPO_URI) itself
    targets=$(apt-get indextargets --format '$(LABEL) $(REPO_URI)' 'Identifier: Packages' 2>/dev/null)
    archive=$(awk '$1 == "Debian" { print $2; exit }' <<<"$targets")
    security=$(awk '$1 == "Debian-Security" { print $2; exit }' <<<"$targets")
    [ -n "$archive" ] || {
        root_fail "apt has no Debian source configured (apt-get indextargets lists none: run apt-get update?)"
        return 1
    }
    suite_exists "$archive" "$release" || {
        root_fail "the Debian archive apt reads ($archive) serves no $release suite, or cannot be reached"
        return 1
    }
    echo "deb $archive $release main"
    if [ "$release" != sid ] && [ "$release" != unstable ]; then
        ! suite_exists "$archive" "$release-updates" || echo "deb $archive $release-updates main"
        [ -z "$security" ] || ! suite_exists "$security" "$release-security" ||
            echo "deb $security $release-security main"
    fi
}

# debian_root_make RELEASE: makes the pristine root of RELEASE, unless this
# run (or an earlier one) made it already; prints its folder.
debian_root_make() {
    local release=$1
    mkdir -p "$debian_roots/$release"
    # Stages that run side by side wait for the one that makes the root.
    (
        flock 9
        debian_root_make_locked "$release"
    ) 9>"$debian_roots/$release/lock"
}
debian_root_make_locked() {
    local release=$1 base=$debian_roots/$1/base sources
    if [ -f "$base.done" ]; then
        echo "$base"
        return 0
    fi
    local tool
    for tool in mmdebstrap bwrap; do
        command -v "$tool" >/dev/null || { root_fail "$tool is not installed"; return 1; }
    done
    sources=$(debian_sources "$release") || return 1
    rm -rf "$base" "$base.log"
    # buildd: the essential set, build-essential and apt, as build daemons
    # start from; ca-certificates for sources served over https.
    # A dated copy of the archive (testing's and unstable's Release files
    # carry a Valid-Until that has passed) is still the archive: the root's
    # apt accepts it, in this build and in every later apt-get update.
    if ! mmdebstrap --variant=buildd --include=ca-certificates,eatmydata \
        --aptopt='Acquire::Check-Valid-Until "false"' "$release" "$base" \
        <<<"$sources" >"$base.log" 2>&1; then
        tail -n 20 "$base.log" >&2
        rm -rf "$base"
        root_fail "mmdebstrap could not make a $release root from: $(tr '\n' ';' <<<"$sources")"
        return 1
    fi
    touch "$base.done"
    echo "$base"
}

# debian_layer_new RELEASE NAME [--in-memory]: a fresh, empty overlay NAME
# over the root. --in-memory keeps its files in /dev/shm, its folder a link
# to them: for a large layer that no one keeps, which costs time to write
# to disk and to remove again.
debian_layer_new() {
    local layer=$debian_roots/$1/$2 files
    debian_layer_remove "$1" "$2"
    files=$layer
    if [ "${3:-}" = --in-memory ]; then
        files=$(mktemp -d /dev/shm/xwd-layer.XXXXXX)
        ln -s "$files" "$layer"
    fi
    mkdir -p "$files/upper" "$files/work"
}

# debian_layer_remove RELEASE NAME: overlay NAME and its files, wherever
# they are kept.
debian_layer_remove() {
    local layer=${debian_roots:?}/$1/$2
    if [ -L "$layer" ]; then
        rm -rf "$(readlink "$layer")"
    fi
    rm -rf "$layer"
}

# debian_layer_run RELEASE NAME [BWRAP-OPTION...] -- COMMAND...: runs
# COMMAND as root in overlay NAME of RELEASE's root, with the options given
# (say --bind SRC DEST). --unshare-pid and --die-with-parent: a stage that
# is stopped takes everything it started in the root with it, and no mount
# outlives the command.
debian_layer_run() {
    local release=$1 layer=$debian_roots/$1/$2 options=()
    shift 2
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    [ "${1:-}" = "--" ] || { root_fail "debian_layer_run: no -- before the command"; return 1; }
    shift
    [ -d "$layer/upper" ] || { root_fail "no layer $layer (debian_layer_new first)"; return 1; }
    bwrap --overlay-src "$debian_roots/$release/base" --overlay "$layer/upper" "$layer/work" / \
        --dev /dev --proc /proc --tmpfs /tmp --chmod 1777 /tmp --tmpfs /run \
        --ro-bind /etc/resolv.conf /etc/resolv.conf \
        --unshare-pid --unshare-ipc --unshare-uts --die-with-parent --cap-add ALL \
        --clearenv --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin --setenv HOME /root \
        --setenv LANG C.UTF-8 --setenv DEBIAN_FRONTEND noninteractive \
        "${options[@]}" "$@"
}
