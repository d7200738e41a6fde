#!/usr/bin/env bash
# The whole test suite: installs what it needs, then
#   1. builds the filter, the kernel, the host and the tests, and runs them;
#      checks that every relative link of the documentation resolves;
#   2. the hosts (gdk-pixbuf loader, Qt plug-in, Pillow plug-in, eog under
#      Xvfb, the thumbnailer) from a fresh install prefix, the Dask recipe
#      on a cluster of this machine, the GIMP 2.10 plug-in in gimp-console
#      and in GIMP under Xvfb;
#   3. meanwhile, in the background, the Debian packages for Debian 12,
#      Debian 13 and unstable in clean roots of each (made once, shared by
#      the stages that need them): built (with the native suite, but on
#      Debian 12), lintian, each installed alone and used, purged;
#   4. side by side: in the Debian 13 root, the GIMP 3 plug-in in
#      GIMP 3's gimp-console and in GIMP 3 under Xvfb; the glycin loaders
#      (libglycin with its sandbox, GNOME's image viewer under Xvfb, the
#      thumbnail factory) in the Debian 13 root (glycin 1) and in the
#      unstable root (glycin 2);
#   5. the same filter suite built for 32-bit x86; meanwhile, in the Debian
#      13 root, the suite cross-built for s390x and armhf and run under qemu;
#   6. the Windows DLL, its export table, and a Windows host under wine;
#   7. the suite under AddressSanitizer + UndefinedBehaviorSanitizer (leak
#      checking on) and the thread test under ThreadSanitizer;
#   8. the fuzz targets: the kept corpus and regressions replayed, then each
#      target fuzzed for FUZZ_SECONDS (default 60), side by side;
#   9. the filter as WebAssembly: the npm package's tests under Node, its
#      packed tarball installed, and the viewer page in headless Chromium.
# `scripts/test.sh --native` runs step 1 alone.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() { printf '\n== %s (%d s into the run)\n' "$*" "$SECONDS"; }

# in_background LABEL COMMAND [LABEL COMMAND]...: the commands (a script
# and its words) started at once, each one's output kept in a file of its
# own; in_background_wait prints each whole under its label once all have
# ended, and fails when one of them failed. A run that stops on the way
# stops them too (bwrap's --die-with-parent takes what they started in a
# Debian root with them) and prints what they wrote so far.
background_labels=()
background_logs=()
background_pids=()
background_started=0
in_background() {
    local words
    background_started=$SECONDS
    while [ $# -ge 2 ]; do
        read -r -a words <<<"$2"
        background_labels+=("$1")
        background_logs+=("$(mktemp)")
        bash "${words[@]}" >"${background_logs[-1]}" 2>&1 &
        background_pids+=($!)
        shift 2
    done
}
# print_background: each background command's output under its label.
print_background() {
    local i
    for i in "${!background_pids[@]}"; do
        stage "${background_labels[$i]} (begun $((SECONDS - background_started)) s ago)"
        cat "${background_logs[$i]}"
        rm -f "${background_logs[$i]}"
    done
    background_labels=()
    background_logs=()
    background_pids=()
}
in_background_wait() {
    local pid failed=0
    for pid in "${background_pids[@]}"; do
        wait "$pid" || failed=1
    done
    print_background
    [ $failed -eq 0 ]
}
stop_background() {
    [ "${#background_pids[@]}" -eq 0 ] && return
    kill "${background_pids[@]}" 2>/dev/null || true
    wait "${background_pids[@]}" 2>/dev/null || true
    print_background
}
trap stop_background EXIT

stage "native build and suite"
scripts/install-deps.sh build test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
bash scripts/check-docs.sh
[ "${1:-}" = "--native" ] && exit 0

# The Debian packages of both releases, in clean roots, while the hosts,
# Dask and GIMP stages run here: much of them is downloading and unpacking
# packages, and the stages beside them wait on windows and processes, so
# together they use the cores that each alone leaves idle. The roots' own
# tools are installed first, so that no two apt-gets here race for apt's
# package lists.
scripts/install-deps.sh roots
in_background "Debian 12 packages, in a clean Debian 12 root" "scripts/test-debian.sh bookworm" \
    "Debian 13 packages, in a clean Debian 13 root" "scripts/test-debian.sh trixie" \
    "Debian unstable packages, in a clean unstable root" "scripts/test-debian.sh sid"

stage "hosts"
bash scripts/test-hosts.sh

stage "Dask recipe"
bash scripts/test-dask.sh

stage "GIMP 2.10 plug-in"
bash scripts/test-gimp.sh

in_background_wait

# In the roots the package stages made (unstable's made here where none
# did), each in an overlay of its own, side by side for the same reason.
in_background "GIMP 3 plug-in, in the Debian 13 root" "scripts/test-gimp3.sh" \
    "glycin 1 loader, in the Debian 13 root" "scripts/test-glycin.sh trixie --packages" \
    "glycin 2 loader, in the unstable root" "scripts/test-glycin.sh sid --packages"
in_background_wait

# Cross-built for s390x and armhf, the suite under qemu, in the Debian 13
# root, while the 32-bit and Windows builds run here.
in_background "s390x and armhf suites under qemu, in the Debian 13 root" "scripts/test-arch.sh s390x armhf"

stage "32-bit x86 suite"
bash scripts/test-32bit.sh

stage "Windows DLL"
bash scripts/test-windows.sh

in_background_wait

stage "sanitizers"
bash scripts/test-sanitizers.sh

stage "fuzzing"
# Every target's kept inputs are replayed by the suite above; here each is
# fuzzed for a while too (docs/fuzzing.md).
bash scripts/fuzz.sh

stage "WebAssembly package and viewer"
bash scripts/test-web.sh
