# Cross build for 64-bit ARM Linux (arm64, such as a Raspberry Pi 3 or later
# on a 64-bit system), with Debian's g++-aarch64-linux-gnu; the tests run
# under qemu-aarch64-static (qemu-user-static).
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/arm64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(OHMLET_CROSS_TRIPLET aarch64-linux-gnu)
set(OHMLET_CROSS_EMULATOR qemu-aarch64-static)
set(OHMLET_DEB_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
