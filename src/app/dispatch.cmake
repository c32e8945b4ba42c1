# The command dispatcher with its table, the headless stand-in of the shell, and the command
# runner `mirvane-invoke` (a test tool that runs the real dispatcher and bodies without a display).

add_library(mirvane_dispatch STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_table.cpp)
target_link_libraries(mirvane_dispatch PUBLIC mirvane_common mirvane_json mirvane_records
  PRIVATE mirvane_cmd_storage mirvane_cmd_resources mirvane_cmd_windows mirvane_input mirvane_lupa
          mirvane_cmd_companion mirvane_previews mirvane_cmd_remote mirvane_cmd_palette_png
          mirvane_clipboard mirvane_volume mirvane_media)

# The shell's own path resolver, so the runner finds the files exactly where the program does.
add_library(mirvane_headless STATIC ${CMAKE_CURRENT_LIST_DIR}/headless/headless_app.cpp)
target_link_libraries(mirvane_headless PUBLIC mirvane_common PRIVATE mirvane_shell_portable)

if(MIRVANE_TESTS)
  add_executable(mirvane-invoke ${CMAKE_CURRENT_LIST_DIR}/headless/invoke_main.cpp)
  target_link_libraries(mirvane-invoke PRIVATE mirvane_dispatch mirvane_headless mirvane_json
    mirvane_fsutil)
  # The pages are copied beside the program files, where the runner's resource lookup starts.
  if(EXISTS ${CMAKE_SOURCE_DIR}/resources/CMakeLists.txt)
    add_dependencies(mirvane-invoke mirvane_resources)
  endif()

  mirvane_add_tests(dispatch_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dispatch_test.cpp
    LIBS mirvane_dispatch mirvane_headless)
endif()
