# A stage played end to end on the game's data, entered from the boot level
# as a script would: stage scene 1 at level 7 with the developer keys on and a
# wave script of one wave. The developer key C, held from the first frame,
# starts the score at 10000; the replay opens the build tab, chooses the
# second unit kind and taps spot 3's marker, then goes back to the weapons and
# holds the stage's detonator. The log must show the touch on spot 3, the
# placement there with 9960 left, the detonator's highlight and blast, then,
# once the wave is over (and its pause), the stage left (out of the level, not
# defeated) and the map level loaded; no missing object, prefab or library
# entry, and no refused wave entry. The
# variant changes only level files: mainData and the built-in resources are
# those of the game's data in GAME_DATA (the fixture GameData), linked.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DENGINE_ASSEMBLY=<dll> -DPLUGIN_ASSEMBLY=<dll>
#         -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder> -DGAME_DATA=<folder> -P StageRunTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../../Tests/Support/TemporaryHome.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../../../Tests/Support/PlayerRunChecks.cmake)
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../../../.. ABSOLUTE)
set(data ${WORK}/Data)
file(MAKE_DIRECTORY ${data})

file(READ ${root}/Scripts/Flow/GameNames.json names)
foreach(name ResultsLevelName SpotNamePrefix TouchedLogPrefix PlacedLogPrefix PlacedScoreLogText ScriptMark
             MissingSceneObjectLogPrefix MissingPrefabLogText BadEntryLogPrefix)
  string(JSON ${name} GET "${names}" names ${name})
endforeach()
string(JSON walker GET "${names}" names WaveTypeNames 0)
string(JSON level_over GET "${names}" names LevelEndLogTexts 1)
# Stage scene 1: the second of the framework's map names.
file(READ ${root}/Scripts/Framework/FrameworkNames.cs framework)
# The resource library's lines for a request without its entry or outside the
# game's declared requests, which it logs in this run only.
report_library_gaps("${framework}")
string(REGEX MATCH "MapNames = { \"[^\"]+\", \"([^\"]+)\"" match "${framework}")
set(stage_scene "${CMAKE_MATCH_1}")


# The variant: the main menu's statistics (the first the run adopts, so the
# ones carried into the stage) at level 7 with the developer keys; the stage's
# own statistics, whose wave scripts the carried ones take over, give level 7
# a script of one wave: one walker that sets off after 2 s and gets through.
file(READ ${root}/Data/Game/Game.json game)
string(JSON files GET "${game}" files)
object_index("${files}" level0 menu)
string(JSON menu_objects GET "${game}" files ${menu} objects)
object_index("${menu_objects}" statsB stats)
string(JSON game SET "${game}" files ${menu} objects ${stats} fields Level 7)
string(JSON game SET "${game}" files ${menu} objects ${stats} fields CheatMode 1)
string(JSON stage_objects GET "${game}" templates stage objects)
object_index("${stage_objects}" statsB stats)
string(JSON game SET "${game}" templates stage objects ${stats} fields LevelScripts 7 [=[{"ref": "oneWave"}]=])
string(JSON count LENGTH "${stage_objects}")
set(wave "{\"name\": \"oneWave\", \"class\": \"TextAsset\", \"fields\": {\"m_Name\": \"OneWave\",
            \"m_Script\": \"\\\"2,${walker},0,30,7,10\\\" ${ScriptMark}\\n\"}}")
string(JSON game SET "${game}" templates stage objects ${count} "${wave}")
file(WRITE ${WORK}/StageRun.json "${game}")

# Spot 3's marker through the stage's camera: its pose and vertical field of
# view from the description, on the landscape surface of 480 x 320 pixels.
# Fixed-point arithmetic in millionths.
set(M 1000000)
function(to_fixed text out)
  string(REGEX MATCH "^(-?)([0-9]*)\\.?([0-9]*)" match "${text}")
  set(sign "${CMAKE_MATCH_1}")
  set(whole "${CMAKE_MATCH_2}")
  set(fraction "${CMAKE_MATCH_3}000000")
  string(SUBSTRING "${fraction}" 0 6 fraction)
  string(REGEX REPLACE "^0+([0-9])" "\\1" fraction "${fraction}")
  if(whole STREQUAL "")
    set(whole 0)
  endif()
  math(EXPR value "${whole} * 1000000 + ${fraction}")
  if(sign STREQUAL "-")
    math(EXPR value "0 - ${value}")
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()
object_index("${stage_objects}" coreT camera_transform)
object_index("${stage_objects}" coreC camera)
foreach(axis x y z)
  string(JSON value GET "${stage_objects}" ${camera_transform} fields m_LocalPosition ${axis})
  to_fixed(${value} c${axis})
endforeach()
foreach(axis x y z w)
  string(JSON value GET "${stage_objects}" ${camera_transform} fields m_LocalRotation ${axis})
  to_fixed(${value} q${axis})
