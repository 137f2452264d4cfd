# What the game's frame-rate benchmarks share (GameFrameRate.cmake and
# HeaviestStageAgainstBuild.cmake): the game's log texts and the heaviest
# stage's set-up as a given source tree has them, the data built as scripts/run
# lays it out with a given build's tools, and the checks that a run played the
# heaviest stage. Every function takes the source tree it reads, so that two
# builds of different commits are each set up from their own tree.
#
# The heaviest stage: the last stage of the last region (20 routes, every
# kind), entered from the boot level at frame 6 with the main menu's
# statistics set for it (its level, developer keys on: the key C held starts
# it with 10000 to spend) and its first wave as the level's only wave. The
# replay builds seven units, keeps the gun firing over the field and buys
# health, so that the player stands through the timed frames 150 to 1150 (the
# units stand by frame 118, the first enemy appears in frame 67).
include(${CMAKE_CURRENT_LIST_DIR}/../../../../Tests/Support/PlayerRunChecks.cmake)
set(ZORVA_HEAVIEST_STAGE_REPLAY ${CMAKE_CURRENT_LIST_DIR}/HeaviestStage.replay)
set(ZORVA_HEAVIEST_STAGE_LOAD_FRAME 6)
set(ZORVA_HEAVIEST_STAGE_FIRST 150)
set(ZORVA_HEAVIEST_STAGE_LAST 1150)

