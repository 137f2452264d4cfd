# End-to-end run of text fields on the headless player (480 x 320 landscape):
# field A at (20, 20, 200, 30) holding "abc", field B at (20, 60, 200, 30)
# holding "xyz", a masked field at (20, 100, 200, 30) holding "abc" with '*',
# and labels "***" and "abc" in the text-field style at y 140 and 180. The
# probe logs one line per repaint:
#   repaint <frame> A='<text>' <changed> B='<text>' <changed> M='<answer>' <changed> owner=<field> keyboard=<text>
# Replayed touches count y from the bottom: GUI y = 320 - touch y. A touch
# that begins in frame 3 reaches the GUI in frame 5, after the two start-up
# frames the shell draws without waiting for events; later touches and the
# keyboard lines act in their own frame.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json> -DSOURCE=<repository>
#         -DENGINE_ASSEMBLY=<ZorvaEngine.dll> -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder>
#         -P GUITextFieldTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data
                        --managed ${ENGINE_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${DATA_TOOL} build Data/Descriptions/builtinResources.json ${WORK}/Data
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data build of the built-in resources failed (${status}): ${errors}")
endif()

# Runs the player with a replay and the pixels in points; sets out to its output.
function(run_player replay)
  file(WRITE ${WORK}/replay.txt "${replay}")
  if(NOT points)
    set(points "0,0")
  endif()
  execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 11 --frame-time 0.02
                          --replay ${WORK}/replay.txt --pixels "${points}"
                  OUTPUT_VARIABLE result ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zorva-player exited with ${status}:\n${result}\n${errors}")
  endif()
  set(out "${result}" PARENT_SCOPE)
endfunction()

# The logged line of a frame's repaint.
function(repaint_line frame)
  string(REGEX MATCH "repaint ${frame} [^\n]*" line "${out}")
  if(NOT line)
    message(FATAL_ERROR "no repaint logged in frame ${frame}:\n${out}")
  endif()
  set(line "${line}" PARENT_SCOPE)
endfunction()

# Fails unless the repaint lines of the frames first..last contain the text.
function(expect_frames first last text)
  foreach(frame RANGE ${first} ${last})
    repaint_line(${frame})
    string(FIND "${line}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "frame ${frame}: expected \"${text}\" in\n${line}\n---\n${out}")
    endif()
  endforeach()
endfunction()

function(count_repaints text expected)
  string(REGEX MATCHALL "repaint [0-9]+ [^\n]*" lines "${out}")
  set(count 0)
  foreach(line IN LISTS lines)
    string(FIND "${line}" "${text}" at)
    if(NOT at EQUAL -1)
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "${count} repaints with \"${text}\", expected ${expected}:\n${out}")
  endif()
endfunction()

set(points)
# A touch on field A at GUI (50, 35) in frame 3 opens the keyboard with "abc";
# the typed text shows from frame 6 on; the keyboard's Done sets changed once.
run_player("3 began 0 50 285\n4 ended 0 50 285\n6 keyboard-text hello\n8 keyboard-done\n")
expect_frames(1 2 "owner=none")
expect_frames(5 5 "A='abc' 0 B='xyz' 0 M='abc' 0 owner=A keyboard='abc'")
expect_frames(6 7 "A='hello' 0 B='xyz' 0 M='abc' 0 owner=A keyboard='hello'")
expect_frames(8 8 "A='hello' 1 B='xyz' 0 M='abc' 0 owner=A keyboard=none")
expect_frames(9 11 "A='hello' 0 B='xyz' 0 M='abc' 0 owner=A keyboard=none")
count_repaints("A='hello' 1" 1)

# A touch outside every field opens nothing.
run_player("3 began 0 300 285\n4 ended 0 300 285\n6 keyboard-text hello\n")
expect_frames(1 11 "A='abc' 0 B='xyz' 0 M='abc' 0 owner=none")

# Field A, then field B: B owns the keyboard, opened with its own text, and A keeps its text.
run_player("3 began 0 50 285\n4 ended 0 50 285\n6 keyboard-text hello\n7 began 0 50 245\n8 ended 0 50 245\n10 keyboard-text zzz\n")
expect_frames(6 6 "A='hello' 0 B='xyz' 0 M='abc' 0 owner=A keyboard='hello'")
expect_frames(7 9 "A='hello' 0 B='xyz' 0 M='abc' 0 owner=B keyboard='xyz'")
expect_frames(10 11 "A='hello' 0 B='zzz' 0 M='abc' 0 owner=B keyboard='zzz'")

# The masked field answers "abc" until the keyboard is done, then the typed text
# once (changed set), then "abc" again.
run_player("3 began 0 50 205\n4 ended 0 50 205\n6 keyboard-text pw\n8 keyboard-done\n")
expect_frames(5 5 "A='abc' 0 B='xyz' 0 M='abc' 0 owner=M keyboard='abc'")
expect_frames(6 7 "M='abc' 0 owner=M keyboard='pw'")
expect_frames(8 8 "M='pw' 1 owner=M keyboard=none")
expect_frames(9 11 "M='abc' 0 owner=M keyboard=none")
count_repaints("M='pw'" 1)

# Drawn, the masked field looks like the label "***" and not like "abc". Each
# row through the characters (GUI y 109, 149 and 189 are pixel rows 210, 170
# and 130) becomes a shape: 1 where a pixel differs from the row's background
# at x 120, past the text. Focus tints the field's background, not the shape.
set(points)
foreach(x RANGE 22 120)
  list(APPEND points "${x},210" "${x},170" "${x},130")
endforeach()

function(row_shapes)
  foreach(row masked:210 stars:170 letters:130)
    string(REPLACE ":" ";" pair "${row}")
    list(GET pair 0 name)
    list(GET pair 1 y)
    string(REGEX MATCH "pixel 120,${y}: [0-9 ]+" background "${out}")
    string(REGEX REPLACE "^pixel [0-9]+,[0-9]+: " "" background "${background}")
    set(shape "")
    foreach(x RANGE 22 120)
      string(REGEX MATCH "pixel ${x},${y}: [0-9 ]+" got "${out}")
      if(NOT got)
        message(FATAL_ERROR "pixel ${x},${y} not reported:\n${out}")
      endif()
      string(REGEX REPLACE "^pixel [0-9]+,[0-9]+: " "" value "${got}")
      if(value STREQUAL background)
        string(APPEND shape "0")
      else()
        string(APPEND shape "1")
      endif()
    endforeach()
    set(${name} "${shape}" PARENT_SCOPE)
  endforeach()
endfunction()

function(expect_masked_shape when)
  row_shapes()
  if(NOT stars MATCHES "1")
    message(FATAL_ERROR "${when}: the label \"***\" drew nothing on its row")
  endif()
  if(NOT masked STREQUAL stars)
    message(FATAL_ERROR "${when}: the masked field is not drawn as three mask characters:\n${masked}\n${stars}")
  endif()
  if(masked STREQUAL letters)
    message(FATAL_ERROR "${when}: the masked field draws its text \"abc\"")
  endif()
endfunction()

run_player("")
expect_masked_shape("untouched")
# While the keyboard is open with "abc" typed, the field still draws three mask characters.
run_player("3 began 0 50 205\n4 ended 0 50 205\n6 keyboard-text abc\n")
expect_masked_shape("typing")
remove_temporary_home()
