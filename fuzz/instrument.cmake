# Included by the root before any target when XWD_BUILD_FUZZ is on: the
# filter and kernel that the fuzzers reach are built with libFuzzer's
# coverage instrumentation and checked by AddressSanitizer and
# UndefinedBehaviorSanitizer, which stop at the first report.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "XWD_BUILD_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ "
                        "(scripts/fuzz.sh does)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
