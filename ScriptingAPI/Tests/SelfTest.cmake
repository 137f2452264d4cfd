# Builds the self-test scene, plays it headless and fails unless the runner's
# closing line reports at least one case passed and none failed.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json>
#         -DENGINE_ASSEMBLY=<ZorvaEngine.dll> -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder>
#         [-DPLUGIN_ASSEMBLY=<Assembly-CSharp-firstpass.dll>] [-DFRAMES=<frames to play, 60 unless given>]
#         [-DREPLAY=<input replay file>] [-DFRAME_TIME=<seconds a frame, 0.02 unless given>]
#         [-DSEED=<the scripts' random seed>] [-DRUN=<the runner's selection of cases>]
#         [-DBENCHMARK=1] -P SelfTest.cmake
# With BENCHMARK (a benchmark's cases) the figures count only when the scene
# loaded and nothing was logged as an error or exception.
file(REMOVE_RECURSE ${WORK})
if(NOT FRAMES)
  set(FRAMES 60)
endif()
if(NOT FRAME_TIME)
  set(FRAME_TIME 0.02)
endif()
set(seed)
if(DEFINED SEED)
  set(seed --random-seed ${SEED})
endif()
set(managed --managed ${ENGINE_ASSEMBLY})
if(PLUGIN_ASSEMBLY)
  list(APPEND managed --managed ${PLUGIN_ASSEMBLY})
endif()
list(APPEND managed --managed ${SCRIPT_ASSEMBLY})
include(${CMAKE_CURRENT_LIST_DIR}/../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)

# Scripts find shaders by name through the shader name map of "mainData": the
# scene gets the game's map and the built-in resources it names; a scene with a
# map of its own (for shaders of its own) gets the game's names added to it.
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
file(READ ${DESCRIPTION} description)
file(READ ${root}/Data/Descriptions/mainData.json game)
string(JSON count LENGTH "${description}" files 0 objects)
set(has_map FALSE)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON class ERROR_VARIABLE missing GET "${description}" files 0 objects ${i} class)
  if(class STREQUAL "ScriptMapper")
    set(has_map TRUE)
    set(own_map ${i})
  endif()
endforeach()
string(JSON game_count LENGTH "${game}" files 0 objects)
math(EXPR game_last "${game_count} - 1")
foreach(i RANGE ${game_last})
  string(JSON class GET "${game}" files 0 objects ${i} class)
  if(class STREQUAL "ScriptMapper")
    string(JSON map GET "${game}" files 0 objects ${i})
    if(NOT has_map)
      string(JSON description SET "${description}" files 0 objects ${count} "${map}")
    else()
      string(JSON names GET "${map}" fields m_Shaders m_ObjectToName)
      string(JSON name_count LENGTH "${names}")
      string(JSON own_count LENGTH "${description}" files 0 objects ${own_map} fields m_Shaders m_ObjectToName)
      math(EXPR name_last "${name_count} - 1")
      foreach(k RANGE ${name_last})
        string(JSON entry GET "${names}" ${k})
        math(EXPR at "${own_count} + ${k}")
        string(JSON description SET "${description}" files 0 objects ${own_map} fields m_Shaders m_ObjectToName
               ${at} "${entry}")
      endforeach()
    endif()
  endif()
endforeach()
file(WRITE ${WORK}/SelfTest.json "${description}")

# From the root, where image sources of the description (font and atlas tables) are found.
execute_process(COMMAND ${DATA_TOOL} build ${WORK}/SelfTest.json ${WORK}/Data
                        ${managed}
                WORKING_DIRECTORY ${root}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()
# Their shader texts are named relative to the repository.
execute_process(COMMAND ${DATA_TOOL} build Data/Descriptions/builtinResources.json ${WORK}/Data
                WORKING_DIRECTORY ${root}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed on the built-in resources (${status}): ${errors}")
endif()
set(replay)
if(REPLAY)
  set(replay --replay ${REPLAY})
endif()
set(run_env)
if(RUN)
  set(run_env ${CMAKE_COMMAND} -E env ZORVA_SELFTEST_RUN=${RUN})
endif()
set(log_counts)
if(BENCHMARK)
  set(log_counts --log-counts)
endif()
execute_process(COMMAND ${run_env} ${PLAYER} --data ${WORK}/Data --headless --frames ${FRAMES} --frame-time ${FRAME_TIME} ${seed} ${replay}
                        ${log_counts}
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
endif()
if(BENCHMARK)
  include(${root}/Tests/Support/PlayerRunChecks.cmake)
  check_benchmark_log("self-test" "${out}\n${errors}" 0)
endif()
string(REGEX MATCH "selftest: ([0-9]+) passed, ([0-9]+) failed" closing "${out}")
if(NOT closing)
  message(FATAL_ERROR "the self-test did not finish within ${FRAMES} frames:\n${out}\n${errors}")
endif()
message(STATUS "${closing}")
if(NOT CMAKE_MATCH_2 EQUAL 0 OR CMAKE_MATCH_1 EQUAL 0)
  string(REGEX MATCHALL "selftest: FAILED [^\n]*" failures "${out}")
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${closing}\n${failures}\n---\n${out}\n${errors}")
endif()
# Lines a case prints for the reader (benchmark figures).
string(REGEX MATCHALL "selftest: note [^\n]*" notes "${out}")
foreach(note IN LISTS notes)
  message(STATUS "${note}")
endforeach()

# Its preferences went to the temporary home, not the user's (a selection of
# cases may write none).
if(NOT RUN AND NOT EXISTS $ENV{ZORVA_HOME}/Library/Preferences/dravenmoor.defaults)
  message(FATAL_ERROR "the self-test's preferences are not in the temporary home $ENV{ZORVA_HOME}")
endif()
remove_temporary_home()
