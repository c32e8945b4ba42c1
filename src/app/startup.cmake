# The program's start-up (startup.cpp) and its entry (src/main.cpp): the program `mirvane`.
add_library(mirvane_startup STATIC ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
target_link_libraries(mirvane_startup PUBLIC mirvane_common mirvane_manifest mirvane_shell
  mirvane_dispatch PRIVATE mirvane_input mirvane_topmost mirvane_x11_errors)

add_executable(mirvane ${CMAKE_CURRENT_LIST_DIR}/../main.cpp)
target_link_libraries(mirvane PRIVATE mirvane_startup)
set_target_properties(mirvane PROPERTIES OUTPUT_NAME mirvane)
install(TARGETS mirvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

mirvane_add_tests(mirvane_startup_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
  LIBS mirvane_startup mirvane_fake_app)

if(MIRVANE_TESTS)
  # The real program without a display: the shell cannot start, so it stops with 101 and says why.
  add_test(NAME startup_fails_with_101_without_a_display
    COMMAND sh -c "out=$(env -u DISPLAY -u WAYLAND_DISPLAY \"$1\" 2>&1 >/dev/null); code=$?; \
[ \"$code\" = 101 ] && [ \"$out\" = 'error while running the application: cannot open the display' ] \
|| { echo \"exit $code: $out\"; exit 1; }" sh $<TARGET_FILE:mirvane>)
  set_tests_properties(startup_fails_with_101_without_a_display PROPERTIES LABELS unit TIMEOUT 30)
endif()
