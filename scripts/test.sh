#!/usr/bin/env bash
# The whole test suite: installs what it needs, then
#   1. builds the filter, the kernel, the host and the tests, and runs them;
#      checks that every relative link of the documentation resolves;
#   2. the hosts (gdk-pixbuf loader, Qt plug-in, Pillow plug-in, eog under
#      Xvfb, the thumbnailer) from a fresh install prefix, the Dask recipe
#      on a cluster of this machine, the GIMP plug-in in gimp-console and
#      in GIMP under Xvfb;
#   3. the Debian packages, for Debian 12 and Debian 13 in clean roots of
#      each (made once, shared by the stages that need them): built with
#      the native suite, lintian, each installed alone and used, purged;
#      then in the Debian 13 root the glycin loader (libglycin with its
#      sandbox, GNOME's image viewer under Xvfb);
#   4. the same filter suite built for 32-bit x86;
#   5. the Windows DLL, its export table, and a Windows host under wine;
#   6. the suite under AddressSanitizer + UndefinedBehaviorSanitizer (leak
#      checking on) and the thread test under ThreadSanitizer;
#   7. the fuzz targets: the kept corpus and regressions replayed, then each
#      target fuzzed for FUZZ_SECONDS (default 60), side by side;
#   8. the filter as WebAssembly: the npm package's tests under Node, its
#      packed tarball installed, and the viewer page in headless Chromium.
# `scripts/test.sh --native` runs step 1 alone.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() { printf '\n== %s (%d s into the run)\n' "$*" "$SECONDS"; }

# side_by_side LABEL COMMAND [LABEL COMMAND]...: the commands (a script and
# its words) run at once; each one's output is printed whole under its
# label once all have ended. Fails when one of them failed.
side_by_side() {
    local labels=() logs=() pids=() words i failed=0 started_at=$SECONDS
    while [ $# -ge 2 ]; do
        read -r -a words <<<"$2"
        labels+=("$1")
        logs+=("$(mktemp)")
        bash "${words[@]}" >"${logs[-1]}" 2>&1 &
        pids+=($!)
        shift 2
    done
    for i in "${!pids[@]}"; do
        stage "${labels[$i]}"
        if ! wait "${pids[$i]}"; then
            failed=1
        fi
        cat "${logs[$i]}"
        rm -f "${logs[$i]}"
    done
    echo "(side by side: $((SECONDS - started_at)) s)"
    [ $failed -eq 0 ]
}

stage "native build and suite"
scripts/install-deps.sh build test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
bash scripts/check-docs.sh
[ "${1:-}" = "--native" ] && exit 0

stage "hosts"
bash scripts/test-hosts.sh

stage "Dask recipe"
bash scripts/test-dask.sh

stage "GIMP plug-in"
bash scripts/test-gimp.sh

# The two releases side by side: much of each is downloading and unpacking
# packages, which the other's compiling overlaps.
side_by_side "Debian 12 packages, in a clean Debian 12 root" "scripts/test-debian.sh bookworm" \
    "Debian 13 packages, in a clean Debian 13 root" "scripts/test-debian.sh trixie"

stage "glycin loader, in the Debian 13 root"
bash scripts/test-glycin.sh

stage "32-bit x86 suite"
bash scripts/test-32bit.sh

stage "Windows DLL"
bash scripts/test-windows.sh

stage "sanitizers"
bash scripts/test-sanitizers.sh

stage "fuzzing"
# Every target's kept inputs are replayed by the suite above; here each is
# fuzzed for a while too (docs/fuzzing.md).
bash scripts/fuzz.sh

stage "WebAssembly package and viewer"
bash scripts/test-web.sh
