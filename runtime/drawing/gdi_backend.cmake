# GDI drawing backend (Windows only). Alpha images, bitmaps and grabbed images
# come from the image module, text helpers from the GDI text module.
if(SB_WINDOWS)
  sb_library(runtime_gdi_backend SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdi_backend.cpp
    LIBS runtime_gdi_text runtime_drawing runtime_image runtime_core gdi32)
endif()
