# The frame clock preloaded into the player on the game's data (landscape, as
# the benchmarks run it), against what the player itself says:
#   - with --trace, its begin and end marks come at the presents of the steps
#     after the player's frames F and L (each step's trace opens "frame <n>"),
#     so that its frames F to L - 1 by presents are the player's --time-frames
#     F-L; it counts the presents the player reports, and the scripts' log
#     calls are the log sink's lines;
#   - a level that cannot be loaded: the engine's error is a sink line the
#     scripts did not log (what the benchmarks refuse), and a range the run
#     does not reach reads "not reached".
#   cmake -DPLAYER=<zorva-player> -DFRAME_CLOCK=<libzorva-frame-clock.so> -DDATA=<Data> -DWORK=<folder>
#         -P FrameClockTest.cmake
file(REMOVE_RECURSE ${WORK})
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
include(${root}/Tests/Support/TemporaryHome.cmake)

# run(<name> <clock frames> <player options>...): the log in <name>_log, the clock's file in <name>_clock.
function(run name frames)
  file(REMOVE_RECURSE $ENV{ZORVA_HOME})
  file(MAKE_DIRECTORY $ENV{ZORVA_HOME})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${FRAME_CLOCK} ZORVA_FRAME_CLOCK_FRAMES=${frames}
                          ZORVA_FRAME_CLOCK_OUT=${WORK}/${name}.clock
                          ${PLAYER} --data ${DATA} --headless --frame-time 0.0333333333 --random-seed 1
                          --device-orientation 3 --log-counts ${ARGN}
                  OUTPUT_VARIABLE log ERROR_VARIABLE errors RESULT_VARIABLE status)
  file(WRITE ${WORK}/${name}.log "${log}\n${errors}")
  if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/${name}.clock)
    message(FATAL_ERROR "${name}: the player exited with ${status} or the clock wrote nothing (${WORK}/${name}.log)")
  endif()
  file(READ ${WORK}/${name}.clock clock)
  if(NOT log MATCHES "\nframes presented: ([0-9]+)\n")
    message(FATAL_ERROR "${name}: the player did not report its presents")
  endif()
  if(NOT clock MATCHES "^presents: ${CMAKE_MATCH_1}\n")
    message(FATAL_ERROR "${name}: the clock's presents are not the player's ${CMAKE_MATCH_1}:\n${clock}")
  endif()
  if(NOT clock MATCHES "\nscript log: ([0-9]+) calls, ([0-9]+) errors")
    message(FATAL_ERROR "${name}: no count of the scripts' log calls:\n${clock}")
  endif()
  set(${name}_calls ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${name}_script_errors ${CMAKE_MATCH_2} PARENT_SCOPE)
  string(REGEX MATCHALL "[ (]Filename: " lines "${log}")
  list(LENGTH lines lines)
  set(${name}_sink_lines ${lines} PARENT_SCOPE)
  if(NOT log MATCHES "\nlogged: ([0-9]+) errors")
    message(FATAL_ERROR "${name}: the player did not count what it logged")
  endif()
  set(${name}_errors ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${name}_log "${log}" PARENT_SCOPE)
  set(${name}_clock "${clock}" PARENT_SCOPE)
endfunction()

run(traced 30-69 --frames 80 --time-frames 30-70 --trace)
foreach(edge "begin|31|timing frames 30-70" "end|71|frames 30-70 on the main thread: ")
  string(REPLACE "|" ";" edge "${edge}")
  list(GET edge 0 mark)
  list(GET edge 1 step)
  list(GET edge 2 player)
  # The player's line, then the next step's trace up to its present, then the mark.
  if(NOT traced_log MATCHES "\n${player}[^\n]*\nframe ${step}\n  UpdateCursorInsideWindow\n  PlayerPresentFrame\nframe clock: frames 30-69 ${mark}\n")
    message(FATAL_ERROR "the clock's ${mark} mark is not at the present of step ${step} (${WORK}/traced.log)")
  endif()
endforeach()
if(NOT traced_clock MATCHES "\nframes 30-69: [0-9]+ us CPU, [0-9]+ us a frame\n")
  message(FATAL_ERROR "the clock read nothing of frames 30-69:\n${traced_clock}")
endif()
if(NOT traced_calls EQUAL traced_sink_lines OR traced_calls EQUAL 0 OR NOT traced_errors EQUAL 0
   OR NOT traced_script_errors EQUAL 0)
  message(FATAL_ERROR "the clean run: ${traced_calls} script log calls (${traced_script_errors} errors), "
                      "${traced_sink_lines} sink lines, ${traced_errors} errors logged")
endif()

run(missing 30-500 --frames 40 --load-level NoSuchLevel --at-frame 10)
math(EXPR expected "${missing_calls} + 1")
if(NOT missing_errors EQUAL 1 OR NOT missing_script_errors EQUAL 0 OR NOT missing_sink_lines EQUAL expected)
  message(FATAL_ERROR "the missing level: ${missing_calls} script log calls (${missing_script_errors} errors), "
                      "${missing_sink_lines} sink lines, ${missing_errors} errors logged; "
                      "wanted one engine error beside the scripts' lines")
endif()
if(NOT missing_clock MATCHES "\nframes 30-500: not reached\n$")
  message(FATAL_ERROR "the clock read frames the run did not reach:\n${missing_clock}")
endif()
remove_temporary_home()
message(STATUS "frame clock cases passed")
