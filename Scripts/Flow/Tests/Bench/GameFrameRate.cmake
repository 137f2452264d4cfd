# Stage 0's frame rate, the game against the engine alone (not a test): the
# whole game's replay from the boot level (the one zorva-player.GameRun plays)
# on the game's data, and on the same data with every script behaviour of the
# stage scenes switched off, so that stage 0 is the same scene drawn, stepped
# and simulated by the engine with no game code. The player times the
# stage's frames (from the one after its scene is loaded to the one before
# its last wave ends) in the run; the best of five rounds counts, and the
# ratio of the frame times is printed.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DENGINE_ASSEMBLY=<dll> -DPLUGIN_ASSEMBLY=<dll>
#         -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder> -P GameFrameRate.cmake
file(REMOVE_RECURSE ${WORK})
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../../../.. ABSOLUTE)
include(${root}/Tests/Support/TemporaryHome.cmake)

# The engine alone: the stage template's script behaviours disabled.
file(READ ${root}/Data/Game/Game.json description)
string(JSON count LENGTH "${description}" templates stage objects)
math(EXPR last "${count} - 1")
set(switched 0)
foreach(i RANGE ${last})
  string(JSON class ERROR_VARIABLE none GET "${description}" templates stage objects ${i} class)
  if(class STREQUAL "MonoBehaviour")
    string(JSON description SET "${description}" templates stage objects ${i} fields m_Enabled 0)
    math(EXPR switched "${switched} + 1")
  endif()
endforeach()
file(WRITE ${WORK}/EngineAlone.json "${description}")

foreach(variant game engine)
  set(source Data/Game/Game.json)
  if(variant STREQUAL "engine")
    set(source ${WORK}/EngineAlone.json)
  endif()
  execute_process(COMMAND ${DATA_TOOL} build ${source} ${WORK}/${variant}
                          --managed ${ENGINE_ASSEMBLY} --managed ${PLUGIN_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                  WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(status EQUAL 0)
    execute_process(COMMAND ${DATA_TOOL} build Data/Descriptions/builtinResources.json ${WORK}/${variant}
                    WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-data failed on the ${variant} data (${status}): ${errors}")
  endif()
endforeach()

# The replay of zorva-player.GameRun's whole game, up to the stage's last wave.
set(taps "300 began 0 240 160\n306 ended 0 240 160\n400 began 0 115 218\n404 ended 0 115 218\n"
         "613 began 0 240 160\n616 ended 0 240 160\n653 began 0 89 230\n656 ended 0 89 230\n"
         "693 began 0 423 30\n696 ended 0 423 30\n733 began 0 410 31\n736 ended 0 410 31\n")
foreach(frame RANGE 870 2300 52)
  math(EXPR up "${frame} + 30")
  list(APPEND taps "${frame} began 0 242 145\n${up} ended 0 242 145\n")
endforeach()
string(REPLACE ";" "" taps "${taps}")
file(WRITE ${WORK}/whole.replay "${taps}")
# The stage's scene is loaded at frame 831 and its last wave ends at 2279.
set(stage_start 840)
set(stage_end 2270)

# The wall time of the stage's frames in one run, as the player measures it.
function(stage_time variant out)
  file(REMOVE_RECURSE $ENV{ZORVA_HOME})
  file(MAKE_DIRECTORY $ENV{ZORVA_HOME})
  math(EXPR frames "${stage_end} + 5")
  execute_process(COMMAND ${PLAYER} --data ${WORK}/${variant} --headless --frames ${frames} --frame-time 0.0333333333
                          --random-seed 1 --device-orientation 3 --replay ${WORK}/whole.replay
                          --time-frames ${stage_start}-${stage_end}
                  OUTPUT_VARIABLE log ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT log MATCHES "frames ${stage_start}-${stage_end}: ([0-9]+) us")
    message(FATAL_ERROR "zorva-player (${variant}) exited with ${status} or timed no frames:\n${log}\n${errors}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

foreach(variant game engine)
  set(best_${variant} 0)
  foreach(round 1 2 3 4 5)
    stage_time(${variant} stage)
    if(best_${variant} EQUAL 0 OR stage LESS best_${variant})
      set(best_${variant} ${stage})
    endif()
  endforeach()
endforeach()
math(EXPR frames "${stage_end} - ${stage_start}")
math(EXPR game_us "${best_game} / ${frames}")
math(EXPR engine_us "${best_engine} / ${frames}")
math(EXPR game_fps "1000000 * ${frames} / ${best_game}")
math(EXPR engine_fps "1000000 * ${frames} / ${best_engine}")
math(EXPR ratio100 "100 * ${best_game} / ${best_engine}")
math(EXPR whole "${ratio100} / 100")
math(EXPR cents "${ratio100} % 100")
string(LENGTH "${cents}" digits)
if(digits LESS 2)
  set(cents "0${cents}")
endif()
message(STATUS "stage 0, frames ${stage_start} to ${stage_end} (${switched} script behaviours switched off for the engine alone):")
message(STATUS "  game:         ${game_fps} frames/s (${game_us} us a frame)")
message(STATUS "  engine alone: ${engine_fps} frames/s (${engine_us} us a frame)")
message(STATUS "  the game's frame time is ${whole}.${cents} x the engine's (budget: 3)")
if(ratio100 GREATER 300)
  message(WARNING "the game's frame time is over 3 x the engine's")
endif()
remove_temporary_home()
