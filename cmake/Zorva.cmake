# zorva_layer(<folder>)
# Adds the folder as the next layer up: its libraries may link and include the
# layers added before it, never those after.
macro(zorva_layer folder)
  set_property(GLOBAL APPEND PROPERTY ZORVA_LAYERS ${folder})
  add_subdirectory(${folder})
endmacro()

# zorva_register_library(<target>)
# Records a library of the current folder for the layering check (zorva_library
# does it; libraries made with add_library directly call it themselves).
function(zorva_register_library target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY ZORVA_LIBRARIES ${target})
  set_property(TARGET ${target} PROPERTY ZORVA_FOLDER ${folder})
  get_target_property(type ${target} TYPE)
  if(ZORVA_SANITIZE AND folder IN_LIST ZORVA_SANITIZED_FOLDERS AND NOT type STREQUAL "INTERFACE_LIBRARY")
    # Unoptimised: the sanitized run's tests take seconds, and its compile time
    # is most of what the sanitized build adds to a test run.
    target_compile_options(${target} PRIVATE -O0 ${ZORVA_SANITIZER_FLAGS})
  endif()
  # Once the folder is read, so that headers the folder names come first.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL zorva_share_standard_headers [[${target}]])")
endfunction()

# zorva_precompile_headers(<target> <header>...)
# Reading the standard library's headers is most of the time of compiling a
# typical source file here, so every library of three or more C++ files starts
# from them precompiled: one precompiled header that all such libraries share
# (built by ZorvaStandardHeaders, and by ZorvaStandardHeadersSanitized for the
# sanitized libraries, whose flags differ). A library that names headers here
# gets a precompiled header of its own, of the standard ones and those (a heavy
# header most of its files read). The compiler cache keeps the precompiled
# headers and the files built on them (scripts/build sets its sloppiness).
set(ZORVA_STANDARD_HEADERS algorithm atomic cmath cstring functional map memory mutex optional set string vector)
function(zorva_precompile_headers target)
  foreach(header ${ZORVA_STANDARD_HEADERS} ${ARGN})
    if(NOT header MATCHES "^<")
      set(header <${header}>)
    endif()
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
endfunction()

# zorva_share_standard_headers(<target>)
# The shared precompiled standard headers for a library that has none of its own
# (zorva_register_library calls it when the library's folder has been read).
function(zorva_share_standard_headers target)
  get_target_property(type ${target} TYPE)
  get_target_property(own ${target} PRECOMPILE_HEADERS)
  if(NOT type STREQUAL "STATIC_LIBRARY" OR own)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 3)
    return()
  endif()
  # Only a library on the platform layer has the platform's compile options
  # (its packages' thread flags), which the shared header is built with.
  get_target_property(links ${target} LINK_LIBRARIES)
  get_property(libraries GLOBAL PROPERTY ZORVA_LIBRARIES)
  list(REMOVE_ITEM libraries ZorvaAudioKit ZorvaPhysicsKit ZorvaLzmaDecoder ZorvaLzmaEncoder ZorvaBindingsTable ZorvaMonoRuntime)
  set(on_platform OFF)
  foreach(link ${links})
    if(link IN_LIST libraries)
      set(on_platform ON)
    endif()
  endforeach()
  if(NOT target STREQUAL "ZorvaPlatform" AND NOT on_platform)
    zorva_precompile_headers(${target})
    return()
  endif()
  get_target_property(folder ${target} ZORVA_FOLDER)
  set(shared ZorvaStandardHeaders)
  if(ZORVA_SANITIZE AND folder IN_LIST ZORVA_SANITIZED_FOLDERS)
    set(shared ZorvaStandardHeadersSanitized)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${shared})
endfunction()

# zorva_unity_build(<target>)
# For a library whose files spend most of their compile time instantiating and
# optimising the same heavy templates (the JSON library's): its files compile
# eight to a unit, which instantiates them once. Such a library keeps the
# file-local names of its files unique within the library.
function(zorva_unity_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# The libraries that precompile only the standard headers share them from here
# (an empty source; the normal libraries' flags, or the sanitized ones').
function(zorva_standard_headers_target name)
  set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "")
  endif()
  add_library(${name} STATIC ${source})
  zorva_precompile_headers(${name})
  target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:ZorvaPlatform,INTERFACE_COMPILE_OPTIONS> ${ARGN})
  target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:ZorvaPlatform,INTERFACE_COMPILE_DEFINITIONS>)
endfunction()
zorva_standard_headers_target(ZorvaStandardHeaders)
if(ZORVA_SANITIZE)
  zorva_standard_headers_target(ZorvaStandardHeadersSanitized -O0 ${ZORVA_SANITIZER_FLAGS})
endif()

# zorva_library(<target> [DEPS <targets>...] [SYSTEM <libs>...] [SOURCES <extra files>...])
# One static library per folder, made of the folder's own .cpp/.c files
# (tests live in the folder's Tests/ and are collected by Tests/CMakeLists.txt).
function(zorva_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(APPEND sources ${ARG_SOURCES})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM})
  else()
    # A folder whose code has not landed yet: headers only.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM})
  endif()
  zorva_register_library(${target})
endfunction()

