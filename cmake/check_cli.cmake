# Runs pelmora-report once and checks what it did. Variables (-D):
#   PROGRAM    the program; EMULATOR runs it when it is built for another
#              machine
#   ARGS       its arguments; a first one of '' stands for an empty argument
#   INPUT      a file for its standard input (default: empty)
#   EXIT       the exit status it must give
#   EXPECTED   a file its standard output must equal byte for byte; without
#              it, standard output matches the regular expression STDOUT, or
#              is empty
#   STDERR     the one line standard error must hold
#   USAGE      the message of a usage error: standard error must be it and
#              the line pointing at --help
#   STATS      the last line of standard error
#   FIFO       a FIFO to make first
#   LOCKED     a file to make first inside a directory nobody may enter; as
#              root the program then runs as the user nobody
#   THREADS    the value of PELMORA_THREADS to run it with (unset without)
set(command ${EMULATOR} ${PROGRAM})
if(LOCKED)
  get_filename_component(locked_dir ${LOCKED} DIRECTORY)
  file(MAKE_DIRECTORY ${locked_dir})
  file(TOUCH ${LOCKED})
  file(CHMOD ${locked_dir} PERMISSIONS OWNER_READ)
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(uid STREQUAL "0")
    # Root enters any directory; nobody runs a copy it can reach.
    string(RANDOM LENGTH 8 tag)
    set(copy_dir /tmp/pelmora-check-${tag})
    file(COPY ${PROGRAM} DESTINATION ${copy_dir}
         FILE_PERMISSIONS OWNER_READ OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    file(CHMOD ${copy_dir} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    get_filename_component(name ${PROGRAM} NAME)
    set(command setpriv --reuid=65534 --regid=65534 --clear-groups
                ${EMULATOR} ${copy_dir}/${name})
  endif()
endif()
if(FIFO)
  file(REMOVE ${FIFO})
  execute_process(COMMAND mkfifo ${FIFO} COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT INPUT)
  set(INPUT /dev/null)
endif()
if(DEFINED THREADS)
  set(ENV{PELMORA_THREADS} "${THREADS}")
else()
  unset(ENV{PELMORA_THREADS})
endif()
if("${ARGS}" MATCHES "^''(;|$)")
  list(REMOVE_AT ARGS 0)
  execute_process(COMMAND ${command} "" ${ARGS} INPUT_FILE ${INPUT}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
else()
  execute_process(COMMAND ${command} ${ARGS} INPUT_FILE ${INPUT}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
endif()
if(LOCKED)
  file(CHMOD ${locked_dir} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  if(copy_dir)
    file(REMOVE_RECURSE ${copy_dir})
  endif()
endif()

if(NOT rc STREQUAL EXIT)
  message(FATAL_ERROR "exit status ${rc}, not ${EXIT}\n${err}")
endif()
if(EXPECTED)
  file(READ ${EXPECTED} expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "standard output differs from ${EXPECTED}:\n${out}")
  endif()
elseif(STDOUT)
  if(NOT out MATCHES "${STDOUT}")
    message(FATAL_ERROR "standard output does not match '${STDOUT}':\n${out}")
  endif()
elseif(NOT out STREQUAL "")
  message(FATAL_ERROR "standard output is not empty:\n${out}")
endif()
if(USAGE)
  set(STDERR "pelmora-report: ${USAGE}\nTry 'pelmora-report --help'.")
endif()
if(DEFINED STDERR AND NOT err STREQUAL "${STDERR}\n")
  message(FATAL_ERROR "standard error is not '${STDERR}':\n${err}")
endif()
if(STATS)
  string(REGEX REPLACE "\n$" "" err "${err}")
  string(REGEX REPLACE "^.*\n" "" last_line "${err}")
  if(NOT last_line STREQUAL STATS)
    message(FATAL_ERROR "statistics line is '${last_line}', not '${STATS}'")
  endif()
endif()
