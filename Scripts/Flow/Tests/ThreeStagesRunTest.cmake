# The meadow's first three stages in one headless run from the boot level, as
# a person plays them with the mouse (fixed seed and frame time, the taps of
# ThreeStages.replay at a person's pace, the screen probe on). Checked:
#   - the unit and health buttons' prices (their placeholder labels) are the
#     prices the game takes;
#   - stages 0, 1 and 2 are chosen, played and left for their results in
#     turn, and stage 0 is won without a life lost and with its six walkers
#     downed;
#   - in stage 1 a heavy walker is downed before any unit stands (so by the
#     gun), then a gun unit is built on a spot; in stage 2 that unit (carried
#     over) is upgraded;
#   - the log gives the money after every kill, pickup and purchase, and it
#     adds up across the three stages: each kill adds its worth, a unit takes
#     its price, an upgrade takes something, and a stage starts with the
#     money the one before ended with;
#   - every enemy downed leaves the field within the slowest fall of these
#     stages (a heavy walker's death clip at its speed and the blink), the
#     last one of a wave too: where it fell the field shows the ground again;
#     each of stage 0's six downs paid;
#   - the shots of the touches at the field's four corners pass within 4
#     pixels of the gun's aim point there;
#   - the side panel's tabs' words (Arms, Units) are as tall as the game's
#     body text and at least 4.5:1 against their tabs, as are the gun unit's
#     price label, the Bomb button's word and the results' Next;
#   - the heat gauge's bar shows while the gun fires hot and is gone before
#     it fires and once it has cooled, and a spot's pad shows its colour once
#     a unit is picked (read at the frames the timeline marks);
#   - stage 2's bonus drop, never tapped, brings its card when it lands and
#     is collected by a shot that passes over it;
#   - no missing object, prefab or library entry, and no refused wave entry.
# The timeline marks its frames on lines "#@ <what> <frame>...".
# The frames are played once, with PART=play (the fixture
# zorva-player.ThreeStagesPlay): its outputs in WORK (the log whole.log, the
# sound whole.wav, the preferences dravenmoor.defaults) serve these checks,
# run without PART on that folder (PLAYED), and the whole game's checks of
# zorva-player.GameRun and zorva-player.StageArt, which read stage 0 and the
# way back to the map in them rather than playing those frames again.
#   cmake -DPLAYER=<zorva-player> -DDATA=<folder> -DWORK=<folder> -DPART=play -P ThreeStagesRunTest.cmake
#   cmake -DPLAYED=<that folder> -P ThreeStagesRunTest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/PlayerRunChecks.cmake)
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
file(READ ${root}/Scripts/Flow/GameNames.json names)
foreach(name ScreenProbeKey ScreenProbeLogPrefix MapStageChosenLogText ResultsLevelName StageStatPrefix InfoCardLogText
             StageLivesSuffix StageEscapesSuffix StageEnemiesDownSuffix MoneyLogPrefix
             MissingSceneObjectLogPrefix MissingPrefabLogText BadEntryLogPrefix)
  string(JSON ${name} GET "${names}" names ${name})
endforeach()
string(JSON level_back GET "${names}" names LevelEndLogTexts 1)
string(JSON after_kill GET "${names}" names MoneyLogTexts 0)
string(JSON after_upgrade GET "${names}" names MoneyLogTexts 1)
string(JSON after_pickup GET "${names}" names MoneyLogTexts 6)
string(JSON after_building GET "${names}" names MoneyLogTexts 7)
string(JSON heavy_prefix GET "${names}" names KindNamePrefixes 2)
set(probe "${ScreenProbeLogPrefix}")

# The timeline and its marks.
set(replay ${CMAKE_CURRENT_LIST_DIR}/ThreeStages.replay)
file(STRINGS ${replay} timeline)
foreach(line ${timeline})
  if(line MATCHES "^#@ ([a-z-]+) (.*)$")
    string(REPLACE "-" "_" mark "${CMAKE_MATCH_1}")
    string(REPLACE " " ";" mark_${mark} "${CMAKE_MATCH_2}")
  endif()
