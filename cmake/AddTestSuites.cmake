# Writes a CTest file with one test for each test suite of a test binary: the
# suite's cases run in one process, in place of a process for each case.
#   cmake -DBINARY=<test binary> -DCTEST_FILE=<file to write> -DWORK=<working folder>
#         -DTIMEOUT=<seconds> -P AddTestSuites.cmake
execute_process(COMMAND ${BINARY} --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE status
                ERROR_VARIABLE errors TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${BINARY} --gtest_list_tests failed (${status}): ${errors}")
endif()
set(text "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line starts without indentation and ends its name with a dot
  # (a type-parameterised suite's comment follows it); its cases are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite ${CMAKE_MATCH_1})
    if(suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    string(APPEND text "add_test([=[${suite}]=] [=[${BINARY}]=] [=[--gtest_filter=${suite}.*]=])\n"
                       "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${WORK}]=]"
                       " TIMEOUT ${TIMEOUT})\n")
  endif()
endforeach()
if(text STREQUAL "")
  message(FATAL_ERROR "${BINARY} lists no test suite")
endif()
file(WRITE ${CTEST_FILE} "${text}")
