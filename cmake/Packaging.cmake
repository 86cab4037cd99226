# What is installed, and the packages cpack makes of it: a .deb on Linux (for this
# machine or, cross-built, for the target's Debian architecture), a ZIP for Windows.
# The program itself is installed by src/.
set(BRELVIK_MAINTAINER "The Brelvik developers <brelvik@example.org>" CACHE STRING
    "Maintainer of the Debian package: the name and address that take its bug reports")

# The manual: compressed for man on POSIX; as HTML beside brelvik.exe on Windows, which
# has no man. Made at build time, so an edit of docs/brelvik.1 reaches both.
function(brelvik_to_file output tool args input)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DTOOL=${tool} "-DARGS=${args}" -DINPUT=${input}
            -DOUTPUT=${output} -P ${PROJECT_SOURCE_DIR}/cmake/to_file.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/to_file.cmake VERBATIM)
endfunction()
set(manual ${PROJECT_SOURCE_DIR}/docs/brelvik.1)
if(WIN32)
  find_program(MANDOC mandoc REQUIRED)
  brelvik_to_file(${PROJECT_BINARY_DIR}/brelvik.html ${MANDOC} "-Thtml;-Ios=Brelvik ${PROJECT_VERSION}" ${manual})
  add_custom_target(brelvik_manual ALL DEPENDS ${PROJECT_BINARY_DIR}/brelvik.html)
else()
  find_program(GZIP gzip REQUIRED)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
  brelvik_to_file(${PROJECT_BINARY_DIR}/brelvik.1.gz ${GZIP} "-9n;-c" ${manual})
  brelvik_to_file(${PROJECT_BINARY_DIR}/changelog.gz ${GZIP} "-9n;-c" ${PROJECT_BINARY_DIR}/changelog)
  add_custom_target(brelvik_manual ALL
    DEPENDS ${PROJECT_BINARY_DIR}/brelvik.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
endif()

# The examples, each file at its path under examples/: in the Windows archive beside
# brelvik.exe, in the package with the documentation. A new example is one more line in
# the list, or in the POSIX one for what only a POSIX system runs.
set(BRELVIK_EXAMPLE_FILES
  examples/board/activity.log
  examples/board/brelvik1.cfg
  examples/board/brelvik2.cfg
  examples/board/doors.ans
  examples/board/doors.txt)
if(WIN32)
  set(documentation_destination .)
else()
  list(APPEND BRELVIK_EXAMPLE_FILES
    examples/logrotate/brelvik
    examples/systemd/brelvik-bulletins.service
    examples/systemd/brelvik-bulletins.timer)
  set(documentation_destination ${CMAKE_INSTALL_DOCDIR})
endif()
foreach(file IN LISTS BRELVIK_EXAMPLE_FILES)
  get_filename_component(folder ${file} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${file} DESTINATION ${documentation_destination}/${folder})
endforeach()
# The README links the picture by a relative path: it stands beside the README on both.
install(FILES ${PROJECT_SOURCE_DIR}/docs/example-bulletin.png
        DESTINATION ${documentation_destination}/docs)

if(WIN32)
  # The Windows archive: brelvik.exe, its manual, the README and the licence.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/brelvik.html DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  install(FILES ${PROJECT_BINARY_DIR}/brelvik.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
                ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME brelvik)
set(CPACK_PACKAGE_VENDOR "The Brelvik developers")
set(CPACK_PACKAGE_CONTACT "${BRELVIK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "door-usage bulletins from a bulletin board's activity log")
set(CPACK_PACKAGE_DESCRIPTION
  "Brelvik reads a bulletin board's activity log, counts how often each door\n\
was run and writes two bulletin screens for the board's callers: plain code\n\
page 437 text and ANSI colour.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME brelvik-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  # cpack would label the package with the build machine's architecture, not the target's.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                  OUTPUT_VARIABLE target_triplet OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_program(DPKG_ARCHITECTURE dpkg-architecture)
  if(DPKG_ARCHITECTURE)
    execute_process(COMMAND ${DPKG_ARCHITECTURE} -t${target_triplet} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    message(WARNING "No Debian architecture for ${target_triplet} (dpkg-architecture is in "
                    "dpkg-dev): a .deb made by cpack would carry the build machine's")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(WIN32)
  # The ZIP has no package dependencies.
elseif(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps finds libraries through the package database, where a cross
  # toolchain's C library is not registered. The program needs the C library alone, at
  # the version it was linked against: the static C++ runtime takes symbols of the
  # newest one (arc4random is 2.36).
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -E -dM -include features.h -x c++ /dev/null
                  OUTPUT_VARIABLE glibc_macros ERROR_QUIET)
  string(REGEX MATCH "#define __GLIBC__ ([0-9]+)" _ "${glibc_macros}")
  set(glibc_major "${CMAKE_MATCH_1}")
  string(REGEX MATCH "#define __GLIBC_MINOR__ ([0-9]+)" _ "${glibc_macros}")
  set(glibc_minor "${CMAKE_MATCH_1}")
  if(NOT glibc_major OR NOT glibc_minor)
    message(FATAL_ERROR "Cannot tell the target's C library version from ${CMAKE_CXX_COMPILER}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${glibc_major}.${glibc_minor})")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
