# Read by ctest: one entry per test suite of the test program
# TOLVIN_TEST_PROGRAM, each running the program on that suite alone
# (--gtest_filter=SUITE.*), so that `ctest -R` still selects by name. The
# suites' names are kept in TOLVIN_TEST_SUITES_FILE and listed again when the
# program is newer. With TOLVIN_TEST_SHARDS above 0, that many entries
# instead, each running one share of all the tests.
if(NOT EXISTS "${TOLVIN_TEST_PROGRAM}")
  add_test(tolvin_test_NOT_BUILT tolvin_test_NOT_BUILT)
  return()
endif()

# A run all of whose tests skipped counts as skipped: it ends with no test
# passed and nothing but the list of skipped tests, so that a failure, or
# anything printed after the summary (a leak report), keeps it a failure.
set(all_skipped "\\[  PASSED  \\] 0 tests\\.\n(\\[  SKIPPED \\] [^\n]*\n)+$")

if(TOLVIN_TEST_SHARDS GREATER 0)
  math(EXPR last "${TOLVIN_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test("tolvin_test_shard_${shard}" "${TOLVIN_TEST_PROGRAM}")
    set_tests_properties("tolvin_test_shard_${shard}" PROPERTIES SKIP_REGULAR_EXPRESSION "${all_skipped}"
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${TOLVIN_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
  return()
endif()

if(NOT EXISTS "${TOLVIN_TEST_SUITES_FILE}" OR NOT "${TOLVIN_TEST_SUITES_FILE}" IS_NEWER_THAN "${TOLVIN_TEST_PROGRAM}")
  execute_process(COMMAND "${TOLVIN_TEST_PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOLVIN_TEST_PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${errors}")
  endif()
  # A suite's line starts in the first column and ends its name with a dot
  # (a typed suite's line goes on with a comment); its tests are indented.
  string(REGEX MATCHALL "\n[^ \n]+\\." suites "\n${listing}")
  string(REGEX REPLACE "\n([^;]+)\\." "\\1" suites "${suites}")
  list(JOIN suites "\n" suites)
  file(WRITE "${TOLVIN_TEST_SUITES_FILE}" "${suites}\n")
endif()

file(STRINGS "${TOLVIN_TEST_SUITES_FILE}" suites)
foreach(suite IN LISTS suites)
  add_test("${suite}" "${TOLVIN_TEST_PROGRAM}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES SKIP_REGULAR_EXPRESSION "${all_skipped}")
endforeach()
