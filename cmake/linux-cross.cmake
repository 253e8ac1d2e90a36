# What every cross build for another Linux machine shares, with Debian's cross
# compilers and its multiarch packages: the target's libraries in
# /usr/lib/TRIPLET (zlib1g-dev:ARCH and the like), its own headers in
# /usr/include/TRIPLET beside the common /usr/include. Included by a toolchain
# file that sets OHMLET_CROSS_TRIPLET, CMAKE_SYSTEM_PROCESSOR and
# OHMLET_CROSS_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${OHMLET_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${OHMLET_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${OHMLET_CROSS_TRIPLET})

# Programs found are the build machine's; libraries, headers and packages the
# target's, which CMAKE_LIBRARY_ARCHITECTURE leads to. A -dev package that
# cannot be installed beside the build machine's own (libyaml-cpp-dev is not
# "Multi-Arch: same") is unpacked under OHMLET_FOREIGN_ROOT, searched as well.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# pkg-config, which FindOpenSSL asks first, reads the target's files alone.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${OHMLET_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
if(OHMLET_FOREIGN_ROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${OHMLET_FOREIGN_ROOT})
endif()

# CTest runs the cross-built tests through the emulator, called by its path:
# no binfmt handler is registered, so the kernel itself cannot run them. The
# test support starts the programs through it as well.
find_program(OHMLET_EMULATOR_PATH ${OHMLET_CROSS_EMULATOR})
if(OHMLET_EMULATOR_PATH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OHMLET_EMULATOR_PATH})
endif()
