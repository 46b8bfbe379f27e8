sb_test(drawing_dispatch_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/drawing_test.cpp LIBS test_main runtime_drawing)
