# The test tree: GoogleTest, the Python interpreter of the exchange and
# schema tests, and the one test program every package adds its tests to.
find_package(GTest REQUIRED)

# The exchange and schema tests run Python with modules that scripts/deps.sh
# installs as Debian packages (python3-cryptography, python3-jsonschema). A
# python3 earlier on the search path (a version manager's shim, say) may lack
# them, so the first interpreter that has them is used.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TOLVIN_PYTHON "" CACHE FILEPATH "Python interpreter of the exchange and schema tests")
if(NOT TOLVIN_PYTHON)
  foreach(candidate "${Python3_EXECUTABLE}" /usr/bin/python3)
    execute_process(COMMAND "${candidate}" -c "import cryptography, jsonschema"
                    RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
    if(missing EQUAL 0)
      set(TOLVIN_PYTHON "${candidate}" CACHE FILEPATH "Python interpreter of the exchange and schema tests" FORCE)
      break()
    endif()
  endforeach()
  if(NOT TOLVIN_PYTHON)
    message(FATAL_ERROR "no python3 with the cryptography and jsonschema modules; run scripts/deps.sh")
  endif()
endif()
enable_testing()

# Test code is compiled without optimisation and with one precompiled header
# of the test framework: parsing and optimising the framework's headers and
# macro expansions was most of a clean build's time, and the tests run in
# seconds either way. The code under test keeps the build's own options.
set(TOLVIN_TEST_OPTIONS ${TOLVIN_UNOPTIMISED} -Winvalid-pch)
set(TOLVIN_TEST_DEFINITIONS
  TOLVIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  TOLVIN_TESTDATA_DIR="${TOLVIN_TESTDATA_DIR}")

# Every package's tests are linked into one program, build/tolvin_test. It
# runs the tool it was built with (tests that start the tool as a process
# depend on it).
add_executable(tolvin_test)
target_link_libraries(tolvin_test PRIVATE GTest::gtest_main)
add_dependencies(tolvin_test tolvin-sovereign)

# tolvin_test(name sources...): the package's tests, compiled as the object
# library `name` (the package's CMakeLists links it with what its tests use)
# and linked into the test program.
function(tolvin_test name)
  add_library(${name} OBJECT ${ARGN})
  target_link_libraries(${name} PRIVATE test_support GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE ${TOLVIN_TEST_OPTIONS})
  target_compile_definitions(${name} PRIVATE ${TOLVIN_TEST_DEFINITIONS})
  target_precompile_headers(${name} REUSE_FROM test_pch)
  target_link_libraries(tolvin_test PRIVATE ${name})
endfunction()

# ctest runs the program once per test suite rather than once per test: a
# process per test cost three times the tests' own time. When ctest starts,
# the list of suites is taken from the program whenever the program is newer
# than the list (cmake/test_suites.cmake).
# With TOLVIN_TEST_SHARDS set to N, ctest runs the program N times instead,
# each on one share of the tests (GoogleTest's sharding): the cheapest full
# run, for CI, where the start of every process (the sanitizers' above all)
# costs more than the tests of a small suite.
set(TOLVIN_TEST_SHARDS 0 CACHE STRING "ctest entries sharing the tests (0: one per test suite)")
set(suites_file ${CMAKE_BINARY_DIR}/tolvin_test_suites.txt)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/tolvin_test_include.cmake CONTENT "\
set(TOLVIN_TEST_SHARDS [==[${TOLVIN_TEST_SHARDS}]==])
set(TOLVIN_TEST_PROGRAM [==[$<TARGET_FILE:tolvin_test>]==])
set(TOLVIN_TEST_SUITES_FILE [==[${suites_file}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/test_suites.cmake]==])
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/tolvin_test_include.cmake)
