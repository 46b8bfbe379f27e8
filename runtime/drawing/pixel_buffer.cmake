# Pixel-buffer drawing backend: row kernels, the per-pixel operation, lines, shapes, fill area, modes and colours
# (plain computation, both builds).
sb_library(runtime_pixel_buffer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pixel_rows.cpp ${CMAKE_CURRENT_LIST_DIR}/pixel_apply.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pixel_line.cpp ${CMAKE_CURRENT_LIST_DIR}/pixel_shapes.cpp
          ${CMAKE_CURRENT_LIST_DIR}/fill_area.cpp ${CMAKE_CURRENT_LIST_DIR}/pixel_buffer.cpp
  LIBS runtime_drawing runtime_core)
