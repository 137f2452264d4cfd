# Runs Benchmarks/repetition-work on the fixture's benchmarks:
#   cmake -DTOOL=<repetition-work> -DFIXTURE=<fixture binary> -DWORK=<folder> -P RepetitionWorkTest.cmake
file(REMOVE_RECURSE ${WORK})

# check(<filter> <status> <line pattern>...): the tool's exit status, and a summary line matching each pattern.
function(check filter status)
  execute_process(COMMAND ${TOOL} -j 2 -f ${filter} -o ${WORK}/${filter} ${FIXTURE}
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL status)
    message(FATAL_ERROR "-f ${filter}: exit status ${result}, not ${status}\n${out}${errors}")
  endif()
  foreach(pattern ${ARGN})
    if(NOT out MATCHES "${pattern}")
      message(FATAL_ERROR "-f ${filter}: no line matches '${pattern}'\n${out}${errors}")
    endif()
  endforeach()
endfunction()

set(count "[0-9]+")
# Five repetitions of the same work: well within the limit of 1%.
check(BM_SteadyLoop 0 "BM_SteadyLoop/iterations:4 +${count} +0\\.[0-9]+ +[-0-9.]+ +[-0-9.]+ +same")
# The trial runs before the first repetition are left out: a trial of one iteration would stray.
check(BM_SteadyTrialLoop 0 "BM_SteadyTrialLoop +${count} +0\\.[0-9]+ +[-0-9.]+ +[-0-9.]+ +same")
# The fifth repetition walks five times the list: 400% from the first, past any limit below it.
check(BM_CarriedLoop 1 "BM_CarriedLoop/iterations:4 +${count} +(39[0-9]|40[0-9])\\.[0-9]+ .* strayed")
execute_process(COMMAND ${TOOL} -t 500 -j 1 -f BM_CarriedLoop -o ${WORK}/limit ${FIXTURE}
                OUTPUT_VARIABLE out RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT out MATCHES "BM_CarriedLoop/iterations:4 .* same")
  message(FATAL_ERROR "-t 500: exit status ${result}, not 0\n${out}")
endif()
# A second run into the same folder reads its own dumps only: a stale one of a heavier loop is gone.
file(WRITE ${WORK}/BM_SteadyLoop/BM_SteadyLoop_iterations_4.callgrind.99
     "desc: Trigger: --dump-before=benchmark::State::FinishKeepRunning()\nsummary: 999999999999\n")
check(BM_SteadyLoop 0 "BM_SteadyLoop/iterations:4 +${count} +0\\.[0-9]+ +[-0-9.]+ +[-0-9.]+ +same")
check(BM_RefusedLoop 1 "BM_RefusedLoop/iterations:4 .*refused or failed")
check(Nothing 2)