endforeach()
foreach(mark frames heat_gauge heat_cold heat_hot heat_cooled corners fallen spot_pad tabs sell_price wave_caption)
  if(NOT DEFINED mark_${mark})
    message(FATAL_ERROR "ThreeStages.replay has no mark \"#@ ${mark}\"")
  endif()
endforeach()
list(GET mark_heat_gauge 0 gauge_point)
list(GET mark_fallen 0 fallen_frame)
list(GET mark_fallen 1 fallen_point)
list(GET mark_spot_pad 0 pad_frame)
list(GET mark_spot_pad 1 pad_point)
list(GET mark_tabs 0 tabs_frame)
list(GET mark_tabs 1 units_tab_point)
list(GET mark_tabs 2 weapons_tab_point)
list(GET mark_sell_price 0 sell_shown_frame)
list(GET mark_sell_price 1 sell_gone_frame)
list(GET mark_sell_price 2 sell_point)
list(GET mark_wave_caption 0 caption_frame)
list(GET mark_wave_caption 1 caption_ink_point)
list(GET mark_wave_caption 2 caption_backing_point)
# On stage 1's results (frame 2980), the first row's label "Cleared": the C's
# stem, the open inside of the C, the l's top and foot (a cap's height apart).
set(results_points "46,242;50,242;55,246;55,239")
# Its Next button at the bottom right: the N's left stem at its top and its
# foot (10 rows, as tall as the body text) and the button's fill beside it.
set(next_points "385,29;385,20;375,25")
# The gun unit's button in the bottom-left corner, with Units chosen: the G
# of its label, at the top and the foot of the letter (10 rows, as tall as
# the game's body text: a capital of the body font at the guide's and the
# credits' scale spans 9), and the button's fill beside it.
set(unit_label_points 18,53 18,44 10,48)
# The two tabs' words at the top right, as tall as the body text too: the A
# of "Arms" at its apex and its left foot (9 rows), the U of "Units" at the
# top and the foot of its left stem (9 rows); each read against its tab's
# fill at the tab points above.
set(tab_label_points 447,303 445,295 444,265 445,257)
# Once the panel closed in stage 2 (Arms chosen), the Bomb button at the left
# edge: the B's stem at its top and foot (10 rows) and the button's fill.
set(bomb_label_points 9,34 9,25 5,30)
set(extra_points ${units_tab_point} ${weapons_tab_point} ${sell_point} ${caption_ink_point} ${caption_backing_point}
                 ${unit_label_points} ${tab_label_points} ${bomb_label_points})

# The run, with the probe on, reading the heat gauge's point and the fallen
# walker's point at the frames the timeline marks, and for zorva-player.GameRun
# the results' medal at frame 2980 and the sound; sets log and, for each frame
# k, pixels_<k> (the gauge's colour, then the other's).
set(read_frames ${mark_heat_cold} ${mark_heat_hot} ${mark_heat_cooled} ${fallen_frame} ${pad_frame} ${tabs_frame}
                ${sell_shown_frame} ${sell_gone_frame} ${caption_frame})
