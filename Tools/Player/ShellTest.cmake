# End-to-end run of the device shell on the behaviour fixture: start-up in
# order, the C# behaviours run, frames are presented, a replayed two-finger
# touch drives the emulated mouse, the last presented frame is written as a
# PNG; and start-ups that must fail do, with status 1 and their reasons.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json>
#         -DENGINE_ASSEMBLY=<ZorvaEngine.dll> -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder>
#         -DALLOCATION_COUNTER=<the preloadable allocation counter> -P ShellTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data
                        --managed ${ENGINE_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()

# Surface pixels, y up. Frame 6 is the first one after the start-up's frames.
file(WRITE ${WORK}/replay.txt
     "# two fingers, one moves, both lift\n"
     "6 began 0 100 200\n6 began 1 300 400\n"
     "7 moved 0 110 200\n"
     "8 ended 0 110 200\n8 ended 1 300 400\n")
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 9 --frame-time 0.02
                        --replay ${WORK}/replay.txt --print-input --screenshot ${WORK}/last.png --verbose
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
endif()

# Lines that must appear in this order on standard output.
set(previous -1)
foreach(line
        "-> renderer threads chosen before the first thread: "
        "-> registered mono modules 0x"
        "-> applicationDidFinishLaunching()\n"
        "Creating OpenGLES1.x graphics device\n"
        "level 0 \"Fixture\" loaded; active game objects: Probe\n"
        "input frame 1: touches 0, mouse (0, 0), held;"
        "script: Update 1\n"
        "-> force accelerometer registration\n"
        "input frame 6: touches 2, mouse (200, 300), held 323 324;"
        "input frame 7: touches 2, mouse (205, 300), held 323 324;"
        "input frame 8: touches 2, mouse (205, 300), held;"
        "input frame 9: touches 0, mouse (205, 300), held;"
        "wrote ${WORK}/last.png\n"
        "quit after 9 frames\n"
        # Frame 1 presents nothing, frames 2 and 3 redraw for the landscape
        # surface unseen and the third is shown once; frames 4 to 9 each show the one before.
        "frames presented: 7\n")
  string(FIND "${out}" "${line}" at)
  if(at LESS_EQUAL previous)
    message(FATAL_ERROR "\"${line}\" missing or out of order:\n${out}\n${errors}")
  endif()
  set(previous ${at})
endforeach()
# The renderer's thread count changes the environment: the player decides it
# before its first thread starts, or says it could not.
string(FIND "${errors}" "another thread runs already" lateChoice)
if(NOT lateChoice EQUAL -1)
  message(FATAL_ERROR "the renderer's threads were not chosen before the first thread:\n${errors}")
endif()
string(FIND "${errors}" "Mono path[0] = '${WORK}/Data/Managed'" monoPath)
if(monoPath EQUAL -1)
  message(FATAL_ERROR "the script runtime did not start on the data's Managed folder:\n${errors}")
endif()

# An RGB PNG of the landscape surface (480 x 320).
file(READ ${WORK}/last.png header LIMIT 26 HEX)
string(SUBSTRING "${header}" 0 16 signature)
string(SUBSTRING "${header}" 32 16 size)
string(SUBSTRING "${header}" 48 4 format)
if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT size STREQUAL "000001e000000140" OR NOT format STREQUAL "0802")
  message(FATAL_ERROR "the screenshot is not an 8-bit RGB PNG of 480 x 320: ${header}")
endif()

# Points on the frame's edges are read; one beyond them, however far, is
# refused as unreadable rather than read as black.
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 4 --frame-time 0.02
                        --pixels "0,0;479,319;480,0;0,320;2147483647,5;5,2147483647"
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
foreach(line "pixel 0,0: [0-9]+ [0-9]+ [0-9]+" "pixel 479,319: [0-9]+ [0-9]+ [0-9]+" "pixel 480,0: unreadable"
             "pixel 0,320: unreadable" "pixel 2147483647,5: unreadable" "pixel 5,2147483647: unreadable")
  if(NOT status EQUAL 0 OR NOT out MATCHES "(^|\n)${line}\n")
    message(FATAL_ERROR "--pixels: expected \"${line}\"; got ${status}:\n${out}\n${errors}")
  endif()
endforeach()

# Without a display link (system 3.0) a pacing thread drives the frames; in a
# window (under a virtual X server, when scripts/setup installed one) frames
# are shown through SDL's X11 driver.
set(runs "pacing thread|--system-version|3.0")
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  list(APPEND runs "window|--print-input")
else()
  message(STATUS "xvfb-run not installed: the windowed run is skipped")
