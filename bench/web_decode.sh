#!/usr/bin/env bash
# The package's decode under Node against the native filter's load, in one
# run (bench/web_decode.mjs): builds the package (scripts/build-web.sh) and,
# in Release, the native filter and kernel with the timer beside them
# (build-bench-web/).
#   bash bench/web_decode.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build-web.sh >/dev/null
cmake -S . -B build-bench-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DXWD_BUILD_TESTS=OFF \
    -DXWD_BUILD_HOST=OFF >/dev/null
cmake --build build-bench-web --target xwdfilter_core xwdkernel >/dev/null
g++ -std=c++17 -O2 -Wall -Wextra -Werror -Ifilter/boundary -Ikernel -Ibench \
    bench/web_native_load.cpp bench/load_host.cpp build-bench-web/filter/libxwdfilter_core.a \
    -Lbuild-bench-web/kernel -lxwdkernel -Wl,-rpath,"$PWD/build-bench-web/kernel" \
    -o build-bench-web/web_native_load
node bench/web_decode.mjs build-bench-web/web_native_load "${1:-21}"