endforeach()
string(JSON fov GET "${stage_objects}" ${camera} fields "field of view")
to_fixed(${fov} fov)
# tan of half the field of view, from the series of sine and cosine.
math(EXPR a "${fov} * 3141593 / 360 / ${M}")
math(EXPR a2 "${a} * ${a} / ${M}")
math(EXPR sine "${a} - ${a} * ${a2} / ${M} / 6 + ${a} * ${a2} / ${M} * ${a2} / ${M} / 120")
math(EXPR cosine "${M} - ${a2} / 2 + ${a2} * ${a2} / ${M} / 24 - ${a2} * ${a2} / ${M} * ${a2} / ${M} / 720")
math(EXPR tangent "${sine} * ${M} / ${cosine}")
# A world point (millionths) in pixels from the bottom left, rounded: its
# offset from the camera along the camera's right, up and forward axes (the
# columns of the rotation's matrix); half the height per unit of
# up / (forward x tangent), the same scale across.
function(project wx wy wz out_x out_y)
  math(EXPR px "${wx} - ${cx}")
  math(EXPR py "${wy} - ${cy}")
  math(EXPR pz "${wz} - ${cz}")
  math(EXPR xx "${qx} * ${qx} / ${M}")
  math(EXPR yy "${qy} * ${qy} / ${M}")
  math(EXPR zz "${qz} * ${qz} / ${M}")
  math(EXPR xy "${qx} * ${qy} / ${M}")
  math(EXPR xz "${qx} * ${qz} / ${M}")
  math(EXPR yz "${qy} * ${qz} / ${M}")
  math(EXPR xw "${qx} * ${qw} / ${M}")
  math(EXPR yw "${qy} * ${qw} / ${M}")
  math(EXPR zw "${qz} * ${qw} / ${M}")
  math(EXPR right "(${M} - 2 * (${yy} + ${zz})) * ${px} / ${M} + 2 * (${xy} + ${zw}) * ${py} / ${M}
                   + 2 * (${xz} - ${yw}) * ${pz} / ${M}")
  math(EXPR up "2 * (${xy} - ${zw}) * ${px} / ${M} + (${M} - 2 * (${xx} + ${zz})) * ${py} / ${M}
                + 2 * (${yz} + ${xw}) * ${pz} / ${M}")
  math(EXPR forward "2 * (${xz} + ${yw}) * ${px} / ${M} + 2 * (${yz} - ${xw}) * ${py} / ${M}
                     + (${M} - 2 * (${xx} + ${yy})) * ${pz} / ${M}")
  math(EXPR depth "${forward} * ${tangent} / ${M}")
  # Rounded to the nearest pixel (shifted positive first: division truncates).
  math(EXPR x "(1000 * 2 * ${depth} + 160 * 2 * ${right} + ${depth}) / (2 * ${depth}) - 760")
  math(EXPR y "(160 * 2 * ${depth} + 160 * 2 * ${up} + ${depth}) / (2 * ${depth})")
  set(${out_x} ${x} PARENT_SCOPE)
  set(${out_y} ${y} PARENT_SCOPE)
endfunction()
# Spot 3 of location 1 lies at (-89, 1, 204); a shown marker's box is 11.16
# units across. The stage camera frames it (with every other spot); should
# its centre ever fall just off the left edge, the tap goes to the marker's
# part in the screen's first column, level with its centre, when that part
# is at least 3 pixels wide.
project(-89000000 1000000 204000000 centre_x spot_y)
project(-83420000 1000000 204000000 edge_x edge_y)
set(spot_x ${centre_x})
if(spot_x LESS 1)
  set(spot_x 1)
endif()
math(EXPR room "${edge_x} - ${spot_x}")
if(room LESS 3 OR spot_y LESS 0 OR spot_y GREATER 319)
  message(FATAL_ERROR "spot 3's marker is not on the screen: centre (${centre_x}, ${spot_y}), edge ${edge_x}")
endif()
# The stage's detonator, placed in this stage's file beside its template.
object_index("${files}" level11 stage_file)
string(JSON stage_file_objects GET "${game}" files ${stage_file} objects)
object_index("${stage_file_objects}" detonator1 detonator)
object_index("${stage_file_objects}" detonator1T detonator_transform)
string(JSON detonator_name GET "${stage_file_objects}" ${detonator} fields m_Name)
string(JSON DetonatorPrefix GET "${names}" names DetonatorPrefix)
string(REPLACE "\${DetonatorPrefix}" "${DetonatorPrefix}" detonator_name "${detonator_name}")
foreach(axis x y z)
  string(JSON value GET "${stage_file_objects}" ${detonator_transform} fields m_LocalPosition ${axis})
  to_fixed(${value} d${axis})
endforeach()
project(${dx} ${dy} ${dz} detonator_x detonator_y)
if(detonator_x LESS 1 OR detonator_x GREATER 479 OR detonator_y LESS 1 OR detonator_y GREATER 319)
  message(FATAL_ERROR "the detonator is not on the screen: (${detonator_x}, ${detonator_y})")
endif()
# The replay: the developer key C (99) held from the start, the stage entered
# at frame 6; then the build tab (the display's (220, 101)), the second kind's
# button ((-158, -130)) and spot 3's marker; then the weapon tab ((220, 139))
# and the detonator held for a second.
file(WRITE ${WORK}/StageRun.replay "1 keydown 99\n40 began 0 460 261\n43 ended 0 460 261\n"
                                   "60 began 0 82 30\n63 ended 0 82 30\n"
                                   "80 began 0 ${spot_x} ${spot_y}\n83 ended 0 ${spot_x} ${spot_y}\n"
                                   "100 began 0 460 299\n103 ended 0 460 299\n"
                                   "120 began 0 ${detonator_x} ${detonator_y}\n150 ended 0 ${detonator_x} ${detonator_y}\n")

foreach(shared mainData "zorva default resources")
  if(NOT EXISTS "${GAME_DATA}/${shared}")
    message(FATAL_ERROR "the game's data lacks \"${shared}\" (zorva-player.ScriptsRun makes it in ${GAME_DATA})")
  endif()
  file(CREATE_LINK "${GAME_DATA}/${shared}" "${data}/${shared}" SYMBOLIC)
endforeach()
execute_process(COMMAND ${DATA_TOOL} build ${WORK}/StageRun.json ${data} --skip mainData
                        --managed ${ENGINE_ASSEMBLY} --managed ${PLUGIN_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed on the stage variant (${status}): ${errors}")
endif()

# The boot level has the main menu loaded by frame 6, and the menu's
# statistics are adopted; the replay's key goes down during start-up, before
# the stage is built.
execute_process(COMMAND ${PLAYER} --data ${data} --headless --frames 640 --frame-time 0.0333333333
                        --random-seed 1 --device-orientation 3 --replay ${WORK}/StageRun.replay
                        --load-level ${stage_scene} --at-frame 6 --print-input
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
set(log "${out}\n${errors}")
file(WRITE ${WORK}/player.log "${log}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${log}")
endif()

# The lines in this order: the touch and the placement on spot 3 with the
# score left, the stage left (the flags written before this line), the map
# level loaded.
set(at 0)
# The detonator held blinks into the stage's highlight, then blows up.
string(JSON DetonatorHighlightLogPrefix GET "${names}" names DetonatorHighlightLogPrefix)
string(JSON DetonatorBlownLogPrefix GET "${names}" names DetonatorBlownLogPrefix)
foreach(expected "${TouchedLogPrefix}${SpotNamePrefix}3\n" "${PlacedLogPrefix}${SpotNamePrefix}3${PlacedScoreLogText}9960\n"
                 "${DetonatorHighlightLogPrefix}${detonator_name}\n" "${DetonatorBlownLogPrefix}${detonator_name}\n"
                 "${level_over}\n" "\"${ResultsLevelName}\" loaded")
  string(SUBSTRING "${log}" ${at} -1 rest)
  string(FIND "${rest}" "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the log lacks \"${expected}\" (after the lines before it):\n${log}")
  endif()
  math(EXPR at "${at} + ${found}")
endforeach()
fail_on_log_text("stage run" "${log}" "${MissingSceneObjectLogPrefix}" "${MissingPrefabLogText}" "${BadEntryLogPrefix}"
                 "${MissingLibraryEntryLogPrefix}" "${UndeclaredLibraryRequestLogPrefix}")

# The pause after the wave lasts the stage's wave pause (taken over from the
# stage's own statistics): from the pause's first line to its second at least
# that many frames of 1/30 s pass. The player prints each frame's number
# before the frame's lines.
string(JSON wave_pause GET "${stage_objects}" ${stats} fields WavePause)
string(JSON pause_begun GET "${names}" names WavePauseLogTexts 0)
string(JSON pause_over GET "${names}" names WavePauseLogTexts 1)
function(frame_before text from out_frame out_at)
  string(SUBSTRING "${log}" ${from} -1 rest)
  string(FIND "${rest}" "${text}\n" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the stage run's log lacks \"${text}\":\n${log}")
  endif()
  math(EXPR at "${from} + ${found}")
  string(SUBSTRING "${log}" 0 ${at} before)
  string(REGEX MATCHALL "input frame [0-9]+:" frames "${before}")
  list(GET frames -1 last)
  string(REGEX REPLACE "[^0-9]" "" last "${last}")
  set(${out_frame} ${last} PARENT_SCOPE)
  set(${out_at} ${at} PARENT_SCOPE)
endfunction()
frame_before("${pause_begun}" 0 begun begun_at)
frame_before("${pause_over}" ${begun_at} over over_at)
to_fixed(${wave_pause} pause_fixed)
math(EXPR least "${pause_fixed} * 30 / ${M}")
math(EXPR lasted "${over} - ${begun}")
if(least LESS 1 OR lasted LESS least)
  message(FATAL_ERROR "the wave pause lasted ${lasted} frames (frame ${begun} to ${over}); the stage's ${wave_pause} s "
                      "are ${least} frames")
endif()
remove_temporary_home()
