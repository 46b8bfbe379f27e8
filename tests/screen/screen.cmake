# Screen, sprite and keyboard tests. The texture rows run on both builds; the
# rest needs Wine's Direct3D 9 and DirectInput.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
sb_test(screen_texture_rows_test SOURCES ${_dir}/texture_rows_test.cpp LIBS test_main runtime_texture_rows)
if(SB_WINDOWS)
  sb_test(screen_test SOURCES ${_dir}/screen_test.cpp LIBS test_main runtime_screen runtime_gui)
  sb_test(screen_sprite_test SOURCES ${_dir}/sprite_test.cpp LIBS test_main runtime_screen sb_png)
  sb_test(screen_drawing_test SOURCES ${_dir}/screen_drawing_test.cpp LIBS test_main runtime_sprite3d runtime_screen TIMEOUT 600)
  sb_test(screen_keyboard_test SOURCES ${_dir}/keyboard_test.cpp LIBS test_main runtime_screen)
  # On a second Xvfb of 16 bits per pixel, started by the script.
  add_executable(screen_depth16_test ${_dir}/depth16_test.cpp)
  target_link_libraries(screen_depth16_test PRIVATE test_main runtime_screen runtime_core gtest)
  sb_warnings(screen_depth16_test)
  sb_test(screen_depth16_test COMMAND ${_dir}/depth16.sh $<TARGET_FILE:screen_depth16_test> TIMEOUT 300)
  sb_test(screen_drawing_depth16_test COMMAND ${_dir}/depth16.sh $<TARGET_FILE:screen_drawing_test> TIMEOUT 600)
endif()
