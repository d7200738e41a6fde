#!/usr/bin/env bash
# The test suite under the sanitizers, each in a build folder of its own:
#   build-asan/  every test under AddressSanitizer and UndefinedBehaviorSanitizer,
#                with leak checking; any report fails the test that made it.
#   build-tsan/  the thread test under ThreadSanitizer.
#
#   scripts/test-sanitizers.sh [asan|tsan]   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."

suites=("$@")
[[ $# -gt 0 ]] || suites=(asan tsan)

scripts/install-deps.sh build test fuzz
jobs=$(nproc)

# Builds the filter, kernel and tests in `folder` with clang and `flags`.
# build_with FOLDER FLAGS [TARGET...]: the tree (or the TARGETs alone)
# built by clang with FLAGS.
build_with() {
    local folder=$1 flags=$2
    shift 2
    CC=clang CXX=clang++ cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DXWD_BUILD_TESTS=ON -DXWD_BUILD_FUZZ=OFF -DXWD_BUILD_BENCH=OFF \
        "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
        "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" >/dev/null
    cmake --build "$folder" ${1:+--target "$@"}
}

for suite in "${suites[@]}"; do
    case $suite in
    asan)
        build_with build-asan \
            "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
        # The exports check reads the symbol table of the shipped library;
        # an instrumented one also carries the sanitizers' type records.
        ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --test-dir build-asan --output-on-failure -j "$jobs" \
            -E '^exports\.only_the_four_entry_points$'
        ;;
    tsan)
        # Only the programs that hold the thread tests, and the plug-in
        # they load: the rest of the tree is not run here.
        build_with build-tsan "-fsanitize=thread -fno-omit-frame-pointer" \
            hardening_thread_tests png_tests xwdfilter
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
            ctest --test-dir build-tsan --output-on-failure -R '^Threads\.'
        ;;
    *)
        echo "unknown suite: $suite (asan or tsan)" >&2
        exit 2
        ;;
    esac
done