# game_log_names(<root> <prefix>)
# The tree's texts the runs look for, as <prefix>_<name>: appeared, placed
# (an enemy appearing, a unit built), level_over (a level's end starting),
# removed_live (before the live count of a removal), library_lines (what the
# resource library logs of a missing or undeclared request, which it is told
# to report; empty for a tree whose library logs neither), scene_0 and scene_heaviest (the first and the
# last stage scene) and heaviest_level (the last stage's level).
function(game_log_names root prefix)
  file(READ ${root}/Scripts/Flow/GameNames.json names)
  string(JSON appeared GET "${names}" names AppearanceLogPrefix)
  string(JSON placed GET "${names}" names PlacedLogPrefix)
  string(JSON level_over GET "${names}" names LevelEndLogTexts 0)
  string(JSON removed_live GET "${names}" names RemovedLogTexts 2)
  # The stage scenes: the framework's map names; the last region's last stage is level 6 n - 1.
  file(READ ${root}/Scripts/Framework/FrameworkNames.cs framework)
  if(NOT framework MATCHES "MapNames = {([^}]*)}")
    message(FATAL_ERROR "${root}/Scripts/Framework/FrameworkNames.cs has no MapNames")
  endif()
  string(REGEX MATCHALL "\"[^\"]+\"" map_names "${CMAKE_MATCH_1}")
  list(TRANSFORM map_names REPLACE "\"" "")
  list(LENGTH map_names regions)
  list(GET map_names 0 scene_0)
  list(GET map_names -1 scene_heaviest)
  math(EXPR heaviest_level "6 * ${regions} - 1")
  set(library_lines "")
  foreach(text MissingLibraryEntryLogPrefix UndeclaredLibraryRequestLogPrefix)
    if(framework MATCHES "${text} = \"([^\"]+)\"")
      list(APPEND library_lines "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  # A tree whose library logs its gaps only when asked is asked, for every run
  # that follows (a tree that always logs them ignores the variable).
  if(framework MATCHES "LibraryGapsVariable = \"([^\"]+)\"")
    set(ENV{${CMAKE_MATCH_1}} 1)
  endif()
  foreach(name appeared placed level_over removed_live library_lines scene_0 scene_heaviest heaviest_level)
    set(${prefix}_${name} "${${name}}" PARENT_SCOPE)
  endforeach()
endfunction()

# heaviest_stage_description(<root> <level> <out>)
# The tree's game description (Data/Game/Game.json) set up for the heaviest
# stage, level <level>: the main menu's statistics (the ones the stage adopts)
# at that level with the developer keys on; the stage's own statistics give
# that level a script of its first wave alone (the first of its wave file).
function(heaviest_stage_description root level out)
  file(READ ${root}/Data/Game/Game.json shipped)
  string(JSON files GET "${shipped}" files)
  object_index("${files}" level0 menu)
  string(JSON menu_objects GET "${shipped}" files ${menu} objects)
  object_index("${menu_objects}" statsB stats)
  string(JSON heaviest SET "${shipped}" files ${menu} objects ${stats} fields Level ${level})
  string(JSON heaviest SET "${heaviest}" files ${menu} objects ${stats} fields CheatMode 1)
  string(JSON stage_objects GET "${shipped}" templates stage objects)
  object_index("${stage_objects}" statsB stats)
  string(JSON scripts LENGTH "${stage_objects}" ${stats} fields LevelScripts)
  if(scripts LESS_EQUAL level)
    message(FATAL_ERROR "${root}/Data/Game/Game.json: the stage's statistics have no level script ${level}")
  endif()
  file(STRINGS ${root}/Data/Game/Waves/level${level}.txt waves REGEX "!")
  if(NOT waves)
    message(FATAL_ERROR "${root}/Data/Game/Waves/level${level}.txt holds no wave")
  endif()
  list(GET waves 0 first_wave)
  # The wave's line as a JSON text.
  string(REPLACE "\\" "\\\\" wave_text "${first_wave}")
  string(REPLACE "\"" "\\\"" wave_text "${wave_text}")
  string(JSON count LENGTH "${stage_objects}")
  string(JSON heaviest SET "${heaviest}" templates stage objects ${count}
         "{\"name\": \"benchmarkWave\", \"class\": \"TextAsset\",
           \"fields\": {\"m_Name\": \"BenchmarkWave\", \"m_Script\": \"${wave_text}\\n\"}}")
  string(JSON heaviest SET "${heaviest}" templates stage objects ${stats} fields LevelScripts ${level}
         [=[{"ref": "benchmarkWave"}]=])
  set(${out} "${heaviest}" PARENT_SCOPE)
endfunction()

# build_game_data(<root> <data tool> <description> <name> <work> <assembly>...)
# The description's data as scripts/run makes it, with that build's data tool
# and its managed assemblies, from the tree at <root> (the descriptions name
# files relative to it): the game's data and the built-in resources in
# <work>/<name>/Data.
function(build_game_data root tool description name work)
  file(WRITE ${work}/${name}.json "${description}")
  set(data ${work}/${name}/Data)
  set(managed "")
  foreach(assembly ${ARGN})
    list(APPEND managed --managed ${assembly})
  endforeach()
  execute_process(COMMAND ${tool} build ${work}/${name}.json ${data} ${managed}
                  WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(status EQUAL 0)
    execute_process(COMMAND ${tool} build Data/Descriptions/builtinResources.json ${data}
                    WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-data (${tool}) failed on the ${name} data (${status}): ${errors}")
  endif()
endfunction()

# run_player(<name> <what> <command...>): runs one player command with its
# command line written to WORK/<name>.command and its output to
# WORK/<name>.log; fails when the player exits with an error. Sets run_log,
# run_errors (its standard output and error) and run_what ("<what> (log: ...)").
function(run_player name what)
  set(command ${ARGN})
  string(REPLACE ";" " " shown "${command}")
  file(WRITE ${WORK}/${name}.command "${shown}\n")
  execute_process(COMMAND ${command} OUTPUT_VARIABLE log ERROR_VARIABLE errors RESULT_VARIABLE status)
  file(WRITE ${WORK}/${name}.log "${log}\n${errors}")
  set(what "${what} (log: ${WORK}/${name}.log)")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: zorva-player exited with ${status}")
  endif()
  set(run_log "${log}" PARENT_SCOPE)
  set(run_errors "${errors}" PARENT_SCOPE)
  set(run_what "${what}" PARENT_SCOPE)
endfunction()

# check_timed_frames(<what> <log> <start> <end> <scene> <prefix>)
# A run's log (standard output and error) before its figures count: no
# exception the script runtime printed, no resource asked for and missing from
# the scene's library or outside the game's declared requests (the texts of
# game_log_names <prefix>), the scene <scene> loaded before the timed frames
# (which lie between the positions <start> and <end> of the log) and no level
# loaded within them.
function(check_timed_frames what log start end scene prefix)
  if(log MATCHES "[A-Za-z]Exception: [^\n]*")
    message(FATAL_ERROR "${what}: ${CMAKE_MATCH_0}")
  endif()
  foreach(text ${${prefix}_library_lines})
    string(FIND "${log}" "${text}" at)
    if(NOT at EQUAL -1)
      string(SUBSTRING "${log}" ${at} 160 line)
      message(FATAL_ERROR "${what}: ${line}")
    endif()
  endforeach()
  string(SUBSTRING "${log}" 0 ${start} before)
  string(FIND "${before}" "\"${scene}\" loaded" loaded REVERSE)
  if(loaded EQUAL -1)
    message(FATAL_ERROR "${what}: the scene \"${scene}\" was not loaded before the timed frames")
  endif()
  math(EXPR length "${end} - ${start}")
  string(SUBSTRING "${log}" ${start} ${length} timed)
  if(timed MATCHES "\nlevel [0-9]+ \"([^\"]+)\" loaded")
    message(FATAL_ERROR "${what}: the level \"${CMAKE_MATCH_1}\" was loaded within the timed frames")
  endif()
endfunction()

# check_heaviest_stage_played(<what> <before> <timed> <prefix>)
# The heaviest stage in play: the seven units built in the log's part
# <before> the timed frames, enemies appearing and at least 15 live at once in
# its part of the <timed> frames, and the stage not ended within them (texts
# of game_log_names <prefix>).
function(check_heaviest_stage_played what before timed prefix)
  string(FIND "${timed}" "${${prefix}_appeared}" appeared)
  if(appeared EQUAL -1)
    message(FATAL_ERROR "${what}: no enemy appeared within the timed frames")
  endif()
  string(REGEX MATCHALL "${${prefix}_placed}" placed "${before}")
  list(LENGTH placed placed)
  if(placed LESS 7)
    message(FATAL_ERROR "${what}: ${placed} units built before the timed frames, not 7")
  endif()
  string(REGEX MATCHALL "${${prefix}_removed_live}[0-9]+" lives "${timed}")
  set(most 0)
  foreach(live ${lives})
    string(REPLACE "${${prefix}_removed_live}" "" live "${live}")
    if(live GREATER most)
      set(most ${live})
    endif()
  endforeach()
  if(most LESS 15)
    message(FATAL_ERROR "${what}: at most ${most} enemies live at once within the timed frames, not 15 or more")
  endif()
  string(FIND "${timed}" "${${prefix}_level_over}" over)
  if(NOT over EQUAL -1)
    message(FATAL_ERROR "${what}: the stage ended within the timed frames")
  endif()
endfunction()

# ratio(<a> <b> <out>): <a> / <b> with two decimals.
function(ratio a b out)
  math(EXPR hundredths "(200 * ${a} + ${b}) / (2 * ${b})")
  math(EXPR whole "${hundredths} / 100")
  math(EXPR cents "${hundredths} % 100")
  if(cents LESS 10)
    set(cents "0${cents}")
  endif()
  set(${out} "${whole}.${cents}" PARENT_SCOPE)
endfunction()
