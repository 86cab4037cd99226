# 32-bit ARM with hardware floating point (armhf, ARMv7: a Raspberry Pi 2 or later on
# a 32-bit system), with g++-arm-linux-gnueabihf; tests under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(BRELVIK_TRIPLET arm-linux-gnueabihf)
set(BRELVIK_DEBIAN_ARCH armhf)
set(BRELVIK_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
