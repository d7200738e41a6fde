#!/usr/bin/env bash
# The npm package and the viewer, as their users meet them: builds web/
# (scripts/build-web.sh), then
#   1. the package's Node tests (`npm test`): every fixture against libX11's
#      pixels, bad input and what it leaves behind, encode round trips;
#   2. `npm pack`, the tarball installed into an empty project and used
#      there by its name;
#   3. the viewer in headless Chromium, served by a local server that the
#      test starts and stops.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build-web.sh
# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. scripts/lib/packages.sh
ensure_packages chromium

cd web
npm test
npm run test:pack
npm run test:viewer
