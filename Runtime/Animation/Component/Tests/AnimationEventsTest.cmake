# End-to-end run of an automatically played clip with an event: "Mover" slides
# x from 0 to 10 over 1 s (played once) and its event "Half" at 0.5 s carries
# "payload". PART frame: updated once a frame, x grows by 10 x the frame time
# and stays at 10 after the end; the two Half(string) behaviours are called
# once each in component order, the Half(int, int) one is reported and not
# called. PART physics: the clip animates physics, so x moves 0.2 in each
# fixed step of 0.02 s and never in the frame phase.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json> -DPART=<frame|physics>
#         -DENGINE_ASSEMBLY=<ZorvaEngine.dll> -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder>
#         -P AnimationEventsTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)
file(READ ${DESCRIPTION} description)
if(PART STREQUAL "physics")
  string(REPLACE "\"m_AnimatePhysics\": false" "\"m_AnimatePhysics\": true" description "${description}")
endif()
file(WRITE ${WORK}/scene.json "${description}")
execute_process(COMMAND ${DATA_TOOL} build ${WORK}/scene.json ${WORK}/Data
                        --managed ${ENGINE_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 45 --frame-time 0.033333333333333
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
endif()

# The mover's lines in order: "F <x>" for a fixed step, "U <x> <playing>" after a frame's update.
string(REGEX MATCHALL "mover (fixed x [0-9.-]+|frame [0-9]+ x [0-9.-]+ playing [01])" lines "${out}")
set(steps)
foreach(line IN LISTS lines)
  if(line MATCHES "fixed x ([0-9.-]+)")
    list(APPEND steps "F;${CMAKE_MATCH_1}")
  elseif(line MATCHES "frame [0-9]+ x ([0-9.-]+) playing ([01])")
    list(APPEND steps "U;${CMAKE_MATCH_1};${CMAKE_MATCH_2}")
  endif()
endforeach()
list(LENGTH steps count)
if(count LESS 40)
  message(FATAL_ERROR "too few mover lines:\n${out}\n${errors}")
endif()

# Walks the lines of one kind ("U" frames or "F" fixed steps) checking that x
# advances by `step` each time until it reaches 10, then stays there.
function(check_advance kind step)
  math(EXPR low "${step} - 3")
  math(EXPR high "${step} + 3")
  set(previous "")
  set(growing 0)
  set(ended FALSE)
  set(index 0)
  while(index LESS count)
    list(GET steps ${index} tag)
    math(EXPR index "${index} + 1")
    list(GET steps ${index} x)
    math(EXPR index "${index} + 1")
    set(playing "")
    if(tag STREQUAL "U")
      list(GET steps ${index} playing)
      math(EXPR index "${index} + 1")
    endif()
    if(NOT tag STREQUAL kind)
      continue()
    endif()
    if(playing STREQUAL "0" AND NOT x STREQUAL "10.0000")
      message(FATAL_ERROR "slide stopped playing at x ${x}:\n${out}")
    endif()
    if(ended)
      if(NOT x STREQUAL "10.0000" OR playing STREQUAL "1")
        message(FATAL_ERROR "after the end x is ${x}, playing '${playing}':\n${out}")
      endif()
    elseif(previous STREQUAL "0.0000")
      # The first frame after the start has the time manager's nominal 0.02 s,
      # and a fixed step shows what the previous one animated: the steps from
      # the start are not counted.
    elseif(NOT previous STREQUAL "")
      # Ten-thousandths as whole numbers (math reads leading zeros as decimal).
      string(REPLACE "." "" a "${x}")
      string(REPLACE "." "" b "${previous}")
      math(EXPR dx "${a} - ${b}")
      if(x STREQUAL "10.0000")
        set(ended TRUE)
        if(dx GREATER ${step} OR dx LESS 0)
          message(FATAL_ERROR "${kind}: x jumped from ${previous} to 10:\n${out}")
        endif()
      elseif(dx LESS low OR dx GREATER high)
        message(FATAL_ERROR "${kind}: x went from ${previous} to ${x}, not by ${step} ten-thousandths:\n${out}")
      else()
        math(EXPR growing "${growing} + 1")
      endif()
    endif()
    set(previous "${x}")
  endwhile()
  if(NOT ended OR growing LESS 10)
    message(FATAL_ERROR "${kind}: expected x to grow ${step} ten-thousandths a time up to 10, grew ${growing} times:\n${out}")
  endif()
endfunction()

if(PART STREQUAL "physics")
  # 0.2 a fixed step (a fixed step's line shows what the steps before it
  # animated); the frame phase never moves it: the next fixed step finds x
  # where the frame left it.
  check_advance(F 2000)
  set(index 0)
  set(frame_x "")
  while(index LESS count)
    list(GET steps ${index} tag)
    math(EXPR index "${index} + 1")
    list(GET steps ${index} x)
    math(EXPR index "${index} + 1")
    if(tag STREQUAL "U")
      math(EXPR index "${index} + 1")
      set(frame_x "${x}")
    else()
      if(NOT frame_x STREQUAL "" AND NOT x STREQUAL frame_x)
        message(FATAL_ERROR "x changed from ${frame_x} to ${x} between a frame's end and the next fixed step:\n${out}")
      endif()
      set(frame_x "")
    endif()
  endwhile()
else()
  check_advance(U 3333)
endif()

# The event: both Half(string) behaviours once, in component order; the
# two-parameter one is reported and never called.
string(REGEX MATCHALL "half:[a-z]+ [a-z]+" halves "${out}")
if(NOT halves STREQUAL "half:payload first;half:payload second")
  message(FATAL_ERROR "expected half:payload from first then second, got '${halves}':\n${out}\n${errors}")
endif()
string(REGEX MATCHALL "Failed to call AnimationEvent Half of class HalfTwoArguments" failures "${out}${errors}")
list(LENGTH failures failed)
string(FIND "${out}" "half called with two arguments" called)
if(NOT failed EQUAL 1 OR NOT called EQUAL -1)
  message(FATAL_ERROR "expected one report of the two-parameter Half and no call:\n${out}\n${errors}")
endif()
remove_temporary_home()