if(PART STREQUAL "play")
  file(REMOVE_RECURSE ${WORK})
  include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/TemporaryHome.cmake)
  if(NOT IS_DIRECTORY "${DATA}")
    message(FATAL_ERROR "no game data in \"${DATA}\": zorva-player.ScriptsRun makes it")
  endif()
  # The resource library's lines for a request without its entry or outside
  # the game's declared requests, which it logs in this run only.
  file(READ ${root}/Scripts/Framework/FrameworkNames.cs framework)
  report_library_gaps("${framework}")
  file(REMOVE_RECURSE $ENV{ZORVA_HOME})
  file(MAKE_DIRECTORY $ENV{ZORVA_HOME})
  list(TRANSFORM read_frames PREPEND "--pixels-at;" OUTPUT_VARIABLE read_options)
  list(JOIN extra_points ";" extra_pixels)
  execute_process(COMMAND ${PLAYER} --data ${DATA} --headless --frames ${mark_frames} --frame-time 0.0333333333
                          --random-seed 1 --device-orientation 3 --replay ${replay}
                          --set-pref 5:${ScreenProbeKey}=1 --pixels "${gauge_point};${fallen_point};${pad_point};${extra_pixels}"
                          ${read_options} --pixels "396,195;${results_points};${next_points}" --pixels-at 2980
                          --audio-out ${WORK}/whole.wav --audio-rate 22050
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  file(WRITE ${WORK}/whole.log "${out}\n${errors}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-player exited with ${status}: see ${WORK}/whole.log")
  endif()
  file(COPY_FILE $ENV{ZORVA_HOME}/Library/Preferences/dravenmoor.defaults ${WORK}/dravenmoor.defaults)
  remove_temporary_home()
  return()
endif()
set(whole_log ${PLAYED}/whole.log)
if(NOT EXISTS ${whole_log} OR NOT EXISTS ${PLAYED}/dravenmoor.defaults)
  message(FATAL_ERROR "no run of the three stages in \"${PLAYED}\": zorva-player.ThreeStagesPlay plays it")
endif()
file(READ ${whole_log} log)
file(READ ${root}/Scripts/Framework/FrameworkNames.cs framework)
report_library_gaps("${framework}")
foreach(frame ${read_frames})
  set(pixels_${frame} "")
  foreach(point ${gauge_point} ${fallen_point} ${pad_point} ${extra_points})
    if(NOT log MATCHES "pixel ${point} of frame ${frame}: ([0-9]+ [0-9]+ [0-9]+)\n")
      message(FATAL_ERROR "the run read no pixel at ${point} of frame ${frame}")
    endif()
    list(APPEND pixels_${frame} "${CMAKE_MATCH_1}")
  endforeach()
endforeach()

# The prices written on the buttons are the ones the game charges.
file(READ ${root}/Scripts/Generated/Atlases/Group145.json hud_sheet)
file(READ ${root}/Scripts/Framework/PlayerStats.cs stats_source)
foreach(pair "Gun unit=UpgradePrice1" "Slow unit=UpgradePrice2" "Mortar=UpgradePrice3" "Health=UpgradePrice4")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 label)
  list(GET pair 1 field)
  if(NOT stats_source MATCHES "public int ${field} = ([0-9]+);")
    message(FATAL_ERROR "PlayerStats.cs has no ${field}")
  endif()
  set(price ${CMAKE_MATCH_1})
  string(REGEX MATCHALL "\"label\": \"${label} \\$[0-9]+\"" labels "${hud_sheet}")
  list(LENGTH labels count)
  if(count LESS 2)
    message(FATAL_ERROR "the HUD sheet's ${label} buttons carry no price: ${labels}")
  endif()
  foreach(text ${labels})
    if(NOT text STREQUAL "\"label\": \"${label} $${price}\"")
      message(FATAL_ERROR "a button reads ${text}, but the game charges ${price} (${field})")
    endif()
  endforeach()
endforeach()

# The lines that the checks below read, picked out of the run's log (the probe
# writes some twenty lines a frame).
file(STRINGS ${whole_log} dying REGEX "^${probe}[0-9]+ state 13 ")
file(STRINGS ${whole_log} money_lines REGEX "^${MoneyLogPrefix}-?[0-9]+ after ")
file(STRINGS ${whole_log} gun_lines REGEX "^${probe}[0-9]+ (aim|shot) ")

fail_on_log_text("three stages' run" "${log}" "${MissingSceneObjectLogPrefix}" "${MissingPrefabLogText}"
                 "${BadEntryLogPrefix}" "couldn't be found" "${MissingLibraryEntryLogPrefix}"
                 "${UndeclaredLibraryRequestLogPrefix}")

