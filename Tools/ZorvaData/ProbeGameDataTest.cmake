# zorva-data probe over every file of the built game's data: each loads clean
# (its script behaviours too, the script runtime started as the player starts
# it). A copy whose first script names an assembly the game does not have is
# refused with that name, and the probe fails.
#   cmake -DDATA_TOOL=<zorva-data> -DDATA=<the game's data folder> -DWORK=<folder> -P ProbeGameDataTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK})

file(GLOB entries RELATIVE ${DATA} ${DATA}/*)
set(probed 0)
foreach(name IN LISTS entries)
  # Hidden files are not data (scripts/run marks the folder it made with one).
  if(IS_DIRECTORY ${DATA}/${name} OR name MATCHES "^\\.")
    continue()
  endif()
  execute_process(COMMAND ${DATA_TOOL} probe ${DATA} ${name}
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  string(FIND "${out}" "path ID " found)
  if(NOT status EQUAL 0 OR found EQUAL -1)
    message(FATAL_ERROR "zorva-data probe ${name} (${status}):\n${errors}\n${out}")
  endif()
  math(EXPR probed "${probed} + 1")
endforeach()
if(probed LESS 3)
  message(FATAL_ERROR "only ${probed} files in ${DATA}: the game's data is not built there")
endif()

# The damaged copy: mainData with the second "Assembly-CSharp.dll" (the first
# is the script manager's list) overwritten in place, the rest linked.
set(damaged ${WORK}/Damaged)
file(MAKE_DIRECTORY ${damaged})
foreach(name IN LISTS entries)
  if(NOT name STREQUAL "mainData")
    file(CREATE_LINK ${DATA}/${name} ${damaged}/${name} SYMBOLIC)
  endif()
endforeach()
file(COPY ${DATA}/mainData DESTINATION ${damaged})
# The scripts follow the global managers, near the start of the file.
file(READ ${damaged}/mainData bytes LIMIT 65536 HEX)
string(HEX "Assembly-CSharp.dll" wanted)
string(FIND "${bytes}" "${wanted}" first)
math(EXPR after "${first} + 2")
string(SUBSTRING "${bytes}" ${after} -1 rest)
string(FIND "${rest}" "${wanted}" second)
if(first EQUAL -1 OR second EQUAL -1)
  message(FATAL_ERROR "mainData's first 64 KB name Assembly-CSharp.dll fewer than twice")
endif()
math(EXPR at "(${after} + ${second}) / 2")
execute_process(COMMAND sh -c "printf 'Nowhere-Assembly.xy' | dd of=mainData bs=1 seek=${at} conv=notrunc status=none"
                WORKING_DIRECTORY ${damaged} RESULT_VARIABLE status)
execute_process(COMMAND ${DATA_TOOL} probe ${damaged} mainData
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
string(FIND "${errors}${out}" "names the assembly 'Nowhere-Assembly.xy', which is not one of the game's" named)
if(NOT status EQUAL 1 OR named EQUAL -1)
  message(FATAL_ERROR "the damaged mainData probed with ${status}:\n${errors}\n${out}")
endif()
remove_temporary_home()
