# Runs PROGRAM with ARGS and checks that it exits 0, that its standard output
# equals the file EXPECTED byte for byte, and that the last line it writes to
# standard error is STATS.
execute_process(COMMAND ${PROGRAM} ${ARGS}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit status ${rc}\n${err}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "standard output differs from ${EXPECTED}:\n${out}")
endif()
string(REGEX REPLACE "\n$" "" err "${err}")
string(REGEX REPLACE "^.*\n" "" last_line "${err}")
if(NOT last_line STREQUAL STATS)
  message(FATAL_ERROR "statistics line is '${last_line}', not '${STATS}'")
endif()
