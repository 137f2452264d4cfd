# Device orientation end to end on the headless player: the orientation
# manager and follower (with the corner-button panel, swipe rotator, overlay
# GUI and bar drag rotator) in level 1 of a 480 x 320 landscape-left game,
# loaded at frame 3 once the shell has turned the screen. The probe prints the
# start-up state and one line a frame; the runs replay turns and drags on
# older and newer machine models and several screens, and read the overlay's
# bar in the pixels before and after a turn.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json> -DSOURCE=<repository>
#         -DENGINE_ASSEMBLY=<dll> -DPLUGIN_ASSEMBLY=<dll> -DZORVASCRIPT_ASSEMBLY=<dll>
#         -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder> -P OrientationTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${SOURCE}/Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data
                        --managed ${ENGINE_ASSEMBLY} --managed ${PLUGIN_ASSEMBLY}
                        --managed ${ZORVASCRIPT_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${DATA_TOOL} build Data/Descriptions/builtinResources.json ${WORK}/Data
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data build of the built-in resources failed (${status}): ${errors}")
endif()

# An older model (standard resolution) unless a run names another.
set(OLD_MODEL "iPhone2,1")
set(NEW_MODEL "iPhone3,1")

# play(<name> <model> <frames> <replay text or "">  [player options...]): the output in run_<name>.
# The points of PIXELS (a list of "x,y") are read from the frame before the last.
function(play name model frames replay)
  set(pixelOption)
  if(PIXELS)
    string(REPLACE ";" "\\;" points "${PIXELS}")
    set(pixelOption --pixels "${points}")
  endif()
  set(replayOption)
  if(NOT replay STREQUAL "")
    file(WRITE ${WORK}/${name}.replay "${replay}")
    set(replayOption --replay ${WORK}/${name}.replay)
  endif()
  set(ENV{ZORVA_MACHINE} ${model})
  execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames ${frames} --frame-time 0.03125
                          --device-orientation 3 --load-level 1 --at-frame 3 ${replayOption} ${pixelOption} ${ARGN}
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-player (${name}) exited with ${status}:\n${out}\n${errors}")
  endif()
  if(out MATCHES "Exception")
    message(FATAL_ERROR "a script failed in the run '${name}':\n${out}\n${errors}")
  endif()
  file(WRITE ${WORK}/${name}.log "${out}")
  set(run_${name} "${out}" PARENT_SCOPE)
endfunction()

# expect(<name> <text>...): each text occurs in the run's output.
function(expect name)
  foreach(text IN LISTS ARGN)
    string(FIND "${run_${name}}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "run '${name}': expected \"${text}\" (log in ${WORK}/${name}.log)")
    endif()
  endforeach()
endfunction()

# expect_frames(<name> <first> <last> <regex>): the probe's line of every frame from first to last matches.
function(expect_frames name first last regex)
  foreach(frame RANGE ${first} ${last})
    string(REGEX MATCH "orient: frame ${frame} [^\n]*" line "${run_${name}}")
    if(NOT line MATCHES "${regex}")
      message(FATAL_ERROR "run '${name}', frame ${frame}: expected /${regex}/, got \"${line}\"")
    endif()
  endforeach()
endfunction()

# With -DBENCHMARK=1 only the idle-step benchmark (level 2) runs and prints its ratios.
if(BENCHMARK)
  set(ENV{ZORVA_MACHINE} ${OLD_MODEL})
  execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 10 --device-orientation 3
                          --load-level 2 --at-frame 3 --log-counts
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  string(REGEX MATCHALL "orientation: benchmark [^\n]*" results "${out}")
  if(NOT status EQUAL 0 OR NOT results)
    message(FATAL_ERROR "the benchmark printed no result (${status}):\n${out}\n${errors}")
  endif()
  include(${SOURCE}/Tests/Support/PlayerRunChecks.cmake)
  check_benchmark_log("orientation" "${out}\n${errors}" 2)
  foreach(result IN LISTS results)
    message(STATUS "${result}")
  endforeach()
  remove_temporary_home()
  return()
endif()

set(BAR_GREEN "0 255 0")

# Landscape left on 480 x 320 at scale 1, and the overlay's bar in the bottom 80 rows.
set(PIXELS "240,40" "10,10" "470,70" "240,90")
play(landscape ${OLD_MODEL} 8 "")
expect(landscape
       "orient: start screen 480x320 orientation 3"
       "follower angles 0 270 180 90 origin 240 160 0 frame 480x320 scale 1 hw 0.6667 prefix orientation/standard/ current 3"
       "manager angles 0 270 180 90 origin 240 160 0 frame 480x320 scale 1 hw 0.6667 prefix orientation/standard/ current 3 layout True"
       "overlay picture True skin True"
       "picture (-128, -100, 256, 128) buttons (-240, -160, 90, 42)(150, -160, 90, 42)(-240, 38, 90, 42)(150, 38, 90, 42) bar (-240, 80, 480, 80)"
       "pixel 240,40: ${BAR_GREEN}\n" "pixel 10,10: ${BAR_GREEN}\n" "pixel 470,70: ${BAR_GREEN}\n"
       "pixel 240,90: 0 0 255\n")

# The turn from 3 to 1: the follower's frame eases over 0.2 s, the angle over
# 0.4 s; camera A takes its portrait field of view, camera B (no portrait
# entry) keeps its own, the manager's camera C takes the manager's. After the
# turn the bar is the strip along the screen's right edge.
set(PIXELS "440,160" "440,5" "440,315" "390,160" "240,40")
play(turn ${OLD_MODEL} 30 "8 orientation 1\n")
set(PIXELS)
expect(turn
       "turn 0/32 follower 480x320 angle 0 normalised 0 current 3 rotating True"
       "turn 3/32 follower 407x392 "
       "turn 13/32 follower 320x480 angle -90 normalised 271.010742 current 1 rotating False | manager 320x480 angle -90 current 1 layout False"
       "turn 14/32 follower 320x480 angle -90 normalised 270 current 1 rotating False | manager 320x480 angle -90 current 1 layout False | cameras 270 45 270 40 270 50"
       "buttons (-160, -240, 90, 42)(70, -240, 90, 42)(-160, 118, 90, 42)(70, 118, 90, 42) bar (-160, 160, 320, 80)"
       "pixel 440,160: ${BAR_GREEN}\n" "pixel 440,5: ${BAR_GREEN}\n" "pixel 440,315: ${BAR_GREEN}\n"
       "pixel 390,160: 0 0 255\n" "pixel 240,40: 255 0 0\n")
expect_frames(turn 15 30 "turn [0-9]+/32 follower 320x480 ")
expect_frames(turn 22 30 "angle -90 normalised 270 current 1 rotating False .* cameras 270 45 270 40 270 50 ")

# Half turns alternate their direction: 3 to 4 takes -180, 4 to 3 +180.
# Undetermined, face up, face down and the disallowed upside down never turn.
play(halfturns ${OLD_MODEL} 70 "8 orientation 4\n28 orientation 3\n46 orientation 0\n48 orientation 5\n50 orientation 6\n52 orientation 2\n")
expect_frames(halfturns 14 14 "follower 480x320 angle -[0-9.]+ .* current 3 rotating True")
expect_frames(halfturns 22 27 "follower 480x320 angle -180 normalised 180 current 4 rotating False \\| manager 480x320 angle -180 current 4 ")
expect_frames(halfturns 34 34 "follower 480x320 angle -[0-9.]+ .* current 4 rotating True")
expect_frames(halfturns 42 70 "follower 480x320 angle 0 normalised 0 current 3 rotating False \\| manager 480x320 angle 0 current 3 ")

# A press above the bar never drags; a drag from frame x -120 to 120 turns the
# swipe target from 10 to 100 (and the bar target likewise); a finger id of 12
# has no drag slot and is ignored by the touch pass.
play(drags ${OLD_MODEL} 22 "5 began 1 240 200\n6 moved 1 400 20\n7 ended 1 400 20\n10 began 2 120 20\n11 moved 2 240 20\n12 moved 2 360 20\n13 ended 2 360 20\n16 began 12 40 20\n17 moved 12 280 20\n18 ended 12 280 20\n")
expect_frames(drags 5 9 "\\| yaw 30 10 \\|")
expect_frames(drags 12 15 "\\| yaw 120 100 \\|")

# A finger from (40, 20) to (280, 20): frame x -200 to 40 turns the bar target from 30 to 120.
play(bardrag ${OLD_MODEL} 12 "5 began 0 40 20\n6 moved 0 160 20\n7 moved 0 280 20\n8 ended 0 280 20\n")
expect_frames(bardrag 6 6 "\\| yaw 75 55 \\|")
expect_frames(bardrag 7 12 "\\| yaw 120 100 \\|")

# The default (newer) model on a 960 x 640 screen: scale 2, the high-resolution set.
play(highres ${NEW_MODEL} 6 "" --screen 320x480@2)
expect(highres
       "orient: start screen 960x640 orientation 3"
       "follower angles 0 270 180 90 origin 480 320 0 frame 960x640 scale 2 hw 0.6667 prefix orientation/highres/ current 3"
       "manager topleft (-460, -300, 180, 84)"
       "overlay picture True skin True"
       "picture (-256, -200, 512, 256) buttons (-480, -320, 180, 84)(300, -320, 180, 84)(-480, 76, 180, 84)(300, 76, 180, 84) bar (-480, 160, 960, 160)")

# Odd widths centre the origin on the even neighbour (240.5 to 240, 241.5 to 242).
play(width481 ${OLD_MODEL} 5 "" --screen 320x481)
expect(width481 "follower angles 0 270 180 90 origin 240 160 0 frame 481x320" "manager angles 0 270 180 90 origin 240 160 0 frame 481x320")
play(width483 ${OLD_MODEL} 5 "" --screen 320x483)
expect(width483 "follower angles 0 270 180 90 origin 242 160 0 frame 483x320" "manager angles 0 270 180 90 origin 242 160 0 frame 483x320")

# A 1024 x 768 screen is wider and taller than 480 both ways: the layout stays landscape through a turn.
play(large ${OLD_MODEL} 26 "8 orientation 1\n" --screen 768x1024)
expect(large "manager angles 0 270 180 90 origin 512 384 0 frame 1024x768 scale 1")
expect_frames(large 4 26 "layout True \\|")
expect_frames(large 22 26 "manager 768x1024 angle -90 current 1 ")

remove_temporary_home()
