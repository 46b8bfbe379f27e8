# GDI text shared by the GDI and pixel-GDI backends (Windows only).
if(SB_WINDOWS)
  sb_library(runtime_gdi_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdi_text.cpp LIBS gdi32 user32)
endif()
