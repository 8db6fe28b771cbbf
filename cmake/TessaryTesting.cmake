# Extra compile options for test-only code (test executables, the test
# doubles and the test host), e.g. -O1 on CI, where that code is compiled once
# and run once; the libraries under test keep the build type's flags.
set(TESSARY_TEST_CODE_FLAGS "" CACHE STRING "Extra compile options for test-only code")
function(tessary_test_code_options target)
  if(TESSARY_TEST_CODE_FLAGS)
    separate_arguments(flags NATIVE_COMMAND "${TESSARY_TEST_CODE_FLAGS}")
    target_compile_options(${target} PRIVATE ${flags})
  endif()
endfunction()

# CI's release build leaves most of the layers' tests to the sanitizer build,
# which runs every one of them, and builds the tests of what that build leaves
# out: the desktop shell and the interface's test host (marked SHELL). The
# executables named in TESSARY_RELEASE_TESTS are built too, so those layers
# are also tested as they ship (gcc, the package's flags), where a fault the
# sanitizer build hides would show: an aliasing assumption, an uninitialised
# read that build happens to zero, a vectorised loop.
option(TESSARY_ONLY_SHELL_TESTS "Build only the tests marked SHELL and those in TESSARY_RELEASE_TESTS" OFF)
set(TESSARY_RELEASE_TESTS "" CACHE STRING "With TESSARY_ONLY_SHELL_TESTS, the test executables built as well")

# A GoogleTest executable registered with ctest:
#   tessary_test(NAME SOURCES ... DEPS ... [LABELS ...] [SHELL] [LONG])
# LONG marks an executable whose run is among the longest: where it runs as one
# test (the sanitizer build), ctest starts it first, so that the long runs
# overlap the short ones instead of ending the stage alone.
function(tessary_test name)
  cmake_parse_arguments(ARG "SHELL;LONG" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT TESSARY_BUILD_TESTS OR (TESSARY_ONLY_SHELL_TESTS AND NOT ARG_SHELL AND NOT name IN_LIST TESSARY_RELEASE_TESTS))
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  tessary_target_options(${name})
  tessary_test_code_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TESSARY_SANITIZE)
    # One process per executable: the sanitizer runtime's start-up would
    # dominate one process per test (the release build runs those).
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    if(ARG_LONG)
      set_tests_properties(${name} PROPERTIES COST 1000)
    endif()
    return()
  endif()
  # Indexed names: printed parameter values can hold addresses and change between runs.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
    PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# A Google Benchmark executable (built, never run as a test):
#   tessary_bench(NAME SOURCES ... DEPS ...)
function(tessary_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tessary_target_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# A libFuzzer target (only in the clang fuzz build):
#   tessary_fuzzer(NAME SOURCES ... DEPS ...)
function(tessary_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tessary_target_options(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY TESSARY_FUZZERS ${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  tessary_fuzzed_libraries(${ARG_DEPS})
endfunction()

# The project's libraries that TARGETS link, directly or not, and no others,
# carry libFuzzer's coverage: the instrumentation slows the compile by a
# quarter (an asio coroutine source: 180 s to 240 s), and no fuzz target reads
# the sync engine's, the clients' or the commands'; the sanitizer runtime
# answers the hooks in the test executables, which link no fuzzer. They also
# compile one source per object even in a unity build: the fuzzing build
# thereby shows that each of their sources compiles on its own.
function(tessary_fuzzed_libraries)
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(ours ${target} TESSARY_LIBRARY)
    get_target_property(done ${target} TESSARY_FUZZED)
    if(NOT ours OR done)
      continue()
    endif()
    set_target_properties(${target} PROPERTIES TESSARY_FUZZED ON UNITY_BUILD OFF)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    get_target_property(deps ${target} LINK_LIBRARIES)
    if(deps)
      tessary_fuzzed_libraries(${deps})
    endif()
  endforeach()
endfunction()
