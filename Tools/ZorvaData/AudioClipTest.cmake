# Audio clips from a WAV file: built as they are, re-encoded to MP3 and Ogg,
# and streamed from the side file; the probe loads them and prints each clip's
# create mode, frequency, channels, bits and the bytes it still holds; the dump
# shows the streamed clip's range.
#   cmake -DDATA_TOOL=<zorva-data> -DSOURCE=<source folder> -DWORK=<folder> -P AudioClipTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK})
set(tone ${SOURCE}/Data/Samples/Audio/tone.wav)
file(WRITE ${WORK}/clips.json "{\"files\": [{\"name\": \"clips.assets\", \"objects\": [
  {\"name\": \"a\", \"class\": \"AudioClip\", \"pathID\": 1, \"fields\": {\"m_Name\": \"wav3d\", \"m_AudioData\": {\"audio\": \"${tone}\"}}},
  {\"name\": \"b\", \"class\": \"AudioClip\", \"pathID\": 2, \"fields\": {\"m_Name\": \"wav2d\", \"m_3D\": false, \"m_AudioData\": {\"audio\": \"${tone}\"}}},
  {\"name\": \"c\", \"class\": \"AudioClip\", \"pathID\": 3, \"fields\": {\"m_Name\": \"mp3\", \"m_Stream\": 1, \"m_AudioData\": {\"audio\": \"${tone}\", \"encode\": \"mp3\"}}},
  {\"name\": \"d\", \"class\": \"AudioClip\", \"pathID\": 4, \"fields\": {\"m_Name\": \"ogg\", \"m_Stream\": 1, \"m_AudioData\": {\"audio\": \"${tone}\", \"encode\": \"ogg\"}}},
  {\"name\": \"e\", \"class\": \"AudioClip\", \"pathID\": 5, \"fields\": {\"m_Name\": \"side\", \"m_Stream\": 2, \"m_AudioData\": {\"audio\": \"${tone}\", \"encode\": \"ogg\"}}}
]}]}")
execute_process(COMMAND ${DATA_TOOL} build clips.json out WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data build failed (${status}): ${errors}")
endif()
if(NOT EXISTS ${WORK}/out/clips.assets.streamingResourceImage)
  message(FATAL_ERROR "the streamed clip's side file was not written")
endif()
execute_process(COMMAND ${DATA_TOOL} probe out clips.assets WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data probe failed (${status}): ${out}${errors}")
endif()
foreach(expected
    "\"wav3d\" \\(instance ID [0-9]+\\) create mode 0x04008852 frequency 44100 channels 1 bits 16 data 0 sound yes"
    "\"wav2d\" \\(instance ID [0-9]+\\) create mode 0x0400884A frequency 44100 channels 1 bits 16 data 0 sound yes"
    "\"mp3\" \\(instance ID [0-9]+\\) create mode 0x04008A52 frequency 44100 channels 1 bits 16 data 0 sound yes"
    "\"ogg\" \\(instance ID [0-9]+\\) create mode 0x040088D2 frequency 44100 channels 1 bits 16 data [1-9][0-9]* sound yes"
    "\"side\" \\(instance ID [0-9]+\\) create mode 0x040080D2 frequency 44100 channels 1 bits 16 data 0 sound yes")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "missing from the probe: ${expected}\n---\n${out}")
  endif()
endforeach()

# The dump reads the streamed clip's range in place of its bytes.
execute_process(COMMAND ${DATA_TOOL} dump out/clips.assets WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT out MATCHES "\"streamed\": {[^}]*\"size\": [1-9]")
  message(FATAL_ERROR "zorva-data dump of the clips (${status}): ${errors}")
endif()

# An encoding the tool does not know names the object.
file(WRITE ${WORK}/bad.json "{\"files\": [{\"name\": \"a\", \"objects\": [{\"name\": \"x\", \"class\": \"AudioClip\", \"fields\": {\"m_AudioData\": {\"audio\": \"${tone}\", \"encode\": \"flac\"}}}]}]}")
execute_process(COMMAND ${DATA_TOOL} build bad.json out2 WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 1 OR NOT errors MATCHES "object 'x' \\(AudioClip\\): .*\"encode\" must be \"ogg\" or \"mp3\"")
  message(FATAL_ERROR "expected the unknown encoding to be refused; got ${status}: ${errors}")
endif()

# The level of a sound file (the sample's loudest sample is 11999 of 32767),
# of a window of it, and the arguments and files that are refused.
foreach(case "0;peak 0.3662 rms [0-9.]+ over 0.100 s"
             "0;peak 0.3662 rms [0-9.]+ over 0.050 s;0.05;0.1"
             "2;usage;0.1;0.05"
             "2;usage;-1;0.05"
             "2;usage;0.1"
             "1;no samples;1;2")
  list(GET case 0 expected_status)
  list(GET case 1 expected)
  set(window "")
  list(LENGTH case parts)
  if(parts GREATER 2)
    list(SUBLIST case 2 -1 window)
  endif()
  execute_process(COMMAND ${DATA_TOOL} sound-level ${tone} ${window}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
  if(NOT status EQUAL expected_status OR NOT "${out}${errors}" MATCHES "${expected}")
    message(FATAL_ERROR "sound-level ${window}: expected ${expected_status} and \"${expected}\", got ${status}: ${out}${errors}")
  endif()
endforeach()
execute_process(COMMAND ${DATA_TOOL} sound-level ${WORK} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 1 OR NOT errors MATCHES "zorva-data: .*${WORK}")
  message(FATAL_ERROR "sound-level of a folder: expected 1 naming it, got ${status}: ${errors}")
endif()
