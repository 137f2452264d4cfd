# The game from its first level, as scripts/run plays it without a display:
# the script (nothing built or installed by it) makes Data/Game in the work
# folder and plays 500 frames headless on a landscape 480 x 320 surface with a
# replayed tap at frame 300 (the intro's prompt); then the log (detail choice,
# the menu level loaded, the intro over, the menu's loop running), the detail
# preference in the preferences file, and the play button's label and frame
# in the last frame are checked.
# PART=run does only this; its data serves the other runs (the rest of this
# script and the stage run) as they are, so a test run builds the game's data once.
# Without PART, on the data folder DATA: a few frames on other models: the
# detail each stores and the name of the menu level it loads; the map level
# and stage 0's scene on their own (until its first info card shows); and the
# whole game played through stage 0 back to the map (read from the run of
# the first three stages in STAGES). No stage run may log a
# missing object, prefab or library entry, or a refused wave entry.
#   cmake -DBUILD_DIR=<build folder> -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player>
#         -DENGINE_ASSEMBLY=<dll> -DPLUGIN_ASSEMBLY=<dll> -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll>
#         -DWORK=<folder> [-DPART=run | -DDATA=<folder> -DSTAGES=<folder>] -P GameRunTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/TemporaryHome.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/PlayerRunChecks.cmake)
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
set(data ${WORK}/Data)
if(NOT PART STREQUAL "run")
  set(data ${DATA})
endif()

file(READ ${root}/Scripts/Flow/GameNames.json names)
foreach(name HighDetailLogText MenuLevelName LowDetailSuffix IntroEndLogText MenuLoopLogText HighDetailKey)
  string(JSON ${name} GET "${names}" names ${name})
endforeach()
foreach(name ResultsLevelName MapProgressLogText MapStageChosenLogText LoadingShownLogText StageRequestLogText)
  string(JSON ${name} GET "${names}" names ${name})
endforeach()
# Stage 0's scene: the first of the framework's map names.
file(READ ${root}/Scripts/Framework/FrameworkNames.cs framework)
string(REGEX MATCH "MapNames = { \"([^\"]+)\"" match "${framework}")
set(StageZeroScene "${CMAKE_MATCH_1}")

# A tap of a few frames in the middle of the screen (pixels from the bottom left).
file(WRITE ${WORK}/tap.replay "300 began 0 240 160\n306 ended 0 240 160\n")
# The play button at (-125, 58) is centred on (115, 102) from the top left and
# spans x 37 to 193 there: its label's centre, and a point inside its left edge.
set(label "115,218")
set(edge "42,218")

