# The tests of a Windows cross build. The GoogleTest programs need a POSIX
# system to run on; what the build machine can check is the DLLs' interface
# to the Windows loader: their export and import tables.
if(NOT XWD_MINGW_TRIPLE)
    set(XWD_MINGW_TRIPLE i686-w64-mingw32)
endif()
find_program(XWD_MINGW_OBJDUMP NAMES ${XWD_MINGW_TRIPLE}-objdump REQUIRED)
add_test(NAME windows.dll_interface
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_dll_interface.sh ${XWD_MINGW_OBJDUMP}
            $<TARGET_FILE:xwdfilter> $<TARGET_FILE:xwdkernel>)

# A small Windows host loads the DLL and reads a file through it, under
# wine (Debian's wine and wine32:i386 run 32-bit Windows programs).
find_program(XWD_WINE wine)
option(XWD_WINE_TESTS "Run a Windows test host under wine" ON)
if(XWD_WINE_TESTS)
    if(NOT XWD_WINE)
        message(FATAL_ERROR "XWD_WINE_TESTS needs wine (packages wine, wine32:i386); "
                            "or configure with -DXWD_WINE_TESTS=OFF")
    endif()
    add_executable(xwd_dll_host
        ${CMAKE_CURRENT_LIST_DIR}/dll_host.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/xwd_builder.cpp)
    target_include_directories(xwd_dll_host PRIVATE
        ${PROJECT_SOURCE_DIR}/tests/support
        ${PROJECT_SOURCE_DIR}/filter/format)
    target_link_libraries(xwd_dll_host PRIVATE xwdkernel)
    add_test(NAME windows.dll_host
        COMMAND ${XWD_WINE} $<TARGET_FILE:xwd_dll_host> Z:$<TARGET_FILE:xwdfilter>
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    # A wine prefix of the build's own, without the .NET and browser
    # add-ons that wine would offer to install; the host finds
    # xwdkernel.dll through WINEPATH, as a host finds its kernel on its
    # search path.
    set_tests_properties(windows.dll_host PROPERTIES ENVIRONMENT
        "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=d;WINEPATH=Z:$<TARGET_FILE_DIR:xwdkernel>")
endif()
