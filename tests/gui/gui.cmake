set(_dir ${CMAKE_CURRENT_LIST_DIR})
sb_test(gui_event_queue_test SOURCES ${_dir}/event_queue_test.cpp LIBS test_main runtime_event_queue)
if(SB_WINDOWS)
  # Wine draws captions and close boxes itself on the window-manager-less display.
  sb_test(gui_wine_decorations COMMAND bash ${_dir}/wine_decorations.sh PROPERTIES FIXTURES_SETUP gui_decorations)

  add_library(gui_test_main STATIC ${_dir}/gui_test_main.cpp ${_dir}/gui_test_support.cpp)
  target_link_libraries(gui_test_main PUBLIC runtime_gui gtest)
  sb_warnings(gui_test_main)
  sb_test(gui_window_test SOURCES ${_dir}/window_test.cpp LIBS gui_test_main)
  sb_test(gui_gadget_test SOURCES ${_dir}/gadget_test.cpp LIBS gui_test_main)
  sb_test(gui_navigation_test SOURCES ${_dir}/navigation_test.cpp LIBS gui_test_main)
  sb_test(gui_leak_test SOURCES ${_dir}/leak_test.cpp LIBS gui_test_main)
  # Real input needs the foreground: one such test at a time.
  set_tests_properties(gui_window_test gui_gadget_test gui_navigation_test PROPERTIES
    FIXTURES_REQUIRED gui_decorations RUN_SERIAL TRUE)

  # The demo end to end: title, idle, close box, exit code 0.
  sb_test(gui_demo_test COMMAND bash ${_dir}/demo_test.sh $<TARGET_FILE:spriteblend> LABELS e2e TIMEOUT 120
    PROPERTIES FIXTURES_REQUIRED gui_decorations RUN_SERIAL TRUE)
endif()
