# `ninja header_check` compiles every header of the tree on its own, each as
# the only content of a file, without unity batches. In a batch a header (or
# a source) that misses an include of this tree can borrow it from a file
# before it; here it cannot. scripts/test.sh runs it; it is no part of the
# default build.
#
# The system headers that the tree's headers name (the standard library,
# GoogleTest, OpenSSL) come precompiled: parsing them is nearly all of the
# cost of a file of one header, and the check is about this tree's own
# includes. (Which system header brings which other is its library's
# business: a standard include that one library version lends through
# another is no fault that a check with that same library could show.) A
# system header first named after the last configure is parsed as usual.
file(GLOB_RECURSE tolvin_headers CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/tests/*.h
  ${CMAKE_SOURCE_DIR}/tools/*.h ${CMAKE_SOURCE_DIR}/fuzz/*.h)
set(tolvin_header_sources)
foreach(header IN LISTS tolvin_headers)
  file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${header})
  set(source ${CMAKE_BINARY_DIR}/header_check/${name}.cc)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
  list(APPEND tolvin_header_sources ${source})
endforeach()

set(tolvin_system_headers)
foreach(header IN LISTS tolvin_headers)
  file(STRINGS ${header} lines REGEX "^#include <[^>]+>")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include (<[^>]+>).*" "\\1" name "${line}")
    list(APPEND tolvin_system_headers ${name})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES tolvin_system_headers)
list(SORT tolvin_system_headers)

add_library(header_check OBJECT EXCLUDE_FROM_ALL ${tolvin_header_sources})
target_precompile_headers(header_check PRIVATE ${tolvin_system_headers})
set_target_properties(header_check PROPERTIES UNITY_BUILD OFF)
# Nothing here runs: no optimisation or debug information.
target_compile_options(header_check PRIVATE ${TOLVIN_UNOPTIMISED} -g0)
target_link_libraries(header_check PRIVATE cli crdschema test_support GTest::gmock)
# The tests' headers name the source and test-data folders.
target_compile_definitions(header_check PRIVATE ${TOLVIN_TEST_DEFINITIONS})
