#!/usr/bin/env bash
# The XWD loader of glycin as GNOME users meet it, in a clean Debian 13
# root (scripts/lib/debian_root.sh) with Debian's glycin, its C API and its
# image viewer installed there (tests/toolkits/glycin_checks.sh):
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
#   scripts/test-glycin.sh      XWD_ROOTS: where the roots live
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. scripts/lib/packages.sh
ensure_packages mmdebstrap bubblewrap
# shellcheck source-path=SCRIPTDIR source=lib/debian_root.sh
. scripts/lib/debian_root.sh
debian_root_make trixie >/dev/null
layer=glycin-checks
debian_layer_new trixie "$layer"
work=$(mktemp -d)
cleanup() {
    rm -rf "$work"
    debian_layer_remove trixie "$layer"
}
trap cleanup EXIT

debian_layer_run trixie "$layer" --ro-bind "$PWD" /src --bind "$work" /work -- \
    bash /src/tests/toolkits/glycin_checks.sh
