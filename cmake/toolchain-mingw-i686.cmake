# 32-bit Windows, cross-built with Debian's i686 MinGW-w64 toolchain.
#
# The "posix" variant of the compiler is the one whose libstdc++ has
# std::mutex (the kernel's tables are guarded by one); the "win32" variant
# of GCC 12 has none.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(XWD_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${XWD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${XWD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${XWD_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${XWD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the compiler's runtime (libgcc, libstdc++, winpthread) into each DLL,
# so that the DLLs need only what every Windows system has, plus the kernel
# DLL for the filter.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(XWD_TARGET_POINTER_BYTES 4 CACHE STRING "Pointer width the build targets")
