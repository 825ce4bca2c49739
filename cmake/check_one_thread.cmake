# Runs pelmora-report --stats --json where no thread can be started (a
# process limit of 1) and checks that it gives what two threads give.
# Variables (-D): PROGRAM; LOG, PAGE the samples; EXPECTED their output.
# As root the limit holds only for another user, so a copy of the program
# and the samples runs as nobody from a directory of its own.
string(RANDOM LENGTH 8 tag)
set(work /tmp/pelmora-one-thread-${tag})
file(MAKE_DIRECTORY ${work})
file(COPY ${PROGRAM} ${LOG} ${PAGE} DESTINATION ${work}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD ${work} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
get_filename_component(program ${PROGRAM} NAME)
get_filename_component(log ${LOG} NAME)
get_filename_component(page ${PAGE} NAME)
set(command prlimit --nproc=1 -- ${work}/${program})
execute_process(COMMAND id -u OUTPUT_VARIABLE uid
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  set(command setpriv --reuid=65534 --regid=65534 --clear-groups ${command})
endif()
execute_process(COMMAND ${command} --stats --json ${work}/${log} ${work}/${page}
                RESULT_VARIABLE exit OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${work})
file(READ ${EXPECTED} expected)
if(NOT exit EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "one thread: exit ${exit}, ${err}\n${out}")
endif()
