# Fails when a file of the window or the CLI includes a header of the core
# other than processing.h: the core's insides may change without them.
# Variables (-D): SOURCE_DIR, the project's root; DIRS, the folders checked.
set(status 0)
foreach(dir IN LISTS DIRS)
  file(GLOB sources ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cc)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" header "${line}")
      # Its own folder's headers and moc's output are fine.
      if(header STREQUAL "processing.h" OR header MATCHES "\\.moc$"
         OR EXISTS ${SOURCE_DIR}/${dir}/${header})
        continue()
      endif()
      file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
      message("${name} includes \"${header}\"; only processing.h of the "
              "core may be included outside it")
      set(status 1)
    endforeach()
  endforeach()
endforeach()
if(status)
  message(FATAL_ERROR "the core's insides are included outside it")
endif()
