set(_dir ${CMAKE_CURRENT_LIST_DIR})
sb_test(pixel_buffer_test
  SOURCES ${_dir}/pixel_buffer_test.cpp ${_dir}/pixel_shapes_test.cpp ${_dir}/fill_area_test.cpp
  LIBS test_main runtime_pixel_buffer)
