#!/usr/bin/env bash
# Static checks over every tracked source; any finding fails the script:
#   1. clang-format --dry-run on every .cpp and .h (.clang-format);
#   2. clang-tidy on every .cpp (.clang-tidy), in parallel;
#   3. cppcheck (warning, performance, portability) on every .cpp.
#
#   scripts/lint.sh        LINT_JOBS sets how many files are checked at once (default: nproc)
#
# Each source is checked with the flags of the build that compiles it. The
# compile databases come from trees that are configured and never built, all
# in build-lint/:
#   build-lint/              the native build with the benchmarks (gcc);
#   build-lint/clang-fuzz/   the libFuzzer programs and the seed tool (clang);
#   build-lint/cross-mingw/  the Windows DLLs and the Windows test host (MinGW);
#   build-lint/web/          the WebAssembly module (web/, emscripten);
#   build-lint/web-oracle/   written here, not by CMake: the g++ command of
#                            scripts/build-web.sh for its libX11 oracle.
# The GIMP 3 plug-in compiles against libgimp 3 only, which Debian 12 does
# not have: it is checked in a Debian 13 root (scripts/lib/gimp3_root.sh),
# by that release's clang-tidy and cppcheck, with its build's database.
# A source that none of them compiles fails the script, so that a new file is
# never left out unseen.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${LINT_JOBS:-$(nproc)}
start=$SECONDS

scripts/install-deps.sh build test lint
# shellcheck source-path=SCRIPTDIR source=lib/googletest.sh
. scripts/lib/googletest.sh

stage() { printf '\n== %s\n' "$*"; }

# emcc runs on Node and finds Debian's Node modules only through NODE_PATH
# when another Node comes first on the path.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

stage "compile databases"
cmake -S . -B build-lint -G Ninja --log-level=WARNING -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DXWD_BUILD_BENCH=ON >/dev/null
# With zlib's inflater, so that the sources of the build without ISA-L are
# checked too.
CC=clang CXX=clang++ cmake -S . -B build-lint/clang-fuzz -G Ninja --log-level=WARNING \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DXWD_BUILD_FUZZ=ON \
    -DXWD_BUILD_TESTS=OFF -DXWD_BUILD_HOST=ON -DXWD_BUILD_BENCH=OFF -DXWD_INFLATE_LIBRARY=zlib >/dev/null
# Nothing in this tree is built or run, so any program stands in for wine:
# it only has to exist for the Windows test programs to be configured. They
# need a GoogleTest for Windows to be configured at all.
mingw_toolchain=$root/cmake/toolchain-mingw-i686.cmake
mingw_googletest=$root/build-lint/mingw-googletest
ensure_googletest "$mingw_toolchain" "$mingw_googletest"
cmake -S . -B build-lint/cross-mingw -G Ninja --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGTest_DIR="$mingw_googletest/lib/cmake/GTest" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DXWD_BUILD_TESTS=ON -DXWD_BUILD_HOST=OFF \
    -DXWD_ORACLE_TESTS=OFF -DXWD_BUILD_BENCH=OFF -DXWD_BUILD_FUZZ=OFF \
    -DXWD_WINE_TESTS=ON -DXWD_WINE="$(command -v true)" >/dev/null
# emcmake names on stderr the command it runs; only what cmake says is shown.
emcmake cmake -S web -B build-lint/web -G Ninja --log-level=WARNING -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -Wno-dev 2>&1 >/dev/null | sed '/^configure: /d' >&2