# The stages in turn: each chosen, then left for the results on the map. A
# stage's part of the log runs to its results (to the log's end when they
# are missing, so that the checks of the stages before come first).
string(LENGTH "${log}" log_length)
set(from 0)
set(missing "")
foreach(stage 0 1 2)
  foreach(expected "${MapStageChosenLogText}${stage}\n" "${level_back}\n" "\"${ResultsLevelName}\" loaded")
    string(SUBSTRING "${log}" ${from} -1 rest)
    string(FIND "${rest}" "${expected}" at)
    if(at EQUAL -1 AND missing STREQUAL "")
      set(missing "stage ${stage}: the log lacks \"${expected}\" (in order)")
    endif()
    if(missing STREQUAL "")
      math(EXPR from "${from} + ${at} + 1")
    else()
      set(from ${log_length})
    endif()
  endforeach()
  set(stage_end_${stage} ${from})
endforeach()

# Stage 0: each of its six downs paid, and its tallies stored for the
# region's panel: no life lost, no escape, six downed.
string(SUBSTRING "${log}" 0 ${stage_end_0} rest)
set(paid 0)
string(FIND "${rest}" "${after_kill}" at)
while(NOT at EQUAL -1)
  math(EXPR paid "${paid} + 1")
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${rest}" ${at} -1 rest)
  string(FIND "${rest}" "${after_kill}" at)
endwhile()
if(NOT paid EQUAL 6)
  message(FATAL_ERROR "stage 0 paid ${paid} of its six downs")
