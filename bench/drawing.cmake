# Pixel-buffer drawing against pixman and OpenCV (benchmark only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SB_PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
pkg_check_modules(SB_OPENCV REQUIRED IMPORTED_TARGET opencv4)
sb_bench(bench_drawing SOURCES ${CMAKE_CURRENT_LIST_DIR}/drawing_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/heap_meter.cpp
  LIBS runtime_pixel_buffer PkgConfig::SB_PIXMAN PkgConfig::SB_OPENCV)
