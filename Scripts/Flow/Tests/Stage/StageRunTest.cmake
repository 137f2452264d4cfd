# A stage played end to end on the game's data, entered from the boot level
# as a script would: stage scene 1 at level 7 with the developer keys on and a
# wave script of one wave. The developer key C, held from the first frame,
# starts the score at 10000; the replay opens the build tab, chooses the
# second unit kind and taps spot 3's marker. The log must show the touch on
# spot 3, the placement there with 9960 left, then, once the wave is over, the
# stage left (out of the level, not defeated) and the map level loaded.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DENGINE_ASSEMBLY=<dll> -DPLUGIN_ASSEMBLY=<dll>
#         -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder> -P StageRunTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../../Tests/Support/TemporaryHome.cmake)
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../../../.. ABSOLUTE)
set(data ${WORK}/Data)
file(MAKE_DIRECTORY ${data})

file(READ ${root}/Scripts/Flow/GameNames.json names)
foreach(name ResultsLevelName SpotNamePrefix TouchedLogPrefix PlacedLogPrefix PlacedScoreLogText ScriptMark)
  string(JSON ${name} GET "${names}" names ${name})
endforeach()
string(JSON walker GET "${names}" names WaveTypeNames 0)
string(JSON level_over GET "${names}" names LevelEndLogTexts 1)
# Stage scene 1: the second of the framework's map names.
file(READ ${root}/Scripts/Framework/FrameworkNames.cs framework)
string(REGEX MATCH "MapNames = { \"[^\"]+\", \"([^\"]+)\"" match "${framework}")
set(stage_scene "${CMAKE_MATCH_1}")

# The index of the object called <name> in a JSON array of named objects.
function(object_index array name out)
  string(JSON count LENGTH "${array}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON n GET "${array}" ${i} name)
    if(n STREQUAL name)
      set(${out} ${i} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "the game's description has no object \"${name}\" where the test expects it")
endfunction()

# The variant: the main menu's statistics (the first the run adopts, so the
# ones carried into the stage) at level 7 with the developer keys; the stage's
# own statistics, whose wave scripts the carried ones take over, give level 7
# a script of one wave: one walker that sets off after 2 s and gets through.
file(READ ${root}/Data/Game/Game.json game)
string(JSON files GET "${game}" files)
object_index("${files}" level0 menu)
string(JSON menu_objects GET "${game}" files ${menu} objects)
object_index("${menu_objects}" statsB stats)
string(JSON game SET "${game}" files ${menu} objects ${stats} fields Level 7)
string(JSON game SET "${game}" files ${menu} objects ${stats} fields CheatMode 1)
string(JSON stage_objects GET "${game}" templates stage objects)
object_index("${stage_objects}" statsB stats)
string(JSON game SET "${game}" templates stage objects ${stats} fields LevelScripts 7 [=[{"ref": "oneWave"}]=])
string(JSON count LENGTH "${stage_objects}")
set(wave "{\"name\": \"oneWave\", \"class\": \"TextAsset\", \"fields\": {\"m_Name\": \"OneWave\",
            \"m_Script\": \"\\\"2,${walker},0,30,7,10\\\" ${ScriptMark}\\n\"}}")
string(JSON game SET "${game}" templates stage objects ${count} "${wave}")
file(WRITE ${WORK}/StageRun.json "${game}")

execute_process(COMMAND ${DATA_TOOL} build ${WORK}/StageRun.json ${data}
                        --managed ${ENGINE_ASSEMBLY} --managed ${PLUGIN_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed on the stage variant (${status}): ${errors}")
endif()
execute_process(COMMAND ${DATA_TOOL} build Data/Descriptions/builtinResources.json ${data}
                WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed on the built-in resources (${status}): ${errors}")
endif()

# The boot level has the main menu loaded by frame 6, and the menu's
# statistics are adopted; the replay's key goes down during start-up.
execute_process(COMMAND ${PLAYER} --data ${data} --headless --frames 330 --frame-time 0.0333333333
                        --random-seed 1 --device-orientation 3 --replay ${CMAKE_CURRENT_LIST_DIR}/StageRun.replay
                        --load-level ${stage_scene} --at-frame 6
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
set(log "${out}\n${errors}")
file(WRITE ${WORK}/player.log "${log}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${log}")
endif()

# The lines in this order: the touch and the placement on spot 3 with the
# score left, the stage left (the flags written before this line), the map
# level loaded.
set(at 0)
foreach(expected "${TouchedLogPrefix}${SpotNamePrefix}3\n" "${PlacedLogPrefix}${SpotNamePrefix}3${PlacedScoreLogText}9960\n"
                 "${level_over}\n" "\"${ResultsLevelName}\" loaded")
  string(SUBSTRING "${log}" ${at} -1 rest)
  string(FIND "${rest}" "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the log lacks \"${expected}\" (after the lines before it):\n${log}")
  endif()
  math(EXPR at "${at} + ${found}")
endforeach()
remove_temporary_home()
