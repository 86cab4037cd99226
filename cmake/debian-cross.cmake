# Cross-building for another Debian architecture with Debian's cross compiler
# (g++-<triplet>); tests run under qemu-user. Included by the per-target files, which set
# CMAKE_SYSTEM_PROCESSOR, BRELVIK_TRIPLET, BRELVIK_DEBIAN_ARCH and BRELVIK_QEMU.
#
# GoogleTest and libvterm for the target, and the loader and libraries its programs run
# with, come from the target's Debian packages unpacked into target-root/ in the build
# tree (cmake/target-root.sh, run here the first time; BRELVIK_TARGET_ROOT names another
# place, to share one between build trees). qemu takes that directory as its
# QEMU_LD_PREFIX, so loader and C library are one matched pair. (-L /usr/<triplet> would
# pair the cross toolchain's loader with the multiarch C library, if one is installed,
# and children forked by the tests hang or crash.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${BRELVIK_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${BRELVIK_TRIPLET})

# The toolchain file is read again for each check CMake compiles in a scratch project of
# its own: these go along with it, so that the root is the build tree's, made once.
# BRELVIK_TARGET_PACKAGES=OFF, for a static build that needs no GoogleTest (fuzz/cross.sh),
# takes nothing from the target's packages: the cross compiler's own C library only.
option(BRELVIK_TARGET_PACKAGES "Unpack the target's libraries from its Debian packages" ON)
if(NOT BRELVIK_TARGET_ROOT)
  set(BRELVIK_TARGET_ROOT ${CMAKE_BINARY_DIR}/target-root CACHE PATH
      "The target's libraries and loader, unpacked from its Debian packages")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRELVIK_TARGET_ROOT BRELVIK_TARGET_PACKAGES)
find_program(BRELVIK_QEMU_PATH ${BRELVIK_QEMU} REQUIRED)
if(NOT BRELVIK_TARGET_PACKAGES)
  set(CMAKE_FIND_ROOT_PATH /usr/${BRELVIK_TRIPLET})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRELVIK_QEMU_PATH})
  return()
endif()
if(NOT EXISTS ${BRELVIK_TARGET_ROOT}/usr/include/gtest)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/target-root.sh ${BRELVIK_DEBIAN_ARCH}
                          ${BRELVIK_TARGET_ROOT}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "No ${BRELVIK_DEBIAN_ARCH} libraries in ${BRELVIK_TARGET_ROOT}")
  endif()
endif()

# Libraries, headers and packages from the target's directory only, never the build
# machine's; programs (pkg-config, qemu) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${BRELVIK_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${BRELVIK_TARGET_ROOT}/usr/lib/${BRELVIK_TRIPLET}/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${BRELVIK_TARGET_ROOT})
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env QEMU_LD_PREFIX=${BRELVIK_TARGET_ROOT}
    ${BRELVIK_QEMU_PATH})
