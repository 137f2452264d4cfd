# What a player sees of stage 0 in the whole game's replay, up to the first
# kill. zorva-player.ThreeStagesPlay plays its timeline (TIMELINE) with the
# screen probe's preference set and keeps its log (WHOLE_LOG): where the main
# camera showed the live characters, the unit spots, the muzzle and the
# player's shots. One run of the same timeline, up to the last frame chosen,
# then reads the frame's pixels there at the frames chosen:
#   - every unit spot of the stage lies inside the frame;
#   - a frame of the first wave: a live walker's chest in the walkers' body
#     colour, the lower part of the frame in the ground's colour, and at least
#     12 distinct colours over a grid of the frame;
#   - during held fire: a shot on the gun's line in the shots' colour, and
#     shots that fly on into the top fifth of the frame;
#   - two frames after the first kill: the hit flash's colour where the
#     enemy was hit (a hit on a character bursts the hit flash; a miss raises
#     the impact puff on the ground).
# The colours are read from the game's description (Data/Game/Game.json), as
# the screen shows them (5-6-5 bits): within 8 of the described ones.
#   cmake -DPLAYER=<zorva-player> -DWORK=<folder> -DDATA=<folder> -DWHOLE_LOG=<file> -DTIMELINE=<replay>
#         -P StageArtTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../../Tests/Support/TemporaryHome.cmake)
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../../../.. ABSOLUTE)
if(NOT IS_DIRECTORY "${DATA}")
  message(FATAL_ERROR "no game data in \"${DATA}\": zorva-player.ScriptsRun makes it")
endif()
if(NOT EXISTS "${WHOLE_LOG}")
  message(FATAL_ERROR "no log of the whole game in \"${WHOLE_LOG}\": zorva-player.ThreeStagesPlay writes it")
endif()
file(READ ${root}/Scripts/Flow/GameNames.json names)
string(JSON probe_key GET "${names}" names ScreenProbeKey)
string(JSON probe_prefix GET "${names}" names ScreenProbeLogPrefix)
file(READ ${root}/Data/Game/Game.json game)

# A described colour (0 to 1) as a byte.
function(to_byte text out)
  string(REGEX MATCH "^([0-9]*)\\.?([0-9]*)" match "${text}")
  set(whole "${CMAKE_MATCH_1}")
  set(fraction "${CMAKE_MATCH_2}000")
  string(SUBSTRING "${fraction}" 0 3 fraction)
  string(REGEX REPLACE "^0+([0-9])" "\\1" fraction "${fraction}")
  if(whole STREQUAL "")
    set(whole 0)
  endif()
  math(EXPR value "(${whole} * 1000 + ${fraction}) * 255 / 1000")
  set(${out} ${value} PARENT_SCOPE)
endfunction()
# The colour of the first part of the mesh shape described as object <name>: "r g b".
function(shape_colour name out)
  string(FIND "${game}" "\"name\": \"${name}\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the description has no object ${name}")
  endif()
  string(SUBSTRING "${game}" ${at} 3000 text)
  if(NOT text MATCHES "\"color\": \\[[ \n]*([0-9.]+),[ \n]*([0-9.]+),[ \n]*([0-9.]+)")
    message(FATAL_ERROR "the shape ${name} has no colour")
  endif()
  to_byte(${CMAKE_MATCH_1} r)
  to_byte(${CMAKE_MATCH_2} g)
  to_byte(${CMAKE_MATCH_3} b)
  set(${out} "${r} ${g} ${b}" PARENT_SCOPE)
endfunction()
# The first colour of the particle animator described as object <name>.
function(animator_colour name out)
  string(FIND "${game}" "\"name\": \"${name}\"" at)
  string(SUBSTRING "${game}" ${at} 3000 text)
  if(at EQUAL -1 OR NOT text MATCHES "\"colorAnimation\\[0\\]\": {[ \n]*\"rgba\": ([0-9]+)")
    message(FATAL_ERROR "the description has no colours of the animator ${name}")
  endif()
  set(rgba ${CMAKE_MATCH_1})
  math(EXPR r "${rgba} & 255")
  math(EXPR g "(${rgba} >> 8) & 255")
  math(EXPR b "(${rgba} >> 16) & 255")
  set(${out} "${r} ${g} ${b}" PARENT_SCOPE)
