# The data tool from the command line: folders relative to where it runs, the
# exit status of its failures and the messages a person reads.
#   cmake -DDATA_TOOL=<zorva-data> -DDESCRIPTION=<json> -DWORK=<folder> -P DataToolTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK})

function(run expected_status expected_text)
  execute_process(COMMAND ${DATA_TOOL} ${ARGN} WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
  string(FIND "${out}${errors}" "${expected_text}" found)
  if(NOT status EQUAL expected_status OR found EQUAL -1)
    message(FATAL_ERROR "zorva-data ${ARGN}: expected status ${expected_status} and \"${expected_text}\"; "
                        "got ${status}:\n${out}\n${errors}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# An output folder that does not exist yet, named relative to the working directory, and probed the same way.
run(0 "" build ${DESCRIPTION} out)
if(NOT EXISTS ${WORK}/out/SmallScene)
  message(FATAL_ERROR "the relative output folder was not made")
endif()
run(0 "GameObject \"Player\"" probe out SmallScene)
run(1 "the data folder ${WORK}/nowhere does not exist" probe nowhere SmallScene)

# The generators' output folders count from the working directory too.
get_filename_component(source ${DESCRIPTION} DIRECTORY)
get_filename_component(source ${source}/../.. ABSOLUTE)
file(WRITE ${WORK}/Holders.json [[{"sheet": {"width": 8, "height": 8}, "holders": [{"number": 1, "method": "Receive", "argument": "object"}]}]])
file(WRITE ${WORK}/Names.json [[{"names": ["a"]}]])
file(WRITE ${WORK}/PathSet1.json [=[{"pathSet": 1, "sets": [{"name": "a", "count": 1, "points": [[0.5, 0.5]]}]}]=])
run(0 "" atlases generated/atlases Holders.json)
run(0 "" paths generated/paths Names.json PathSet1.json)
run(0 "" fonts generated/fonts ${source}/Scripts/Generated/Fonts/Font294.json)
foreach(written atlases/Holders.cs paths/PathSet1.cs fonts/Font294.cs)
  if(NOT EXISTS ${WORK}/generated/${written})
    message(FATAL_ERROR "generated/${written} was not written in the working directory")
  endif()
endforeach()

# A dump of the built file succeeds; two inputs of one name are refused by pack.
run(0 "\"files\"" dump out/SmallScene)
file(MAKE_DIRECTORY ${WORK}/other)
file(COPY ${WORK}/out/SmallScene DESTINATION ${WORK}/other)
run(1 "two files are named \"SmallScene\"" pack both.web out/SmallScene other/SmallScene)
if(EXISTS ${WORK}/both.web)
  message(FATAL_ERROR "a refused pack wrote its container")
endif()

# A number that does not fit its field names the object, the field and the value.
file(WRITE ${WORK}/big.json
     [[{"files": [{"name": "a", "objects": [{"name": "clock", "class": "TimeManager", "fields": {"m_TimeScale": 1e39}}]}]}]])
run(1 "zorva-data: big.json: 'a', object 'clock' (TimeManager): field 'm_TimeScale' value 1e+39 does not fit its type float"
    build big.json out/Big)
# A build killed while writing (here by the file size limit, after 512 bytes)
# leaves the earlier complete file in place; a rerun completes it.
file(SHA256 ${WORK}/out/SmallScene complete)
execute_process(COMMAND sh -c "ulimit -f 1 && exec \"$0\" build \"$1\" out" ${DATA_TOOL} ${DESCRIPTION}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
file(SHA256 ${WORK}/out/SmallScene after)
if(status EQUAL 0 OR NOT after STREQUAL complete)
  message(FATAL_ERROR "a build killed while writing (${status}) changed the complete SmallScene")
endif()
run(0 "" build ${DESCRIPTION} out)

# Inputs that are folders, outputs that cannot be written, and a file the
# engine reports corrupted: each named with its reason and a failing status.
file(MAKE_DIRECTORY ${WORK}/folder ${WORK}/taken/SmallScene)
run(1 "zorva-data: cannot read folder: is a folder" build folder out)
run(1 "zorva-data: folder: cannot be read (is a folder)" atlases generated folder)
run(1 "zorva-data: folder: cannot be read (is a folder)" paths generated folder folder)
run(1 "zorva-data: cannot read the names table folder: is a folder" names generated/Names.cs folder)
run(1 "zorva-data: cannot read folder: is a folder" pack packed.web folder)
run(1 "/taken/SmallScene': is a folder" build ${DESCRIPTION} taken)
file(MAKE_DIRECTORY ${WORK}/Theme ${WORK}/taken/Theme.ambreltheme)
file(WRITE ${WORK}/Theme/master.ctd "{}")
run(1 "zorva-data: cannot write taken/Theme.ambreltheme: is a folder" theme Theme taken/Theme.ambreltheme)
if(NOT IS_DIRECTORY ${WORK}/taken/SmallScene OR NOT IS_DIRECTORY ${WORK}/taken/Theme.ambreltheme)
  message(FATAL_ERROR "a folder in the way was replaced")
endif()
if(EXISTS /dev/full)
  run(1 "zorva-data: cannot write /dev/full" pack /dev/full out/SmallScene)
endif()
# JSON nested far deeper than any file of ours (the parser would run out of
# stack) is refused by every reader, naming the file.
string(REPEAT "[" 100000 open)
string(REPEAT "]" 100000 close)
file(WRITE ${WORK}/deep.json "${open}${close}")
file(MAKE_DIRECTORY ${WORK}/DeepTheme)
file(WRITE ${WORK}/DeepTheme/master.ctd "${open}${close}")
set(deep "nested deeper than 256 levels")
run(1 "zorva-data: deep.json is not valid JSON: is ${deep}" build deep.json out/Deep)
file(WRITE ${WORK}/list.json "[{\"files\": []}]")
run(1 "zorva-data: list.json: a description must be a JSON object" build list.json out/List)
# Members of the wrong type where the build first looks for script objects,
# and descriptions of another shape: each refused naming the description.
foreach(case [[{}|the description needs a "files" array]]
             [[{"files": {"name": "a"}}|the description needs a "files" array]]
             [[{"files": [5]}|file name '' must be]]
             [[{"files": [{"name": "a", "objects": [{"class": 5}]}]}|'a': class '5' is not a concrete class]]
             [[{"files": [{"name": "a", "objects": [{"name": "s", "class": "MonoScript", "fields": 3}]}]}|'a', object 1: "name" must be a string and "fields" an object]])
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 text)
  list(GET case 1 expected)
  file(WRITE ${WORK}/typed.json "${text}")
  run(1 "zorva-data: typed.json: ${expected}" build typed.json out/Typed)
endforeach()
run(1 "zorva-data: deep.json: not valid JSON (is ${deep})" atlases generated deep.json)
run(1 "zorva-data: deep.json: not valid JSON (is ${deep})" paths generated deep.json deep.json)
run(1 "zorva-data: deep.json: not a JSON object (is ${deep})" fonts generated deep.json)
run(1 "deep.json: not a JSON object (is ${deep})" check-fonts deep.json)
run(1 "zorva-data: deep.json is ${deep}" names generated/Names.cs deep.json)
run(1 "DeepTheme/master.ctd is not a JSON object (is ${deep})" theme DeepTheme Deep.ambreltheme)

# The second object's name claims more bytes than the object holds.
file(MAKE_DIRECTORY ${WORK}/corrupt)
file(COPY ${WORK}/out/SmallScene DESTINATION ${WORK}/corrupt)
file(READ ${WORK}/corrupt/SmallScene bytes HEX)
string(FIND "${bytes}" "06000000576561706f6e" at) # "Weapon" with its length
if(at EQUAL -1)
  message(FATAL_ERROR "no \"Weapon\" in the built SmallScene")
endif()
math(EXPR at "${at} / 2")
execute_process(COMMAND sh -c "printf '\\377\\377\\377\\177' | dd of=corrupt/SmallScene bs=1 seek=${at} conv=notrunc status=none"
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
run(1 "zorva-data: SmallScene in ${WORK}/corrupt: the engine reported" probe corrupt SmallScene)
remove_temporary_home()
