# Cross-building for another Debian architecture with Debian's cross compiler
# (g++-<triplet>) and the target's own libraries from multiarch (libgtest-dev:<arch>,
# libvterm-dev:<arch>). Included by the per-target files, which set BRELVIK_TRIPLET,
# CMAKE_SYSTEM_PROCESSOR and BRELVIK_QEMU.
#
# Tests run under qemu-user without -L: the target's loader and libraries sit at the
# multiarch paths that the target's own libc6 package installs, where qemu finds them
# as they are. (-L /usr/<triplet> would pair the cross toolchain's loader with the
# multiarch libraries, and children forked by the tests hang or crash.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${BRELVIK_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${BRELVIK_TRIPLET})

# Only the target's libraries and packages: /usr/lib/<triplet> through
# CMAKE_LIBRARY_ARCHITECTURE, never the build machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${BRELVIK_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The headers of GoogleTest and libvterm are in /usr/include, shared by every
# architecture. Searched after the cross compiler's own C and C++ headers, never before
# them, so the build machine's C library headers cannot stand in for the target's.
set(CMAKE_CXX_FLAGS_INIT "-idirafter /usr/include")
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/debian-cross-project.cmake)

find_program(BRELVIK_QEMU_PATH ${BRELVIK_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BRELVIK_QEMU_PATH})
