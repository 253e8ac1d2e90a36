# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model).
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OHMLET_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OHMLET_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OHMLET_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${OHMLET_MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW tree only; nothing of the build
# machine's /usr/include reaches the compiler.
set(CMAKE_FIND_ROOT_PATH /usr/${OHMLET_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: the C and C++ run times and the thread
# library are linked in, so it needs no DLL beyond the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# CTest runs the cross-built test executables under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
