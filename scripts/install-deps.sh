#!/usr/bin/env bash
# Installs the Debian packages that building and testing need; packages
# already present are left alone, so a second run costs nothing.
#   scripts/install-deps.sh [group...]   groups: build (default), test, fuzz, bench, roots, lint
# build is debian/control's Build-Depends without the <!nocheck> tools that
# only the suite uses; test is all of them. debian/control is the one list
# of what building and testing the tree need: each group below names only
# what its stage needs beyond it, and brings the whole list along.
set -euo pipefail

declare -A groups=(
    # the fuzz targets: clang's libFuzzer and sanitizer runtimes
    [fuzz]="clang libclang-rt-14-dev"
    # the benchmarks: Google Benchmark, the timers, GIMP 2.10 as a peer
    [bench]="libbenchmark-dev hyperfine time jq gimp"
    [roots]="mmdebstrap bubblewrap"
    # lint: the checkers, and the Windows and WebAssembly toolchains whose
    # sources it reads (GoogleTest's sources for the Windows build)
    [lint]="clang-format clang-tidy cppcheck clang libbenchmark-dev g++-mingw-w64-i686-posix binutils-mingw-w64-i686 emscripten googletest"
)

wanted=()
build_depends=
for group in "${@:-build}"; do
    case $group in
    build)
        [ "$build_depends" = all ] || build_depends=nocheck
        continue
        ;;
    test)
        build_depends=all
        continue
        ;;
    fuzz | bench | lint) build_depends=all ;;
    esac
    [[ -n "${groups[$group]:-}" ]] || { echo "unknown group: $group" >&2; exit 2; }
    read -r -a names <<<"${groups[$group]}"
    wanted+=("${names[@]}")
done

# shellcheck source-path=SCRIPTDIR source=lib/packages.sh
. "$(dirname "$0")/lib/packages.sh"
case $build_depends in
nocheck) ensure_build_depends nocheck ;;
all) ensure_build_depends ;;
esac
ensure_packages "${wanted[@]}"
