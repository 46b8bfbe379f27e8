# Sprite3D: quad geometry (both builds) and the Direct3D path (Windows).
sb_test(screen_sprite3d_geometry_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sprite3d_geometry_test.cpp LIBS test_main runtime_sprite3d_geometry)
if(SB_WINDOWS)
  sb_test(screen_sprite3d_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sprite3d_test.cpp LIBS test_main runtime_sprite3d)
endif()
