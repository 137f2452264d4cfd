# What a person must read on the screens, read in frames of the game (not on
# the sheets): on the guide, the back, next and previous buttons drawn with
# their words and the page's picture a panel of its own on the backdrop; on
# the world map, the region names in their boxes; on the stage panel, the
# outlined text's white fill inside its dark outline. Each point is read by
# its colour: a label's ink on a stroke near its middle, its backing near its
# edge. Plays on the game data that zorva-player.ScriptsRun makes (DATA).
#   cmake -DPLAYER=<zorva-player> -DDATA=<folder> -DWORK=<folder> -P ScreenReadingTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/TemporaryHome.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/PlayerRunChecks.cmake)
if(NOT IS_DIRECTORY "${DATA}")
  message(FATAL_ERROR "no game data in \"${DATA}\": zorva-player.ScriptsRun makes it")
endif()

# luma(<"r g b"> <out>): 0.299 r + 0.587 g + 0.114 b, in thousandths.
function(luma colour out)
  string(REPLACE " " ";" colour "${colour}")
  list(GET colour 0 r)
  list(GET colour 1 g)
  list(GET colour 2 b)
  math(EXPR value "299 * ${r} + 587 * ${g} + 114 * ${b}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# play(<name> <level> <frames> <pixels-at> <replay text> <check>...): plays
# <level> (loaded before frame 2), reads the checks' points at frame <pixels-at>
# and holds each point to its check "x,y|how|colour|what" (points from the
# bottom-left, as the player reads them): how "near" is the colour within 40
# in every channel, "dark" a luma below 80, "not" anything but the colour.
function(play name level frames at replay)
  file(REMOVE_RECURSE $ENV{ZORVA_HOME})
  file(MAKE_DIRECTORY $ENV{ZORVA_HOME})
  file(WRITE ${WORK}/${name}.replay "${replay}")
  set(points "")
  foreach(check ${ARGN})
    string(REPLACE "|" ";" parts "${check}")
    list(GET parts 0 point)
    list(APPEND points "${point}")
  endforeach()
  list(JOIN points ";" points)
  execute_process(COMMAND ${PLAYER} --data ${DATA} --headless --frames ${frames} --frame-time 0.0333333333
                          --random-seed 1 --device-orientation 3 --load-level ${level} --at-frame 2
                          --replay ${WORK}/${name}.replay --screenshot ${WORK}/${name}.png --pixels "${points}"
                          --pixels-at ${at}
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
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
    if(NOT log MATCHES "pixel ${point}: ([0-9]+) ([0-9]+) ([0-9]+)\n")
      message(FATAL_ERROR "the ${name} run printed no pixel at ${point}:\n${log}")
    endif()
    set(seen "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
    set(ok TRUE)
    if(how STREQUAL "dark")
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
foreach(name ExtraLevelName ResultsLevelName)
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

# The map after the credits are skipped (frame 200), read at frame 230: the
# M of "Meadows" and the C of "Canyon" on their boxes.
play(map ${ResultsLevelName} 232 230 "200 began 0 240 160\n203 ended 0 240 160\n"
     "58,203|dark|-|the name Meadows" "50,207|near|${panel}|Meadows's box"
     "212,188|dark|-|the name Canyon" "204,191|near|${panel}|Canyon's box")

# Region 0's stage panel (opened at frame 240), read at frame 279: the l of
# "Lives lost", white inside its outline, on the panel's backdrop.
play(panel ${ResultsLevelName} 280 279 "200 began 0 240 160\n203 ended 0 240 160\n240 began 0 89 230\n243 ended 0 89 230\n"
     "50,208|near|255 255 255|the outlined text's fill" "48,208|dark|-|the outlined text's outline"
     "52,208|dark|-|the outline on the other side" "45,208|near|${frame0}|the panel behind the text")
remove_temporary_home()
message(STATUS "the screens read as drawn")