endif()
foreach(run ${runs})
  string(REPLACE "|" ";" arguments "${run}")
  list(POP_FRONT arguments name)
  set(command ${PLAYER} --data ${WORK}/Data --frames 6 --frame-time 0.02 ${arguments})
  if(name STREQUAL "window")
    set(command ${XVFB_RUN} -a -s "-screen 0 1024x768x24" ${command})
  else()
    list(APPEND command --headless)
  endif()
  execute_process(COMMAND ${command} OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status
                  TIMEOUT 60)
  string(FIND "${out}" "quit after 6 frames\nframes presented: 4\n" finished)
  string(FIND "${errors}" "playing headless" headless)
  if(NOT status EQUAL 0 OR finished EQUAL -1 OR (name STREQUAL "window" AND NOT headless EQUAL -1))
    message(FATAL_ERROR "${name}: exited with ${status}:\n${out}\n${errors}")
  endif()
  # Without --verbose the console is for a person: no extension list, no addresses.
  if(out MATCHES "GL_OES_|registered mono modules|0x[0-9a-f]")
    message(FATAL_ERROR "${name}: engine detail on the console without --verbose:\n${out}")
  endif()
endforeach()

# A window opens whole on the screen, on the phone model and on the tablet's,
# whose 1024 rows would not fit a 768-row screen.
if(XVFB_RUN)
  foreach(model "iPhone1,1|320x480" "iPad1,1|768x1024")
    string(REPLACE "|" ";" fields "${model}")
    list(GET fields 0 machine)
    list(GET fields 1 screen)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ZORVA_MACHINE=${machine}
                            ${XVFB_RUN} -a -s "-screen 0 1024x768x24"
                            ${PLAYER} --data ${WORK}/Data --frames 6 --frame-time 0.02 --screen ${screen}
                            --device-orientation 3 --verbose
                    OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
    if(NOT status EQUAL 0 OR NOT out MATCHES
       "window: ([0-9]+)x([0-9]+) at (-?[0-9]+),(-?[0-9]+) in the screen's ([0-9]+)x([0-9]+) at (-?[0-9]+),(-?[0-9]+)")
      message(FATAL_ERROR "${machine} window: exited with ${status}, no window line:\n${out}\n${errors}")
    endif()
    math(EXPR right "${CMAKE_MATCH_3} + ${CMAKE_MATCH_1}")
    math(EXPR bottom "${CMAKE_MATCH_4} + ${CMAKE_MATCH_2}")
    math(EXPR areaRight "${CMAKE_MATCH_7} + ${CMAKE_MATCH_5}")
    math(EXPR areaBottom "${CMAKE_MATCH_8} + ${CMAKE_MATCH_6}")
    if(CMAKE_MATCH_3 LESS CMAKE_MATCH_7 OR CMAKE_MATCH_4 LESS CMAKE_MATCH_8 OR right GREATER areaRight OR
       bottom GREATER areaBottom)
      message(FATAL_ERROR "${machine}: the window falls off the screen: ${CMAKE_MATCH_0}")
    endif()
  endforeach()
endif()

# A screenshot that cannot be written, or whose frame was never presented (the
# start-up's frames are not), is reported and fails the run.
foreach(case "6|${WORK}/no-such-folder/last.png|could not write the screenshot"
             "3|${WORK}/unseen.png|no frame was presented for the screenshot")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 frames)
  list(GET fields 1 path)
  list(GET fields 2 reason)
  execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames ${frames} --frame-time 0.02
                          --screenshot ${path}
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  string(FIND "${errors}" "zorva-player: ${reason} ${path}\n" reported)
  if(NOT status EQUAL 1 OR reported EQUAL -1 OR out MATCHES "wrote " OR EXISTS ${path})
    message(FATAL_ERROR "screenshot ${path}: expected status 1 and \"${reason}\"; got ${status}:\n${out}\n${errors}")
  endif()
endforeach()

# A relative screenshot path counts from the folder the player runs in, not
# from the data folder; a device that takes no bytes fails the run.
file(MAKE_DIRECTORY ${WORK}/elsewhere)
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 6 --frame-time 0.02 --screenshot rel.png
                WORKING_DIRECTORY ${WORK}/elsewhere OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
