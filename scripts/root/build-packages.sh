#!/usr/bin/env bash
# Run by scripts/test-debian.sh inside a clean root of a Debian release, as
# root, in a clean copy of the tree: builds the binary packages as Debian's
# build daemons do and judges them with that release's lintian.
#   1. exactly what debian/control's Build-Depends name is installed
#      (apt-get build-dep, the first alternative the release has);
#   2. dpkg-buildpackage -us -uc -b, the native suite in dh_auto_test
#      (DEB_BUILD_OPTIONS as given: parallel=N, nocheck);
#   3. lintian --fail-on error,warning on the .changes;
#   4. with --clang: every unit of the tree, tests included, compiled
#      again by the release's clang with warnings as errors, as far as its
#      diagnostics (-fsyntax-only: the GCC build above ran the suite).
# The packages, the .changes and the test programs that the package checks
# use are left in the folder above the tree: in ../check-tools/tests/toolkits,
# the build's own, or, when nocheck built no tests, those alone built there.
#
#   scripts/root/build-packages.sh [--clang]
set -euo pipefail
cd "$(dirname "$0")/../.."

# shellcheck source-path=SCRIPTDIR/.. source=lib/quietly.sh
. "$(dirname "$0")/../lib/quietly.sh"

quietly apt-get update
quietly apt-get build-dep -y --no-install-recommends ./
step "Build-Depends installed: $(dpkg-query -W -f='${Package} ${Version}\n' gcc libgimp-3.0-dev libgimp2.0-dev 2>/dev/null | tr '\n' ' ')"

quietly dpkg-buildpackage -us -uc -b
grep -E '^[0-9]+% tests passed|^Total Test time' "$log" | sed 's/^/  dh_auto_test: /' || true
step "dpkg-buildpackage built: $(cd .. && echo ./*.deb)"

quietly apt-get install -y --no-install-recommends lintian
changes=$(echo ../xwd-filter_*.changes)
if ! lintian --fail-on error,warning "$changes" >"$log" 2>&1; then
    cat "$log"
    echo "lintian $(dpkg-query -W -f='${Version}' lintian) finds errors or warnings in $changes" >&2
    exit 1
fi
step "lintian $(dpkg-query -W -f='${Version}' lintian): no error and no warning"

check_tools=(xwd_expected pixbuf_host qt_host)
package_build=$(echo obj-*)
if [ -d "$package_build/tests/toolkits" ]; then
    ln -sfn "$PWD/$package_build" ../check-tools
else
    rm -rf ../check-tools
    quietly cmake -S . -B ../check-tools -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DXWD_BUILD_TESTS=ON -DXWD_BUILD_FUZZ=OFF -DXWD_BUILD_BENCH=OFF
    quietly cmake --build ../check-tools --target "${check_tools[@]}"
    step "the package checks' programs built alone: ${check_tools[*]}"
fi

if [ "${1:-}" = --clang ]; then
    quietly apt-get install -y --no-install-recommends clang
    quietly env CC=clang CXX=clang++ cmake -S . -B ../clang -G Ninja -DCMAKE_BUILD_TYPE= \
        -DXWD_REQUIRE_HOSTS=ON -DXWD_BUILD_TESTS=ON -DXWD_BUILD_FUZZ=OFF -DXWD_BUILD_BENCH=OFF \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    # Qt's moc writes sources at build time: those first, then every unit
    # checked without generating code (the GCC build above ran the suite).
    mapfile -t generated < <(ninja -C ../clang -t targets all | sed -n 's/^\([^/:]*_autogen\): phony$/\1/p')
    [ "${#generated[@]}" -eq 0 ] || quietly ninja -C ../clang "${generated[@]}"
    quietly python3 scripts/lib/compile_warnings.py ../clang/compile_commands.json "$(nproc)"
    step "$(clang --version | head -n 1): $(tail -n 1 "$log"), warnings as errors"
fi
