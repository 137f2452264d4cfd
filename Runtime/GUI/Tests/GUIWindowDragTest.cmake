# End-to-end run of a movable GUI window on the headless player (480 x 320
# landscape, cleared to blue): a green window at (100, 100, 200, 120) holding a
# magenta button at (20, 40, 80, 30) of the window. A touch pressed on the
# window's free area and moved by (10, 5) drags the window; a tap on the button
# logs one click. Touches count y from the bottom: GUI y = 320 - touch y.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json> -DSOURCE=<repository>
#         -DENGINE_ASSEMBLY=<ZorvaEngine.dll> -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder>
#         -P GUIWindowDragTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data
                        --managed ${ENGINE_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${DATA_TOOL} build Data/Descriptions/builtinResources.json ${WORK}/Data
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data build of the built-in resources failed (${status}): ${errors}")
endif()

# Runs the player with a replay, reading the pixels named in points; sets out to its output.
function(run_player replay)
  file(WRITE ${WORK}/replay.txt "${replay}")
  execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 12 --frame-time 0.02
                          --replay ${WORK}/replay.txt --pixels "${points}"
                  OUTPUT_VARIABLE result ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-player exited with ${status}:\n${result}\n${errors}")
  endif()
  set(out "${result}" PARENT_SCOPE)
endfunction()

function(expect_pixels checks)
  foreach(check IN LISTS checks)
    string(FIND "${out}" "pixel ${check}\n" at)
    if(at EQUAL -1)
      string(REGEX MATCH "^[0-9]+,[0-9]+" point "${check}")
      string(REGEX MATCH "pixel ${point}: [0-9 ]+" got "${out}")
      message(FATAL_ERROR "expected pixel ${check}, got ${got}\n${out}")
    endif()
  endforeach()
endfunction()

function(points_of checks)
  set(points)
  foreach(check IN LISTS checks)
    string(REGEX MATCH "^[0-9]+,[0-9]+" point "${check}")
    list(APPEND points ${point})
  endforeach()
  set(points "${points}" PARENT_SCOPE)
endfunction()

# GUI point (x, y) is the pixel (x, 319 - y). Dragged by (10, 5), the window
# covers GUI x 110..309 and y 105..224: its old top-left corner is bare, its new
# bottom-right corner green, and the button moved with it (GUI 130..209, 145..174).
set(moved "102,217: 0 0 255" "108,212: 0 0 255" "110,214: 0 255 0" "309,95: 0 255 0" "311,95: 0 0 255"
          "309,93: 0 0 255" "131,173: 255 0 255" "208,145: 255 0 255" "125,160: 0 255 0")
points_of("${moved}")
run_player("3 began 0 160 210\n6 moved 0 170 205\n8 ended 0 170 205\n")
expect_pixels("${moved}")
if(out MATCHES "clicked Press")
  message(FATAL_ERROR "dragging the window clicked its button:\n${out}")
endif()

# Without a touch the window stays where it was declared.
set(still "102,217: 0 255 0" "309,95: 0 0 255" "121,178: 255 0 255")
points_of("${still}")
run_player("")
expect_pixels("${still}")

run_player("3 began 0 150 170\n6 ended 0 150 170\n")
string(REGEX MATCHALL "clicked Press" clicks "${out}")
list(LENGTH clicks count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "a tap on the window's button logged ${count} clicks, not one:\n${out}")
endif()
remove_temporary_home()
