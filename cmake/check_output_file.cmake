# Runs pelmora-report with -o FILE three times and checks that FILE is
# replaced whole or not at all. Variables (-D):
#   PROGRAM, EMULATOR  as for check_cli.cmake
#   LOG, PAGE          the samples; EXPECTED the report they give
#   DIR                an empty directory to work in
set(file ${DIR}/oscam.srvid2)
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})

# As in check_cli.cmake: the emulator's arguments come through escaped.
set(command ${EMULATOR} ${PROGRAM})

function(run expected_exit)
  execute_process(COMMAND ${command} ${ARGN}
                  RESULT_VARIABLE exit OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT exit EQUAL expected_exit)
    message(FATAL_ERROR "${ARGN}: exit ${exit}, not ${expected_exit}: ${err}")
  endif()
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "${ARGN}: standard output is not empty:\n${out}")
  endif()
endfunction()

function(expect_mode mode)
  execute_process(COMMAND stat -c %a ${file} OUTPUT_VARIABLE actual
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT actual STREQUAL mode)
    message(FATAL_ERROR "${file} has mode ${actual}, not ${mode}")
  endif()
endfunction()

function(expect_only_the_file)
  file(GLOB left ${DIR}/* ${DIR}/.*)
  if(NOT left STREQUAL file)
    message(FATAL_ERROR "${DIR} holds ${left}, not only ${file}")
  endif()
endfunction()

# A new file gets the mode the umask gives.
execute_process(COMMAND sh -c "printf %o $((0666 & ~$(umask)))"
                OUTPUT_VARIABLE new_mode)
run(0 --srvid2 -o ${file} ${LOG} ${PAGE})
file(READ ${EXPECTED} expected)
file(READ ${file} written)
if(NOT written STREQUAL expected)
  message(FATAL_ERROR "the new ${file} is not the report")
endif()
expect_mode(${new_mode})

# A failed run, a page mistyped, leaves the working file as it was.
file(WRITE ${file} "# the operator's own\n0001:0500|Mine|||\n")
file(CHMOD ${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
run(1 --srvid2 --output ${file} ${LOG} ${PAGE}.missing)
file(READ ${file} kept)
if(NOT kept STREQUAL "# the operator's own\n0001:0500|Mine|||\n")
  message(FATAL_ERROR "a failed run changed ${file}")
endif()
expect_mode(640)
expect_only_the_file()

# A successful one replaces it whole and keeps its mode. It is a new file
# renamed over the old one, never the old one written in place, which a
# failure halfway would leave cut short: a hard link to the old one still
# holds the old text.
file(CREATE_LINK ${file} ${DIR}/old.srvid2)
run(0 --srvid2 --output=${file} ${LOG} ${PAGE})
file(READ ${DIR}/old.srvid2 old_text)
if(NOT old_text STREQUAL "# the operator's own\n0001:0500|Mine|||\n")
  message(FATAL_ERROR "${file} was written in place")
endif()
file(REMOVE ${DIR}/old.srvid2)
file(READ ${file} written)
if(NOT written STREQUAL expected)
  message(FATAL_ERROR "${file} is not the report after a successful run")
endif()
expect_mode(640)
expect_only_the_file()

# FILE that is an input: refused before anything is read, nothing written.
file(COPY_FILE ${LOG} ${DIR}/a.log)
file(CREATE_LINK ${DIR}/a.log ${DIR}/link.log SYMBOLIC)
function(expect_refused_as_input output)
  execute_process(COMMAND ${command} ${ARGN} RESULT_VARIABLE exit
                  OUTPUT_VARIABLE out ERROR_VARIABLE err
                  INPUT_FILE ${DIR}/a.log)
  if(NOT exit EQUAL 1 OR NOT out STREQUAL "" OR
     NOT err STREQUAL "pelmora-report: ${output}: is also an input\n")
    message(FATAL_ERROR "${ARGN}: exit ${exit}, not refused: ${err}")
  endif()
  file(READ ${DIR}/a.log kept)
  file(READ ${LOG} log_text)
  if(NOT kept STREQUAL log_text)
    message(FATAL_ERROR "${ARGN}: the input was written")
  endif()
endfunction()
expect_refused_as_input(${DIR}/a.log --stats -o ${DIR}/a.log ${DIR}/a.log)
expect_refused_as_input(${DIR}/link.log --srvid2 -o ${DIR}/link.log
                        ${DIR}/a.log ${PAGE})
expect_refused_as_input(${DIR}/a.log --srvid2 -o ${DIR}/a.log
                        ${DIR}/link.log ${PAGE})
expect_refused_as_input(${DIR}/a.log --srvid2 -o ${DIR}/a.log ${LOG}
                        ${DIR}/a.log)
expect_refused_as_input(/dev/stdin --stats -o /dev/stdin -)
expect_refused_as_input(${DIR}/a.log --stats -o ${DIR}/a.log -)
file(REMOVE ${DIR}/a.log ${DIR}/link.log)

# The file standard output goes to is written as that stream: ">>" appends;
# so is any descriptor's name, never the file it writes to replaced.
string(REPLACE ";" " " shell_command "${command}")
function(expect_appended output redirection)
  file(WRITE ${DIR}/r.txt "kept\n")
  execute_process(
    COMMAND sh -c "${shell_command} --srvid2 -o ${output} ${LOG} ${PAGE} ${redirection} ${DIR}/r.txt"
    RESULT_VARIABLE exit)
  file(READ ${DIR}/r.txt appended)
  if(NOT exit EQUAL 0 OR NOT appended STREQUAL "kept\n${expected}")
    message(FATAL_ERROR "-o ${output} did not append to r.txt: ${appended}")
  endif()
  file(REMOVE ${DIR}/r.txt)
endfunction()
expect_appended(/dev/stdout ">>")
expect_appended(/dev/fd/3 "3>>")
# Nor one since deleted.
execute_process(
  COMMAND sh -c "exec 3> ${DIR}/deleted.txt && rm ${DIR}/deleted.txt && ${shell_command} --srvid2 -o /proc/self/fd/3 ${LOG} ${PAGE}"
  RESULT_VARIABLE exit)
if(NOT exit EQUAL 0)
  message(FATAL_ERROR "-o /proc/self/fd/3 of a deleted file: exit ${exit}")
endif()
expect_only_the_file()

# A symbolic link is followed, also a dangling one: the link stays.
file(CREATE_LINK target.srvid2 ${DIR}/link.srvid2 SYMBOLIC)
foreach(round dangling old)
  run(0 --srvid2 -o ${DIR}/link.srvid2 ${LOG} ${PAGE})
  file(READ ${DIR}/target.srvid2 written)
  if(NOT IS_SYMLINK ${DIR}/link.srvid2 OR NOT written STREQUAL expected)
    message(FATAL_ERROR "the ${round} link was not written through")
  endif()
endforeach()
file(REMOVE ${DIR}/link.srvid2 ${DIR}/target.srvid2)

# A name as long as a name may be: the new file's name fits too.
string(REPEAT "n" 255 long_name)
run(0 --srvid2 -o ${DIR}/${long_name} ${LOG} ${PAGE})
file(READ ${DIR}/${long_name} written)
if(NOT written STREQUAL expected)
  message(FATAL_ERROR "the file of a 255-byte name is not the report")
endif()
file(REMOVE ${DIR}/${long_name})
expect_only_the_file()

# A file the user may not write is refused as ">" refuses it. Root may
# write any, so there a copy of the program runs as nobody, on copies of the
# inputs, in a directory of its own that nobody can reach.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(work ${DIR})
set(as_user ${command})
set(log ${LOG})
set(page ${PAGE})
if(uid STREQUAL "0")
  string(RANDOM LENGTH 8 tag)
  set(work /tmp/pelmora-protected-${tag})
  file(MAKE_DIRECTORY ${work})
  get_filename_component(name ${PROGRAM} NAME)
  file(COPY ${PROGRAM} ${LOG} ${PAGE} DESTINATION ${work})
  get_filename_component(log ${LOG} NAME)
  get_filename_component(page ${PAGE} NAME)
  set(log ${work}/${log})
  set(page ${work}/${page})
  file(CHMOD_RECURSE ${work} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_WRITE GROUP_EXECUTE WORLD_READ WORLD_WRITE
       WORLD_EXECUTE)
  set(as_user setpriv --reuid=65534 --regid=65534 --clear-groups ${EMULATOR}
              ${work}/${name})
endif()
file(WRITE ${work}/protected.srvid2 "# mine\n")
file(CHMOD ${work}/protected.srvid2 PERMISSIONS OWNER_READ GROUP_READ
     WORLD_READ)
execute_process(COMMAND ${as_user} --srvid2 -o ${work}/protected.srvid2 ${log}
                ${page} RESULT_VARIABLE exit ERROR_VARIABLE err)
file(READ ${work}/protected.srvid2 kept)
if(NOT work STREQUAL DIR)
  file(REMOVE_RECURSE ${work})
endif()
if(NOT exit EQUAL 1 OR NOT kept STREQUAL "# mine\n" OR
   NOT err STREQUAL "pelmora-report: ${work}/protected.srvid2: Permission denied\n")
  message(FATAL_ERROR "a write-protected file was not refused: ${exit} ${err}")
endif()
