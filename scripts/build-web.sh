#!/usr/bin/env bash
# Builds the npm package in web/ (the filter as WebAssembly) and what its
# tests compare against; installs what it needs:
#   1. emscripten compiles the filter, the kernel and the host's save side
#      into one JavaScript file with the WebAssembly inside (build-web/wasm/);
#   2. web/dist/ (the ES module and its declarations) and
#      web/viewer/xwd-filter.js (the same for the viewer page) are put
#      together from it;
#   3. libX11 reads every fixture in tests/data/ natively, and the pixels it
#      sees are written to build-web/expected/ for `npm test`.
# Then: `cd web && npm test`, or `npm pack` for an installable tarball.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. scripts/lib/packages.sh
ensure_packages emscripten cmake ninja-build g++ libx11-dev
command -v node >/dev/null || ensure_packages nodejs
command -v npm >/dev/null || ensure_packages npm
# emcc runs on Node and finds Debian's Node modules only through NODE_PATH
# when another Node comes first on the path.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

(cd web && npm ci --no-audit --no-fund --loglevel=error)

emcmake cmake -S web -B build-web/wasm -G Ninja -DCMAKE_BUILD_TYPE=Release -Wno-dev >/dev/null
cmake --build build-web/wasm
node web/scripts/build_package.mjs build-web/wasm/xwdfilter_wasm.js

mkdir -p build-web/expected
# shellcheck source-path=SCRIPTDIR source=lib/x11_expected.sh
. scripts/lib/x11_expected.sh
g++ "${x11_expected_flags[@]}" "${x11_expected_sources[@]}" -lX11 -o build-web/x11_expected
build-web/x11_expected build-web/expected tests/data/*.xwd
echo "built web/dist/ and web/viewer/xwd-filter.js; expected pixels in $root/build-web/expected"
