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

# Bodies over the doors of the host that take outside bytes: the PNG and
# anymap readers, judged against libpng and netpbm's library, and standard
# input spooled from a pipe. xwd_fuzz_host_bodies(NAME) makes them a
# library; the spool body loads the filter plug-in built beside it.
set(XWD_FUZZ_HOST_SOURCES
    ${XWD_FUZZ_DIR}/fuzz_check.cpp
    ${XWD_FUZZ_DIR}/served_file.cpp
    ${XWD_FUZZ_DIR}/host_rows.cpp
    ${XWD_FUZZ_DIR}/png_reference.cpp
    ${XWD_FUZZ_DIR}/png_reader_target.cpp
    ${XWD_FUZZ_DIR}/anymap_reference.cpp
    ${XWD_FUZZ_DIR}/anymap_reader_target.cpp
    ${XWD_FUZZ_DIR}/pipe_spool_target.cpp
)
function(xwd_fuzz_host_bodies name)
    find_package(PNG REQUIRED)
    find_library(XWD_NETPBM_LIBRARY netpbm REQUIRED)
    add_library(${name} STATIC ${XWD_FUZZ_HOST_SOURCES})
    target_include_directories(${name} PUBLIC ${XWD_FUZZ_DIR})
    target_link_libraries(${name} PUBLIC xwdhost xwdkernel PNG::PNG ${XWD_NETPBM_LIBRARY})
    target_compile_definitions(${name} PRIVATE XWD_FILTER_PATH="$<TARGET_FILE:xwdfilter>")
    add_dependencies(${name} xwdfilter)
endfunction()

# The web module's own sources built natively, with its in-memory kernel in
# place of the native one, and its body judged against libX11 (the oracle of
# tests/realfiles). xwd_fuzz_web_bodies(NAME) makes them a library that no
# program links together with the native kernel.
function(xwd_fuzz_web_bodies name)
    include(${XWD_FUZZ_DIR}/../web/sources.cmake)
    find_package(X11 REQUIRED)
    find_package(Threads REQUIRED)
    add_library(${name} STATIC
        ${XWD_FUZZ_DIR}/fuzz_check.cpp
        ${XWD_FUZZ_DIR}/web_module_target.cpp
        ${XWD_FUZZ_DIR}/../tests/realfiles/x11_oracle.cpp
        ${XWD_WEB_KERNEL_SOURCES}
        ${XWD_WEB_HOST_SOURCES}
        ${XWD_WEB_MODULE_SOURCES})
    target_include_directories(${name} PUBLIC
        ${XWD_FUZZ_DIR}
        ${XWD_FUZZ_DIR}/web_native
        ${XWD_FUZZ_DIR}/../tests/realfiles
        ${XWD_WEB_ROOT}/kernel
        ${XWD_WEB_ROOT}/host
        ${XWD_WEB_DIR}/src)
    # mallinfo, which the module's holdings report, is deprecated in glibc
    # but the very call the WebAssembly build makes.
    set_source_files_properties(${XWD_WEB_DIR}/src/web_result.cpp
        TARGET_DIRECTORY ${name} PROPERTIES COMPILE_OPTIONS -Wno-deprecated-declarations)
    target_link_libraries(${name} PUBLIC xwdfilter_core X11::X11 Threads::Threads)
endfunction()

# The glycin loader's D-Bus peer, run against a client over a socket pair:
# xwd_fuzz_peer_bodies(NAME) makes its body a library (POSIX sockets only).
function(xwd_fuzz_peer_bodies name)
    find_package(Threads REQUIRED)
    add_library(${name} STATIC
        ${XWD_FUZZ_DIR}/fuzz_check.cpp
        ${XWD_FUZZ_DIR}/dbus_peer_target.cpp
        ${XWD_FUZZ_DIR}/../toolkits/glycin/dbus_peer.cpp)
    target_include_directories(${name} PUBLIC ${XWD_FUZZ_DIR} ${XWD_FUZZ_DIR}/../toolkits/glycin)
    target_link_libraries(${name} PUBLIC Threads::Threads)
endfunction()
