# Image objects and alpha images (Windows only). Saving goes through the
# encoder registry; drawing into an image is the drawing side's.
if(SB_WINDOWS)
  sb_library(runtime_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/image.cpp ${CMAKE_CURRENT_LIST_DIR}/alpha_image.cpp
    LIBS runtime_codecs runtime_core gdi32 user32)
endif()
