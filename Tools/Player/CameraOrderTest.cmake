# End-to-end run of the headless player (320 x 480 portrait screen) on three
# cameras that clear with solid colours in depth order, then on a level whose
# only camera keeps its defaults:
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json> -DWORK=<folder>
#         -P CameraOrderTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data/Managed)
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()

# pixels stays one argument: its points are separated by semicolons.
function(play expected pixels)
  execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frame-time 0.06 --pixels "${pixels}" ${ARGN}
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
  endif()
  foreach(line IN LISTS expected)
    string(FIND "${out}" "${line}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "missing from the player's output: ${line}\n---\n${out}\n${errors}")
    endif()
  endforeach()
endfunction()

# C (depth -1, green, lower-left quarter) clears first, A (depth 0, red, whole
# screen) over it, B (depth 1, blue, upper-right quarter) last.
play("pixel 240,360: 0 0 255;pixel 80,120: 255 0 0;pixel 240,120: 255 0 0;pixel 80,360: 255 0 0"
     "240,360;80,120;240,120;80,360" --frames 3)
# A default camera clears with its default background colour (no skybox material exists).
play("pixel 160,240: 49 77 121" "160,240" --frames 4 --load-level 1 --at-frame 2)
remove_temporary_home()
