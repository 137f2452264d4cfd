cmake_policy(SET CMP0054 NEW)
# The 2D framework end to end in the headless player at 480 x 320 (landscape):
# the single-frame atlas's quad on a red texture, shown and hidden, read back
# as pixels; then a button atlas with a mesh collider tapped by replayed
# touches, before and after its quad moves.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json>
#         -DENGINE_ASSEMBLY=<ZorvaEngine.dll> -DPLUGIN_ASSEMBLY=<Assembly-CSharp-firstpass.dll>
#         -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder> [-DBENCHMARK=1] -P FrameworkDemoTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../../Tests/Support/TemporaryHome.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../../../Tests/Support/PlayerRunChecks.cmake)
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../../../.. ABSOLUTE)
file(READ ${DESCRIPTION} description)

# Scripts find the sprite shaders through the game's shader name map.
file(READ ${root}/Data/Descriptions/mainData.json game)
string(JSON count LENGTH "${description}" files 0 objects)
string(JSON game_count LENGTH "${game}" files 0 objects)
math(EXPR game_last "${game_count} - 1")
foreach(i RANGE ${game_last})
  string(JSON class GET "${game}" files 0 objects ${i} class)
  if(class STREQUAL "ScriptMapper")
    string(JSON map GET "${game}" files 0 objects ${i})
    string(JSON description SET "${description}" files 0 objects ${count} "${map}")
  endif()
endforeach()
# The index of the demo behaviour, whose fields each run sets.
string(JSON count LENGTH "${description}" files 0 objects)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${description}" files 0 objects ${i} name)
  if(name STREQUAL "demo")
    set(demo ${i})
  endif()
  if(name STREQUAL "resources")
    set(resources_index ${i})
  endif()
endforeach()

# The benchmark's player runs on one processor (ZORVA_BENCHMARK_CORE in the
# environment, 1 by default), so its timings never move between processors.
set(runner)
if(BENCHMARK)
  find_program(taskset_program taskset)
  if(taskset_program)
    set(core 1)
    if(DEFINED ENV{ZORVA_BENCHMARK_CORE})
      set(core $ENV{ZORVA_BENCHMARK_CORE})
    endif()
    set(runner ${taskset_program} -c ${core})
  endif()
endif()

