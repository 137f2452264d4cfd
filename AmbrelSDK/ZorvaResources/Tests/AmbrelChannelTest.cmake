# End to end: the player with the SDK's bridge on the channel fixture, headless
# on a fixed clock of 1/30 s. The scripts' batch of commands is taken within
# 0.25 s (7 frames) and runs in order; the bridge's launch line comes before
# the engine starts; "ActivateUi|3" pauses the player, whose frames still tick
# until the run ends.
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json> -DSETTINGS=<json>
#         -DENGINE_ASSEMBLY=<ZorvaEngine.dll> -DSCRIPT_ASSEMBLY=<Assembly-CSharp.dll> -DWORK=<folder>
#         -P AmbrelChannelTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data
                        --managed ${ENGINE_ASSEMBLY} --managed ${SCRIPT_ASSEMBLY}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()

set(ENV{ZORVA_AMBREL_SETTINGS} ${SETTINGS})
set(ENV{ZORVA_DEVICE_ID} "channel-test-device")
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 40 --frame-time 0.0333333333333
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
endif()

set(previous -1)
foreach(line
        "[Ambrel] applicationDidFinishLaunching\n"
        "Creating OpenGLES1.x graphics device\n"
        "channel written at frame 3\n"
        "--> postAchievement: [achievementId a1][obt 1][dsc Kill ten][popup 0]\n"
        "[Ambrel] Game Center Enabled\n"
        "--> postAchievement: [achievementId a1][obt 1][dsc Kill ten][popup 0][gamecenter id a1]\n"
        "channel taken by frame "
        "--> activateAmbrelUIAtLeaderboards\n"
        "quit after 40 frames\n")
  string(FIND "${out}" "${line}" at)
  if(at LESS_EQUAL previous)
    message(FATAL_ERROR "\"${line}\" missing or out of order:\n${out}\n${errors}")
  endif()
  set(previous ${at})
endforeach()

# Taken within 0.25 s of the write: by frame 3 + 7.
string(REGEX MATCH "channel taken by frame ([0-9]+)" taken "${out}")
if(CMAKE_MATCH_1 GREATER 10)
  message(FATAL_ERROR "the commands waited until frame ${CMAKE_MATCH_1}:\n${out}")
endif()
# Paused by the interface request: the script's frames stop well before the run's 40 ticks end.
string(REGEX MATCHALL "channel update ([0-9]+)" updates "${out}")
list(GET updates -1 last)
string(REGEX REPLACE "channel update " "" last "${last}")
if(last GREATER 30 OR last LESS 20)
  message(FATAL_ERROR "the player was not paused after the interface request (last update ${last}):\n${out}")
endif()
string(FIND "${out}" "Session activation failed" failed)
if(NOT failed EQUAL -1)
  message(FATAL_ERROR "the session did not start:\n${out}")
endif()
# The secret key and the signing constants never reach the output.
foreach(secret "testsecretkey" "testconst01")
  string(FIND "${out}${errors}" "${secret}" leaked)
  if(NOT leaked EQUAL -1)
    message(FATAL_ERROR "\"${secret}\" was printed:\n${out}")
  endif()
endforeach()
remove_temporary_home()
