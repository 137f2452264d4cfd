# zorva-script-probe over its own data, over a copy whose game assembly is cut
# short inside its last section, and with --corrupt-scripts: the load's result
# as the exit status, and the refused assembly named with its reason.
#   cmake -DPROBE=<zorva-script-probe> -DDATA=<its data folder> -DWORK=<folder> -P ScriptProbeTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../Tests/Support/TemporaryHome.cmake)
file(COPY ${DATA}/Managed DESTINATION ${WORK}/Cut)
file(SIZE ${WORK}/Cut/Managed/Assembly-CSharp.dll size)
math(EXPR cut "${size} - 100")
execute_process(COMMAND truncate -s ${cut} ${WORK}/Cut/Managed/Assembly-CSharp.dll RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot cut the copy's Assembly-CSharp.dll")
endif()
foreach(case "0|Managed/Assembly-CSharp.dll: loaded|${DATA}"
             "1|Failed loading assembly Managed/Assembly-CSharp.dll: section [0-9]+ \\([.a-z]+\\) ends at byte [0-9]+, past the file's ${cut} bytes|${WORK}/Cut"
             "1|Failed loading assembly Managed/Assembly-CSharp.dll: no DOS header \\(10 bytes\\)|--corrupt-scripts;${DATA}")
  string(REPLACE "|" ";" fields "${case}")
  list(POP_FRONT fields expected text)
  execute_process(COMMAND ${PROBE} ${fields} OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status
                  TIMEOUT 60)
  if(NOT status EQUAL expected OR NOT "${out}${errors}" MATCHES "${text}")
    message(FATAL_ERROR "zorva-script-probe ${fields}: expected status ${expected} and \"${text}\"; "
                        "got ${status}:\n${out}\n${errors}")
  endif()
endforeach()
remove_temporary_home()
