# Cross-compiles for 64-bit Windows with the MinGW-w64 compilers (Debian: g++-mingw-w64-x86-64).
#   cmake -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_PREFIX_PATH=<SDL2 prefix>
# Libraries and packages are looked up only in MinGW's own tree and in the folders of
# CMAKE_PREFIX_PATH, never among the host's Linux packages (pkg-config is the caller's to point:
# scripts/windows.sh sets PKG_CONFIG_LIBDIR to its prefix). scripts/windows.sh uses this file for
# SDL2, zlib, libspng, libogg, libvorbis and GoogleTest as well as for the program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model: its libstdc++ has std::thread and std::mutex, which GCC 12's win32
# model lacks.
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# libstdc++, libgcc and winpthread are linked into each executable and DLL, so a program needs no
# MinGW runtime DLL beside it: only the DLLs it links on purpose (SDL2.dll).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
