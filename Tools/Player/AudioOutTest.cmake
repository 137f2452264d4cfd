# The player's offline sound output: each frame mixes as many samples as it
# lasted, into a 16-bit stereo WAV file; bad rates and a rate without a file
# are refused with status 2.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json> -DWORK=<folder>
#         -P AudioOutTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data/Managed)
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()

# 4 frames of 0.05 s at 8000 Hz: 1600 stereo frames of 4 bytes after the 44-byte header.
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 4 --frame-time 0.05
                        --audio-out ${WORK}/out.wav --audio-rate 8000
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
endif()
file(SIZE ${WORK}/out.wav size)
file(READ ${WORK}/out.wav header LIMIT 44 HEX)
# "data", then 6400 as a little-endian 32-bit count.
string(FIND "${header}" "64617461" data_at)
string(SUBSTRING "${header}" 80 8 data_size)
if(NOT size EQUAL 6444 OR NOT data_at EQUAL 72 OR NOT data_size STREQUAL "00190000")
  message(FATAL_ERROR "expected a 6444-byte WAV holding 6400 bytes of samples; got ${size} bytes, header ${header}")
endif()

# A relative output path counts from the folder the player runs in.
file(MAKE_DIRECTORY ${WORK}/elsewhere)
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 4 --frame-time 0.05 --audio-out rel.wav
                        --audio-rate 8000
                WORKING_DIRECTORY ${WORK}/elsewhere OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/elsewhere/rel.wav OR EXISTS ${WORK}/Data/rel.wav)
  message(FATAL_ERROR "--audio-out rel.wav from ${WORK}/elsewhere: got ${status}:\n${out}\n${errors}")
endif()

# A file that cannot be opened or that takes no bytes fails the run with the reason.
set(unwritable ${WORK}/elsewhere)
if(EXISTS /dev/full)
  list(APPEND unwritable /dev/full)
endif()
foreach(path ${unwritable})
  execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 4 --frame-time 0.05 --audio-out ${path}
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  string(FIND "${errors}" "zorva-player: could not write the audio output ${path}: " reported)
  if(NOT status EQUAL 1 OR reported EQUAL -1)
    message(FATAL_ERROR "--audio-out ${path}: expected status 1 and the reason; got ${status}:\n${out}\n${errors}")
  endif()
endforeach()

foreach(bad "--audio-rate;5;--audio-out;${WORK}/bad.wav" "--audio-rate;8000")
  execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 1 ${bad}
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 2)
    message(FATAL_ERROR "zorva-player ${bad}: expected status 2, got ${status}:\n${errors}")
  endif()
endforeach()
