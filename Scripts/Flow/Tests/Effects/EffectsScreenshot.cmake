# The effects scene with the showcase in the self-test runner's place, played
# headless at 1/30 s a frame: the screenshot of the last frame, the step that
# shows the explosion flipbook's first frame, must have that frame's
# placeholder colour in the middle of the view, where the batch is centred.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json>
#         -DENGINE_ASSEMBLY=<dll> -DPLUGIN_ASSEMBLY=<dll> -DSCRIPT_ASSEMBLY=<dll> -DWORK=<folder>
#         -P EffectsScreenshot.cmake
file(REMOVE_RECURSE ${WORK})
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../../../.. ABSOLUTE)
include(${root}/Tests/Support/TemporaryHome.cmake)
include(${root}/Tests/Support/PlayerRunChecks.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)

file(READ ${DESCRIPTION} description)
file(READ ${root}/Data/Descriptions/mainData.json game)
string(JSON count LENGTH "${description}" files 0 objects)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${description}" files 0 objects ${i} name)
  if(name STREQUAL "runnerScript")
    string(JSON description SET "${description}" files 0 objects ${i} fields m_ClassName "\"EffectsShowcase\"")
    string(JSON description SET "${description}" files 0 objects ${i} fields m_Namespace "\"EffectsSelfTest\"")
  endif()
endforeach()
# Shaders are found by name through the game's shader map.
string(JSON game_count LENGTH "${game}" files 0 objects)
math(EXPR game_last "${game_count} - 1")
foreach(i RANGE ${game_last})
  string(JSON class GET "${game}" files 0 objects ${i} class)
  if(class STREQUAL "ScriptMapper")
    string(JSON map GET "${game}" files 0 objects ${i})
    string(JSON description SET "${description}" files 0 objects ${count} "${map}")
  endif()
endforeach()
file(WRITE ${WORK}/Showcase.json "${description}")

execute_process(COMMAND ${DATA_TOOL} build ${WORK}/Showcase.json ${WORK}/Data
                        --managed ${ENGINE_ASSEMBLY} --managed ${PLUGIN_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${DATA_TOOL} build Data/Descriptions/builtinResources.json ${WORK}/Data
                WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed on the built-in resources (${status}): ${errors}")
endif()

# The showcase starts the flipbook in its fifth update; frame 0 shows in the
# last frame of this many.
set(frames 6)
set(centre "240,160")
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames ${frames} --frame-time 0.0333333333
                        --random-seed 1 --device-orientation 3 --screenshot ${WORK}/flipbook.png --pixels ${centre}
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
set(log "${out}\n${errors}")
file(WRITE ${WORK}/player.log "${log}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${log}")
endif()
placeholder_colour(0 first)
if(NOT log MATCHES "pixel ${centre}: ${first}\n")
  string(REGEX MATCH "pixel ${centre}: [0-9 ]+" seen "${log}")
  message(FATAL_ERROR "the flipbook's frame 0 is not in the middle: expected ${first}, ${seen}\n${log}")
endif()
if(NOT EXISTS ${WORK}/flipbook.png)
  message(FATAL_ERROR "no screenshot was written:\n${log}")
endif()
remove_temporary_home()
