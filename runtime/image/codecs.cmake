# Image codecs: decoder and encoder registries, BMP and PNG plugins.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
sb_library(runtime_codecs SOURCES
  ${_dir}/image_decoder.cpp ${_dir}/bmp_decoder.cpp ${_dir}/png_decoder.cpp
  ${_dir}/image_encoder.cpp ${_dir}/png_encoder.cpp ${_dir}/bmp_encoder.cpp ${_dir}/neuquant.cpp
  LIBS runtime_core sb_png)
