# Start-up time, memory and CPU of the real tool beside a bare Qt Widgets
# window and the floor program (footprint.py runs them).

# The yardstick for start-up and memory: one window with text in the tool's fonts.
add_executable(bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window.cpp ${CMAKE_CURRENT_LIST_DIR}/ToolFonts.h)
target_link_libraries(bare_window PRIVATE Qt6::Widgets)
target_link_libraries(bare_window PRIVATE hygrobench_compiler_settings)

# The yardstick for a polling tick: polls the sensor and paints the reply box
# and the light, nothing more.
add_executable(floor_window ${CMAKE_CURRENT_LIST_DIR}/floor_window.cpp ${CMAKE_CURRENT_LIST_DIR}/ToolFonts.h)
target_link_libraries(floor_window PRIVATE Qt6::Widgets Qt6::SerialPort)
target_link_libraries(floor_window PRIVATE hygrobench_compiler_settings)

# Preloaded into either program: stamps when its first window is shown.
# Only QtGui, so it loads nothing the programs would not load themselves.
add_library(hygrobench_showstamp SHARED ${CMAKE_CURRENT_LIST_DIR}/ShowStamp.cpp)
target_link_libraries(hygrobench_showstamp PRIVATE Qt6::Gui)
target_link_libraries(hygrobench_showstamp PRIVATE hygrobench_compiler_settings)
