# cmake [-DMANDOC=... -DVERSION=...] -DINPUT=... -DOUTPUT=... -P windows_text.cmake
# A text file for the Windows archive, its lines ending in CR LF (Notepad before
# Windows 10 shows an LF file as one line). With MANDOC, INPUT is the manual page: its
# Windows program's page (register W set to 1) is made into HTML first.
if(MANDOC)
  file(READ ${INPUT} page)
  string(REGEX REPLACE "\n\\.nr W 0\n" "\n.nr W 1\n" windows_page "${page}")
  if(windows_page STREQUAL page)
    message(FATAL_ERROR "${INPUT}: no line '.nr W 0' to make the Windows page with")
  endif()
  set(source ${OUTPUT}.1)
  file(WRITE ${source} "${windows_page}")
  execute_process(COMMAND ${MANDOC} -Thtml "-Ios=Brelvik ${VERSION}" ${source}
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  file(REMOVE ${source})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${MANDOC} ${INPUT}: ${status}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