string(FIND "${out}" "wrote ${WORK}/elsewhere/rel.png\n" reported)
if(NOT status EQUAL 0 OR reported EQUAL -1 OR NOT EXISTS ${WORK}/elsewhere/rel.png OR EXISTS ${WORK}/Data/rel.png)
  message(FATAL_ERROR "--screenshot rel.png from ${WORK}/elsewhere: got ${status}:\n${out}\n${errors}")
endif()
if(EXISTS /dev/full)
  execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 6 --frame-time 0.02 --screenshot /dev/full
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  string(FIND "${errors}" "zorva-player: could not write the screenshot /dev/full\n" reported)
  if(NOT status EQUAL 1 OR reported EQUAL -1 OR out MATCHES "wrote ")
    message(FATAL_ERROR "--screenshot /dev/full: expected status 1; got ${status}:\n${out}\n${errors}")
  endif()
endif()

# Options: help, and bad ones named with status 2.
foreach(case "0|usage: zorva-player|--help"
             "0|usage: zorva-player|-h"
             "2|unknown option '--frame'|--data;${WORK}/Data;--frame;3"
             "2|--frames '0': expects a whole number of 1 or more|--data;${WORK}/Data;--frames;0"
             "2|--screen '320x0': expects|--data;${WORK}/Data;--screen;320x0"
             "2|--frame-time needs a value|--data;${WORK}/Data;--frame-time"
             "2|--screenshot needs --frames 2 or more|--data;${WORK}/Data;--frames;1;--screenshot;${WORK}/x.png"
             "2|--pixels-at goes with --pixels|--data;${WORK}/Data;--frames;5;--pixels-at;3"
             "2|--pixels-at goes with --pixels and a frame before the last|--data;${WORK}/Data;--frames;5;--pixels;1,1;--pixels-at;5"
             "2|--pixels-at goes with --pixels and a frame before the last|--data;${WORK}/Data;--frames;5;--pixels;1,1;--pixels-at;2;--pixels-at;5"
             "2|--time-frames needs a last frame after the first|--data;${WORK}/Data;--frames;5;--time-frames;4-4"
             "2|--time-frames '6-3': expects|--data;${WORK}/Data;--frames;9;--time-frames;6-3"
             "2|--time-frames needs a last frame within the run (--frames)|--data;${WORK}/Data;--frames;5;--time-frames;3-6"
             # Numbers past an int are refused, not wrapped round to another (4294967296 to 0, 4294967616 to 320).
             "2|--pixels '4294967296,5': expects|--data;${WORK}/Data;--frames;5;--pixels;4294967296,5"
             "2|--screen '4294967616x480': expects|--data;${WORK}/Data;--screen;4294967616x480"
             "2|--acceleration 'nan,0,-1': expects|--data;${WORK}/Data;--acceleration;nan,0,-1"
             "2|--acceleration '0,1e39,-1': expects|--data;${WORK}/Data;--acceleration;0,1e39,-1"
             # Frames after the last would never come.
             "2|--at-frame needs a frame within the run (--frames)|--data;${WORK}/Data;--frames;5;--load-level;0;--at-frame;6"
             "2|--dump-ui needs frames within the run (--frames)|--data;${WORK}/Data;--frames;5;--dump-ui;3-6"
             "2|--set-pref needs a frame within the run (--frames)|--data;${WORK}/Data;--frames;5;--set-pref;6:key=text"
             "2|zorva-player: replay ${WORK}/Data: cannot read ${WORK}/Data: is a folder|--data;${WORK}/Data;--replay;${WORK}/Data"
             "2|zorva-player: cannot read the push payload ${WORK}/Data: is a folder|--data;${WORK}/Data;--launch-push;${WORK}/Data"
             "2|--data <folder> is required|--headless")
  string(REPLACE "|" ";" fields "${case}")
  list(POP_FRONT fields expected text)
  execute_process(COMMAND ${PLAYER} ${fields} OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  string(FIND "${out}${errors}" "${text}" found)
  if(NOT status EQUAL expected OR found EQUAL -1)
    message(FATAL_ERROR "${fields}: expected status ${expected} and \"${text}\"; got ${status}:\n${out}\n${errors}")
  endif()
endforeach()

# The wall time of a range of frames, printed once its last frame is done.
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 8 --frame-time 0.02 --time-frames 3-6
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "frames 3-6: [0-9]+ us\n(.|\n)*quit after 8 frames")
  message(FATAL_ERROR "--time-frames 3-6: expected its line before the quit; got ${status}:\n${out}\n${errors}")
