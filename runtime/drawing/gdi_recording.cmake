# Recorded GDI drawing on a copy of the rectangle it touches (Windows only).
if(SB_WINDOWS)
  sb_library(runtime_gdi_recording SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdi_recording.cpp
    LIBS runtime_gdi_backend runtime_gdi_text runtime_drawing runtime_core gdi32)
endif()