# The oracle's database: one entry per source of its g++ command.
# shellcheck source-path=SCRIPTDIR source=lib/x11_expected.sh
. scripts/lib/x11_expected.sh
json_string() {
    local text=${1//\\/\\\\}
    printf '"%s"' "${text//\"/\\\"}"
}
write_oracle_database() {
    local source arg separator=""
    printf '[\n'
    for source in "${x11_expected_sources[@]}"; do
        printf '%s{"directory": %s, "file": %s, "arguments": [%s' "$separator" \
            "$(json_string "$root")" "$(json_string "$root/$source")" "$(json_string g++)"
        for arg in "${x11_expected_flags[@]}" -c "$source"; do
            printf ', %s' "$(json_string "$arg")"
        done
        printf ']}'
        separator=$',\n'
    done
    printf '\n]\n'
}
mkdir -p build-lint/web-oracle
write_oracle_database >build-lint/web-oracle/compile_commands.json

# Qt's meta-object code is generated at build time: generate it (and
# nothing else) so that every file the databases name exists.
for tree in build-lint build-lint/clang-fuzz; do
    mapfile -t autogen < <(ninja -C "$tree" -t targets all |
        sed -n 's/^\([A-Za-z0-9_]*_autogen\): .*/\1/p')
    [[ ${#autogen[@]} -eq 0 ]] || ninja -C "$tree" "${autogen[@]}" >/dev/null
done

# The sources a compile database names, relative to the root.
sources_of() {
    grep -o '"file": "[^"]*"' "$1/compile_commands.json" | sed -e 's/^"file": "//' -e 's/"$//' \
        -e "s|^$root/||" | sort -u
}
declare -A native fuzz windows web oracle
while read -r f; do native[$f]=1; done < <(sources_of build-lint)
while read -r f; do fuzz[$f]=1; done < <(sources_of build-lint/clang-fuzz)
while read -r f; do windows[$f]=1; done < <(sources_of build-lint/cross-mingw)
while read -r f; do web[$f]=1; done < <(sources_of build-lint/web)
while read -r f; do oracle[$f]=1; done < <(sources_of build-lint/web-oracle)

# Every tracked source with the build it is checked in: the native one where
# it compiles there, else the fuzz, the Windows, the WebAssembly or the
# oracle one.
# tests/platform/target_width_test.cpp is compiled only by the 32-bit builds,
# for the pointer width their toolchain file declares; it is checked with the
# native flags and the native width.
width_test=tests/platform/target_width_test.cpp
pointer_bytes=$(($(getconf LONG_BIT) / 8))
jobs_list=()
fuzz_only=()
windows_only=()
web_only=()
oracle_only=()
gimp3_only=()
unchecked=()
while read -r f; do
    if [[ -n ${native[$f]:-} ]]; then
        jobs_list+=(native "$f")
    elif [[ -n ${fuzz[$f]:-} ]]; then
        jobs_list+=(fuzz "$f")
        fuzz_only+=("$f")
    elif [[ -n ${windows[$f]:-} ]]; then
        jobs_list+=(windows "$f")
        windows_only+=("$f")
    elif [[ -n ${web[$f]:-} ]]; then
        jobs_list+=(web "$f")
        web_only+=("$f")
    elif [[ -n ${oracle[$f]:-} ]]; then
        jobs_list+=(oracle "$f")
        oracle_only+=("$f")
    elif [[ $f == "$width_test" ]]; then
        jobs_list+=(width "$f")
    elif [[ $f == toolkits/gimp/gimp3_plugin.cpp ]]; then
        gimp3_only+=("$f")
    else
        unchecked+=("$f")
    fi
done < <(git ls-files '*.cpp')

failed=()

stage "clang-format"
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror; then
    failed+=(clang-format)
fi

stage "clang-tidy ($jobs at once)"
# clang parses the Windows sources for the MinGW target, with the cross
# compiler's C++ library headers, which clang does not find by itself.
windows_tidy_args="--extra-arg=--target=i686-w64-mingw32"
while read -r dir; do
    windows_tidy_args+=" --extra-arg=-isystem$dir"
done < <(i686-w64-mingw32-g++-posix -xc++ -E -v /dev/null 2>&1 >/dev/null |
    sed -n 's|^ \(/.*/include/c++.*\)$|\1|p')
# clang-14 parses the WebAssembly sources with the target, the sysroot and
# the definitions that em++ adds to every command it runs.
web_tidy_args=""
for flag in $(em++ --cflags); do
    web_tidy_args+=" --extra-arg=$flag"
done
export root windows_tidy_args web_tidy_args pointer_bytes

# Checks one file; its report is printed in one piece, so that reports of
# files checked at the same time do not interleave.
tidy_one() {
    local kind=$1 file=$2 db=$root/build-lint status=0 report
    local args=()
    case $kind in
    fuzz) db=$root/build-lint/clang-fuzz ;;
    windows)
        db=$root/build-lint/cross-mingw
        read -r -a args <<<"$windows_tidy_args"
        ;;
    web)
        db=$root/build-lint/web
        read -r -a args <<<"$web_tidy_args"
        ;;
    oracle) db=$root/build-lint/web-oracle ;;
    width) args=("--extra-arg=-DXWD_TARGET_POINTER_BYTES=$pointer_bytes") ;;
    esac
    report=$(clang-tidy -p "$db" --quiet --warnings-as-errors='*' "${args[@]}" "$file" 2>&1) ||
        status=$?
    report=$(grep -Ev '^[0-9]+ (warning|error)s?( and [0-9]+ errors?)? (generated|treated as errors)\.$' \
        <<<"$report" || true)
    [[ -z $report ]] || printf '%s\n' "$report"
    return "$status"
}
export -f tidy_one
if ! printf '%s\0' "${jobs_list[@]}" | xargs -0 -n 2 -P "$jobs" bash -c 'tidy_one "$@"' _; then
    failed+=(clang-tidy)