endif()
file(READ ${PLAYED}/dravenmoor.defaults store HEX)
foreach(pair "${StageLivesSuffix}=0" "${StageEscapesSuffix}=0" "${StageEnemiesDownSuffix}=6")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 suffix)
  list(GET pair 1 value)
  string(HEX "${StageStatPrefix}0${suffix}" key_hex)
  string(HEX "${value}" value_hex)
  string(FIND "${store}" "${key_hex}01000000${value_hex}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "stage 0's ${suffix} is not ${value} in the preferences")
  endif()
endforeach()

# Stage 1: a heavy walker falls (its first dying frame) before the first unit
# is built; stage 2: the unit's upgrade.
math(EXPR stage1_length "${stage_end_1} - ${stage_end_0}")
string(SUBSTRING "${log}" ${stage_end_0} ${stage1_length} stage1)
string(FIND "${stage1}" " state 13 ${heavy_prefix}" heavy_at)
string(FIND "${stage1}" "${after_building}" built_at)
if(heavy_at EQUAL -1 OR built_at EQUAL -1 OR NOT heavy_at LESS built_at)
  message(FATAL_ERROR "stage 1 does not down a heavy walker (at ${heavy_at}) before a unit is built (at ${built_at})")
endif()
if(NOT missing STREQUAL "")
  message(FATAL_ERROR "${missing}")
endif()
string(SUBSTRING "${log}" ${stage_end_1} -1 stage2)
string(FIND "${stage2}" "${after_upgrade}" upgraded_at)
if(upgraded_at EQUAL -1)
  message(FATAL_ERROR "no unit is upgraded in stage 2")
endif()

# Stage 2's bonus drop, which its wave waits for: the replay never taps the
# crate. When it lands its card is logged (the first drop of this fresh
# player), and a shot that passes over it collects it before the results.
string(JSON landed GET "${names}" names DropLandedLogPrefix)
string(JSON by_shot GET "${names}" names DropCollectedLogTexts 1)
file(READ ${root}/Scripts/Controller/SequencesPanels.cs panels_source)
if(NOT panels_source MATCHES "DropCard = ([0-9]+);")
  message(FATAL_ERROR "SequencesPanels.cs has no DropCard")
endif()
set(drop_card "${InfoCardLogText}${CMAKE_MATCH_1}\n")
math(EXPR stage2_length "${stage_end_2} - ${stage_end_1}")
string(SUBSTRING "${log}" ${stage_end_1} ${stage2_length} drop_part)
set(from_drop "")
foreach(expected "${landed}" "${drop_card}" "${by_shot}")
  string(FIND "${drop_part}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "stage 2's log lacks \"${expected}\" before its results (after \"${from_drop}\")")
  endif()
  string(SUBSTRING "${drop_part}" ${at} -1 drop_part)
  set(from_drop "${expected}")
endforeach()

# The money adds up, line after line, over the three stages.
string(REGEX MATCH "public int UpgradePrice1 = ([0-9]+);" price "${stats_source}")
set(gun_unit_price ${CMAKE_MATCH_1})
set(money 0)
set(kills 0)
foreach(line ${money_lines})
  if(NOT line MATCHES "^${MoneyLogPrefix}(-?[0-9]+)( after [a-z ]+)(.*)$")
    message(FATAL_ERROR "a money line of another form: \"${line}\"")
  endif()
  set(now ${CMAKE_MATCH_1})
  set(what "${CMAKE_MATCH_2}")
  set(detail "${CMAKE_MATCH_3}")
  if(what STREQUAL after_kill OR what STREQUAL after_pickup)
    math(EXPR expected "${money} + ${detail}")
    math(EXPR kills "${kills} + 1")
  elseif(what STREQUAL after_building)
    # A gun unit, the kind this replay builds.
    math(EXPR expected "${money} - ${gun_unit_price}")
  elseif(what STREQUAL after_upgrade)
    if(NOT now LESS money)
      message(FATAL_ERROR "an upgrade took nothing: ${money} before, \"${line}\"")
    endif()
    set(expected ${now})
  else()
    message(FATAL_ERROR "a money line this replay does not make: \"${line}\"")
  endif()
  if(NOT now EQUAL expected)
    message(FATAL_ERROR "the money does not add up: ${money}, then \"${line}\" (expected ${expected})")
  endif()
  set(money ${now})
endforeach()
if(kills LESS 20)
  message(FATAL_ERROR "only ${kills} kills paid over the three stages:\n${money_lines}")
endif()

# Every enemy downed leaves the field within the slowest fall: a heavy
# walker's death clip at its speed and the blink, 105 frames.
set(fall_limit 105)
set(start "")
set(last "")
set(current "")
foreach(line ${dying} "${probe}0 state 13 end 0 0")
  string(REGEX MATCH "^${probe}([0-9]+) state 13 ([^ ]+) " match "${line}")
  set(frame ${CMAKE_MATCH_1})
  set(who ${CMAKE_MATCH_2})
  math(EXPR next "${last} + 1")
  if(NOT who STREQUAL current OR NOT frame EQUAL next)
    if(NOT current STREQUAL "")
      math(EXPR lasted "${last} - ${start}")
      if(lasted GREATER fall_limit)
        message(FATAL_ERROR "${current}, downed at frame ${start}, stayed on the field until frame ${last}")
      endif()
    endif()
    set(current ${who})
    set(start ${frame})
  endif()
  set(last ${frame})
endforeach()

# The corners: during each corner's touch and the shots' flight after it, a
# shot's step (its positions in two frames in a row) passes within 4 pixels
# of the aim point logged while the gun fired.
function(near_segment px py ax ay bx by out)
  math(EXPR dx "${bx} - ${ax}")
  math(EXPR dy "${by} - ${ay}")
  math(EXPR length2 "${dx} * ${dx} + ${dy} * ${dy}")
  math(EXPR along "(${px} - ${ax}) * ${dx} + (${py} - ${ay}) * ${dy}")
  math(EXPR cross "${dx} * (${py} - ${ay}) - ${dy} * (${px} - ${ax})")
  set(${out} FALSE PARENT_SCOPE)
  if(length2 GREATER 0 AND along GREATER_EQUAL 0 AND along LESS_EQUAL length2)
    math(EXPR limit "16 * ${length2}")
    math(EXPR cross2 "${cross} * ${cross}")
    if(cross2 LESS_EQUAL limit)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()
foreach(corner ${mark_corners})
  math(EXPR corner_end "${corner} + 50")
  set(aim_point "")
  set(shots "")
  foreach(line ${gun_lines})
    if(NOT line MATCHES "^${probe}([0-9]+) (aim|shot) (-?[0-9]+) (-?[0-9]+)$")
      continue()
    endif()
    set(frame ${CMAKE_MATCH_1})
    if(frame GREATER corner_end)
      break()
    endif()
    if(frame LESS corner)
      continue()
    endif()
    if(CMAKE_MATCH_2 STREQUAL "aim" AND aim_point STREQUAL "")
      set(aim_point ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
    elseif(CMAKE_MATCH_2 STREQUAL "shot")
      list(APPEND shots "${frame}:${CMAKE_MATCH_3}:${CMAKE_MATCH_4}")
    endif()
  endforeach()
  if(aim_point STREQUAL "")
    message(FATAL_ERROR "the gun did not fire at the corner touched at frame ${corner}")
  endif()
  list(GET aim_point 0 aim_x)
  list(GET aim_point 1 aim_y)
  set(passed FALSE)
  foreach(a ${shots})
    string(REPLACE ":" ";" a "${a}")
    list(GET a 0 fa)
    math(EXPR fb "${fa} + 1")
    foreach(b ${shots})
      if(NOT passed AND b MATCHES "^${fb}:(-?[0-9]+):(-?[0-9]+)$")
        list(GET a 1 ax)
        list(GET a 2 ay)
        near_segment(${aim_x} ${aim_y} ${ax} ${ay} ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} passed)
      endif()
    endforeach()
  endforeach()
  if(NOT passed)
    message(FATAL_ERROR "no shot of the corner touch at frame ${corner} passed its aim point (${aim_x}, ${aim_y}): "
                        "${shots}")
  endif()
endforeach()
# The heat gauge: the bar's colour (frame 16 of the HUD sheet) in the lower
# part of the gauge while hot, not before the gun fires nor once it has cooled.
placeholder_colour(16 bar)
foreach(run cold hot cooled)
  list(GET pixels_${mark_heat_${run}} 0 gauge_${run})
endforeach()
if(NOT gauge_hot STREQUAL bar)
  message(FATAL_ERROR "the heat gauge at ${gauge_point} is ${gauge_hot} at frame ${mark_heat_hot}, "
                      "while the gun fires hot; the bar is ${bar}")
endif()
foreach(run cold cooled)
  if(gauge_${run} STREQUAL bar)
    message(FATAL_ERROR "the heat gauge shows the bar (${bar}) at ${gauge_point} in the ${run} gun's frame")
  endif()
endforeach()

# Where stage 0's first wave's last walker fell, after its fall: the field
# there shows the ground again, the colour behind the empty gauge (the
# scene's colours are flat).
string(REPLACE "," " " fallen_probe "${fallen_point}")
set(fallen_dying ${dying})
list(FILTER fallen_dying INCLUDE REGEX " ${fallen_probe}$")
if(fallen_dying STREQUAL "")
  message(FATAL_ERROR "no enemy lay dying at ${fallen_point}, where the timeline marks a fall")
endif()
list(GET pixels_${fallen_frame} 1 fallen_colour)
if(NOT fallen_colour STREQUAL gauge_cold)
  message(FATAL_ERROR "at frame ${fallen_frame} the field at ${fallen_point} is ${fallen_colour}, not the ground "
                      "(${gauge_cold}): the downed walker is still there")
endif()

# A spot's pad, shown once a unit is picked, is drawn whole in its inner
# colour (the second part of the pad's mesh in the description), not cut by
# the ground beneath it.
file(READ ${root}/Data/Game/Game.json game)
string(FIND "${game}" "\"name\": \"art_spotMesh\"" at)
string(SUBSTRING "${game}" ${at} 2000 pad_mesh)
# (Brackets would hold a list's elements together.)
string(REPLACE "[" "(" pad_mesh "${pad_mesh}")
string(REGEX MATCHALL "\"color\": \\([ \n]*[0-9.]+,[ \n]*[0-9.]+,[ \n]*[0-9.]+" pad_colours "${pad_mesh}")
list(GET pad_colours 1 inner)
string(REGEX MATCHALL "[0-9.]+" inner "${inner}")
list(GET pixels_${pad_frame} 2 seen)
string(REPLACE " " ";" seen "${seen}")
foreach(c 0 1 2)
  list(GET inner ${c} fraction)
  list(GET seen ${c} value)
  # 0.55 as 550 thousandths, as a byte: 550 * 255 / 1000.
  string(REGEX REPLACE "^0?\\.([0-9]*)$" "\\1000" thousandths "${fraction}")
  string(SUBSTRING "${thousandths}" 0 3 thousandths)
  string(REGEX REPLACE "^0+([0-9])" "\\1" thousandths "${thousandths}")
  math(EXPR expected "${thousandths} * 255 / 1000")
  math(EXPR off "${value} - ${expected}")
  if(off GREATER 8 OR off LESS -8)
    message(FATAL_ERROR "spot 3's pad at ${pad_point} of frame ${pad_frame} is ${pixels_${pad_frame}}, "
                        "not its colour (${inner})")
  endif()
endforeach()

# The side panel's tabs with Units chosen: Units in the chosen tab's colour
# (frame 5 of the HUD sheet), Arms in the other's (frame 1). The chosen
# unit's sell price, shown with its pop-up, is gone once Arms closes the
# panel (the field there again, as it was before the pop-up).
set(hud_table ${root}/Scripts/Generated/Atlases/Group145.json)
atlas_frame_colour(${hud_table} 5 chosen_tab)
atlas_frame_colour(${hud_table} 1 other_tab)
list(GET pixels_${tabs_frame} 3 units_tab)
list(GET pixels_${tabs_frame} 4 weapons_tab)
foreach(check "units_tab=chosen_tab=the Units tab" "weapons_tab=other_tab=the Arms tab")
  string(REPLACE "=" ";" check "${check}")
  list(GET check 0 seen)
  list(GET check 1 expected)
  list(GET check 2 what)
  if(NOT ${seen} STREQUAL ${expected})
    message(FATAL_ERROR "with Units chosen (frame ${tabs_frame}) ${what} is ${${seen}}, not ${${expected}}")
  endif()
endforeach()
# The chosen tab is lit (a strong colour), the other pale (near grey).
function(colour_strength colour out)
  string(REPLACE " " ";" colour "${colour}")
  list(SORT colour COMPARE NATURAL)
  list(GET colour 0 low)
  list(GET colour 2 high)
  math(EXPR strength "${high} - ${low}")
  set(${out} ${strength} PARENT_SCOPE)
endfunction()
colour_strength("${units_tab}" chosen_strength)
colour_strength("${weapons_tab}" other_strength)
if(chosen_strength LESS 100 OR other_strength GREATER 60)
  message(FATAL_ERROR "with Units chosen the Units tab (${units_tab}) is not lit and the Arms tab "
                      "(${weapons_tab}) not pale")
endif()
list(GET pixels_${sell_shown_frame} 5 price_ink)
list(GET pixels_${sell_gone_frame} 5 after_close)
luma("${price_ink}" ink_luma)
luma("${after_close}" field_luma)
if(ink_luma GREATER_EQUAL 80000 OR field_luma LESS 80000)
  message(FATAL_ERROR "the sell price at ${sell_point}: ${price_ink} with its pop-up (frame ${sell_shown_frame}), "
                      "${after_close} once the panel closed (frame ${sell_gone_frame}): it should be gone")
endif()

# The wave caption at the top: its words (the W of "Wave") against their
# banner at least 4.5:1.
list(GET pixels_${caption_frame} 6 caption_ink)
list(GET pixels_${caption_frame} 7 caption_backing)
contrast_at_least("${caption_ink}" "${caption_backing}" 45 readable)
if(NOT readable)
  message(FATAL_ERROR "the wave caption's words (${caption_ink}) on their banner (${caption_backing}) at frame "
                      "${caption_frame} contrast less than 4.5:1")
endif()

# The results' first row says what it counts, "Cleared" (not the stage
# panel's "Paid downs"): its light words on the screen's backing, the C open
# where a D or a P would close, the l as tall as a capital (each point well
# lighter than the backing inside the C).
set(results_words "")
foreach(point 46,242 50,242 55,246 55,239)
  if(NOT log MATCHES "pixel ${point} of frame 2980: ([0-9]+ [0-9]+ [0-9]+)\n")
    message(FATAL_ERROR "the run read no pixel at ${point} of frame 2980")
  endif()
  list(APPEND results_words "${CMAKE_MATCH_1}")
endforeach()
list(GET results_words 1 results_backing)
luma("${results_backing}" backing_luma)
foreach(i 0 2 3)
  list(GET results_words ${i} seen)
  luma("${seen}" seen_luma)
  math(EXPR lift "${seen_luma} - ${backing_luma}")
  if(lift LESS 40000)
    message(FATAL_ERROR "the results' \"Cleared\" at frame 2980: ${seen} where its ink lies "
                        "(${results_words}; the backing inside the C ${results_backing})")
  endif()
endforeach()

# The unit's price label a person reads: the G's top and foot both ink, each
# at least 4.5:1 against the button's fill.
list(GET pixels_${tabs_frame} 10 unit_fill)
foreach(i 8 9)
  list(GET pixels_${tabs_frame} ${i} seen)
  contrast_at_least("${seen}" "${unit_fill}" 45 readable)
  if(NOT readable)
    list(GET unit_label_points 0 top)
    list(GET unit_label_points 1 foot)
    message(FATAL_ERROR "the gun unit's label at frame ${tabs_frame}: ${seen} on its button's ${unit_fill}; "
                        "its G should be ink from ${top} to ${foot}, as tall as the body text, at least 4.5:1")
  endif()
endforeach()

# The tabs' words: each letter's top and foot ink, at least 4.5:1 against its
# tab's fill (Arms on the pale tab, Units on the lit one).
# And the Bomb button's word on its mid-tone fill, which white words made
# 4.2:1.
set(label_points ${tab_label_points} ${bomb_label_points})
foreach(check "11=4=${tabs_frame}=the A of Arms" "12=4=${tabs_frame}=the A of Arms"
              "13=3=${tabs_frame}=the U of Units" "14=3=${tabs_frame}=the U of Units"
              "15=17=${sell_gone_frame}=the B of Bomb" "16=17=${sell_gone_frame}=the B of Bomb")
  string(REPLACE "=" ";" check "${check}")
  list(GET check 0 i)
  list(GET check 1 fill_i)
  list(GET check 2 frame)
  list(GET check 3 what)
  list(GET pixels_${frame} ${i} seen)
  list(GET pixels_${frame} ${fill_i} label_fill)
  contrast_at_least("${seen}" "${label_fill}" 45 readable)
  if(NOT readable)
    math(EXPR point_i "${i} - 11")
    list(GET label_points ${point_i} point)
    message(FATAL_ERROR "the button label at frame ${frame}: ${seen} at ${point} on its button's ${label_fill}; "
                        "${what} should be ink there, as tall as the body text, at least 4.5:1")
  endif()
endforeach()

# The results' Next button: its words stand out from its fill (at least
# 4.5:1 at the N's top and foot; white words on this mid-tone fill made 4.2:1).
set(next_seen "")
foreach(point 385,29 385,20 375,25)
  if(NOT log MATCHES "pixel ${point} of frame 2980: ([0-9]+ [0-9]+ [0-9]+)\n")
    message(FATAL_ERROR "the run read no pixel at ${point} of frame 2980")
  endif()
  list(APPEND next_seen "${CMAKE_MATCH_1}")
endforeach()
list(GET next_seen 2 next_fill)
foreach(i 0 1)
  list(GET next_seen ${i} seen)
  contrast_at_least("${seen}" "${next_fill}" 45 readable)
  if(NOT readable)
    message(FATAL_ERROR "the results' Next button at frame 2980: ${seen} on its fill ${next_fill} (${next_seen}); "
                        "the N's stem should be ink from 385,29 to 385,20, at least 4.5:1")
  endif()
endforeach()
