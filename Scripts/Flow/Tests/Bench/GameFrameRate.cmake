# The game's frame cost against the engine alone on two stages (not a test):
#   - stage 0, reached by the whole game's replay from the boot level
#     (Scripts/Flow/Tests/WholeGame.replay, the taps zorva-player.ServiceRun
#     plays), timed from its scene's load to past its last wave's end;
#   - the heaviest stage: the last stage of the last region (20 routes, every
#     kind), entered from the boot level at frame 6 with the statistics set
#     for it (level 35, developer keys on: the key C held starts it with
#     10000 to spend) and its first wave as the level's only wave; the replay
#     Bench/HeaviestStage.replay builds seven units, keeps the gun firing
#     over the field and buys health, so that the player stands through the
#     timed frames (some 20 live characters, the units, the spot markers,
#     muzzle flashes, shots and the heads-up display).
# "The engine alone" is the same data with every script behaviour of the stage
# scenes switched off: the stage drawn, stepped and simulated with no game code
# (no enemy, unit or effect is spawned). Each data set is laid out as scripts/run
# lays it out (the game's data and the built-in resources in one "Data" folder,
# the application bundle above it).
#
# For each stage and variant the player times the same frames ("--time-frames"):
# wall time, and the main thread's processor time and heap allocations, the
# best of ROUNDS runs (5 unless given). A ratio is printed only when every
# run's log shows the stage's scene loaded before the timed frames and no other
# level loaded within them, no error or exception logged, no resource asked
# for and missing from the scene's library or outside the game's declared
# requests, and, for the game,
# the stage in play inside them (stage 0: enemies appearing and its last wave
# ended; the heaviest stage: the seven units built before, enemies appearing
# and at least 15 live at once within them); otherwise the benchmark fails.
# Allocations are counted when ALLOCATION_COUNTER names the preloadable
# counter (Benchmarks/AllocationCount); the build target passes it. With
# HEAP_COUNTER (Benchmarks/HeapCounter) one more run of each variant counts
# them by call stack, to tell the GL driver's (Mesa's software renderer
# allocates inside every draw call) from the rest, with the median frame's
# count and the draw calls a frame; its timings are not used.
#   cmake --build build --target zorva-game-frame-rate
# or, for one stage and one round (the heaviest stage's recipe for profiling):
#   cmake -DDATA_TOOL=build/Tools/ZorvaData/zorva-data -DPLAYER=build/Tools/Player/zorva-player
#         -DENGINE_ASSEMBLY=build/Managed/ZorvaEngine.dll -DPLUGIN_ASSEMBLY=build/Managed/Assembly-CSharp-firstpass.dll
#         -DSCRIPT_ASSEMBLY=build/Managed/Assembly-CSharp.dll
#         -DALLOCATION_COUNTER=build/Benchmarks/AllocationCount/libzorva-allocation-count.so
#         -DHEAP_COUNTER=build/Benchmarks/HeapCounter/zorva-heap-counter.so
#         -DWORK=/tmp/frame-rate -DSTAGES=heaviest -DROUNDS=1 -P Scripts/Flow/Tests/Bench/GameFrameRate.cmake
# Every run's command line is written to WORK/<stage>-<variant>.command, its
# log to WORK/<stage>-<variant>.log.
cmake_policy(SET CMP0054 NEW)
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../../../.. ABSOLUTE)
foreach(path DATA_TOOL PLAYER ENGINE_ASSEMBLY PLUGIN_ASSEMBLY SCRIPT_ASSEMBLY WORK ALLOCATION_COUNTER HEAP_COUNTER)
  if(DEFINED ${path} AND NOT ${path} STREQUAL "")
    get_filename_component(${path} "${${path}}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
include(${root}/Tests/Support/TemporaryHome.cmake)
# Mesa keeps compiled shaders in a cache on disk: the benchmark's own, named
# outright and kept across its runs (the temporary home's is too, but a
# failed run's home is left behind, and its cache with it).
set(ENV{MESA_SHADER_CACHE_DIR} ${WORK}/shader-cache)
include(${root}/Tests/Support/WholeGameReplay.cmake)
include(${root}/Tests/Support/PlayerRunChecks.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/HeaviestStage.cmake)
if(NOT DEFINED ROUNDS)
  set(ROUNDS 5)
endif()
if(NOT DEFINED STAGES)
  set(STAGES "0;heaviest")
endif()

game_log_names(${root} names)
set(scene_0 ${names_scene_0})
set(scene_heaviest ${names_scene_heaviest})

# The engine alone: the stage template's script behaviours disabled.
function(engine_alone description out)
  string(JSON count LENGTH "${description}" templates stage objects)
  math(EXPR last "${count} - 1")
  set(switched 0)
  foreach(i RANGE ${last})
    string(JSON class ERROR_VARIABLE none GET "${description}" templates stage objects ${i} class)
    if(class STREQUAL "MonoBehaviour")
      string(JSON description SET "${description}" templates stage objects ${i} fields m_Enabled 0)
      math(EXPR switched "${switched} + 1")
    endif()
  endforeach()
  if(switched EQUAL 0)
    message(FATAL_ERROR "the stage template has no script behaviour to switch off")
  endif()
  set(switched ${switched} PARENT_SCOPE)
  set(${out} "${description}" PARENT_SCOPE)
endfunction()

file(READ ${root}/Data/Game/Game.json shipped)
engine_alone("${shipped}" shipped_engine)
# The heaviest stage: see HeaviestStage.cmake.
heaviest_stage_description(${root} ${names_heaviest_level} heaviest)
engine_alone("${heaviest}" heaviest_engine)

# Each variant's data as scripts/run makes it: the game's data and the
# built-in resources in WORK/<stage>-<variant>/Data.
function(build_data name description)
  build_game_data(${root} ${DATA_TOOL} "${description}" ${name} ${WORK}
                  ${ENGINE_ASSEMBLY} ${PLUGIN_ASSEMBLY} ${SCRIPT_ASSEMBLY})
endfunction()

# What each stage plays: its data, replay, level load, timed frames and frames
# played. Stage 0's scene is loaded in frame 831, its first enemy appears in
# frame 862, its level's end starts in frame 2752 (its last wave ends shortly
# before); the map comes back in frame 2813. The heaviest stage: HeaviestStage.cmake.
whole_game_replay(${WORK}/stage0.replay UNTIL 2822)
set(stage_0_replay ${WORK}/stage0.replay)
set(stage_0_load "")
set(stage_0_first 840)
set(stage_0_last 2757)
set(stage_0_game "${shipped}")
set(stage_0_engine "${shipped_engine}")
set(stage_heaviest_replay ${ZORVA_HEAVIEST_STAGE_REPLAY})
set(stage_heaviest_load --load-level ${scene_heaviest} --at-frame ${ZORVA_HEAVIEST_STAGE_LOAD_FRAME})
set(stage_heaviest_first ${ZORVA_HEAVIEST_STAGE_FIRST})
set(stage_heaviest_last ${ZORVA_HEAVIEST_STAGE_LAST})
set(stage_heaviest_game "${heaviest}")
set(stage_heaviest_engine "${heaviest_engine}")
foreach(stage ${STAGES})
  foreach(variant game engine)
    build_data(${stage}-${variant} "${stage_${stage}_${variant}}")
  endforeach()
endforeach()

# One run of a stage's variant: its timings in <prefix>_wall, _cpu, _allocations
# (empty when not counted), after the checks that it played what it names.
# With BY_STACK, the run is the heap counter's instead (HEAP_COUNTER preloaded,
# its report in WORK/<stage>-<variant>.heap) and its timings are not used.
function(play_stage stage variant prefix)
  cmake_parse_arguments(PARSE_ARGV 3 play "BY_STACK" "" "")
  set(first ${stage_${stage}_first})
  set(last ${stage_${stage}_last})
  set(scene ${scene_${stage}})
  math(EXPR frames "${last} + 5")
  file(REMOVE_RECURSE $ENV{ZORVA_HOME})
  file(MAKE_DIRECTORY $ENV{ZORVA_HOME})
  set(preload "")
  set(run_name ${stage}-${variant})
  if(play_BY_STACK)
    set(run_name ${stage}-${variant}-by-stack)
    set(preload ${CMAKE_COMMAND} -E env LD_PRELOAD=${HEAP_COUNTER} ZORVA_HEAP_COUNTER_FRAMES=${first}-${last}
                ZORVA_HEAP_COUNTER_OUT=${WORK}/${stage}-${variant}.heap)
  elseif(ALLOCATION_COUNTER)
    set(preload ${CMAKE_COMMAND} -E env LD_PRELOAD=${ALLOCATION_COUNTER})
  endif()
  set(command ${preload} ${PLAYER} --data ${WORK}/${stage}-${variant}/Data --headless --frames ${frames}
              --frame-time 0.0333333333 --random-seed 1 --device-orientation 3 --replay ${stage_${stage}_replay}
              ${stage_${stage}_load} --time-frames ${first}-${last} --log-counts)
  run_player(${run_name} "stage ${stage}, ${variant}" ${command})
  set(log "${run_log}")
  set(errors "${run_errors}")
  set(what "${run_what}")
  check_logged_counts("${what}" "${log}")
  # The stage's scene loaded before the timed frames, and no level after it until they end.
  string(FIND "${log}" "timing frames ${first}-${last}\n" start)
  string(FIND "${log}" "\nframes ${first}-${last}: " end)
  if(start EQUAL -1 OR end EQUAL -1)
    message(FATAL_ERROR "${what}: the player timed no frames ${first}-${last}")
  endif()
  check_timed_frames("${what}" "${log}\n${errors}" ${start} ${end} ${scene} names)
  # The game's stage in play within the timed frames.
  if(variant STREQUAL "game")
    math(EXPR length "${end} - ${start}")
    string(SUBSTRING "${log}" ${start} ${length} timed)
    if(stage STREQUAL "0")
      string(FIND "${timed}" "${names_appeared}" appeared)
      if(appeared EQUAL -1)
        message(FATAL_ERROR "${what}: no enemy appeared within the timed frames")
      endif()
      string(FIND "${timed}" "${names_level_over}" over)
      if(over EQUAL -1)
        message(FATAL_ERROR "${what}: the stage's last wave did not end within the timed frames")
      endif()
    else()
      string(SUBSTRING "${log}" 0 ${start} before)
      check_heaviest_stage_played("${what}" "${before}" "${timed}" names)
    endif()
  endif()
  if(NOT log MATCHES "\nframes ${first}-${last}: ([0-9]+) us\n")
    message(FATAL_ERROR "${what}: no wall time of the timed frames")
  endif()
  set(${prefix}_wall ${CMAKE_MATCH_1} PARENT_SCOPE)
  if(NOT log MATCHES "frames ${first}-${last} on the main thread: ([0-9]+) us CPU, ([0-9]+ allocations|allocations not counted)")
    message(FATAL_ERROR "${what}: no main-thread time of the timed frames")
  endif()
  set(${prefix}_cpu ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(allocations "")
  if(CMAKE_MATCH_2 MATCHES "^([0-9]+) allocations")
    set(allocations ${CMAKE_MATCH_1})
  elseif(ALLOCATION_COUNTER AND NOT play_BY_STACK)
    message(FATAL_ERROR "${what}: the allocation counter ${ALLOCATION_COUNTER} was not found by the player")
  endif()
  set(${prefix}_allocations "${allocations}" PARENT_SCOPE)
endfunction()

# The heap counter's report of a BY_STACK run: the counted frames' allocations
# a frame, those with the GL driver on the stack, the median frame's and the
# draw calls a frame, as one line.
function(read_by_stack report frames out)
  file(READ ${report} text)
  if(NOT text MATCHES "allocations in the counted frames: ([0-9]+), with the GL driver on the stack: ([0-9]+)")
    message(FATAL_ERROR "${report}: no count of the counted frames")
  endif()
  set(all ${CMAKE_MATCH_1})
  set(driver ${CMAKE_MATCH_2})
  if(NOT text MATCHES "glDrawElements calls in the counted frames: ([0-9]+)")
    message(FATAL_ERROR "${report}: no count of draw calls")
  endif()
  set(draws ${CMAKE_MATCH_1})
  if(text MATCHES "allocations of stacks beyond the table")
    message(FATAL_ERROR "${report}: the counter's table of stacks overflowed")
  endif()
  # The counter numbers frames by presents, as --time-frames does.
  string(REGEX MATCHALL "\nframe [0-9]+: [0-9]+" lines "${text}")
  set(counts "")
  foreach(line ${lines})
    string(REGEX MATCH "frame ([0-9]+): ([0-9]+)" line "${line}")
    if(CMAKE_MATCH_1 GREATER_EQUAL ${stage_${stage}_first} AND CMAKE_MATCH_1 LESS_EQUAL ${stage_${stage}_last})
      list(APPEND counts ${CMAKE_MATCH_2})
    endif()
  endforeach()
  list(LENGTH counts counted_frames)
  if(counted_frames EQUAL 0)
    message(FATAL_ERROR "${report}: no frame of the window counted")
  endif()
  list(SORT counts COMPARE NATURAL)
  math(EXPR middle "${counted_frames} / 2")
  list(GET counts ${middle} median)
  ratio(${all} ${frames} all_a_frame)
  math(EXPR outside "${all} - ${driver}")
  ratio(${outside} ${frames} outside_a_frame)
  ratio(${draws} ${frames} draws_a_frame)
  set(${out} "${all_a_frame} allocations a frame (median frame ${median}), ${outside_a_frame} a frame without the GL driver on the stack; ${draws_a_frame} glDrawElements a frame" PARENT_SCOPE)
endfunction()

foreach(stage ${STAGES})
  set(first ${stage_${stage}_first})
  set(last ${stage_${stage}_last})
  math(EXPR frames "${last} - ${first}")
  # Rounds alternate the variants, so a change in the machine's load falls on both.
  foreach(variant game engine)
    set(best_cpu_${variant} "")
    set(best_wall_${variant} "")
    set(best_allocations_${variant} "")
  endforeach()
  # A first run of each variant fills the driver's shader cache, as the first
  # play on a user's machine does; the timed rounds after it find it warm.
  # With HEAP_COUNTER it is the run that counts allocations by stack.
  foreach(variant game engine)
    set(by_stack_${variant} "")
    if(HEAP_COUNTER)
      play_stage(${stage} ${variant} unused BY_STACK)
      math(EXPR counted_frames "${last} - ${first} + 1")
      read_by_stack(${WORK}/${stage}-${variant}.heap ${counted_frames} by_stack_${variant})
    else()
      play_stage(${stage} ${variant} unused)
    endif()
  endforeach()
  foreach(round RANGE 1 ${ROUNDS})
    foreach(variant game engine)
      play_stage(${stage} ${variant} run)
      if(best_cpu_${variant} STREQUAL "" OR run_cpu LESS best_cpu_${variant})
        set(best_cpu_${variant} ${run_cpu})
      endif()
      if(best_wall_${variant} STREQUAL "" OR run_wall LESS best_wall_${variant})
        set(best_wall_${variant} ${run_wall})
      endif()
      if(NOT run_allocations STREQUAL "" AND (best_allocations_${variant} STREQUAL ""
                                              OR run_allocations LESS best_allocations_${variant}))
        set(best_allocations_${variant} ${run_allocations})
      endif()
    endforeach()
  endforeach()
  set(scene ${scene_${stage}})
  message(STATUS "stage ${stage} (\"${scene}\"), frames ${first} to ${last}, best of ${ROUNDS} "
                 "(${switched} script behaviours switched off for the engine alone):")
  foreach(variant game engine)
    math(EXPR cpu_us "${best_cpu_${variant}} / ${frames}")
    math(EXPR wall_us "${best_wall_${variant}} / ${frames}")
    set(counted "allocations not counted")
    if(NOT best_allocations_${variant} STREQUAL "")
      ratio(${best_allocations_${variant}} ${frames} per_frame)
      set(counted "${per_frame} allocations a frame")
    endif()
    set(label "game:        ")
    if(variant STREQUAL "engine")
      set(label "engine alone:")
    endif()
    message(STATUS "  ${label} main thread ${cpu_us} us CPU a frame, wall ${wall_us} us a frame, ${counted} on the main thread")
    if(NOT by_stack_${variant} STREQUAL "")
      message(STATUS "               counted by stack on the main thread: ${by_stack_${variant}}")
    endif()
  endforeach()
  ratio(${best_cpu_game} ${best_cpu_engine} cpu_ratio)
  ratio(${best_wall_game} ${best_wall_engine} wall_ratio)
  message(STATUS "  the game's frame is ${cpu_ratio} x the engine's on main-thread CPU, ${wall_ratio} x on wall time")
endforeach()
remove_temporary_home()
