# Helpers shared by the subsystem folders.

# mirvane_add_tests(NAME LABEL <unit|desktop|e2e> SOURCES ... LIBS ...)
# One GoogleTest executable per behaviour group; every test carries its layer as a CTest label
# so `ctest -L unit` runs without a display and the desktop/e2e layers run under the harness.
function(mirvane_add_tests name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT MIRVANE_TESTS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${T_ENV}")
endfunction()

# The environment of every Python end-to-end suite: the shared client (tests/harness/mirvane_e2e.py)
# is importable as it stands, and no byte-code cache lands in the source tree.
set(MIRVANE_PY_TEST_ENV "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/harness;PYTHONDONTWRITEBYTECODE=1")
