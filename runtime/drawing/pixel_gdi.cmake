# Pixel-GDI backend (Windows only): the pixel-buffer backend on an image's
# DIB bits, with GDI-rendered text and images. AlphaBlend is loaded at run
# time by the image module, never linked.
if(SB_WINDOWS)
  sb_library(runtime_pixel_gdi SOURCES ${CMAKE_CURRENT_LIST_DIR}/pixel_gdi.cpp
    LIBS runtime_pixel_buffer runtime_gdi_text runtime_image runtime_drawing runtime_core gdi32 user32)
endif()
