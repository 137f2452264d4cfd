# End-to-end run of an OnGUI overlay with its own skin on the headless player
# (480 x 320 landscape, cleared to blue): a red picture in the top-left 64 x 64,
# a label "Score" at (100, 20, 120, 30) and a button "Go" at (100, 100, 120, 40)
# whose skin face is magenta. A touch goes down on the button in frame 3 and
# up in frame 5: inside the button one click is logged, outside none.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json> -DSOURCE=<repository>
#         -DENGINE_ASSEMBLY=<ZorvaEngine.dll> -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder>
#         -P GUIOverlayTest.cmake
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

# GUI point (x, y) is the pixel (x, 319 - y): pixels count from the bottom left.
set(checks "10,309: 255 0 0" "60,259: 255 0 0" "70,309: 0 0 255" "10,250: 0 0 255"
           "104,215: 255 0 255" "214,185: 255 0 255" "104,223: 0 0 255" "96,200: 0 0 255")
set(points)
foreach(check IN LISTS checks)
  string(REGEX MATCH "^[0-9]+,[0-9]+" point "${check}")
  list(APPEND points ${point})
endforeach()
# The label's rectangle and a 10-pixel band around it.
foreach(y RANGE 260 309)
  foreach(x RANGE 90 229)
    list(APPEND points "${x},${y}")
  endforeach()
endforeach()
string(REPLACE ";" "\\;" pointList "${points}")

foreach(case "200 logs" "100 stays")
  string(REPLACE " " ";" case "${case}")
  list(GET case 0 upY)
  list(GET case 1 expect)
  if(upY EQUAL 200)
    set(upX 160)
  else()
    set(upX 400)
    set(upY 20)
  endif()
  file(WRITE ${WORK}/replay.txt "3 began 0 160 200\n5 ended 0 ${upX} ${upY}\n")
  execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 8 --frame-time 0.02
                          --replay ${WORK}/replay.txt --pixels "${points}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
  endif()
  string(REGEX MATCHALL "clicked Go" clicks "${out}")
  list(LENGTH clicks count)
  if(expect STREQUAL "logs" AND NOT count EQUAL 1)
    message(FATAL_ERROR "a release inside the button logged ${count} clicks, not one:\n${out}\n${errors}")
  elseif(expect STREQUAL "stays" AND NOT count EQUAL 0)
    message(FATAL_ERROR "a release at (400, 300) logged ${count} clicks:\n${out}\n${errors}")
  endif()
endforeach()

foreach(check IN LISTS checks)
  string(FIND "${out}" "pixel ${check}\n" at)
  if(at EQUAL -1)
    string(REGEX MATCH "^[0-9]+,[0-9]+" point "${check}")
    string(REGEX MATCH "pixel ${point}: [0-9 ]+" got "${out}")
    message(FATAL_ERROR "expected pixel ${check}, got ${got}")
  endif()
endforeach()

string(REGEX MATCHALL "pixel [0-9]+,[0-9]+: [0-9]+ [0-9]+ [0-9]+" lines "${out}")
set(glyphPixels 0)
foreach(line IN LISTS lines)
  string(REGEX MATCH "pixel ([0-9]+),([0-9]+): ([0-9]+) ([0-9]+) ([0-9]+)" _ "${line}")
  set(x ${CMAKE_MATCH_1})
  set(y ${CMAKE_MATCH_2})
  if(y LESS 260 OR x LESS 90 OR x GREATER 229)
    continue()
  endif()
  if(CMAKE_MATCH_3 EQUAL 0 AND CMAKE_MATCH_4 EQUAL 0 AND CMAKE_MATCH_5 EQUAL 255)
    continue()
  endif()
  # The label's rectangle covers GUI rows 20 to 49, i.e. pixel rows 270 to 299.
  if(x LESS 100 OR x GREATER 219 OR y LESS 270 OR y GREATER 299)
    message(FATAL_ERROR "label pixel ${x},${y} lies outside the label's rectangle: ${line}")
  endif()
  math(EXPR glyphPixels "${glyphPixels} + 1")
endforeach()
if(glyphPixels LESS 20)
  message(FATAL_ERROR "the label \"Score\" drew only ${glyphPixels} pixels")
endif()
remove_temporary_home()