endif()
# With --log-counts the quit reports the messages logged by type: the
# fixture's data has no built-in resources, so each start-up load of the halo
# shader logs an error. The main thread's time and, with the allocation counter
# preloaded, its allocations over the timed frames.
foreach(preload "" "${ALLOCATION_COUNTER}")
  set(env)
  set(allocations "allocations not counted")
  if(NOT preload STREQUAL "")
    set(env ${CMAKE_COMMAND} -E env LD_PRELOAD=${preload})
    set(allocations "[1-9][0-9]* allocations")
  endif()
  execute_process(COMMAND ${env} ${PLAYER} --data ${WORK}/Data --headless --frames 8 --frame-time 0.02 --time-frames 3-6
                          --log-counts
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  string(REGEX MATCHALL "could not be loaded from the resource file" failed_loads "${out}${errors}")
  list(LENGTH failed_loads failed_count)
  if(NOT status EQUAL 0 OR failed_count EQUAL 0
     OR NOT out MATCHES "timing frames 3-6\n(.|\n)*frames 3-6: [0-9]+ us\nframes 3-6 on the main thread: [0-9]+ us CPU, ${allocations}\n"
     OR NOT out MATCHES "quit after 8 frames\n(.|\n)*logged: ${failed_count} errors, 0 exceptions, 0 asserts, 0 warnings\n")
    message(FATAL_ERROR "--time-frames 3-6 --log-counts (preloaded: '${preload}'): expected the timing lines, "
                        "${allocations} and ${failed_count} errors logged; got ${status}:\n${out}\n${errors}")
  endif()
endforeach()

# Start-ups that fail: the step's line and status 1; a missing data folder is named as that.
file(MAKE_DIRECTORY ${WORK}/NoScripts/Data ${WORK}/NoMainData/Data/Managed)
file(COPY ${WORK}/Data/mainData DESTINATION ${WORK}/NoScripts/Data)
foreach(case "NoData|zorva-player: the data folder|NoData/Data\" does not exist"
             "NoScripts|   mono intialization failed\n|Managed\" does not exist"
             "NoMainData|   engine intialization failed\n|mainData")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 folder)
  list(GET fields 1 failure)
  list(GET fields 2 reason)
  execute_process(COMMAND ${PLAYER} --data ${WORK}/${folder}/Data --headless --frames 2 --frame-time 0.02
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  string(FIND "${errors}" "${failure}" failed)
  string(FIND "${errors}${out}" "${reason}" why)
  if(NOT status EQUAL 1 OR failed EQUAL -1 OR why EQUAL -1)
    message(FATAL_ERROR "${folder}: expected status 1, \"${failure}\" and \"${reason}\"; "
                        "got ${status}:\n${out}\n${errors}")
  endif()
endforeach()

# The window closed by a person (a replayed close, with no --frames): the run
# ends with status 0 and the closing lines that a --frames run prints.
file(WRITE ${WORK}/close.txt "12 close\n")
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frame-time 0.02 --replay ${WORK}/close.txt
                        --log-counts
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "quit after 11 frames\nframes presented: [0-9]+\n"
   OR NOT out MATCHES "logged: [0-9]+ errors, [0-9]+ exceptions, [0-9]+ asserts, [0-9]+ warnings\n")
  message(FATAL_ERROR "a closed window: expected status 0, \"quit after 11 frames\" and the counts; "
                      "got ${status}:\n${out}\n${errors}")
endif()
# Closed before the frames that --pixels, --time-frames, --dump-ui and
# --screenshot name: each missed one is said and the run fails, rather than
# ending as if done.
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frame-time 0.02 --replay ${WORK}/close.txt
                        --frames 30 --pixels 1,1 --time-frames 3-15 --dump-ui 20 --screenshot ${WORK}/early.png
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(EXISTS ${WORK}/early.png)
  message(FATAL_ERROR "a window closed before its screenshot frame: a screenshot was written all the same")
endif()
foreach(missed "--pixels read frame 29" "--time-frames timed frames 3-15" "--dump-ui printed frame 20"
               "--screenshot wrote frame 29")
  if(NOT status EQUAL 1 OR NOT errors MATCHES "zorva-player: the run ended after frame 11, before ${missed}\n")
    message(FATAL_ERROR "a window closed before its results: expected status 1 and \"${missed}\"; "
                        "got ${status}:\n${out}\n${errors}")
  endif()
endforeach()
remove_temporary_home()
