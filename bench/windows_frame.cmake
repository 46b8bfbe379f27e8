# The blend grid's frame against raw Direct3D 9 and GDI calls. It needs a real
# device, so it is a Windows program that times itself (run it under Wine).
if(SB_WINDOWS)
  add_executable(bench_frame ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp)
  target_link_libraries(bench_frame PRIVATE runtime_sprite3d runtime_screen runtime_gdi_backend runtime_image
    runtime_drawing runtime_core)
  set_target_properties(bench_frame PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  sb_warnings(bench_frame)
endif()
