# cmake -DTOOL=... -DARGS=a;b -DINPUT=... -DOUTPUT=... -P to_file.cmake
# Runs TOOL ARGS INPUT with its standard output into OUTPUT: gzip for the manual page
# and changelog of the package, mandoc for the manual of the Windows archive.
execute_process(COMMAND ${TOOL} ${ARGS} ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${TOOL} ${INPUT}: ${status}")
endif()
