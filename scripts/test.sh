#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds the filter, the kernel,
# the host and the tests, and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
