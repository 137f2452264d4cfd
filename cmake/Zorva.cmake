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
endfunction()

# zorva_test_binary(<name> FOLDERS <folders>... LIBS <targets>...)
# One test binary for the Tests/*.cpp of the given folders.
function(zorva_test_binary name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LIBS;SOURCES" ${ARGN})
  set(all)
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
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  # Tests that read files kept in the repository find them from here.
  target_compile_definitions(${name} PRIVATE ZORVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
