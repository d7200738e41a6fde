# 32-bit x86 Linux with the host's own compiler in -m32 mode (Debian's
# g++-multilib). The machine runs i686 code natively, so this is not a cross
# build: tests run directly, test discovery works as in the native build.
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Look for libraries of the 32-bit architecture, never the 64-bit ones.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set_property(GLOBAL PROPERTY FIND_LIBRARY_USE_LIB32_PATHS TRUE)
set_property(GLOBAL PROPERTY FIND_LIBRARY_USE_LIB64_PATHS FALSE)

# The pointer width this build is for; the layout tests check that the
# compiler really produced it, so that the 32-bit record layout was the one
# checked.
set(XWD_TARGET_POINTER_BYTES 4 CACHE STRING "Pointer width the build targets")
