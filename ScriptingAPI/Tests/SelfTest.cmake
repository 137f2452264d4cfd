# Builds the self-test scene, plays it headless and fails unless the runner's
# closing line reports at least one case passed and none failed.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json>
#         -DENGINE_ASSEMBLY=<ZorvaEngine.dll> -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder>
#         -P SelfTest.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/Data)
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data
                        --managed ${ENGINE_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 60 --frame-time 0.02
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
endif()
string(REGEX MATCH "selftest: ([0-9]+) passed, ([0-9]+) failed" closing "${out}")
if(NOT closing)
  message(FATAL_ERROR "the self-test did not finish within 60 frames:\n${out}\n${errors}")
endif()
message(STATUS "${closing}")
if(NOT CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_1 EQUAL 0)
  string(REGEX MATCHALL "selftest: FAILED [^\n]*" failures "${out}")
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${closing}\n${failures}\n---\n${out}\n${errors}")
endif()
