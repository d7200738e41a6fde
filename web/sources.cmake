# The sources of the web module, for its WebAssembly build (CMakeLists.txt
# here) and for the native build of the same sources that the web_module
# fuzz target runs. Include after the xwdkernel target exists; sets
#   XWD_WEB_KERNEL_SOURCES  the kernel but for the operating-system file
#                           calls, with memory_files.cpp in their place
#   XWD_WEB_HOST_SOURCES    the parts of the native host that a save needs
#   XWD_WEB_MODULE_SOURCES  the module's entry points
set(XWD_WEB_DIR ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(XWD_WEB_ROOT ${XWD_WEB_DIR}/.. ABSOLUTE)

get_target_property(XWD_WEB_KERNEL_SOURCES xwdkernel SOURCES)
list(FILTER XWD_WEB_KERNEL_SOURCES EXCLUDE REGEX "^file_io_")
list(TRANSFORM XWD_WEB_KERNEL_SOURCES PREPEND ${XWD_WEB_ROOT}/kernel/)
list(APPEND XWD_WEB_KERNEL_SOURCES ${XWD_WEB_DIR}/src/memory_files.cpp)

# Its save callbacks, its depth converters and its header reader, taken from
# the host's own CMake file: every image/ and depth/ source but the
# quantiser, which needs libimagequant (quantiser_script.cpp asks the script
# side instead), and the xwd/ sources that need no plug-in loader.
file(READ ${XWD_WEB_ROOT}/host/CMakeLists.txt XWD_HOST_CMAKE)
string(REGEX MATCH "add_library\\(xwdhost STATIC([^)]*)\\)" XWD_HOST_LIBRARY "${XWD_HOST_CMAKE}")
string(REGEX MATCHALL "[A-Za-z0-9_/]+\\.cpp" XWD_HOST_SOURCES "${CMAKE_MATCH_1}")
set(XWD_WEB_HOST_SOURCES ${XWD_HOST_SOURCES})
list(FILTER XWD_WEB_HOST_SOURCES INCLUDE REGEX
    "^(image/|depth/|xwd/save_callbacks|xwd/status_text|xwd/xwd_header|xwd/xwd_save)")
list(FILTER XWD_WEB_HOST_SOURCES EXCLUDE REGEX "^depth/quantised_rows")
if(NOT XWD_WEB_HOST_SOURCES)
    message(FATAL_ERROR "no host sources found in host/CMakeLists.txt")
endif()
list(TRANSFORM XWD_WEB_HOST_SOURCES PREPEND ${XWD_WEB_ROOT}/host/)
list(APPEND XWD_WEB_HOST_SOURCES ${XWD_WEB_DIR}/src/quantiser_script.cpp)

set(XWD_WEB_MODULE_SOURCES
    ${XWD_WEB_DIR}/src/web_result.cpp
    ${XWD_WEB_DIR}/src/web_decode.cpp
    ${XWD_WEB_DIR}/src/web_info.cpp
    ${XWD_WEB_DIR}/src/web_encode.cpp)
