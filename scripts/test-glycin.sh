#!/usr/bin/env bash
# The XWD loaders of glycin as GNOME users meet them, in a clean root of a
# Debian release (scripts/lib/debian_root.sh) with its glycin, glycin's C
# API and its image viewer installed there (tests/toolkits/glycin_checks.sh):
# Debian 13 (trixie: glycin 1.2, Loupe 48, the "1+" loader) or unstable
# (sid: glycin 2, Loupe 51, the "2+" loader).
#   - glycin finds the loader from what is installed alone, and every real
#     fixture opens through libglycin's C API, with glycin's real sandbox
#     (bwrap, seccomp, memory limit), to libX11's pixels;
#   - the fuzz corpus gives pictures or the loader's errors, every fixture
#     cut short a LoadingError, a file that is no dump
#     UnsupportedImageFormat, a header announcing 98 GB OutOfMemory: never
#     a crash, each load under a watchdog;
#   - the image viewer is offered for XWD files, and shows one under an
#     Xvfb started there: a screenshot (xwd -root) holds its pixels.
#
# The loaders are built from the tree and installed into /usr, or, with
# --packages, installed from the release's packages that
# scripts/test-debian.sh RELEASE left in the roots' folder, as a user
# installs them (the test programs are built from the tree either way).
#
#   scripts/test-glycin.sh [trixie|sid] [--packages]    (trixie by default)
#                                          XWD_ROOTS: where the roots live
set -euo pipefail
cd "$(dirname "$0")/.."
release=trixie
from_packages=no
for argument in "$@"; do
    case $argument in
    trixie | sid) release=$argument ;;
    --packages) from_packages=yes ;;
    *) echo "usage: $0 [trixie|sid] [--packages]" >&2; exit 2 ;;
    esac
done

# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. scripts/lib/packages.sh
ensure_packages mmdebstrap bubblewrap
# shellcheck source-path=SCRIPTDIR source=lib/debian_root.sh
. scripts/lib/debian_root.sh
debian_root_make "$release" >/dev/null
packages=()
if [ "$from_packages" = yes ]; then
    debs=$debian_roots/$release/out
    compgen -G "$debs/xwd-glycin-loader_*.deb" >/dev/null || {
        echo "test-glycin.sh: no xwd-glycin-loader package in $debs: run scripts/test-debian.sh $release first" >&2
        exit 1
    }
    packages=(--ro-bind "$debs" /debs)
fi
layer=glycin-checks
debian_layer_new "$release" "$layer"
work=$(mktemp -d)
cleanup() {
    rm -rf "$work"
    debian_layer_remove "$release" "$layer"
}
trap cleanup EXIT

debian_layer_run "$release" "$layer" --ro-bind "$PWD" /src --bind "$work" /work "${packages[@]}" -- \
    bash /src/tests/toolkits/glycin_checks.sh
