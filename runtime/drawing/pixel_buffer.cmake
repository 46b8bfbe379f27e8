# Pixel-buffer drawing backend: modes, row kernels, lines and shapes, fill area (plain computation, both builds).
sb_library(runtime_pixel_buffer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pixel_buffer.cpp ${CMAKE_CURRENT_LIST_DIR}/pixel_rows.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pixel_shapes.cpp ${CMAKE_CURRENT_LIST_DIR}/fill_area.cpp
  LIBS runtime_drawing runtime_core)
