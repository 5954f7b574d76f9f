# `ninja header_check` compiles every header of the tree on its own, each as
# the only content of a file, without unity batches. In a batch a header (or
# a source) that misses an include can borrow it from a file before it; here
# it cannot. scripts/test.sh runs it; it is no part of the default build.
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

add_library(header_check OBJECT EXCLUDE_FROM_ALL ${tolvin_header_sources})
set_target_properties(header_check PROPERTIES UNITY_BUILD OFF)
# Nothing here runs: no optimisation or debug information.
target_compile_options(header_check PRIVATE ${TOLVIN_UNOPTIMISED} -g0)
target_link_libraries(header_check PRIVATE cli crdschema test_support GTest::gmock)
# The tests' headers name the source and test-data folders.
target_compile_definitions(header_check PRIVATE ${TOLVIN_TEST_DEFINITIONS})
