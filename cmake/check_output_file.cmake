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

# A successful one replaces it whole and keeps its mode.
run(0 --srvid2 --output=${file} ${LOG} ${PAGE})
file(READ ${file} written)
if(NOT written STREQUAL expected)
  message(FATAL_ERROR "${file} is not the report after a successful run")
endif()
expect_mode(640)
expect_only_the_file()
