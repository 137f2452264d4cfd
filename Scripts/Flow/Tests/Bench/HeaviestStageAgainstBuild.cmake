# The heaviest stage's main-thread CPU a frame, this build against another
# build of the game (an older commit, say), side by side in one run (not a
# test). The stage and its replay are those of GameFrameRate.cmake (see
# HeaviestStage.cmake): each build's data is built from that build's own
# source tree, with its own data tool and assemblies, and set up the same way
# (its tree's Data/Game/Game.json and wave file), so each plays the stage as
# its commit has it. An older player cannot time its main thread, so both are
# timed from outside: each run preloads the frame clock (Benchmarks/FrameClock),
# which reads the main thread's processor clock at the presents that end
# frames 150 and 1150 of the replay. The two players run alternately, ROUNDS
# times (5 unless given), so a change in the machine's load falls on both; the
# median run of each counts, with the best beside it, and each ratio is this
# build's over the other's. Pin both to the same processors (taskset) for a
# figure of the frame's own work: unpinned, each player's software renderer
# starts as many threads as it sees processors, and its wake-ups weigh in.
#
# A figure is printed only when every run played what it names: the player
# exited cleanly; the clock saw as many presents as the player reports
# ("frames presented"), each frame presented by the present the clock counts
# (frame k by present k - 1: the first frame presents nothing and the turn to
# landscape adds two frames that present once); the log shows the stage's
# scene loaded before the timed frames and no other level within them; no
# exception printed and no resource asked for and missing from the library
# or undeclared (where the tree's library logs those); no error from the
# scripts (the clock counts their log calls by level) and no line of the
# log sink that is not a script's (so nothing logged by the engine: no
# error, assertion or exception); the seven units built before the timed
# frames, enemies appearing and at least 15 live at once within them and the
# stage not ended. A player that offers --log-counts (this build's) must
# report no error or exception either, and where the player times the frames
# itself (--time-frames with main-thread CPU) its reading must agree with the
# clock's within 3%.
#
#   cmake --build build --target zorva-heaviest-stage-against-build   (with -DZORVA_COMPARED_BUILD=<build folder>)
# or
#   cmake -DDATA_TOOL=build/Tools/ZorvaData/zorva-data -DPLAYER=build/Tools/Player/zorva-player
#         -DENGINE_ASSEMBLY=build/Managed/ZorvaEngine.dll -DPLUGIN_ASSEMBLY=build/Managed/Assembly-CSharp-firstpass.dll
#         -DSCRIPT_ASSEMBLY=build/Managed/Assembly-CSharp.dll
#         -DFRAME_CLOCK=build/Benchmarks/FrameClock/libzorva-frame-clock.so
#         -DOTHER_BUILD=<the other build folder> -DWORK=/tmp/against-build [-DROUNDS=5]
#         -P Scripts/Flow/Tests/Bench/HeaviestStageAgainstBuild.cmake
# OTHER_BUILD stands for the other build's tools and assemblies at the places
# of this tree's build (Tools/ZorvaData/zorva-data, Tools/Player/zorva-player,
# Managed/ZorvaEngine.dll, Managed/Assembly-CSharp-firstpass.dll,
# Managed/Assembly-CSharp.dll) and its source tree as its CMakeCache.txt
# names it; OTHER_ROOT, OTHER_DATA_TOOL, OTHER_PLAYER, OTHER_ENGINE_ASSEMBLY,
# OTHER_PLUGIN_ASSEMBLY and OTHER_SCRIPT_ASSEMBLY give them one by one
# instead. Every run's command line goes to WORK/<build>-<round>.command, its
# log to WORK/<build>-<round>.log and the clock's reading to
# WORK/<build>-<round>.clock (<build>: this or other).
cmake_policy(SET CMP0054 NEW)
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../../../.. ABSOLUTE)
foreach(path DATA_TOOL PLAYER ENGINE_ASSEMBLY PLUGIN_ASSEMBLY SCRIPT_ASSEMBLY FRAME_CLOCK WORK OTHER_BUILD OTHER_ROOT
             OTHER_DATA_TOOL OTHER_PLAYER OTHER_ENGINE_ASSEMBLY OTHER_PLUGIN_ASSEMBLY OTHER_SCRIPT_ASSEMBLY)
  if(DEFINED ${path} AND NOT ${path} STREQUAL "")
    get_filename_component(${path} "${${path}}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
  endif()
endforeach()
if(OTHER_BUILD)
  if(NOT OTHER_ROOT)
    file(STRINGS ${OTHER_BUILD}/CMakeCache.txt home REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
    string(REPLACE "CMAKE_HOME_DIRECTORY:INTERNAL=" "" OTHER_ROOT "${home}")
  endif()
  foreach(default DATA_TOOL:Tools/ZorvaData/zorva-data PLAYER:Tools/Player/zorva-player
                  ENGINE_ASSEMBLY:Managed/ZorvaEngine.dll PLUGIN_ASSEMBLY:Managed/Assembly-CSharp-firstpass.dll
                  SCRIPT_ASSEMBLY:Managed/Assembly-CSharp.dll)
    string(REPLACE ":" ";" default "${default}")
    list(GET default 0 name)
    list(GET default 1 place)
    if(NOT OTHER_${name})
      set(OTHER_${name} ${OTHER_BUILD}/${place})
    endif()
  endforeach()
endif()
foreach(needed DATA_TOOL PLAYER ENGINE_ASSEMBLY PLUGIN_ASSEMBLY SCRIPT_ASSEMBLY FRAME_CLOCK WORK OTHER_ROOT
               OTHER_DATA_TOOL OTHER_PLAYER OTHER_ENGINE_ASSEMBLY OTHER_PLUGIN_ASSEMBLY OTHER_SCRIPT_ASSEMBLY)
  if(NOT ${needed})
    message(FATAL_ERROR "HeaviestStageAgainstBuild.cmake needs ${needed} (or OTHER_BUILD, the other build's folder; "
                        "the build target takes it from the cache variable ZORVA_COMPARED_BUILD)")
  endif()
  if(NOT needed STREQUAL "WORK" AND NOT EXISTS ${${needed}})
    message(FATAL_ERROR "${needed}: ${${needed}} does not exist")
  endif()
endforeach()
if(NOT EXISTS ${OTHER_ROOT}/Data/Game/Game.json)
  message(FATAL_ERROR "OTHER_ROOT: ${OTHER_ROOT} is no source tree of the game (no Data/Game/Game.json)")
endif()
if(NOT DEFINED ROUNDS)
  set(ROUNDS 5)
endif()
file(REMOVE_RECURSE ${WORK})
include(${root}/Tests/Support/TemporaryHome.cmake)
# The driver's shader cache, the benchmark's own, kept across its runs (see
# GameFrameRate.cmake); round 0 fills it for both builds and is not counted.
set(ENV{MESA_SHADER_CACHE_DIR} ${WORK}/shader-cache)
include(${CMAKE_CURRENT_LIST_DIR}/HeaviestStage.cmake)

# Each build from its own tree: its names, its set-up of the stage and its data.
set(builds this other)
set(this_root ${root})
set(this_tool ${DATA_TOOL})
set(this_player ${PLAYER})
set(this_assemblies ${ENGINE_ASSEMBLY} ${PLUGIN_ASSEMBLY} ${SCRIPT_ASSEMBLY})
set(other_root ${OTHER_ROOT})
set(other_tool ${OTHER_DATA_TOOL})
set(other_player ${OTHER_PLAYER})
set(other_assemblies ${OTHER_ENGINE_ASSEMBLY} ${OTHER_PLUGIN_ASSEMBLY} ${OTHER_SCRIPT_ASSEMBLY})
foreach(build ${builds})
  game_log_names(${${build}_root} ${build})
  heaviest_stage_description(${${build}_root} ${${build}_heaviest_level} description)
  build_game_data(${${build}_root} ${${build}_tool} "${description}" ${build} ${WORK} ${${build}_assemblies})
  # What the player offers beside the options both have.
  execute_process(COMMAND ${${build}_player} --help OUTPUT_VARIABLE usage ERROR_VARIABLE usage_errors)
  set(${build}_counts "")
  if("${usage}${usage_errors}" MATCHES "--log-counts")
    set(${build}_counts --log-counts)
  endif()
endforeach()
if(NOT this_scene_heaviest STREQUAL other_scene_heaviest OR NOT this_heaviest_level EQUAL other_heaviest_level)
  message(FATAL_ERROR "the two trees' heaviest stages differ: \"${this_scene_heaviest}\" (level ${this_heaviest_level}) "
                      "here, \"${other_scene_heaviest}\" (level ${other_heaviest_level}) in ${OTHER_ROOT}")
endif()
set(scene ${this_scene_heaviest})
set(first ${ZORVA_HEAVIEST_STAGE_FIRST})
set(last ${ZORVA_HEAVIEST_STAGE_LAST})
math(EXPR frames "${last} + 5")
math(EXPR timed_frames "${last} - ${first}")
# The player's frame k is presented by present k - 1: the clock's frames
# (by presents) first to last - 1 are the player's first + 1 to last.
math(EXPR clock_last "${last} - 1")
set(clock_frames ${first}-${clock_last})

# One run of a build: its main-thread CPU time of the timed frames in <out>,
# after the checks that it played what it names.
function(play build round out)
  set(name ${build}-${round})
  file(REMOVE_RECURSE $ENV{ZORVA_HOME})
  file(MAKE_DIRECTORY $ENV{ZORVA_HOME})
  set(reading ${WORK}/${name}.clock)
  file(REMOVE ${reading})
  set(command ${CMAKE_COMMAND} -E env LD_PRELOAD=${FRAME_CLOCK} ZORVA_FRAME_CLOCK_FRAMES=${clock_frames}
              ZORVA_FRAME_CLOCK_OUT=${reading}
              ${${build}_player} --data ${WORK}/${build}/Data --headless --frames ${frames} --frame-time 0.0333333333
              --random-seed 1 --device-orientation 3 --replay ${ZORVA_HEAVIEST_STAGE_REPLAY}
              --load-level ${scene} --at-frame ${ZORVA_HEAVIEST_STAGE_LOAD_FRAME} --time-frames ${first}-${last}
              ${${build}_counts})
  run_player(${name} "${build} build, round ${round}" ${command})
  set(log "${run_log}")
  set(errors "${run_errors}")
  set(what "${run_what}")
  if(NOT EXISTS ${reading})
    message(FATAL_ERROR "${what}: the frame clock wrote no reading (${reading})")
  endif()
  file(READ ${reading} clock)
  # The clock's presents are the player's.
  if(NOT log MATCHES "\nquit after ([0-9]+) frames\nframes presented: ([0-9]+)\n")
    message(FATAL_ERROR "${what}: the player did not report its frames and presents")
  endif()
  set(quit ${CMAKE_MATCH_1})
  set(presented ${CMAKE_MATCH_2})
  if(NOT clock MATCHES "(^|\n)presents: ([0-9]+)\n" OR NOT CMAKE_MATCH_2 EQUAL presented)
    message(FATAL_ERROR "${what}: the frame clock counted other presents than the player's ${presented}:\n${clock}")
  endif()
  math(EXPR expected "${quit} - 2")
  if(NOT presented EQUAL expected)
    message(FATAL_ERROR "${what}: ${presented} presents in ${quit} frames, not ${expected}: "
                        "the clock's frames are not the player's frame numbers less one")
  endif()
  # Nothing logged as an error, by the scripts or through the engine's log sink.
  if(NOT clock MATCHES "\nscript log: ([0-9]+) calls, ([0-9]+) errors")
    message(FATAL_ERROR "${what}: the frame clock did not see the scripts' log calls:\n${clock}")
  endif()
  set(script_lines ${CMAKE_MATCH_1})
  if(NOT CMAKE_MATCH_2 EQUAL 0)
    message(FATAL_ERROR "${what}: the scripts logged ${CMAKE_MATCH_2} errors")
  endif()
  string(REGEX MATCHALL "[ (]Filename: " sink_lines "${log}\n${errors}")
  list(LENGTH sink_lines sink_lines)
  if(NOT sink_lines EQUAL script_lines)
    # Each with the lines before it: a message of several lines ends in a blank one.
    string(REGEX MATCHALL "[^\n]*\n[^\n]*\n[^\n]*\n[^\n]*[ (]Filename: [^\n]*" sources "${log}\n${errors}")
    list(FILTER sources EXCLUDE REGEX "Filename: Runtime/ExportGenerated/[^ ]*/ZorvaEngineDebug ")
    string(REPLACE ";" "\n" sources "${sources}")
    message(FATAL_ERROR "${what}: ${sink_lines} lines of the log sink, ${script_lines} from the scripts; "
                        "the engine logged:\n${sources}")
  endif()
  if(${build}_counts)
    check_logged_counts("${what}" "${log}")
  endif()
  # The stage played within the clock's frames.
  string(FIND "${log}" "frame clock: frames ${clock_frames} begin\n" start)
  string(FIND "${log}" "frame clock: frames ${clock_frames} end\n" end)
  if(start EQUAL -1 OR end EQUAL -1 OR NOT clock MATCHES "\nframes ${clock_frames}: ([0-9]+) us CPU")
    message(FATAL_ERROR "${what}: the frame clock timed no frames ${clock_frames}:\n${clock}")
  endif()
  set(cpu ${CMAKE_MATCH_1})
  check_timed_frames("${what}" "${log}\n${errors}" ${start} ${end} ${scene} ${build})
  string(SUBSTRING "${log}" 0 ${start} before)
  math(EXPR length "${end} - ${start}")
  string(SUBSTRING "${log}" ${start} ${length} timed)
  check_heaviest_stage_played("${what}" "${before}" "${timed}" ${build})
  # The player's own reading, where it makes one, is the clock's.
  if(log MATCHES "\nframes ${first}-${last} on the main thread: ([0-9]+) us CPU")
    set(own ${CMAKE_MATCH_1})
    math(EXPR apart "${cpu} - ${own}")
    if(apart LESS 0)
      math(EXPR apart "-${apart}")
    endif()
    math(EXPR per_mille "(1000 * ${apart} + ${own} / 2) / ${own}")
    if(per_mille GREATER 30)
      message(FATAL_ERROR "${what}: the frame clock read ${cpu} us, the player's --time-frames ${own} us")
    endif()
    set(${out}_agreement ", the player's own ${own} us" PARENT_SCOPE)
  else()
    set(${out}_agreement "" PARENT_SCOPE)
  endif()
  set(${out} ${cpu} PARENT_SCOPE)
endfunction()

foreach(build ${builds})
  set(best_${build} "")
  set(runs_${build} "")
endforeach()
foreach(round RANGE 0 ${ROUNDS})
  string(TIMESTAMP started "%s")
  set(shown "")
  foreach(build ${builds})
    play(${build} ${round} cpu)
    if(round EQUAL 0)
      continue()
    endif()
    if(best_${build} STREQUAL "" OR cpu LESS best_${build})
      set(best_${build} ${cpu})
    endif()
    list(APPEND runs_${build} ${cpu})
    math(EXPR per_frame "${cpu} / ${timed_frames}")
    string(APPEND shown " ${build} ${per_frame} us a frame (${cpu} us${cpu_agreement});")
  endforeach()
  string(TIMESTAMP ended "%s")
  math(EXPR took "${ended} - ${started}")
  if(round EQUAL 0)
    message(STATUS "round 0 (warm-up, not counted): ${took} s")
  else()
    message(STATUS "round ${round} of ${ROUNDS}:${shown} ${took} s")
  endif()
endforeach()

# The middle run, or the mean of the two middle ones.
foreach(build ${builds})
  list(SORT runs_${build} COMPARE NATURAL)
  list(LENGTH runs_${build} count)
  math(EXPR upper "${count} / 2")
  math(EXPR odd "${count} % 2")
  list(GET runs_${build} ${upper} median_${build})
  if(odd EQUAL 0)
    math(EXPR lower "${upper} - 1")
    list(GET runs_${build} ${lower} below)
    math(EXPR median_${build} "(${median_${build}} + ${below}) / 2")
  endif()
endforeach()

message(STATUS "the heaviest stage (\"${scene}\", level ${this_heaviest_level}), main-thread CPU of frames ${first} to "
               "${last} read by the frame clock, median and best of ${ROUNDS}:")
foreach(pick median best)
  math(EXPR this_per_frame "${${pick}_this} / ${timed_frames}")
  math(EXPR other_per_frame "${${pick}_other} / ${timed_frames}")
  ratio(${${pick}_this} ${${pick}_other} cpu_ratio)
  message(STATUS "  ${pick}: this build (${root}) ${this_per_frame} us a frame, other build (${OTHER_ROOT}) "
                 "${other_per_frame} us a frame; this build's frame is ${cpu_ratio} x the other's")
endforeach()
remove_temporary_home()
