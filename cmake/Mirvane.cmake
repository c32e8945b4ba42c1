# Helpers shared by the subsystem folders. The naming of tests is written down once at the top of
# tests/CMakeLists.txt; these two functions are the only places that apply it.

set(MIRVANE_TEST_LAYERS unit desktop e2e)

function(_mirvane_check_layer layer)
  if(NOT layer IN_LIST MIRVANE_TEST_LAYERS)
    message(FATAL_ERROR "test layer '${layer}' is none of: ${MIRVANE_TEST_LAYERS}")
  endif()
endfunction()

# mirvane_add_tests(<area> LAYER <unit|desktop|e2e> SOURCES ... LIBS ... [ENV var=value] [TIMEOUT s])
# One GoogleTest executable, <layer>_<area>, in <build>/tests; each of its cases becomes the CTest
# test <layer>.<area>.<Suite>.<Case>, labelled with its layer so `ctest -L unit` runs without a
# display and the desktop/e2e layers run under the harness. Without MIRVANE_TESTS it adds nothing.
function(mirvane_add_tests area)
  cmake_parse_arguments(T "" "LAYER;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  _mirvane_check_layer("${T_LAYER}")
  if(NOT MIRVANE_TESTS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # The test discovery hands its properties on as one flat list, in which every variable after
  # the first would become a property name of its own and never reach the test.
  list(LENGTH T_ENV env_count)
  if(env_count GREATER 1)
    message(FATAL_ERROR "mirvane_add_tests(${area}): one ENV variable at most reaches the tests")
  endif()
  set(target ${T_LAYER}_${area})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${T_LAYER}.${area}."
    PROPERTIES LABELS ${T_LAYER} TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${T_ENV}")
endfunction()

# mirvane_add_py_tests(<area> LAYER <layer> MODULES <module>... [SUITE <suite>] [ENV ...]
#                      [TIMEOUT s] [SERIAL])
# One CTest test, <layer>.<area> (or <layer>.<area>.<suite>), running the unittest modules of
# the current folder with the shared client (tests/harness) importable. SERIAL: the suite drives
# the real program and must not share the session with another one.
function(mirvane_add_py_tests area)
  cmake_parse_arguments(T "SERIAL" "LAYER;SUITE;TIMEOUT" "MODULES;ENV" ${ARGN})
  _mirvane_check_layer("${T_LAYER}")
  if(NOT MIRVANE_TESTS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 180)
  endif()
  set(name ${T_LAYER}.${area})
  if(T_SUITE)
    string(APPEND name .${T_SUITE})
  endif()
  add_test(NAME ${name}
    COMMAND Python3::Interpreter -m unittest -v ${T_MODULES}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES
    LABELS ${T_LAYER} TIMEOUT ${T_TIMEOUT} RUN_SERIAL ${T_SERIAL}
    ENVIRONMENT "${T_ENV};${MIRVANE_PY_TEST_ENV}")
endfunction()

# The environment of every Python suite: the shared client (tests/harness/mirvane_e2e.py) is
# importable as it stands, and no byte-code cache lands in the source tree.
set(MIRVANE_PY_TEST_ENV "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/harness;PYTHONDONTWRITEBYTECODE=1")
