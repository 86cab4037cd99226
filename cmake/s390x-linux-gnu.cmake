# IBM Z (s390x), the big-endian host that shows any byte-order slip, with
# g++-s390x-linux-gnu; tests under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(BRELVIK_TRIPLET s390x-linux-gnu)
set(BRELVIK_DEBIAN_ARCH s390x)
set(BRELVIK_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
