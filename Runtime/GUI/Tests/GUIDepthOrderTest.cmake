# End-to-end run of the GUI passes: two behaviours print every OnGUI call
# ("gui <pass> <label> frame <n> <event> ids <a> <b>"); a touch goes down in
# frame 3 and up in frame 5. A third behaviour passes a wrongly boxed layout
# option in every repaint, which must be logged and change nothing else.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json>
#         -DENGINE_ASSEMBLY=<ZorvaEngine.dll> -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DSOURCE=<repository>
#         -DWORK=<folder> -P GUIDepthOrderTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data
                        --managed ${ENGINE_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()
# Every pass installs the built-in skin.
execute_process(COMMAND ${DATA_TOOL} build Data/Descriptions/builtinResources.json ${WORK}/Data
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data build of the built-in resources failed (${status}): ${errors}")
endif()
file(WRITE ${WORK}/replay.txt "3 began 0 100 200\n5 ended 0 100 200\n")
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 7 --frame-time 0.02
                        --replay ${WORK}/replay.txt
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
endif()

string(REGEX MATCHALL "gui [a-z]+ d[02] frame [0-9]+ [A-Za-z]+ ids [0-9-]+ [0-9-]+" lines "${out}")
set(events)
set(frames)
set(ids_d0)
set(ids_d2)
foreach(line IN LISTS lines)
  string(REGEX MATCH "gui ([a-z]+) (d[02]) frame ([0-9]+) ([A-Za-z]+) ids (.*)" _ "${line}")
  set(pass ${CMAKE_MATCH_1})
  set(label ${CMAKE_MATCH_2})
  set(key "${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
  list(APPEND ids_${label} "${CMAKE_MATCH_5}")
  list(APPEND ${pass}_${key} ${label})
  if(pass STREQUAL "input")
    list(APPEND events ${key})
  elseif(pass STREQUAL "repaint")
    list(APPEND frames ${key})
  endif()
endforeach()
list(REMOVE_DUPLICATES events)
list(REMOVE_DUPLICATES frames)

# What is drawn last receives input first.
foreach(key IN LISTS events)
  if(NOT input_${key} STREQUAL "d0;d2")
    message(FATAL_ERROR "input ${key} reached ${input_${key}}, not d0 then d2:\n${out}")
  endif()
endforeach()
foreach(key IN LISTS frames)
  if(NOT repaint_${key} STREQUAL "d2;d0")
    message(FATAL_ERROR "repaint ${key} reached ${repaint_${key}}, not d2 then d0:\n${out}")
  endif()
endforeach()
string(REGEX MATCH "MouseDown" down "${events}")
string(REGEX MATCH "MouseUp" up "${events}")
list(LENGTH frames repaints)
if(NOT down OR NOT up OR repaints LESS 5)
  message(FATAL_ERROR "expected a mouse down, a mouse up and a repaint a frame; got input ${events}, repaints ${frames}:\n${out}\n${errors}")
endif()

# Every pass of every frame gives each behaviour the same control IDs.
foreach(label d0 d2)
  list(REMOVE_DUPLICATES ids_${label})
  list(LENGTH ids_${label} distinct)
  if(NOT distinct EQUAL 1)
    message(FATAL_ERROR "${label} got different control IDs: ${ids_${label}}\n${out}")
  endif()
endforeach()
if(ids_d0 STREQUAL ids_d2)
  message(FATAL_ERROR "both behaviours got the control IDs ${ids_d0}")
endif()
string(FIND "${out}${errors}" "InvalidCastException" logged)
string(FIND "${out}" "gui bad option accepted" accepted)
if(logged EQUAL -1 OR NOT accepted EQUAL -1)
  message(FATAL_ERROR "the wrongly boxed option was not logged as an invalid cast:\n${out}\n${errors}")
endif()
remove_temporary_home()
