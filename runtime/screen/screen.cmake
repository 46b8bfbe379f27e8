# Screen, textures, sprites, keyboard. The texture row conversions are plain
# computation (both builds); the rest talks to Direct3D 9 and DirectInput,
# which are loaded at run time (only their GUIDs are linked).
set(_dir ${CMAKE_CURRENT_LIST_DIR})
sb_library(runtime_texture_rows SOURCES ${_dir}/texture_rows.cpp)
if(SB_WINDOWS)
  sb_library(runtime_screen SOURCES
    ${_dir}/direct3d.cpp ${_dir}/multimedia.cpp ${_dir}/screen.cpp ${_dir}/screen_regions.cpp ${_dir}/texture.cpp
    ${_dir}/sprite.cpp
    ${_dir}/keyboard.cpp
    LIBS runtime_texture_rows runtime_gdi_recording runtime_gdi_backend runtime_codecs runtime_drawing runtime_core user32 gdi32 dxguid)
endif()
