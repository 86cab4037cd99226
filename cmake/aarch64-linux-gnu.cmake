# 64-bit ARM (arm64: a Raspberry Pi 3, 4 or 5 on a 64-bit system), with
# g++-aarch64-linux-gnu; tests under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BRELVIK_TRIPLET aarch64-linux-gnu)
set(BRELVIK_DEBIAN_ARCH arm64)
set(BRELVIK_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
