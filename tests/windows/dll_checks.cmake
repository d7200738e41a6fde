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
