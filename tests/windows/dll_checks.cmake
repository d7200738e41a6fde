# The tests of a Windows cross build. The build machine checks the DLLs'
# interface to the Windows loader (their export and import tables); under
# wine (Debian's wine and wine32:i386 run 32-bit Windows programs) it also
# runs a small Windows host on the DLL and the same test programs as every
# other build (tests/), as Windows programs.
if(NOT XWD_MINGW_TRIPLE)
    set(XWD_MINGW_TRIPLE i686-w64-mingw32)
endif()
find_program(XWD_MINGW_OBJDUMP NAMES ${XWD_MINGW_TRIPLE}-objdump REQUIRED)
add_test(NAME windows.dll_interface
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_dll_interface.sh ${XWD_MINGW_OBJDUMP}
            $<TARGET_FILE:xwdfilter> $<TARGET_FILE:xwdkernel>)

option(XWD_WINE_TESTS "Run the Windows test programs under wine" ON)
if(NOT XWD_WINE_TESTS)
    # The test programs are still built; without a way to run them there is
    # nothing to list or to run.
    return()
endif()
find_program(XWD_WINE wine)
if(NOT XWD_WINE)
    message(FATAL_ERROR "XWD_WINE_TESTS needs wine (packages wine, wine32:i386); "
                        "or configure with -DXWD_WINE_TESTS=OFF")
endif()

# Every Windows program of this build, its tests listed and run alike, goes
# through wine by way of run_under_wine.sh: the programs find xwdkernel.dll
# and xwdfilter.dll on the search path, as a host finds its kernel. The
# wine prefix is $WINEPREFIX when set (scripts/test-windows.sh makes a
# fresh one), else the build's own.
get_target_property(XWD_KERNEL_DLL_DIR xwdkernel BINARY_DIR)
get_target_property(XWD_FILTER_DLL_DIR xwdfilter BINARY_DIR)
set(CMAKE_CROSSCOMPILING_EMULATOR
    sh ${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh ${XWD_WINE} ${CMAKE_BINARY_DIR}/wine-prefix
    ${XWD_KERNEL_DLL_DIR} ${XWD_FILTER_DLL_DIR} --)

# A small Windows host loads the DLL the way a host does, finds the
# operations by ordinal, and reads a file through it.
add_executable(xwd_dll_host
    ${CMAKE_CURRENT_LIST_DIR}/dll_host.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/xwd_builder.cpp)
target_include_directories(xwd_dll_host PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/support
    ${PROJECT_SOURCE_DIR}/filter/format)
target_link_libraries(xwd_dll_host PRIVATE xwdkernel)
add_test(NAME windows.dll_host
    COMMAND xwd_dll_host Z:$<TARGET_FILE:xwdfilter>
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
