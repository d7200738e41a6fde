#!/usr/bin/env bash
# The 8-bit save of a 1920 x 1080 screen in headless Chromium beside
# `xwdconv convert --depth 8` of the same picture, in one run
# (bench/web_palette_save.mjs): builds the package (scripts/build-web.sh)
# and, in Release, xwdconv into build-bench-web/, and times the viewer's
# copy of the package, or the builds of it given.
#   bash bench/web_palette_save.sh [RUNS [LIBRARY.js...]]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build bench
bash scripts/build-web.sh >/dev/null
cmake -S . -B build-bench-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DXWD_BUILD_TESTS=OFF \
    -DXWD_BUILD_BENCH=OFF >/dev/null
cmake --build build-bench-web --target xwdconv >/dev/null
# shellcheck source-path=SCRIPTDIR/.. source=scripts/lib/packages.sh
. scripts/lib/packages.sh
ensure_packages chromium
runs=${1:-5}
if (($#)); then shift; fi
node bench/web_palette_save.mjs build-bench-web/tool/xwdconv "$runs" "$@"
