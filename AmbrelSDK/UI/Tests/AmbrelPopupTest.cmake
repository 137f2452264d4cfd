# End to end: an achievement posted through the command channel shows the
# SDK's "Achievement" popup over the game. The bridge locks the interface to
# orientations 3 and 4, so on a portrait status bar the popup takes the
# orientation-3 placement: turned a quarter, at the left edge of the portrait
# window. Headless on a fixed clock of 1/30 s: the frame at which the command
# runs is read from the first run, then the view tree is dumped 0.5 s, 2.7 s
# 3.1 s (slid out) and 3.3 s (removed) after it; the pixels 0.5 s after
# show the popup.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json> -DSETTINGS=<json>
#         -DENGINE_ASSEMBLY=<ZorvaEngine.dll> -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder>
#         -P AmbrelPopupTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data
                        --managed ${ENGINE_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()
set(ENV{ZORVA_AMBREL_SETTINGS} ${SETTINGS})
set(ENV{ZORVA_DEVICE_ID} "popup-test-device")

# Runs the player for the frames with the view tree dumped before frame DUMP
# and the points of the variable pixels printed; out receives its output.
set(pixels "1,1")
function(run_player frames dump out)
  file(REMOVE_RECURSE ${WORK}/home/app)
  file(MAKE_DIRECTORY ${WORK}/home/app)
  execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames ${frames} --frame-time 0.0333333333333
                          --dump-ui ${dump} --pixels "${pixels}"
                  OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-player exited with ${status}:\n${text}\n${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The popup line of the dump before the frame (empty when there is none).
function(popup_line text frame out)
  string(REGEX MATCH "ui frame ${frame}\nWindow[^\n]*\n(  [^\n]*\n)*" tree "${text}")
  if(tree STREQUAL "")
    message(FATAL_ERROR "no view tree before frame ${frame}:\n${text}")
  endif()
  string(REGEX MATCH "ModalPopupView[^\n]*" line "${tree}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

run_player(12 2 first)
string(FIND "${first}" "--> postAchievement: [achievementId a1][obt 1][dsc Kill ten][popup 0]" posted)
if(posted EQUAL -1)
  message(FATAL_ERROR "the achievement was not posted:\n${first}")
endif()
string(SUBSTRING "${first}" 0 ${posted} before)
string(REGEX MATCHALL "channel update ([0-9]+)" updates "${before}")
list(GET updates -1 last)
string(REGEX REPLACE "channel update " "" last "${last}")
math(EXPR appeared "${last} + 1")

# 0.5 s after: shown, turned for orientation 3, at the left edge; its pixels are in the screenshot.
math(EXPR half "${appeared} + 15")
math(EXPR frames "${half} + 1")
set(pixels "25,162;295,162")
run_player(${frames} ${half} shown)
popup_line("${shown}" ${half} line)
if(NOT line MATCHES "frame={{-?[0-9.e-]+, 168}, {50, 300}}" OR NOT line MATCHES "transform=\\[-?0.000 1.000 -1.000 -?0.000")
  message(FATAL_ERROR "no popup at the orientation-3 placement 0.5 s after it appeared (frame ${half}): '${line}'\n${shown}")
endif()
if(NOT line MATCHES "type=\"popup\"")
  message(FATAL_ERROR "the view is not the popup: '${line}'")
endif()
# Screen pixels have their origin at the bottom left: (25, 162) is inside the popup, (295, 162) beside it.
string(REGEX MATCH "pixel 25,162: ([0-9]+ [0-9]+ [0-9]+)" inside "${shown}")
set(inside "${CMAKE_MATCH_1}")
string(REGEX MATCH "pixel 295,162: ([0-9]+ [0-9]+ [0-9]+)" outside "${shown}")
set(outside "${CMAKE_MATCH_1}")
if(inside STREQUAL "" OR inside STREQUAL outside)
  message(FATAL_ERROR "the popup is not in the frame: inside '${inside}', beside '${outside}'\n${shown}")
endif()

# A tap on the shown popup is the popup's: the game's touch table stays
# empty. A tap beside it, a few frames later, reaches the game.
math(EXPR tapEnd "${half} + 1")
math(EXPR besideStart "${half} + 3")
math(EXPR besideEnd "${half} + 4")
math(EXPR frames "${half} + 6")
file(WRITE ${WORK}/taps.txt "${half} began 0 25 162\n${tapEnd} ended 0 25 162\n"
                            "${besideStart} began 0 295 162\n${besideEnd} ended 0 295 162\n")
file(REMOVE_RECURSE ${WORK}/home/app)
file(MAKE_DIRECTORY ${WORK}/home/app)
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames ${frames} --frame-time 0.0333333333333
                        --replay ${WORK}/taps.txt --print-input
                OUTPUT_VARIABLE tapped ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${tapped}\n${errors}")
endif()
foreach(frame ${half} ${tapEnd})
  string(REGEX MATCH "input frame ${frame}: touches ([0-9]+)" seen "${tapped}")
  if(NOT CMAKE_MATCH_1 STREQUAL "0")
    message(FATAL_ERROR "the tap on the popup reached the game's touches (frame ${frame}: '${seen}'):\n${tapped}")
  endif()
endforeach()
string(REGEX MATCH "input frame ${besideStart}: touches ([0-9]+)" seen "${tapped}")
if(NOT CMAKE_MATCH_1 STREQUAL "1")
  message(FATAL_ERROR "the tap beside the popup did not reach the game (frame ${besideStart}: '${seen}'):\n${tapped}")
endif()

# Still there 2.7 s after it appeared.
math(EXPR late "${appeared} + 80")
math(EXPR frames "${late} + 1")
run_player(${frames} ${late} still)
popup_line("${still}" ${late} line)
if(line STREQUAL "")
  message(FATAL_ERROR "the popup went before 2.7 s (frame ${late}):\n${still}")
endif()
# 3.1 s after it appeared it has slid out of the window (x from -60 to -10);
# the view itself goes once its last animation has reported its end.
math(EXPR gone "${appeared} + 93")
math(EXPR frames "${gone} + 1")
run_player(${frames} ${gone} after)
popup_line("${after}" ${gone} line)
if(NOT line STREQUAL "" AND NOT line MATCHES "frame={{-60, 168}, {50, 300}}")
  message(FATAL_ERROR "the popup was still visible 3.1 s after it appeared (frame ${gone}): '${line}'")
endif()
math(EXPR removed "${appeared} + 100")
math(EXPR frames "${removed} + 1")
run_player(${frames} ${removed} after)
popup_line("${after}" ${removed} line)
if(NOT line STREQUAL "")
  message(FATAL_ERROR "the popup view was still on the window 3.3 s after it appeared (frame ${removed}): '${line}'")
endif()
message(STATUS "popup appeared at frame ${appeared}; inside ${inside}, beside ${outside}")
remove_temporary_home()
