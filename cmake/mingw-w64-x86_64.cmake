# SPDX-License-Identifier: MIT
# Builds for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix), the
# posix thread model, which std::thread and std::mutex need. The C and C++ runtimes and
# winpthread go into each program (-static): a program needs no DLL but the system's own.
# A DLL built with this file (a Python module, say) gets libgcc and libstdc++ in it, and
# needs libwinpthread-1.dll beside it.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SKARVELO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SKARVELO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SKARVELO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SKARVELO_MINGW_TRIPLE}-windres)

# Libraries and headers from the MinGW-w64 tree only; programs (moc, say) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${SKARVELO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
