#!/usr/bin/env bash
# The whole test suite: installs what it needs, then
#   1. builds the filter, the kernel, the host and the tests, and runs them;
#      checks that every relative link of the documentation resolves;
#   2. the hosts (gdk-pixbuf loader, Qt plug-in, Pillow plug-in, eog under
#      Xvfb, the thumbnailer) from a fresh install prefix, the Dask recipe
#      on a cluster of this machine, the GIMP plug-in in gimp-console and
#      in GIMP under Xvfb, GIMP 3's in a Debian 13 root likewise; then the
#      Debian packages: built (the native suite again, in dh_auto_test),
#      lintian, each installed alone and used, purged;
#   3. the same filter suite built for 32-bit x86;
#   4. the Windows DLL, its export table, and a Windows host under wine;
#   5. the suite under AddressSanitizer + UndefinedBehaviorSanitizer (leak
#      checking on) and the thread test under ThreadSanitizer;
#   6. the fuzz targets: the kept corpus and regressions replayed, then each
#      target fuzzed for FUZZ_SECONDS (default 60);
#   7. the filter as WebAssembly: the npm package's tests under Node, its
#      packed tarball installed, and the viewer page in headless Chromium.
# `scripts/test.sh --native` runs step 1 alone.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() { printf '\n== %s\n' "$*"; }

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

stage "GIMP 3 plug-in (Debian 13 root)"
bash scripts/test-gimp3.sh

stage "Debian packages"
bash scripts/test-packages.sh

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
