# Pixel-buffer drawing: random operation sequences on small buffers.
sb_fuzz(fuzz_drawing SOURCES ${CMAKE_CURRENT_LIST_DIR}/drawing_fuzz.cpp LIBS runtime_pixel_buffer)
