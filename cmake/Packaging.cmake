# What is installed, and the Windows ZIP that cpack makes of it. The program itself is
# installed by src/. The Debian package is built from debian/ by dpkg-buildpackage,
# which installs this into the package.
option(BRELVIK_INSTALL_NOTICES
       "Install the copyright and changelog with the documentation (a package's own tools install them)" ON)

# The manual: compressed for man on POSIX; as HTML beside brelvik.exe on Windows, which
# has no man, made from the page's Windows blocks, with CR LF line ends as the archive's
# other text files. Made at build time, so an edit of docs/brelvik.1 reaches both.
function(brelvik_to_file output tool args input)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DTOOL=${tool} "-DARGS=${args}" -DINPUT=${input}
            -DOUTPUT=${output} -P ${PROJECT_SOURCE_DIR}/cmake/to_file.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/to_file.cmake VERBATIM)
endfunction()
set(manual ${PROJECT_SOURCE_DIR}/docs/brelvik.1)
if(WIN32)
  find_program(MANDOC mandoc REQUIRED)
  set(windows_texts)
  foreach(text IN ITEMS brelvik.html README.md LICENSE.txt)
    set(input ${PROJECT_SOURCE_DIR}/${text})
    set(manual_args)
    if(text STREQUAL "brelvik.html")
      set(input ${manual})
      set(manual_args -DMANDOC=${MANDOC} -DVERSION=${PROJECT_VERSION})
    elseif(text STREQUAL "LICENSE.txt")
      set(input ${PROJECT_SOURCE_DIR}/LICENSE)
    endif()
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/archive/${text}
      COMMAND ${CMAKE_COMMAND} ${manual_args} -DINPUT=${input}
              -DOUTPUT=${PROJECT_BINARY_DIR}/archive/${text}
              -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake VERBATIM)
    list(APPEND windows_texts ${PROJECT_BINARY_DIR}/archive/${text})
  endforeach()
  add_custom_target(brelvik_manual ALL DEPENDS ${windows_texts})
else()
  find_program(GZIP gzip REQUIRED)
  # -n: no name or time in the header, so that two builds give the same bytes.
  brelvik_to_file(${PROJECT_BINARY_DIR}/brelvik.1.gz ${GZIP} "-9n;-c" ${manual})
  brelvik_to_file(${PROJECT_BINARY_DIR}/changelog.gz ${GZIP} "-9n;-c"
                  ${PROJECT_SOURCE_DIR}/debian/changelog)
  add_custom_target(brelvik_manual ALL
    DEPENDS ${PROJECT_BINARY_DIR}/brelvik.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
endif()

# The examples, each file at its path under examples/: in the Windows archive beside
# brelvik.exe, elsewhere with the documentation. A new example is one more line in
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
  install(FILES ${windows_texts} DESTINATION .)
else()
  install(FILES ${PROJECT_BINARY_DIR}/brelvik.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(BRELVIK_INSTALL_NOTICES)
    install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endif()

if(WIN32)
  set(CPACK_PACKAGE_NAME brelvik)
  set(CPACK_PACKAGE_VENDOR "The Brelvik developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "door-usage bulletins from a bulletin board's activity log")
  set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME brelvik-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endif()
