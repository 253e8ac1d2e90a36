# Cross build for 32-bit ARM Linux with hardware floating point (armhf, the
# older Raspberry Pi systems), with Debian's g++-arm-linux-gnueabihf; the
# tests run under qemu-arm-static (qemu-user-static).
#   cmake -S . -B build-armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(OHMLET_CROSS_TRIPLET arm-linux-gnueabihf)
set(OHMLET_CROSS_EMULATOR qemu-arm-static)
set(OHMLET_DEB_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