fi

stage "cppcheck"
# The compile databases name sources, and the meta-object code Qt generates
# in the build folders, which is not checked; never tests/data.
cppcheck_args=("--enable=warning,performance,portability" --std=c++17 --inline-suppr --quiet
    -ibuild-lint
    --error-exitcode=1 -j "$jobs" --library=googletest
    "--template={file}:{line}:{column}: {severity}: {message} [{id}]")
filters() { printf -- '--file-filter=%s\n' "$@"; }
cppcheck_ok=1
cppcheck "${cppcheck_args[@]}" --project=build-lint/compile_commands.json || cppcheck_ok=0
if [[ ${#fuzz_only[@]} -gt 0 ]]; then
    mapfile -t fuzz_filters < <(filters "${fuzz_only[@]}")
    cppcheck "${cppcheck_args[@]}" --project=build-lint/clang-fuzz/compile_commands.json \
        "${fuzz_filters[@]}" || cppcheck_ok=0
fi
if [[ ${#windows_only[@]} -gt 0 ]]; then
    mapfile -t windows_filters < <(filters "${windows_only[@]}")
    cppcheck "${cppcheck_args[@]}" --library=windows --platform=win32A \
        --project=build-lint/cross-mingw/compile_commands.json "${windows_filters[@]}" ||
        cppcheck_ok=0
fi
if [[ ${#web_only[@]} -gt 0 ]]; then
    mapfile -t web_filters < <(filters "${web_only[@]}")
    cppcheck "${cppcheck_args[@]}" --platform=unix32 -D__EMSCRIPTEN__ \
        --project=build-lint/web/compile_commands.json "${web_filters[@]}" || cppcheck_ok=0
fi
if [[ ${#oracle_only[@]} -gt 0 ]]; then
    mapfile -t oracle_filters < <(filters "${oracle_only[@]}")
    cppcheck "${cppcheck_args[@]}" --project=build-lint/web-oracle/compile_commands.json \
        "${oracle_filters[@]}" || cppcheck_ok=0
fi
cppcheck "${cppcheck_args[@]}" -Ifilter/boundary "-DXWD_TARGET_POINTER_BYTES=$pointer_bytes" \
    "$width_test" || cppcheck_ok=0
[[ $cppcheck_ok -eq 1 ]] || failed+=(cppcheck)

stage "GIMP 3 sources: clang-tidy and cppcheck in a Debian 13 root"
if [[ ${#gimp3_only[@]} -gt 0 ]]; then
    # shellcheck source-path=SCRIPTDIR source=lib/debian_root.sh
    . scripts/lib/debian_root.sh
    # shellcheck source-path=SCRIPTDIR source=lib/gimp3_root.sh
    . scripts/lib/gimp3_root.sh
    gimp3_out=$(mktemp -d)
    # Only these files' findings: the rest of the tree is checked above.
    # Qt's moc sources, which the compilation database names, are made
    # first (the root has Qt, as debian/control's build dependencies do).
    # shellcheck disable=SC2016 # expanded inside the root
    if ! gimp3_layer_run "gimp3-lint-$$" "$gimp3_out" /bin/bash -c '
        . /src/scripts/lib/gimp3_root.sh && gimp3_root_packages clang-tidy cppcheck &&
            gimp3_root_configure RelWithDebInfo && cd /src &&
            generated=$(ninja -C /build -t targets all | sed -n "s/^\([^/:]*_autogen\): phony$/\1/p") &&
            { [ -z "$generated" ] || ninja -C /build $generated >/dev/null; } &&
            clang-tidy -p /build --quiet --warnings-as-errors="*" --header-filter="toolkits/gimp/.*" "$@" &&
            cppcheck --enable=warning,performance,portability --std=c++17 --library=gtk --inline-suppr --quiet \
                --error-exitcode=1 --project=/build/compile_commands.json \
                $(printf -- "--file-filter=*%s " "$@")' _ "${gimp3_only[@]}"; then
        failed+=("GIMP 3 sources")
    fi
    rm -rf "$gimp3_out"
fi

if [[ ${#unchecked[@]} -gt 0 ]]; then
    printf '\nno build compiles these, so nothing checked them:\n' >&2
    printf '  %s\n' "${unchecked[@]}" >&2
    failed+=("unchecked sources")
fi

printf '\nlint: %d s\n' $((SECONDS - start))
if [[ ${#failed[@]} -gt 0 ]]; then
    printf 'lint failed: %s\n' "${failed[*]}" >&2
    exit 1
fi
echo "lint: clean"
