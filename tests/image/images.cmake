# Image objects and alpha images (Windows, under Wine); drawing into an image.
if(SB_WINDOWS)
  sb_test(image_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_test.cpp ${CMAKE_CURRENT_LIST_DIR}/alpha_image_test.cpp
    LIBS test_main runtime_image runtime_image_draw_target)
endif()
