# End-to-end run of two scheduled 2D sources: a script plays "A" at once and
# "B" with a delay of 44100 samples at 44100 Hz; mixed offline at 22050 Hz, B's
# first sample (its clip starts with a full-scale sample) lies exactly 22050
# output samples after A's.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json> -DSOURCE=<source folder>
#         -DENGINE_ASSEMBLY=<ZorvaEngine.dll> -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder>
#         -P AudioMixTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data
                        --managed ${ENGINE_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()
# 40 frames of 1/30 s: 1.33 s of output, enough for B's start at 1 s.
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 40 --frame-time 0.033333333333333
                        --audio-rate 22050 --audio-out ${WORK}/mix.wav
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
endif()

# The samples after the 44-byte header, as hex: 8 digits a stereo frame.
file(READ ${WORK}/mix.wav samples OFFSET 44 HEX)
string(LENGTH "${samples}" digits)
math(EXPR frames "${digits} / 8")
if(frames LESS 26000)
  message(FATAL_ERROR "mix.wav holds only ${frames} frames")
endif()
# The index of the first frame that is not silent, from frame `from` on; -1 when none.
function(first_sound from result)
  math(EXPR at "${from} * 8")
  string(SUBSTRING "${samples}" ${at} -1 rest)
  string(REGEX MATCH "^(00000000)+" silence "${rest}")
  string(LENGTH "${silence}" length)
  math(EXPR index "${from} + ${length} / 8")
  if(index GREATER_EQUAL frames)
    set(index -1)
  endif()
  set(${result} ${index} PARENT_SCOPE)
endfunction()
first_sound(0 a)
if(a EQUAL -1)
  message(FATAL_ERROR "mix.wav is silent:\n${out}\n${errors}")
endif()
# A's click lasts 16 samples; B's is the next sound.
math(EXPR after_a "${a} + 16")
first_sound(${after_a} b)
math(EXPR distance "${b} - ${a}")
if(NOT distance EQUAL 22050)
  message(FATAL_ERROR "B's first sample is ${distance} samples after A's (A at ${a}, B at ${b}), not 22050")
endif()
remove_temporary_home()
