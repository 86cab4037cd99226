# The eighty-doors board's log, made by rule rather than stored (it runs to 274 KB):
#   cmake -DOUTPUT=activity.log -P activity.log.cmake
# A first line that is no call; one call, on 01-15-93, in which the doors are run in
# turn 1, 2, 3 and 0 times (door n: n mod 4), a line each, indented; then, unindented,
# door 4 1234 times (all four digits of its cell) and door 8 12345 times (more than
# the cell holds); a last call, on 12-31-26, the other end of the title's dates.
set(crlf "\r\n")
set(log "x${crlf}Connected at 14400 bps on 01-15-93${crlf}")
foreach(door RANGE 1 80)
  math(EXPR times "${door} % 4")
  string(REPEAT "  DOOR #: ${door} executed${crlf}" ${times} runs)
  string(APPEND log "${runs}")
endforeach()
string(REPEAT "DOOR #: 4 executed${crlf}" 1234 runs)
string(APPEND log "${runs}")
string(REPEAT "DOOR #: 8 executed${crlf}" 12345 runs)
string(APPEND log "${runs}Connected at 2400 bps on 12-31-26${crlf}")
file(WRITE ${OUTPUT} "${log}")
