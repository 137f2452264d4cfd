# The stage scene with its controller started as the game starts it (level 3,
# the statistics' default) and no self-test runner, played headless at 1/30 s
# a frame: the screenshot must show the full health bar (frame 65 of the shared
# character atlas) and the pause button's face (frame 26 of the same sheet).
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json>
#         -DENGINE_ASSEMBLY=<dll> -DPLUGIN_ASSEMBLY=<dll> -DSCRIPT_ASSEMBLY=<dll> -DWORK=<folder>
#         -P StageScreenshot.cmake
file(REMOVE_RECURSE ${WORK})
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../../../.. ABSOLUTE)
include(${root}/Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)

file(READ ${DESCRIPTION} description)
string(JSON count LENGTH "${description}" files 0 objects)
math(EXPR last "${count} - 1")
set(runner -1)
foreach(i RANGE ${last})
  string(JSON use ERROR_VARIABLE no_use GET "${description}" files 0 objects ${i} use)
  if(NOT no_use)
    string(JSON description SET "${description}" files 0 objects ${i} with controllerEnabled 1)
  endif()
  string(JSON name ERROR_VARIABLE no_name GET "${description}" files 0 objects ${i} name)
  if(NOT no_name AND name STREQUAL "runnerB")
    set(runner ${i})
  endif()
endforeach()
if(runner LESS 0)
  message(FATAL_ERROR "the description has no runner behaviour")
endif()
string(JSON description SET "${description}" files 0 objects ${runner} fields m_Enabled 0)
file(WRITE ${WORK}/Stage.json "${description}")

execute_process(COMMAND ${DATA_TOOL} build ${WORK}/Stage.json ${WORK}/Data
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

# The player counts pixel rows from the bottom of the 480 x 320 view: the
# points (240, 302) and (10, 22) from the top-left are rows 17 and 297.
set(bar "240,17")
set(pause "10,297")
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 5 --frame-time 0.0333333333
                        --random-seed 1 --device-orientation 3 --screenshot ${WORK}/stage.png
                        --pixels "${bar};${pause}"
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
set(log "${out}\n${errors}")
file(WRITE ${WORK}/player.log "${log}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${log}")
endif()
# Placeholder colour of frame k (5-6-5 steps widened to 8 bits).
function(placeholder k out)
  math(EXPR r "8 + (${k} * 37) % 24")
  math(EXPR g "16 + (${k} * 71 + 21) % 48")
  math(EXPR b "8 + (${k} * 113 + 10) % 24")
  math(EXPR r "(${r} << 3) | (${r} >> 2)")
  math(EXPR g "(${g} << 2) | (${g} >> 4)")
  math(EXPR b "(${b} << 3) | (${b} >> 2)")
  set(${out} "${r} ${g} ${b}" PARENT_SCOPE)
endfunction()
placeholder(65 full_bar)
placeholder(26 pause_face)
foreach(check "${bar}:${full_bar}:the full health bar" "${pause}:${pause_face}:the pause button's face")
  string(REPLACE ":" ";" parts "${check}")
  list(GET parts 0 at)
  list(GET parts 1 colour)
  list(GET parts 2 what)
  if(NOT log MATCHES "pixel ${at}: ${colour}\n")
    string(REGEX MATCH "pixel ${at}: [0-9 ]+" seen "${log}")
    message(FATAL_ERROR "${what} is not at ${at}: expected ${colour}, ${seen}\n${log}")
  endif()
endforeach()
if(NOT EXISTS ${WORK}/stage.png)
  message(FATAL_ERROR "no screenshot was written:\n${log}")
endif()
remove_temporary_home()
