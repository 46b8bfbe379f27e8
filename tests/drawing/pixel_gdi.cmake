# Pixel-GDI backend on image targets (Windows, under Wine), the demo's arrow
# among them; the rotated-font angles also through the GDI backend.
if(SB_WINDOWS)
  sb_test(pixel_gdi_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pixel_gdi_test.cpp
    LIBS test_main app_arrow runtime_image_draw_target runtime_pixel_gdi runtime_gdi_backend runtime_image)
endif()
