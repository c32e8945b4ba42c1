add_library(mirvane_dispatch STATIC ${CMAKE_CURRENT_LIST_DIR}/dispatcher.cpp)
target_link_libraries(mirvane_dispatch PUBLIC mirvane_common)
