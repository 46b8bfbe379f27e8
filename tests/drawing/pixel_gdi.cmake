# Pixel-GDI backend on image targets (Windows, under Wine).
if(SB_WINDOWS)
  sb_test(pixel_gdi_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pixel_gdi_test.cpp
    LIBS test_main runtime_pixel_gdi runtime_image)
endif()
