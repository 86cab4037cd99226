# cmake -DVERSION=X.Y.Z -DMANUAL=docs/brelvik.1 -P CheckVersion.cmake
# The manual page names the version that debian/changelog sets for everything else.
file(STRINGS ${MANUAL} title REGEX "^\\.TH " LIMIT_COUNT 1)
if(NOT title MATCHES "\"Brelvik ${VERSION}\"")
  message(FATAL_ERROR "${MANUAL}: its title line names another version than debian/changelog's "
                      "${VERSION}: ${title}")
endif()
