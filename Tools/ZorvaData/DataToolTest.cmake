# The data tool from the command line: folders relative to where it runs, the
# exit status of its failures and the messages a person reads.
#   cmake -DDATA_TOOL=<zorva-data> -DDESCRIPTION=<json> -DWORK=<folder> -P DataToolTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK})

function(run expected_status expected_text)
  execute_process(COMMAND ${DATA_TOOL} ${ARGN} WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  string(FIND "${out}${errors}" "${expected_text}" found)
  if(NOT status EQUAL expected_status OR found EQUAL -1)
    message(FATAL_ERROR "zorva-data ${ARGN}: expected status ${expected_status} and \"${expected_text}\"; "
                        "got ${status}:\n${out}\n${errors}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# An output folder that does not exist yet, named relative to the working directory, and probed the same way.
run(0 "" build ${DESCRIPTION} out)
if(NOT EXISTS ${WORK}/out/SmallScene)
  message(FATAL_ERROR "the relative output folder was not made")
endif()
run(0 "GameObject \"Player\"" probe out SmallScene)
run(1 "the data folder ${WORK}/nowhere does not exist" probe nowhere SmallScene)

# A dump of the built file succeeds; two inputs of one name are refused by pack.
run(0 "\"files\"" dump out/SmallScene)
file(MAKE_DIRECTORY ${WORK}/other)
file(COPY ${WORK}/out/SmallScene DESTINATION ${WORK}/other)
run(1 "two files are named \"SmallScene\"" pack both.web out/SmallScene other/SmallScene)
if(EXISTS ${WORK}/both.web)
  message(FATAL_ERROR "a refused pack wrote its container")
endif()

# A number that does not fit its field names the object, the field and the value.
file(WRITE ${WORK}/big.json
     [[{"files": [{"name": "a", "objects": [{"name": "clock", "class": "TimeManager", "fields": {"m_TimeScale": 1e39}}]}]}]])
run(1 "zorva-data: 'a', object 'clock' (TimeManager): field 'm_TimeScale' value 1e+39 does not fit its type float"
    build big.json out/Big)
remove_temporary_home()