# zorva_checkout_paths(<target> <function>=<path>...)
# Defines each `const char* <function>()` (Tests/Support/CheckoutPaths.h) to
# return its path (generator expressions allowed), in one generated file of the
# target's own: absolute paths kept out of the other files' compile lines let
# their compiles be shared between checkouts through the compiler cache.
function(zorva_checkout_paths target)
  set(content "#include \"Tests/Support/CheckoutPaths.h\"\n")
  foreach(pair ${ARGN})
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} function)
    math(EXPR from "${at} + 1")
    string(SUBSTRING "${pair}" ${from} -1 path)
    string(APPEND content "const char* ${function}() { return \"${path}\"; }\n")
  endforeach()
  string(MD5 tag "${ARGN}")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths_${tag}.cpp)
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
  set_source_files_properties(${file} PROPERTIES GENERATED ON SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE ${file})
endfunction()

# zorva_test_binary(<name> [EACH_CASE_ALONE] [FOLDERS <folders>...] [FILES <test files>...] LIBS <targets>...)
# One test binary for the Tests/*.cpp of the given folders and the test files
# given. CTest runs each of its test suites in a process of its own (starting a
# test binary costs more than most of its cases), or with EACH_CASE_ALONE each case.
function(zorva_test_binary name)
  cmake_parse_arguments(ARG "EACH_CASE_ALONE" "" "FOLDERS;FILES;LIBS;SOURCES" ${ARGN})
  set(all ${ARG_FILES})
  foreach(dir ${ARG_FOLDERS})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/Tests/*.cpp)
    list(APPEND all ${found})
  endforeach()
  if(NOT all)
    return()
  endif()
  add_executable(${name} ${all} ${ARG_SOURCES})
  # The tests' own code is compiled without optimisation: it runs for moments,
  # and optimising the expanded test macros is most of a test build's time.
  target_compile_options(${name} PRIVATE -O0)
  if(ZORVA_SANITIZE)
    target_compile_options(${name} PRIVATE ${ZORVA_SANITIZER_FLAGS})
  endif()
  # Every test file starts by reading the test framework's headers: once per binary.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <map> <memory>
                            <functional>)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  # Test files are compiled eight to a unit: most of a test file's compile time
  # is the test framework's templates, which a unit then instantiates once. So
  # each test file keeps its file-local names unique within its folder's tests
  # and opens no namespace with a using-directive. Types of one file's unnamed
  # namespace are bases of its tests, which the compiler would flag in a unit.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  # Tests that read files kept in the repository find them from here.
  zorva_checkout_paths(${name} "ZorvaSourceDir=${PROJECT_SOURCE_DIR}")
  if(ARG_EACH_CASE_ALONE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  else()
    # Listed after each build, like gtest_discover_tests does with cases.
    set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    add_custom_command(TARGET ${name} POST_BUILD
                       BYPRODUCTS ${ctest_file}
                       COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${name}> -DCTEST_FILE=${ctest_file}
                               -DWORK=${CMAKE_CURRENT_BINARY_DIR} -DTIMEOUT=300
                               -P ${PROJECT_SOURCE_DIR}/cmake/AddTestSuites.cmake
                       VERBATIM)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake
         "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n"
         "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  endif()
endfunction()

# zorva_layering_tests()
# After every folder is added: writes the layers and the libraries' direct
# links to Layering.txt, and adds the tests that check them and every source
# file's includes against the layer order (cmake/CheckLayering.cmake).
function(zorva_layering_tests)
  get_property(layers GLOBAL PROPERTY ZORVA_LAYERS)
  get_property(libraries GLOBAL PROPERTY ZORVA_LIBRARIES)
  set(text "")
  foreach(folder ${layers})
    string(APPEND text "layer ${folder}\n")
  endforeach()
  # Generated sources are part of the layer that generates them.
  string(APPEND text "alias Runtime/ExportGenerated Runtime/Export\n")
  foreach(target ${libraries})
    get_target_property(folder ${target} ZORVA_FOLDER)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    foreach(link ${links})
      if(link AND TARGET ${link} AND link IN_LIST libraries)
        get_target_property(link_folder ${link} ZORVA_FOLDER)
        string(APPEND text "link ${target} ${folder} ${link} ${link_folder}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/Layering.txt "${text}")

  add_test(NAME Layering.Project
           COMMAND ${CMAKE_COMMAND} -DLAYERS=${CMAKE_BINARY_DIR}/Layering.txt -DROOT=${PROJECT_SOURCE_DIR}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
  # The check itself, on a small tree with one include and one link that point upwards.
  set(fixture ${PROJECT_SOURCE_DIR}/cmake/Tests/LayeringFixture)
  add_test(NAME Layering.FindsUpwardIncludeAndLink
           COMMAND ${CMAKE_COMMAND} -DLAYERS=${fixture}/Layering.txt -DROOT=${fixture}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
  set_tests_properties(Layering.FindsUpwardIncludeAndLink PROPERTIES
      WILL_FAIL FALSE
      PASS_REGULAR_EXPRESSION "LowLib \\(Low\\) links HighLib \\(High\\) from a higher layer.*Low/Low.cpp includes High/High.h from a higher layer.*2 layering faults")
  add_test(NAME Layering.AcceptsDownwardOnly
           COMMAND ${CMAKE_COMMAND} -DLAYERS=${fixture}/LayeringClean.txt -DROOT=${fixture}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
endfunction()