# Plays on the model (empty: the default one) and checks the detail it chose
# and stored, the menu level's load and the lines the log must hold.
function(play machine frames)
  file(REMOVE_RECURSE $ENV{ZORVA_HOME})
  file(MAKE_DIRECTORY $ENV{ZORVA_HOME})
  set(ENV{ZORVA_MACHINE} "${machine}")
  if(machine STREQUAL "")
    unset(ENV{ZORVA_MACHINE})
  endif()
  if(machine STREQUAL "")
    # scripts/run, headless whatever the session has.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY RUN_NO_BUILD=1
                            BUILD_DIR=${BUILD_DIR} RUN_OUT=${WORK} ${root}/scripts/run
                            --frame-time 0.0333333333 --random-seed 1 --pixels "${label};${edge}"
                    OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT EXISTS ${WORK}/last-frame.png)
      message(FATAL_ERROR "scripts/run wrote no picture of its last frame:\n${out}\n${errors}")
    endif()
  else()
    execute_process(COMMAND ${PLAYER} --data ${data} --headless --frames ${frames} --frame-time 0.0333333333
                            --random-seed 1 --device-orientation 3 --replay ${WORK}/tap.replay
                            --screenshot ${WORK}/last.png --pixels "${label};${edge}"
                    OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  endif()
  set(log "${out}\n${errors}")
  file(WRITE ${WORK}/player-${frames}.log "${log}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-player (${machine}) exited with ${status}:\n${log}")
  endif()
  set(menu_level "${MenuLevelName}")
  set(detail_line "${HighDetailLogText}")
  set(detail_value 01)
  if(NOT machine MATCHES "^(|iPhone3,1|iPad1,1|iPad2,1)$")
    set(menu_level "${MenuLevelName}${LowDetailSuffix}")
    set(detail_line "${LowDetailSuffix}")
    set(detail_value 00)
  endif()
  foreach(expected "${detail_line}" "\"${menu_level}\" loaded" ${ARGN})
    string(FIND "${log}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the log (${machine}) lacks \"${expected}\":\n${log}")
    endif()
  endforeach()
  # The stored detail: the key's bytes, then its 64-bit little-endian value
  # (scripts/run keeps the player's home in its output folder).
  set(home $ENV{ZORVA_HOME})
  if(machine STREQUAL "")
    set(home ${WORK}/player)
  endif()
  file(READ ${home}/Library/Preferences/dravenmoor.defaults store HEX)
  string(HEX "${HighDetailKey}" key_hex)
  string(FIND "${store}" "${key_hex}${detail_value}00000000000000" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the preferences (${machine}) do not hold ${HighDetailKey} = ${detail_value}: ${store}")
  endif()
  set(log "${log}" PARENT_SCOPE)
endfunction()

if(PART STREQUAL "run")
  play("" 500 "${IntroEndLogText}" "${MenuLoopLogText}")
  # Atlas placeholder colour of frame k (5-6-5 steps widened to 8 bits); the
  # play button is frame 5 of the menu sheet, its label's words drawn over it.
  placeholder_colour(5 colour)
  placeholder_label_colour(5 words)
  foreach(point_colour "${label}=${words}=label" "${edge}=${colour}=frame")
    string(REPLACE "=" ";" point_colour "${point_colour}")
    list(GET point_colour 0 point)
    list(GET point_colour 1 expected)
    list(GET point_colour 2 what)
    if(NOT log MATCHES "pixel ${point}: ${expected}\n")
      string(REGEX MATCH "pixel ${point}: [0-9 ]+" seen "${log}")
      message(FATAL_ERROR "the play button's ${what} colour is not at ${point}: expected ${expected}, ${seen}")
    endif()
  endforeach()
  remove_temporary_home()
  return()
endif()
if(NOT IS_DIRECTORY "${data}")
  message(FATAL_ERROR "no game data in \"${data}\": zorva-player.ScriptsRun makes it")
endif()

# The orientation manager's lines: its start, the cameras handed to it, one
# of them gone (printed every frame), a level's own manager giving way to the
# one kept from an earlier level.
file(READ ${root}/Scripts/Framework/OrientationManager.cs orientation_source)
foreach(text AnglesSet CamerasSet MissingCamera GivesWay)
  string(REGEX MATCH "${text} = \"([^\"]+)\"" match "${orientation_source}")
  if(CMAKE_MATCH_1 STREQUAL "")
    message(FATAL_ERROR "OrientationManager.cs has no text ${text}")
  endif()
  set(Orientation${text}Text "${CMAKE_MATCH_1}")
endforeach()
string(JSON NoOrientationLogText GET "${names}" names NoOrientationLogText)
# The resource library's lines for a request it has no entry for and for one
# the game does not declare, whatever call or built name asked (reported in
# these runs only).
report_library_gaps("${framework}")

# Lines that no stage run may log: a missing scene object or library entry,
# an effect prefab missing from the library, a library request without its
# entry or outside the game's declared requests, a refused wave entry, a camera handed to the orientation manager gone.
foreach(name MissingSceneObjectLogPrefix MissingPrefabLogText BadEntryLogPrefix InfoCardLogText)
  string(JSON ${name} GET "${names}" names ${name})
endforeach()
function(check_clean_log what log)
  # "couldn't be found": the script host missing a class or method the engine needs;
  # "OpenGLES error": a GL call the shell or the engine made was refused.
  fail_on_log_text("${what}" "${log}" "${MissingSceneObjectLogPrefix}" "${MissingPrefabLogText}" "${BadEntryLogPrefix}"
                   "couldn't be found" "OpenGLES error" "${OrientationMissingCameraText}" "${MissingLibraryEntryLogPrefix}"
                   "${UndeclaredLibraryRequestLogPrefix}")
endfunction()
# The map level entered from the boot level (the level switch at frame 20, as
# the main menu's play button does), with replayed taps: one that skips the
# first entry's credits, region 0's button, the panel's play, the briefing's
# start; the log must show the stages reached (0), the loading screen and the
# request of stage 0's scene.
file(REMOVE_RECURSE $ENV{ZORVA_HOME})
file(MAKE_DIRECTORY $ENV{ZORVA_HOME})
unset(ENV{ZORVA_MACHINE})
file(WRITE ${WORK}/map.replay "200 began 0 240 160\n203 ended 0 240 160\n240 began 0 89 230\n243 ended 0 89 230\n"
                              "280 began 0 423 30\n283 ended 0 423 30\n320 began 0 410 31\n323 ended 0 410 31\n")
execute_process(COMMAND ${PLAYER} --data ${data} --headless --frames 480 --frame-time 0.0333333333 --random-seed 1
                        --device-orientation 3 --replay ${WORK}/map.replay --load-level ${ResultsLevelName}
                        --at-frame 20
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
set(log "${out}\n${errors}")
file(WRITE ${WORK}/player-map.log "${log}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player (map level) exited with ${status}:\n${log}")
endif()
foreach(expected "${MapProgressLogText}0\n" "\"${ResultsLevelName}\" loaded" "${MapStageChosenLogText}0\n"
                 "${LoadingShownLogText}" "${StageRequestLogText}${StageZeroScene}\n")
  string(FIND "${log}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the map level's log lacks \"${expected}\":\n${log}")
  endif()
endforeach()
# The map level has its orientation manager: between the main menu and the
# stage's request it starts and its cameras are handed over, and no level
# says it has none; no camera it was handed goes missing when the stage loads.
string(FIND "${log}" "\"${MenuLevelName}\" loaded" map_from)
string(FIND "${log}" "${StageRequestLogText}${StageZeroScene}\n" map_to)
math(EXPR map_length "${map_to} - ${map_from}")
string(SUBSTRING "${log}" ${map_from} ${map_length} map_part)
foreach(expected "${OrientationAnglesSetText}" "${OrientationCamerasSetText}")
  string(FIND "${map_part}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the map level's orientation manager does not log \"${expected}\":\n${map_part}")
  endif()
endforeach()
fail_on_log_text("map level" "${map_part}" "${NoOrientationLogText}")
fail_on_log_text("map level" "${log}" "${OrientationMissingCameraText}")

# Stage 0's scene loaded straight from the boot level at level 3 (the
# statistics' default): after its controller has built the level (frame 12),
# the full health bar (frame 65 of the shared character sheet) and the pause
# button's face (frame 26) show at the points (240, 302) and (10, 22) from the
# top-left; the player counts rows from the bottom, so they are rows 17 and
# 297. By frame 100 the first wave's info card has paused the game behind the
# overlay cameras.
execute_process(COMMAND ${PLAYER} --data ${data} --headless --frames 100 --frame-time 0.0333333333 --random-seed 1
                        --device-orientation 3 --load-level ${StageZeroScene} --at-frame 2
                        --screenshot ${WORK}/stage.png --pixels "240,17;10,297" --pixels-at 12
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
set(log "${out}\n${errors}")
file(WRITE ${WORK}/player-stage.log "${log}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player (stage scene) exited with ${status}:\n${log}")
endif()
placeholder_colour(65 full_bar)
placeholder_colour(26 pause_face)
foreach(expected "pixel 240,17: ${full_bar}\n" "pixel 10,297: ${pause_face}\n" "${InfoCardLogText}")
  string(FIND "${log}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the stage scene's run lacks \"${expected}\":\n${log}")
  endif()
endforeach()
check_clean_log("stage scene" "${log}")

# The whole game in one run from the boot level, on the default model: the
# run of the meadow's first three stages (ThreeStages.replay, played once by
# zorva-player.ThreeStagesPlay into the folder STAGES, whose log, sound and
# preferences are read here): the intro's tap, the menu's play, the credits
# skipped, region 0, the panel's play (stage 0), the briefing's start; in
# stage 0 touches held for a second at a time until its last wave has ended;
# the map then shows the results, read at frame 2980: the medal at (396, 125)
# from the top left in the colour of the medal sheet's frame 4 (no life lost).
# A tap on the results' next button leaves the level at 1, which the panel's
# play then reports; the preferences hold stage 0's results and stage 1's
# start state.
foreach(name LevelEndLogTexts StageStatPrefix StageLivesSuffix StageEnemiesDownSuffix StageEscapesSuffix
             StartLivesSuffix StartScoreSuffix)
  string(JSON ${name} GET "${names}" names ${name})
endforeach()
string(JSON level_back GET "${LevelEndLogTexts}" 1)
if(NOT EXISTS ${STAGES}/whole.log OR NOT EXISTS ${STAGES}/whole.wav OR NOT EXISTS ${STAGES}/dravenmoor.defaults)
  message(FATAL_ERROR "no run of the whole game in \"${STAGES}\": zorva-player.ThreeStagesPlay plays it")
endif()
file(READ ${STAGES}/whole.log log)
placeholder_colour(4 medal)
# The map's log in order: stage 0 chosen, its scene requested, the stage's own
# orientation manager giving way to the map's, the stage's end back to the
# map, the map's own manager giving way to the one kept, the results' medal,
# then stage 1 chosen.
set(from 0)
foreach(expected "${MapStageChosenLogText}0\n" "${StageRequestLogText}${StageZeroScene}\n"
                 "${OrientationGivesWayText}" "${level_back}\n" "${OrientationGivesWayText}"
                 "\"${ResultsLevelName}\" loaded" "${MapStageChosenLogText}1\n")
  string(SUBSTRING "${log}" ${from} -1 rest)
  string(FIND "${rest}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the whole game's log lacks \"${expected}\" (in order):\n${log}")
  endif()
  math(EXPR from "${from} + ${at} + 1")
endforeach()
check_clean_log("whole game" "${log}")
if(NOT log MATCHES "pixel 396,195 of frame 2980: ${medal}\n")
  string(REGEX MATCH "pixel 396,195 of frame 2980: [0-9 ]+" seen "${log}")
  message(FATAL_ERROR "the results' medal is not the one of no life lost: expected ${medal}, ${seen}")
endif()
# The sound of stage 0 (from the briefing's start at frame 740 to the last held
# touch, frame 2744; frame k at k / 30 s): its peak under 0.6 of full scale;
# while the first touch holds the gun's fire (frames 870 to 900) at least a
# quarter of full scale (the music alone stays far under that) and louder than
# the music alone just after it (frames 905 to 920).
function(sound_peak from to out)
  execute_process(COMMAND ${DATA_TOOL} sound-level ${STAGES}/whole.wav ${from} ${to}
                  OUTPUT_VARIABLE level ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT level MATCHES "^peak ([0-9.]+) ")
    message(FATAL_ERROR "zorva-data sound-level ${from} ${to} failed (${status}): ${level}${errors}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
sound_peak(24.6667 91.4667 stage_peak)
sound_peak(29.0 30.0 firing_peak)
sound_peak(30.1667 30.6667 music_peak)
if(NOT stage_peak LESS 0.6)
  message(FATAL_ERROR "stage 0's sound peaks at ${stage_peak} of full scale, not under 0.6")
endif()
if(firing_peak LESS 0.25 OR NOT firing_peak GREATER music_peak)
  message(FATAL_ERROR "the gun's fire is not heard: peak ${firing_peak} while firing, ${music_peak} without")
endif()
# Named values are stored as texts: the key's length and bytes, then the value's
# (a key alone: only that it is there).
file(READ ${STAGES}/dravenmoor.defaults store HEX)
foreach(pair "${StageStatPrefix}0${StageLivesSuffix}=0" "${StageStatPrefix}0${StageEscapesSuffix}=0"
             "${StageStatPrefix}0${StageEnemiesDownSuffix}=6" "${StageStatPrefix}1${StartLivesSuffix}=5"
             "${StageStatPrefix}1${StartScoreSuffix}")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 key)
  list(LENGTH pair parts)
  string(HEX "${key}" key_hex)
  set(value_hex "")
  if(parts EQUAL 2)
    list(GET pair 1 value)
    string(HEX "${value}" value_hex)
    set(value_hex "01000000${value_hex}")
  endif()
  string(FIND "${store}" "${key_hex}${value_hex}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the preferences lack ${key} ${value_hex}: ${store}")
  endif()
endforeach()

# The default model is "iPhone3,1".
foreach(machine "iPad1,1" "iPad2,1" "iPod4,1" "Unknown9,9")
  play("${machine}" 5)
endforeach()
remove_temporary_home()
