#!/usr/bin/env bash
# The package's decode under Node against the native filter's load, in one
# run (bench/web_decode.mjs): builds the package (scripts/build-web.sh) and,
# in Release, the native timer xwd_web_native_load (bench/CMakeLists.txt)
# into build-bench-web/.
#   bash bench/web_decode.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build bench
bash scripts/build-web.sh >/dev/null
cmake -S . -B build-bench-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DXWD_BUILD_TESTS=OFF \
    -DXWD_BUILD_HOST=OFF -DXWD_BUILD_BENCH=ON >/dev/null
cmake --build build-bench-web --target xwd_web_native_load >/dev/null
node bench/web_decode.mjs build-bench-web/bench/xwd_web_native_load "${1:-21}"
