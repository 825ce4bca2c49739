# Runs PROGRAM with ARGS and checks its exit status (EXIT), that its standard
# output matches the regular expression STDOUT, and that its standard error
# matches STDERR.
execute_process(COMMAND ${PROGRAM} ${ARGS}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc STREQUAL EXIT)
  message(FATAL_ERROR "exit status ${rc}, not ${EXIT}\n${err}")
endif()
if(NOT out MATCHES "${STDOUT}")
  message(FATAL_ERROR "standard output does not match '${STDOUT}':\n${out}")
endif()
if(NOT err MATCHES "${STDERR}")
  message(FATAL_ERROR "standard error does not match '${STDERR}':\n${err}")
endif()
