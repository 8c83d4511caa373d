# engine_library(NAME [GLOB] SOURCES... LIBS... EXCLUDE...): one static library
# per subsystem folder. With GLOB every .cpp of the folder (not its tests/ and
# not the files named by EXCLUDE) is in.
function(engine_library name)
  cmake_parse_arguments(A "GLOB" "" "SOURCES;LIBS;EXCLUDE" ${ARGN})
  set(srcs ${A_SOURCES})
  if(A_GLOB)
    file(GLOB_RECURSE globbed CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    foreach(f IN LISTS globbed)
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${f})
      if(NOT rel MATCHES "(^|/)(tests|bench|fuzz)/" AND NOT rel IN_LIST A_EXCLUDE)
        list(APPEND srcs ${f})
      endif()
    endforeach()
  endif()
  if(NOT srcs)
    # A folder whose sources have not landed yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# engine_test(NAME SOURCES... LIBS...): one GoogleTest executable per area,
# registered with CTest (each TEST becomes a CTest case).
include(GoogleTest)
function(engine_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  # ThreadSanitizer's code runs several times slower; the tests' own
  # deadlines, not this bound, decide whether they waited long enough.
  if(ENGINE_TSAN)
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 4")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS ${name})
endfunction()

# engine_fixture_check(NAME SCRIPT LABEL): the CTest case NAME passes when
# the fixture the reference SCRIPT commits is what it writes today (the
# script's --check), labelled with its area's tests.
function(engine_fixture_check name script label)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${script} --check)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS ${label})
  endif()
endfunction()

# engine_benchmark(NAME SOURCES... LIBS...)
function(engine_benchmark name)
  if(NOT ENGINE_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  # CTest runs each benchmark briefly and at its smallest sizes (see
  # bench/BenchSmoke.h), so it keeps building and running.
  add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.01)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS benchmark ENVIRONMENT ENGINE_BENCH_SMOKE=1)
endfunction()

# engine_fuzzer(NAME SOURCES... LIBS... DEFINITIONS...): the libFuzzer target
# NAME_fuzzer (ENGINE_FUZZ builds only); its seeds are in fuzz/NAME/corpus.
function(engine_fuzzer name)
  if(NOT ENGINE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  add_executable(${name}_fuzzer ${A_SOURCES})
  target_include_directories(${name}_fuzzer PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name}_fuzzer PRIVATE ${A_DEFINITIONS})
  target_link_libraries(${name}_fuzzer PRIVATE ${A_LIBS})
  target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
endfunction()

# Adds tests/ (or each tests/<area>/) below the current folder when present.
function(engine_test_dirs)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  else()
    file(GLOB lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*/CMakeLists.txt)
    foreach(l IN LISTS lists)
      get_filename_component(d ${l} DIRECTORY)
      add_subdirectory(${d})
    endforeach()
  endif()
endfunction()

# Adds every <folder>/*/ that has a CMakeLists.txt (bench/, fuzz/).
function(engine_all_subdirs)
  file(GLOB lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(l IN LISTS lists)
    get_filename_component(d ${l} DIRECTORY)
    add_subdirectory(${d})
  endforeach()
endfunction()
