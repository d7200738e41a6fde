#!/usr/bin/env bash
# From a fresh clone to a picture: installs the build packages, builds the
# filter and xwdconv, describes the sample screen dump and converts it to a
# PNG that any image viewer opens.
#   scripts/quickstart.sh
# It builds in build-quickstart/, apart from the test build in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh build
cmake -S . -B build-quickstart -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXWD_BUILD_TESTS=OFF >/dev/null
cmake --build build-quickstart --target xwdconv -- --quiet

xwdconv=build-quickstart/tool/xwdconv
echo
"$xwdconv" info samples/desktop.xwd
mkdir -p out
"$xwdconv" convert --force samples/desktop.xwd out/desktop.png
echo
echo "Wrote $root/out/desktop.png"
