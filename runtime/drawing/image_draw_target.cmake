# Drawing into an image through the pixel-GDI backend (Windows only).
if(SB_WINDOWS)
  sb_library(runtime_image_draw_target SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_draw_target.cpp
    LIBS runtime_pixel_gdi runtime_image gdi32)
endif()
