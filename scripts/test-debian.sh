#!/usr/bin/env bash
# The Debian packages of one release, built and used in clean roots of that
# release, as Debian's build daemons build them and its users install them:
#   1. a root made by mmdebstrap from the Debian source this machine's apt
#      reads (once per run: the stages that follow share it), entered with
#      bwrap (lib/debian_root.sh);
#   2. in an overlay of it: exactly the Build-Depends, dpkg-buildpackage -b
#      with the suite (on Debian 12 without it), the release's lintian, and
#      on Debian 13 and unstable every unit checked by its clang too
#      (scripts/root/build-packages.sh);
#   3. in a fresh overlay of the same pristine root: each binary package
#      installed on its own and used, the autopkgtests, the purge
#      (scripts/root/check-packages.sh).
# The packages are left in build-roots/RELEASE/out/ (XWD_ROOTS moves
# build-roots/). A root that cannot be made, or a missing tool, stops the
# script with what is missing; no mount outlives it.
#
#   scripts/test-debian.sh bookworm|trixie|forky|sid
set -euo pipefail
cd "$(dirname "$0")/.."

release=${1:-}
case $release in
# Debian 13's and unstable's clang are tried nowhere else (the sanitizer
# and fuzz builds use Debian 12's): each checks every unit for warnings.
trixie | sid) build_options=(--clang) suite=yes ;;
forky) build_options=() suite=yes ;;
# Debian 12 is in LTS, and the native stage builds and runs the suite with
# the same GCC 12 on this Debian 12 machine: its packages are built without
# it (nocheck), and only the package checks' programs beside them.
bookworm) build_options=() suite=no ;;
*)
    echo "usage: scripts/test-debian.sh bookworm|trixie|forky|sid" >&2
    exit 2
    ;;
esac

if [ "$(id -u)" -ne 0 ]; then
    echo "making and entering a Debian root needs root: run it as root (sudo)" >&2
    exit 1
fi
# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. scripts/lib/packages.sh
ensure_packages mmdebstrap bubblewrap
# shellcheck source-path=SCRIPTDIR source=lib/debian_root.sh
. scripts/lib/debian_root.sh

# The overlays' files are the stage's alone, removed however it ends; the
# pristine root stays for the next stage of the run.
trap 'debian_layer_remove "$release" build; debian_layer_remove "$release" packages' EXIT

started_at=$SECONDS
debian_root_make "$release" >/dev/null
echo "  the $release root is ready ($((SECONDS - started_at)) s)"

# The tracked files and the new ones not ignored: what a fresh clone of this
# tree holds, and no build folder. The folder above it receives the
# packages, as dpkg-buildpackage leaves them.
out=$debian_roots/$release/out
rm -rf "$out"
mkdir -p "$out/xwd-filter"
# shellcheck disable=SC2016 # the inner shell expands its own "$f"
git ls-files -z --cached --others --exclude-standard |
    xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar -cf - --null -T - | tar -xf - -C "$out/xwd-filter"

build_flags=${DEB_BUILD_OPTIONS:-}
case " $build_flags " in
*" parallel="*) ;;
*) build_flags="$build_flags parallel=$(nproc)" ;;
esac
[ $suite = yes ] || build_flags="$build_flags nocheck"

debian_layer_new "$release" build
started_at=$SECONDS
debian_layer_run "$release" build --bind "$out" /build --chdir /build/xwd-filter \
    --setenv DEB_BUILD_OPTIONS "$build_flags" -- \
    bash scripts/root/build-packages.sh "${build_options[@]}"
echo "  built and judged by lintian in $((SECONDS - started_at)) s"

# The test programs of the build's suite, run where the packages are
# installed (they find the build's own libraries by their run path).
tools=/build/check-tools/tests/toolkits
debian_layer_new "$release" packages
started_at=$SECONDS
debian_layer_run "$release" packages --bind "$out" /build --chdir /build/xwd-filter -- \
    bash scripts/root/check-packages.sh /build "$tools"
echo "  the packages checked in $((SECONDS - started_at)) s"
