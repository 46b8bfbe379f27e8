# Image objects and alpha images (Windows only). Drawing into an image goes
# through the pixel-GDI backend; saving through the encoder registry.
if(SB_WINDOWS)
  sb_library(runtime_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/image.cpp ${CMAKE_CURRENT_LIST_DIR}/alpha_image.cpp
    LIBS runtime_pixel_gdi runtime_drawing runtime_core gdi32 user32)
  if(TARGET runtime_codecs)
    target_link_libraries(runtime_image PUBLIC runtime_codecs)
  endif()
endif()
