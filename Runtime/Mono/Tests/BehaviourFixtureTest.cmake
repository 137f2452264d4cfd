# End-to-end run of script behaviours: the behaviour fixture is built with
# zorva-data (which hosts the script runtime for the behaviours' fields) and
# played headless for three frames.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json>
#         -DENGINE_ASSEMBLY=<ZorvaEngine.dll> -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder>
#         -P BehaviourFixtureTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data
                        --managed ${ENGINE_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 3 --frame-time 0.02
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
endif()

# The scripts' lines, in the order they were printed.
string(REGEX MATCHALL "script: [^\n]*\n" lines "${out}")
string(REPLACE ";" "" printed "${lines}")
set(expected
    ".ctor" "Awake from the level" "OnEnable"
    "Start" "WaitForSeconds(0) in frame 1" "Start as a coroutine" "Update 1" "LateUpdate 1"
    "Update 2" "resumed in frame 2" "Start resumed" "LateUpdate 2"
    "Update 3" "LateUpdate 3"
    "OnDisable" "OnDestroy")
string(REPLACE ";" "\nscript: " expected "script: ${expected}\n")
if(NOT printed STREQUAL expected)
  message(FATAL_ERROR "the scripts ran out of order:\n${printed}\nexpected:\n${expected}\n---\n${out}")
endif()
string(FIND "${out}" "level 0 \"Fixture\" loaded; active game objects: Probe\n" loaded)
string(FIND "${out}" "quit after 3 frames\n" quit)
if(loaded EQUAL -1 OR quit EQUAL -1)
  message(FATAL_ERROR "the player's own lines are missing:\n${out}")
endif()
remove_temporary_home()