# Builds the data with the demo's mode and plays it with one more option and
# its value; the output in out_var.
function(play out_var mode hide frames option value)
  set(data ${WORK}/${mode}-${hide}/Data)
  file(MAKE_DIRECTORY ${data})
  string(JSON scene SET "${description}" files 0 objects ${demo} fields mode "\"${mode}\"")
  string(JSON scene SET "${scene}" files 0 objects ${demo} fields hideSprite ${hide})
  # The health bar's sheet, only where it is drawn: a 1024 x 1024 sheet takes seconds to build.
  if(mode STREQUAL "health" OR mode STREQUAL "explosion")
    if(mode STREQUAL "health")
      set(sheet hud)
      set(table Group145)
    else()
      set(sheet explosion)
      set(table Group266)
    endif()
    string(JSON objects LENGTH "${scene}" files 0 objects)
    string(JSON scene SET "${scene}" files 0 objects ${objects}
           "{\"name\": \"${sheet}Texture\", \"class\": \"Texture2D\", \"fields\": {\"m_Name\": \"${sheet}\", \"m_MipMap\": false, \"image data\": {\"atlas\": \"Scripts/Generated/Atlases/${table}.json\"}}}")
    string(JSON resources LENGTH "${scene}" files 0 objects ${resources_index} fields m_Container)
    string(JSON scene SET "${scene}" files 0 objects ${resources_index} fields m_Container ${resources}
           "{\"first\": \"framework/${sheet}\", \"second\": {\"ref\": \"${sheet}Texture\"}}")
  endif()
  # The label font's sheet, drawn from its table.
  if(mode STREQUAL "label")
    string(JSON objects LENGTH "${scene}" files 0 objects)
    string(JSON scene SET "${scene}" files 0 objects ${objects}
           "{\"name\": \"glyphTexture\", \"class\": \"Texture2D\", \"fields\": {\"m_Name\": \"glyphs294\", \"m_MipMap\": false, \"image data\": {\"glyphs\": \"Scripts/Generated/Fonts/Font294.json\"}}}")
    string(JSON resources LENGTH "${scene}" files 0 objects ${resources_index} fields m_Container)
    string(JSON scene SET "${scene}" files 0 objects ${resources_index} fields m_Container ${resources}
           "{\"first\": \"framework/glyphs294\", \"second\": {\"ref\": \"glyphTexture\"}}")
  endif()
  # The loading-screen font's sheet, drawn from its table.
  if(mode STREQUAL "outlined")
    string(JSON objects LENGTH "${scene}" files 0 objects)
    string(JSON scene SET "${scene}" files 0 objects ${objects}
           "{\"name\": \"outlinedTexture\", \"class\": \"Texture2D\", \"fields\": {\"m_Name\": \"glyphs297\", \"m_MipMap\": false, \"image data\": {\"glyphs\": \"Scripts/Generated/Fonts/Font297.json\"}}}")
    string(JSON resources LENGTH "${scene}" files 0 objects ${resources_index} fields m_Container)
    string(JSON scene SET "${scene}" files 0 objects ${resources_index} fields m_Container ${resources}
           "{\"first\": \"framework/glyphs297\", \"second\": {\"ref\": \"outlinedTexture\"}}")
  endif()
  file(WRITE ${WORK}/${mode}-${hide}/scene.json "${scene}")
  # From the root, where the description's atlas tables are found.
  execute_process(COMMAND ${DATA_TOOL} build ${WORK}/${mode}-${hide}/scene.json ${data}
                          --managed ${ENGINE_ASSEMBLY} --managed ${PLUGIN_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                  WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
  endif()
  execute_process(COMMAND ${DATA_TOOL} build Data/Descriptions/builtinResources.json ${data}
                  WORKING_DIRECTORY ${root} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-data failed on the built-in resources (${status}): ${errors}")
  endif()
  execute_process(COMMAND ${runner} ${PLAYER} --data ${data} --headless --frames ${frames} --frame-time 0.02
                          --device-orientation 3 ${option} "${value}" ${ARGN}
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
  endif()
  set(${out_var} "${out}\n${errors}" PARENT_SCOPE)
endfunction()

# With -DBENCHMARK=1 only the benchmarks run and print their ratios; the
# construction rounds take a frame a batch, about 500 in all.
if(BENCHMARK)
  play(bench benchmark 0 560 --acceleration "0,0,-1" --log-counts)
  check_benchmark_log("framework" "${bench}" 0)
  string(REGEX MATCHALL "demo: benchmark [^\n]*" results "${bench}")
  string(REGEX MATCHALL "demo: benchmark [A-Za-z0-9]+ construction" constructions "${bench}")
  list(LENGTH constructions construction_count)
  if(NOT results OR NOT construction_count EQUAL 4)
    message(FATAL_ERROR "the benchmark did not print every result:\n${bench}")
  endif()
  foreach(result IN LISTS results)
    message(STATUS "${result}")
  endforeach()
  remove_temporary_home()
  return()
endif()

# Pixels from the bottom left: (452, 25) is (452, 295) from the top left,
# inside the quad; (400, 25) lies left of it.
set(inside "452,25")
set(beside "400,25")
function(pixel out_var text point)
  if(NOT text MATCHES "pixel ${point}: ([0-9]+) ([0-9]+) ([0-9]+)")
    message(FATAL_ERROR "no pixel line for ${point}:\n${text}")
  endif()
  set(${out_var} "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}" PARENT_SCOPE)
endfunction()
set(background "0 0 255")

play(shown sprite 0 4 --pixels "${inside};${beside}")
pixel(value "${shown}" ${inside})
if(NOT value STREQUAL "255 0 0")
  message(FATAL_ERROR "the quad's pixel ${inside} is ${value}, not red:\n${shown}")
endif()
pixel(value "${shown}" ${beside})
if(NOT value STREQUAL background)
  message(FATAL_ERROR "the pixel ${beside} beside the quad is ${value}, not the background:\n${shown}")
endif()

play(hidden sprite 1 4 --pixels "${inside};${beside}")
foreach(point ${inside} ${beside})
  pixel(value "${hidden}" ${point})
  if(NOT value STREQUAL background)
    message(FATAL_ERROR "with the quad hidden the pixel ${point} is ${value}, not the background:\n${hidden}")
  endif()
endforeach()

# The player's health bar at (0, -142): its centre is (240, 302) from the top
# left, (240, 18) from the bottom left. Full, it shows frame 65; after
# HideAllQuads with key 0 shown, frame 38 (placeholder sheet colours).
foreach(state "0;65" "1;38")
  list(GET state 0 low)
  list(GET state 1 frame)
  play(health health ${low} 4 --pixels "240,18")
  pixel(value "${health}" "240,18")
  placeholder_colour(${frame} expected)
  if(NOT value STREQUAL expected)
    message(FATAL_ERROR "the health bar's pixel is ${value}, not frame ${frame}'s ${expected}:\n${health}")
  endif()
endforeach()

# The explosion at the centre, (240, 160) from the bottom left: one run finds
# the frames at which quads 0 and 53 are shown, then a run ending just after
# each reads the centre pixel. The sheet is drawn additively over the blue
# background, so red and green are the frame's placeholder colour, blue full.
play(steps explosion 0 100 --pixels "240,160")
foreach(quad 0 53)
  if(NOT steps MATCHES "demo: explosion shows quad ${quad} at frame ([0-9]+)")
    message(FATAL_ERROR "no step showed quad ${quad}:\n${steps}")
  endif()
  math(EXPR frames "${CMAKE_MATCH_1} + 2")
  play(shown explosion 0 ${frames} --pixels "240,160")
  pixel(value "${shown}" "240,160")
  placeholder_colour(${quad} expected)
  string(REPLACE " " ";" expected "${expected}")
  list(GET expected 0 r)
  list(GET expected 1 g)
  if(NOT value STREQUAL "${r} ${g} 255")
    message(FATAL_ERROR "the explosion's centre is ${value} after the step showing quad ${quad}, not frame ${quad}'s ${r} ${g} over blue:\n${shown}")
  endif()
endforeach()

# A text "AA" at the centre (240, 160): glyph quads over x 0 to 26 and 39 to
# 65 and y 0 to 26 from there.
play(text text 0 4 --pixels "253,173;272,173;253,200")
pixel(value "${text}" "253,173")
if(NOT value STREQUAL "255 0 0")
  message(FATAL_ERROR "inside the first glyph the pixel is ${value}, not red:\n${text}")
endif()
foreach(point "272,173" "253,200")
  pixel(value "${text}" ${point})
  if(NOT value STREQUAL background)
    message(FATAL_ERROR "outside the glyphs the pixel ${point} is ${value}, not the background:\n${text}")
  endif()
endforeach()

# The glyph sheets draw outlines in a dark ink, (24, 24, 32), which a 5-6-5
# screen shows as this.
set(outline_ink "24 24 33")
# A red "_" of the label font at the centre (240, 160): the face bar spans x
# 240 to 253 and y 153.5 to 155.45 from the bottom left; its dark backing,
# shifted 2 left and 3 up and 24 x 8 font pixels large, spans x 238.7 to 254.3
# and y 152.2 to 157.4.
play(label label 0 4 --pixels "246,154;246,156;246,150;236,155")
set(expected_label "246,154=255 0 0" "246,156=${outline_ink}" "246,150=${background}" "236,155=${background}")
foreach(entry IN LISTS expected_label)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 point)
  list(GET entry 1 wanted)
  pixel(value "${label}" ${point})
  if(NOT value STREQUAL wanted)
    message(FATAL_ERROR "the label's pixel ${point} is ${value}, not ${wanted}:\n${label}")
  endif()
endforeach()

# Two red "_" of the loading-screen font from the centre (240, 160). The first
# fill spans x 240 to 265.35 and y 150.25 to 154.8 from the bottom left; its
# dark outline, 5 font pixels out on each side, x 236.75 to 268.6 and y 147 to
# 158.05. The second's outline starts at x 262.1, over the first's fill, and
# ends at 293.95. Fills show over outlines; nothing shows outside the outlines.
play(outlined outlined 0 4 --pixels "252,152;263,152;252,156;252,161;234,152;297,152;252,145;278,152")
set(expected_outlined "252,152=255 0 0" "263,152=255 0 0" "252,156=${outline_ink}" "252,161=${background}"
    "234,152=${background}" "297,152=${background}" "252,145=${background}" "278,152=255 0 0")
foreach(entry IN LISTS expected_outlined)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 point)
  list(GET entry 1 wanted)
  pixel(value "${outlined}" ${point})
  if(NOT value STREQUAL wanted)
    message(FATAL_ERROR "the outlined text's pixel ${point} is ${value}, not ${wanted}:\n${outlined}")
  endif()
endforeach()

# Named values outlive the run: a second run on the same home reads them.
play(saved stats-save 0 3 --acceleration "0,0,-1")
play(loaded stats-load 0 3 --acceleration "0,0,-1")
if(NOT loaded MATCHES "demo: stored a_b = 7, index [^\n]*a_b\\|")
  message(FATAL_ERROR "the second run did not read the saved named value:\n${loaded}")
endif()

# Taps: over the quad in frames 4-6; then at its new place (-100, 50) from
# the centre, (140, 210) from the bottom left, in frames 10-12; then at the
# old place again in frames 16-18, where nothing is left to hit.
file(WRITE ${WORK}/replay.txt "4 began 0 452 25\n6 ended 0 452 25\n10 began 0 140 210\n12 ended 0 140 210\n"
                              "16 began 0 452 25\n18 ended 0 452 25\n")
play(taps button 0 22 --replay ${WORK}/replay.txt)
string(REGEX MATCHALL "demo: fired [^\n]* at frame [0-9]+" fired "${taps}")
list(LENGTH fired count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "expected two firings (before and after the move, none at the old place), got ${count}: ${fired}\n${taps}")
endif()
foreach(line IN LISTS fired)
  if(NOT line MATCHES "fired demo button")
    message(FATAL_ERROR "a firing of another object: ${line}")
  endif()
endforeach()
remove_temporary_home()
