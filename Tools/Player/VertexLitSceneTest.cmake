# End-to-end run of the headless player (320 x 480 portrait screen) on a
# camera at the origin that sees an unlit red quad (its mesh stored compressed) and, above it, a white quad
# of the built-in "VertexLit" shader under the level's ambient light; the
# second level adds a white point light in front of the white quad:
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json> -DWORK=<folder>
#         -DSOURCE=<repository> -DPART=<quads|ambient> -P VertexLitSceneTest.cmake
# "quads": the unlit quad, the background and the light; "ambient": the white
# quad under the ambient light alone.
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data/Managed)
execute_process(COMMAND ${DATA_TOOL} build Data/Descriptions/builtinResources.json ${WORK}/Data
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data build of the built-in resources failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()

# The player's pixel lines for the points (y up), as lists of three channels.
function(read_pixels out_var pixels)
  execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frame-time 0.06 --pixels "${pixels}" ${ARGN}
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
  endif()
  set(values)
  foreach(point IN LISTS pixels)
    if(NOT out MATCHES "pixel ${point}: ([0-9]+) ([0-9]+) ([0-9]+)")
      message(FATAL_ERROR "no pixel line for ${point}:\n${out}\n${errors}")
    endif()
    list(APPEND values "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
  endforeach()
  set(${out_var} "${values}" PARENT_SCOPE)
endfunction()

function(expect_near point actual expected)
  string(REPLACE " " ";" a "${actual}")
  string(REPLACE " " ";" e "${expected}")
  foreach(i 0 1 2)
    list(GET a ${i} av)
    list(GET e ${i} ev)
    math(EXPR diff "${av} - ${ev}")
    if(diff GREATER 1 OR diff LESS -1)
      message(FATAL_ERROR "pixel ${point} is ${actual}, expected ${expected} (each channel within 1)")
    endif()
  endforeach()
endfunction()

if(PART STREQUAL "ambient")
  set(points "160,420")
  set(expected "102 102 204")
else()
  set(points "160,240;160,300;160,340")
  set(expected "255 0 0;255 0 0;49 77 121")
endif()
read_pixels(values "${points}" --frames 3)
list(LENGTH points count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET points ${i} point)
  list(GET values ${i} value)
  list(GET expected ${i} want)
  expect_near(${point} "${value}" "${want}")
endforeach()

if(NOT PART STREQUAL "ambient")
  # The point light at (0, 2.5, 4) brightens the white quad beyond the ambient light.
  read_pixels(lit "160,420" --frames 4 --load-level 1 --at-frame 2)
  string(REPLACE " " ";" channels "${lit}")
  list(GET channels 0 red)
  list(GET channels 1 green)
  if(NOT red GREATER 102 OR NOT green GREATER 102)
    message(FATAL_ERROR "the light does not reach the white quad: 160,420 is ${lit}")
  endif()
endif()
remove_temporary_home()
