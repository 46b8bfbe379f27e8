if(SB_WINDOWS)
  sb_test(drawing_gdi_backend_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdi_backend_test.cpp LIBS test_main runtime_gdi_backend)
endif()
