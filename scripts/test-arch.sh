#!/usr/bin/env bash
# The filter, the kernel, the host, xwdconv and the suite cross-built for
# other Debian architectures in a clean Debian 13 root with Debian's cross
# compilers, and the suite run there under qemu-user, as each
# architecture's build daemon would run it (scripts/root/cross-suite.sh).
# The test command runs it for s390x (big-endian) and armhf (32 bits, no
# ISA-L); the other release architectures on demand. Each architecture's
# xwdconv then converts every real dump of the tree, and must write the
# same bytes as this machine's build (scripts/lib/conversion_digests.sh). All named
# architectures share one layer of the root, in memory, removed at the end.
#
#   scripts/test-arch.sh [ARCH...]   default: s390x armhf
#     ARCH: arm64 armel armhf i386 ppc64el riscv64 s390x
#   XWD_ROOTS: where the roots live; XWD_JOBS: parallel jobs (default: all cores)
#   XWD_NATIVE_XWDCONV: this machine's xwdconv, whose output each architecture's
#     must match byte for byte (default: build/tool/xwdconv, if it is there)
set -euo pipefail
cd "$(dirname "$0")/.."

release_architectures=" arm64 armel armhf i386 ppc64el riscv64 s390x "
[ $# -gt 0 ] || set -- s390x armhf
for arch in "$@"; do
    if [[ $release_architectures != *" $arch "* ]]; then
        echo "usage: scripts/test-arch.sh [ARCH...], ARCH one of:$release_architectures" >&2
        exit 2
    fi
done

# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. scripts/lib/packages.sh
ensure_packages mmdebstrap bubblewrap
# shellcheck source-path=SCRIPTDIR source=lib/debian_root.sh
. scripts/lib/debian_root.sh
debian_root_make trixie >/dev/null
layer=cross-$(
    IFS=-
    echo "$*"
)
debian_layer_new trixie "$layer" --in-memory
reference=$(mktemp -d)
cleanup() {
    rm -rf "$reference"
    debian_layer_remove trixie "$layer"
}
trap cleanup EXIT

# What this machine's own build of the tree (the native stage's) writes for
# every real dump: each architecture's xwdconv must write the same bytes.
native=${XWD_NATIVE_XWDCONV:-build/tool/xwdconv}
if [ -x "$native" ]; then
    bash scripts/lib/conversion_digests.sh "$native" "$PWD" "$reference/files" >"$reference/digests"
    rm -rf "$reference/files"
else
    echo "  no native xwdconv at $native (scripts/test.sh --native builds it): xwdconv's bytes are not compared with this machine's"
fi

debian_layer_run trixie "$layer" --ro-bind "$PWD" /src --ro-bind "$reference" /reference --dir /work \
    ${XWD_JOBS:+--setenv XWD_JOBS "$XWD_JOBS"} -- bash /src/scripts/root/cross-suite.sh "$@"