endfunction()
# Whether colour "r g b" is within 8 of the expected one in every channel.
function(colour_near seen expected out)
  string(REPLACE " " ";" seen "${seen}")
  string(REPLACE " " ";" expected "${expected}")
  set(${out} TRUE PARENT_SCOPE)
  foreach(i 0 1 2)
    list(GET seen ${i} a)
    list(GET expected ${i} e)
    math(EXPR d "${a} - ${e}")
    if(d GREATER 8 OR d LESS -8)
      set(${out} FALSE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# Stage 0's first wave is of plain walkers, the kind drawn as "art_fig_e_figureA".
shape_colour(art_fig_e_figureA walker_colour)
shape_colour(art_groundMesh ground_colour)
shape_colour(art_bulletMesh shot_colour)
animator_colour(art_flashEffectAnimator flash_colour)

# The probe's lines of the whole game's run up to the first kills.
set(frames 1400)
file(READ "${WHOLE_LOG}" whole_log)
string(FIND "${whole_log}" "\n${probe_prefix}${frames} " end)
if(end EQUAL -1)
  message(FATAL_ERROR "the whole game's log (${WHOLE_LOG}) holds no probe line of frame ${frames}")
endif()
string(SUBSTRING "${whole_log}" 0 ${end} whole_log)
string(REGEX MATCHALL "${probe_prefix}[0-9]+ [^\n]*" lines "${whole_log}")
list(LENGTH lines count)
if(count EQUAL 0)
  message(FATAL_ERROR "the screen probe logged nothing in ${WHOLE_LOG}")
endif()

# Every unit spot inside the frame (480 x 320), in the last frame they were logged.
set(spot_frame "")
foreach(line ${lines})
  if(line MATCHES "^${probe_prefix}([0-9]+) spot ")
    set(spot_frame ${CMAKE_MATCH_1})
  endif()
endforeach()
set(spots 0)
foreach(line ${lines})
  if(line MATCHES "^${probe_prefix}${spot_frame} spot ([0-9]+) (-?[0-9]+) (-?[0-9]+)$")
    math(EXPR spots "${spots} + 1")
    if(CMAKE_MATCH_2 LESS 0 OR CMAKE_MATCH_2 GREATER 479 OR CMAKE_MATCH_3 LESS 0 OR CMAKE_MATCH_3 GREATER 319)
      message(FATAL_ERROR "unit spot ${CMAKE_MATCH_1} lies outside the frame at (${CMAKE_MATCH_2}, ${CMAKE_MATCH_3})")
    endif()
  endif()
endforeach()
if(spots LESS 11)
  message(FATAL_ERROR "the probe logged ${spots} unit spots, not the stage's 11")
endif()

# A first-wave frame: the first, 30 frames after the walkers came into view,
# with a walker's chest well inside the frame.
set(walker_frame "")
set(first_walker "")
foreach(line ${lines})
  if(line MATCHES "^${probe_prefix}([0-9]+) state 1 [^ ]+ ([0-9]+) ([0-9]+)$")
    set(f ${CMAKE_MATCH_1})
    if(first_walker STREQUAL "")
      set(first_walker ${f})
    endif()
    math(EXPR settled "${first_walker} + 30")
    if(f GREATER_EQUAL settled AND CMAKE_MATCH_2 GREATER 60 AND CMAKE_MATCH_2 LESS 420
       AND CMAKE_MATCH_3 GREATER 60 AND CMAKE_MATCH_3 LESS 280)
      set(walker_frame ${f})
      set(walker_point "${CMAKE_MATCH_2},${CMAKE_MATCH_3}")
      break()
    endif()
  endif()
endforeach()
# During held fire: a shot at least 40 pixels above the muzzle, inside the frame.
set(shot_frame "")
foreach(line ${lines})
  if(line MATCHES "^${probe_prefix}([0-9]+) muzzle ([0-9]+) (-?[0-9]+)$")
    set(muzzle_y ${CMAKE_MATCH_3})
  elseif(DEFINED muzzle_y AND line MATCHES "^${probe_prefix}([0-9]+) shot ([0-9]+) ([0-9]+)$")
    math(EXPR above "${CMAKE_MATCH_3} - ${muzzle_y}")
    if(above GREATER 40 AND CMAKE_MATCH_2 LESS 470 AND CMAKE_MATCH_3 LESS 310)
      set(shot_frame ${CMAKE_MATCH_1})
      set(shot_point "${CMAKE_MATCH_2},${CMAKE_MATCH_3}")
      break()
    endif()
  endif()
endforeach()
# The shots fly up the field until their steps are over or they meet an
# enemy: some shot of the held fire reaches the top fifth of the frame (the
# player's target box, where the enemies' shots hurt the player, stands at the
# gun and not in the field, so it stops none of them).
set(highest_shot -1)
foreach(line ${lines})
  if(line MATCHES "^${probe_prefix}[0-9]+ shot -?[0-9]+ (-?[0-9]+)$" AND CMAKE_MATCH_1 GREATER highest_shot)
    set(highest_shot ${CMAKE_MATCH_1})
  endif()
endforeach()
if(highest_shot LESS 256)
  message(FATAL_ERROR "no shot of the held fire flew further than ${highest_shot} pixels up the frame")
endif()
# The first kill: the first frame an enemy is dying (state 13), where it was.
set(kill_frame "")
foreach(line ${lines})
  if(line MATCHES "^${probe_prefix}([0-9]+) state 13 [^ ]+ ([0-9]+) ([0-9]+)$")
    set(kill_frame ${CMAKE_MATCH_1})
    set(kill_x ${CMAKE_MATCH_2})
    set(kill_y ${CMAKE_MATCH_3})
    break()
  endif()
endforeach()
foreach(what walker_frame shot_frame kill_frame)
  if(${what} STREQUAL "")
    message(FATAL_ERROR "the probe's log has no ${what} to look at:\n${lines}")
  endif()
endforeach()

# The walker's frame: its chest, a band across the lower part of the frame
# (clear of the heads-up display's corners), and a 24 x 16 grid.
set(ground_points "")
foreach(y 40 60 80)
  foreach(x 80 140 200 280 340 400)
    list(APPEND ground_points "${x},${y}")
  endforeach()
endforeach()
set(grid "")
foreach(y RANGE 10 310 20)
  foreach(x RANGE 10 470 20)
    list(APPEND grid "${x},${y}")
  endforeach()
endforeach()
# Two frames after the kill, around where the enemy was hit: from its chest
# down to its feet, a grid of 9 x 9 points 6 pixels apart.
set(flash_points "")
foreach(dy RANGE -48 0 6)
  foreach(dx RANGE -24 24 6)
    math(EXPR x "${kill_x} + ${dx}")
    math(EXPR y "${kill_y} + ${dy}")
    if(x GREATER_EQUAL 0 AND y GREATER_EQUAL 0 AND x LESS 480 AND y LESS 320)
      list(APPEND flash_points "${x},${y}")
    endif()
  endforeach()
endforeach()
math(EXPR flash_frame "${kill_frame} + 2")

# One run reads the three frames: each frame's points as repeated --pixels
# options (a list's separator cannot pass in one), then its --pixels-at.
set(options "")
foreach(group "walker_frame;${walker_point};${ground_points};${grid}" "shot_frame;${shot_point}"
              "flash_frame;${flash_points}")
  list(POP_FRONT group frame_name)
  foreach(point ${group})
    list(APPEND options --pixels ${point})
  endforeach()
  list(APPEND options --pixels-at ${${frame_name}})
endforeach()
set(last ${walker_frame})
foreach(frame ${shot_frame} ${flash_frame})
  if(frame GREATER last)
    set(last ${frame})
  endif()
endforeach()
math(EXPR last "${last} + 2")
file(REMOVE_RECURSE $ENV{ZORVA_HOME})
file(MAKE_DIRECTORY $ENV{ZORVA_HOME})
execute_process(COMMAND ${PLAYER} --data ${DATA} --headless --frames ${last} --frame-time 0.0333333333
                        --random-seed 1 --device-orientation 3 --replay ${TIMELINE}
                        --set-pref 5:${probe_key}=1 --screenshot ${WORK}/stage.png ${options}
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
set(log "${out}\n${errors}")
file(WRITE ${WORK}/pixels.log "${log}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player (the frames' pixels) exited with ${status}:\n${log}")
endif()
# pixels_of(<index> <out>): the lines of the run's <index>-th group of points (from 0).
function(pixels_of index out)
  set(rest "${log}")
  foreach(i RANGE ${index})
    string(FIND "${rest}" "pixels of frame " at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the run printed no group ${index} of pixels:\n${log}")
    endif()
    math(EXPR at "${at} + 16")
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endforeach()
  string(FIND "${rest}" "pixels of frame " next)
  string(SUBSTRING "${rest}" 0 ${next} rest)
  set(${out} "${rest}" PARENT_SCOPE)
endfunction()

pixels_of(0 seen)
string(REGEX MATCH "pixel ${walker_point} of frame [0-9]+: ([0-9]+ [0-9]+ [0-9]+)" match "${seen}")
colour_near("${CMAKE_MATCH_1}" "${walker_colour}" near)
if(NOT near)
  message(FATAL_ERROR "frame ${walker_frame}: the walker's chest at (${walker_point}) shows ${CMAKE_MATCH_1}, "
                      "not its body colour ${walker_colour}")
endif()
foreach(point ${ground_points})
  string(REGEX MATCH "pixel ${point} of frame [0-9]+: ([0-9]+ [0-9]+ [0-9]+)" match "${seen}")
  colour_near("${CMAKE_MATCH_1}" "${ground_colour}" near)
  if(NOT near)
    message(FATAL_ERROR "frame ${walker_frame}: the lower part of the frame at (${point}) shows ${CMAKE_MATCH_1}, "
                        "not the ground's ${ground_colour}")
  endif()
endforeach()
set(colours "")
foreach(point ${grid})
  string(REGEX MATCH "pixel ${point} of frame [0-9]+: ([0-9]+ [0-9]+ [0-9]+)" match "${seen}")
  list(APPEND colours "${CMAKE_MATCH_1}")
endforeach()
list(REMOVE_DUPLICATES colours)
list(LENGTH colours distinct)
if(distinct LESS 12)
  message(FATAL_ERROR "frame ${walker_frame} holds ${distinct} distinct colours over the grid: ${colours}")
endif()

# The shot's frame.
pixels_of(1 seen)
string(REGEX MATCH "pixel ${shot_point} of frame [0-9]+: ([0-9]+ [0-9]+ [0-9]+)" match "${seen}")
colour_near("${CMAKE_MATCH_1}" "${shot_colour}" near)
if(NOT near)
  message(FATAL_ERROR "frame ${shot_frame}: the shot at (${shot_point}) shows ${CMAKE_MATCH_1}, "
                      "not the shots' colour ${shot_colour}")
endif()

# The kill's frame.
pixels_of(2 seen)
set(flashes 0)
foreach(point ${flash_points})
  string(REGEX MATCH "pixel ${point} of frame [0-9]+: ([0-9]+ [0-9]+ [0-9]+)" match "${seen}")
  colour_near("${CMAKE_MATCH_1}" "${flash_colour}" near)
  if(near)
    math(EXPR flashes "${flashes} + 1")
  endif()
endforeach()
if(flashes EQUAL 0)
  message(FATAL_ERROR "frame ${flash_frame}: no point around the kill at (${kill_x}, ${kill_y}) shows the "
                      "hit flash's colour ${flash_colour}")
endif()
message(STATUS "walker frame ${walker_frame} (${distinct} colours), shot frame ${shot_frame}, kill frame "
               "${kill_frame} (${flashes} flash points)")
remove_temporary_home()
