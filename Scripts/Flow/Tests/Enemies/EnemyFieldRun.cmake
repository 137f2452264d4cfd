# Plays the enemy field with a run behaviour in place of the self-test runner.
# EnemyFieldRun (the default): one wave of three walkers on the level's paths,
# stepped once a frame; the log must show the three appearances with their path
# indices, then three got-through messages, then the statistics of the wave.
# FightingFieldRun: one entity of each fighting kind walking towards the target
# point; the log must show each kind's first attack and the player's health
# below its full 140.
#   cmake -DDATA_TOOL=... -DPLAYER=... -DDESCRIPTION=<EnemyField.json> -DENGINE_ASSEMBLY=...
#         -DPLUGIN_ASSEMBLY=... -DSCRIPT_ASSEMBLY=... -DWORK=<folder> [-DRUNNER=FightingFieldRun]
#         -P EnemyFieldRun.cmake
set(frames 400)
if(NOT RUNNER)
  set(RUNNER EnemyFieldRun)
elseif(RUNNER STREQUAL "FightingFieldRun")
  set(frames 960)
endif()
file(REMOVE_RECURSE ${WORK})
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../../../.. ABSOLUTE)
include(${root}/Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)

file(READ ${DESCRIPTION} description)
file(READ ${root}/Data/Descriptions/mainData.json game)
string(JSON count LENGTH "${description}" files 0 objects)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${description}" files 0 objects ${i} name)
  if(name STREQUAL "runnerScript")
    string(JSON description SET "${description}" files 0 objects ${i} fields m_ClassName "\"${RUNNER}\"")
    string(JSON description SET "${description}" files 0 objects ${i} fields m_Name "\"${RUNNER}\"")
    string(JSON description SET "${description}" files 0 objects ${i} fields m_Namespace "\"EnemySelfTest\"")
  endif()
endforeach()
# The field's shader names (its fade shader), then the game's.
foreach(i RANGE ${last})
  string(JSON class GET "${description}" files 0 objects ${i} class)
  if(class STREQUAL "ScriptMapper")
    set(own_map ${i})
  endif()
endforeach()
string(JSON game_count LENGTH "${game}" files 0 objects)
math(EXPR game_last "${game_count} - 1")
foreach(i RANGE ${game_last})
  string(JSON class GET "${game}" files 0 objects ${i} class)
  if(class STREQUAL "ScriptMapper")
    string(JSON names GET "${game}" files 0 objects ${i} fields m_Shaders m_ObjectToName)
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
endforeach()
file(WRITE ${WORK}/EnemyField.json "${description}")

set(managed --managed ${ENGINE_ASSEMBLY} --managed ${PLUGIN_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY})
execute_process(COMMAND ${DATA_TOOL} build ${WORK}/EnemyField.json ${WORK}/Data ${managed}
                WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${DATA_TOOL} build Data/Descriptions/builtinResources.json ${WORK}/Data
                WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed on the built-in resources (${status}): ${errors}")
endif()
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames ${frames} --frame-time 0.0333333
                        --random-seed 1
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
endif()
set(log "${out}${errors}")
if(RUNNER STREQUAL "FightingFieldRun")
  foreach(kind Raider Grenadier BombCarrier RollingBomb Signaller Splitter Gunner BurstGunner Phantom Sentry
          TurningSentry)
    if(NOT log MATCHES "fighting field: first attack ${kind}\n")
      message(FATAL_ERROR "no first attack of the ${kind} in the log:\n${log}")
    endif()
  endforeach()
  if(NOT log MATCHES "fighting field: attacks 11, player health (-?[0-9.]+)")
    message(FATAL_ERROR "the fighting field's log lacks its closing figures:\n${log}")
  endif()
  if(NOT CMAKE_MATCH_1 LESS 140)
    message(FATAL_ERROR "the player's health ended at ${CMAKE_MATCH_1}, not below 140:\n${log}")
  endif()
  remove_temporary_home()
  return()
endif()
set(step "[^\n]*\n([^\n]*\n)*")
set(expected "Appeared on path 0${step}Appeared on path 2${step}Appeared on path 4${step}"
             "enemy field: got through${step}enemy field: got through${step}enemy field: got through${step}"
             "enemy field: WaveSize 3, WaveEscapes 3, lives 2, LiveCount 0, on the field 0")
string(CONCAT expected ${expected})
if(NOT log MATCHES "${expected}")
  message(FATAL_ERROR "the enemy field's log lacks the appearances, the escapes or the closing figures:\n${log}")
endif()
string(REGEX MATCHALL "Appeared on path" appearances "${log}")
list(LENGTH appearances appeared)
if(NOT appeared EQUAL 3)
  message(FATAL_ERROR "${appeared} appearances, not 3:\n${log}")
endif()
remove_temporary_home()
