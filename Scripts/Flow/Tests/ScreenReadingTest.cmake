# What a person must read on the screens, read in frames of the game (not on
# the sheets): on the guide, the back, next and previous buttons drawn with
# their words and the page's picture a panel of its own on the backdrop; on
# the world map, the region names in their boxes; the credits' skip line; the
# title screen's picture with its words; on the stage panel, the
# outlined text's white fill inside its dark outline, the stages not reached
# dimmed under a padlock. Each point is read by
# its colour: a label's ink on a stroke near its middle, its backing near its
# edge. Stage 0's HUD lies inside the frame on the phone and on the tablet.
# Plays on the game data that zorva-player.ScriptsRun makes (DATA).
#   cmake -DPLAYER=<zorva-player> -DDATA=<folder> -DWORK=<folder> -P ScreenReadingTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/TemporaryHome.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/PlayerRunChecks.cmake)
if(NOT IS_DIRECTORY "${DATA}")
  message(FATAL_ERROR "no game data in \"${DATA}\": zorva-player.ScriptsRun makes it")
endif()

# play(<name> <level> <frames> <pixels-at> <replay text> <check>...): plays
# <level> (loaded before frame 2), reads the checks' points at frame <pixels-at>
# and holds each point to its check "x,y|how|colour|what[|frame]" (points from
# the bottom-left, as the player reads them; a check with a frame of its own
# is read at that frame of the same run): how "near" is the colour within 40
# in every channel, "dark" a luma below 80, "not" anything but the colour,
# "ink" at least 4.5:1 against the colour read at the point in place of the
# colour (of the same frame, a point some other check reads).
function(play name level frames at replay)
  file(REMOVE_RECURSE $ENV{ZORVA_HOME})
  file(MAKE_DIRECTORY $ENV{ZORVA_HOME})
  file(WRITE ${WORK}/${name}.replay "${replay}")
  # The points by the frame that reads them, each frame's a group of --pixels
  # closed by its --pixels-at.
  set(read_frames "")
  foreach(check ${ARGN})
    string(REPLACE "|" ";" parts "${check}")
    list(GET parts 0 point)
    set(frame ${at})
    list(LENGTH parts fields)
    if(fields GREATER 4)
      list(GET parts 4 frame)
    endif()
    list(FIND read_frames ${frame} known)
    if(known EQUAL -1)
      list(APPEND read_frames ${frame})
      set(points_${frame} "")
    endif()
    list(APPEND points_${frame} "${point}")
  endforeach()
  set(pixel_options "")
  foreach(frame ${read_frames})
    foreach(point ${points_${frame}})
      list(APPEND pixel_options --pixels ${point})
    endforeach()
    list(APPEND pixel_options --pixels-at ${frame})
  endforeach()
  list(LENGTH read_frames groups)
  # The tablet model when "screen" is set: its machine and its screen.
  set(model "")
  if(DEFINED screen)
    set(ENV{ZORVA_MACHINE} iPad1,1)
    set(model --screen ${screen})
  endif()
  execute_process(COMMAND ${PLAYER} --data ${DATA} --headless --frames ${frames} --frame-time 0.0333333333
                          --random-seed 1 --device-orientation 3 --load-level ${level} --at-frame 2
                          --replay ${WORK}/${name}.replay --screenshot ${WORK}/${name}.png ${pixel_options} ${model}
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  unset(ENV{ZORVA_MACHINE})
  set(log "${out}\n${errors}")
  file(WRITE ${WORK}/${name}.log "${log}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-player (${name}) exited with ${status}:\n${log}")
  endif()
  foreach(check ${ARGN})
    string(REPLACE "|" ";" parts "${check}")
    list(GET parts 0 point)
    list(GET parts 1 how)
    list(GET parts 2 expected)
    list(GET parts 3 what)
    set(of "")
    if(groups GREATER 1)
      set(frame ${at})
      list(LENGTH parts fields)
      if(fields GREATER 4)
        list(GET parts 4 frame)
      endif()
      set(of " of frame ${frame}")
    endif()
    if(NOT log MATCHES "pixel ${point}${of}: ([0-9]+) ([0-9]+) ([0-9]+)\n")
      message(FATAL_ERROR "the ${name} run printed no pixel at ${point}${of}:\n${log}")
    endif()
    set(seen "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
    set(ok TRUE)
    if(how STREQUAL "ink")
      if(NOT log MATCHES "pixel ${expected}${of}: ([0-9]+ [0-9]+ [0-9]+)\n")
        message(FATAL_ERROR "the ${name} run printed no pixel at ${expected}${of}, which ${what} is held against")
      endif()
      set(backing "${CMAKE_MATCH_1}")
      contrast_at_least("${seen}" "${backing}" 45 ok)
      set(expected "4.5:1 against ${backing} at ${expected}")
    elseif(how STREQUAL "dark")
      luma("${seen}" value)
      if(value GREATER_EQUAL 80000)
        set(ok FALSE)
      endif()
    else()
      string(REPLACE " " ";" want "${expected}")
      string(REPLACE " " ";" got "${seen}")
      set(within TRUE)
      foreach(c 0 1 2)
        list(GET want ${c} w)
        list(GET got ${c} s)
        math(EXPR d "${s} - ${w}")
        if(d LESS -40 OR d GREATER 40)
          set(within FALSE)
        endif()
      endforeach()
      if((how STREQUAL "near" AND NOT within) OR (how STREQUAL "not" AND within))
        set(ok FALSE)
      endif()
    endif()
    if(NOT ok)
      message(FATAL_ERROR "${name}: ${what} at ${point} is ${seen} (expected ${how} ${expected}); see ${WORK}/${name}.png")
    endif()
  endforeach()
endfunction()

file(READ ${CMAKE_CURRENT_LIST_DIR}/../GameNames.json names)
# Stage 0's scene: the first of the framework's map names.
file(READ ${CMAKE_CURRENT_LIST_DIR}/../../Framework/FrameworkNames.cs framework)
string(REGEX MATCH "MapNames = { \"([^\"]+)\"" match "${framework}")
set(StageZeroScene "${CMAKE_MATCH_1}")
foreach(name ExtraLevelName ResultsLevelName TitleTextureName)
  string(JSON ${name} GET "${names}" names ${name})
endforeach()
# The guide's buttons are frames 2 (previous), 3 (next) and 4 (back) of its
# fourth picture sheet; the backdrop is frame 0 of the panel sheet, as are the
# pictures of the first, second, fourth and sixth pages of their sheets.
foreach(k 0 2 3 4)
  placeholder_colour(${k} frame${k})
  placeholder_label_colour(${k} words${k})
endforeach()
# The picture look's panel and rim (Tools/ZorvaData/AtlasTables.cpp).
set(panel "239 231 206")
set(rim "99 89 66")
# Next pressed at frame 100: page 1 (the second sheet's only picture) with
# all three buttons, read at frame 129.
play(guide ${ExtraLevelName} 130 129 "100 began 0 434 145\n104 ended 0 434 145\n"
     "46,24|near|${words4}|the back button's words" "40,31|near|${frame4}|the back button"
     "422,145|near|${words3}|the next button's words" "434,159|near|${frame3}|the next button"
     "34,144|near|${words2}|the previous button's words" "34,164|near|${frame2}|the previous button"
     "110,219|near|${panel}|the second page's picture" "110,219|not|${frame0}|the picture against the backdrop"
     "96,169|near|${rim}|the picture's rim")

# The title screen (main menu, Title), read at frame 149: its one picture, the
# game's name (its D) and the words to start (the C of "Click"), dark on their
# pale boxes.
play(title ${TitleTextureName} 150 149 ""
     "110,188|dark|-|the name's first letter" "104,188|near|${panel}|the name's box"
     "153,91|dark|-|the start words' first letter" "150,91|near|${panel}|their box")

# In one run: the credits that roll before the first map, read at frame 170:
# the line at the foot of the screen that says a click skips them, white (its
# C) on the dark backdrop; the map after the credits are skipped (frame 200),
# read at frame 230: the M of "Meadows" and the C of "Canyon" on their boxes,
# the M's stem ink from its top to its foot 9 rows lower (as tall as the
# game's body text: a capital of the body font at the guide's scale spans 9)
# and at least 4.5:1 against its box; the C of the Credits button, broken as
# "Cre-" over "dits", as tall and as clear against the button inside the C; then
# region 0's stage panel (opened at frame 240), read at frame 279: the l of
# "Lives lost", white inside its outline, on the panel's backdrop; the P of
# "Paid downs" (what the panel counts, not the results' "Cleared"), white at
# its stem's top and foot with the backdrop where a D's bowl would close; stage 2,
# not reached, dimmed under its lock mark (button frame 3 of the panel sheet)
# with the mark's padlock body (Tools/ZorvaData/AtlasTables.cpp) on it.
set(lock_body "214 178 49")
atlas_frame_colour(${CMAKE_CURRENT_LIST_DIR}/../../Generated/Atlases/Group157.json 21 credits_button)
play(panel ${ResultsLevelName} 280 279 "200 began 0 240 160\n203 ended 0 240 160\n240 began 0 89 230\n243 ended 0 89 230\n"
     "119,19|near|255 255 255|the credits' skip line's first letter|170"
     "126,19|dark|-|the credits' backdrop inside the C|170"
     "52,204|ink|50,207|the top of the M of Meadows|230" "52,196|ink|50,207|the foot of the M's stem|230"
     "50,207|near|${panel}|Meadows's box|230"
     "206,185|dark|-|the name Canyon|230" "204,191|near|${panel}|Canyon's box|230"
     "425,38|ink|427,34|the top of the C of Credits|230" "425,30|ink|427,34|the foot of the C|230"
     "427,34|near|${credits_button}|the Credits button inside the C|230"
     "50,208|near|255 255 255|the outlined text's fill" "48,208|dark|-|the outlined text's outline"
     "52,208|dark|-|the outline on the other side" "45,208|near|${frame0}|the panel behind the text"
     "40,195|near|255 255 255|the top of the P of Paid downs" "40,188|near|255 255 255|the foot of its stem"
     "46,189|near|${frame0}|the panel below the P's bowl"
     "312,241|not|${frame3}|stage 2's button under its lock mark" "339,199|near|${lock_body}|the lock mark's padlock")

# Stage 0's HUD on both models, read after its controller has built the
# level (frame 13): at a point inside each element's outer corner, its frame
# of the shared character sheet: the pause button 26, the heat gauge 17 (its border), the
# gun's button 24 at the left edge, the Arms and Units tabs 0 and 6 at the
# right edge, the lives plate 21. The phone shows the layout's 480 x 320 units
# as they are; the tablet's 4:3 frame (1024 x 768) the same 480 units across
# at 2.13 pixels a unit, centred, so the corners lie as far inside its edges.
foreach(k 26 17 24 0 6 21)
  atlas_frame_colour(${CMAKE_CURRENT_LIST_DIR}/../../Generated/Atlases/Group145.json ${k} hud${k})
endforeach()
# The heat gauge's frame is a border alone (its bar shows inside): read on the
# border, in the outline's colour, half the frame's own in 5-6-5 steps.
string(REPLACE " " ";" fill "${hud17}")
set(hud17 "")
set(channel_bits 5 6 5)
foreach(channel bits IN ZIP_LISTS fill channel_bits)
  math(EXPR half "${channel} / 2")
  math(EXPR drop "8 - ${bits}")
  math(EXPR step "${half} >> ${drop}")
  math(EXPR widened "(${step} << ${drop}) | (${step} >> (${bits} - ${drop}))")
  list(APPEND hud17 ${widened})
endforeach()
string(REPLACE ";" " " hud17 "${hud17}")
set(phone_points "7,314" "4,218" "4,110" "475,314" "475,246" "472,10")
set(tablet_points "14,713" "10,508" "8,277" "1014,713" "1014,567" "1008,64")
set(what "the pause button" "the heat gauge" "the gun's button" "the Arms tab" "the Units tab" "the lives plate")
set(frames 26 17 24 0 6 21)
foreach(model phone tablet)
  set(checks "")
  foreach(i RANGE 5)
    list(GET ${model}_points ${i} point)
    list(GET what ${i} element)
    list(GET frames ${i} k)
    list(APPEND checks "${point}|near|${hud${k}}|${element}")
  endforeach()
  if(model STREQUAL "tablet")
    set(screen 768x1024)
  endif()
  play(stage-${model} ${StageZeroScene} 14 13 "" ${checks})
endforeach()
# The tablet's stage panel, opened by the same taps at 2.13 pixels a unit:
# the M of the stage title "Meadow Gate", the panel's leftmost words.
set(screen 768x1024)
play(panel-tablet ${ResultsLevelName} 280 279
     "200 began 0 512 384\n203 ended 0 512 384\n240 began 0 190 533\n243 ended 0 190 533\n"
     "47,591|dark|-|the stage title's first letter" "40,591|near|${frame0}|the panel left of the title")
unset(screen)
remove_temporary_home()
message(STATUS "the screens read as drawn")
