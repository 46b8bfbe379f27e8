# Codec registries and plugins (both builds). The PNG decoder test reads
# libpng's own test pictures from the source tree scripts/setup unpacks.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
set(_suite ${SB_PNG_SOURCE_TREE}/contrib)
if(SB_WINDOWS)
  set(_suite "Z:${_suite}")
  set(_identify 0)
else()
  set(_identify 1)
endif()
sb_test(codecs_decoder_test SOURCES ${_dir}/image_decoder_test.cpp ${_dir}/png_decoder_test.cpp LIBS test_main runtime_codecs)
target_compile_definitions(codecs_decoder_test PRIVATE CODEC_SUITE_DIR="${_suite}")
sb_test(codecs_encoder_test SOURCES ${_dir}/image_encoder_test.cpp LIBS test_main runtime_codecs)
target_compile_definitions(codecs_encoder_test PRIVATE CODEC_IDENTIFY=${_identify})
# A full disk through the host's /dev/full, which Wine cannot show.
if(NOT SB_WINDOWS)
  target_sources(codecs_encoder_test PRIVATE ${_dir}/full_disk_test.cpp)
endif()
