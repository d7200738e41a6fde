# The fuzz target bodies, shared by the libFuzzer programs (fuzz/) and the
# replay of kept inputs in the test suite (tests/hardening/).
set(XWD_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(XWD_FUZZ_TARGET_SOURCES
    ${XWD_FUZZ_DIR}/fuzz_check.cpp
    ${XWD_FUZZ_DIR}/served_file.cpp
    ${XWD_FUZZ_DIR}/info_target.cpp
    ${XWD_FUZZ_DIR}/load_target.cpp
    ${XWD_FUZZ_DIR}/row_converter_target.cpp
    ${XWD_FUZZ_DIR}/plane_combine_target.cpp
)
# Fuzzer name and the body it runs.
set(XWD_FUZZERS
    "info:fuzzInfo"
    "load:fuzzLoad"
    "row_converter:fuzzRowConverter"
    "plane_combine:fuzzPlaneCombine"
)

# The differential target compares with libX11, so it has sources and a
# library of its own; its layouts and reference come from tests/differential.
set(XWD_DIFFERENTIAL_DIR ${XWD_FUZZ_DIR}/../tests/differential)
set(XWD_FUZZ_XLIB_SOURCES
    ${XWD_FUZZ_DIR}/xlib_differential_target.cpp
    ${XWD_DIFFERENTIAL_DIR}/layout_generator.cpp
    ${XWD_DIFFERENTIAL_DIR}/xlib_reference.cpp
    ${XWD_DIFFERENTIAL_DIR}/xlib_comparison.cpp
    ${XWD_FUZZ_DIR}/../tests/realfiles/x11_oracle.cpp
)
