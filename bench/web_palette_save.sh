#!/usr/bin/env bash
# The 8-bit save of a 1920 x 1080 screen in headless Chromium
# (bench/web_palette_save.mjs): builds the package (scripts/build-web.sh)
# and times the viewer's copy of it, or the builds of it given.
#   bash bench/web_palette_save.sh [RUNS [LIBRARY.js...]]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build-web.sh >/dev/null
# shellcheck source-path=SCRIPTDIR/.. source=scripts/lib/packages.sh
. scripts/lib/packages.sh
ensure_packages chromium
runs=${1:-5}
if (($#)); then shift; fi
node bench/web_palette_save.mjs "$runs" "$@"
