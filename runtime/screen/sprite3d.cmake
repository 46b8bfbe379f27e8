# Sprite3D: the quad geometry (plain computation, both builds) and the
# textured quads drawn through the screen's device (Windows only).
sb_library(runtime_sprite3d_geometry SOURCES ${CMAKE_CURRENT_LIST_DIR}/sprite3d_geometry.cpp LIBS runtime_core)
if(SB_WINDOWS)
  sb_library(runtime_sprite3d SOURCES ${CMAKE_CURRENT_LIST_DIR}/sprite3d.cpp
    LIBS runtime_sprite3d_geometry runtime_screen runtime_core)
endif()
