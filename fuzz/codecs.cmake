# Codec fuzzers: the PNG decoder and the BMP recogniser on arbitrary bytes.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
sb_fuzz(fuzz_codecs_png SOURCES ${_dir}/codecs_png_fuzz.cpp LIBS runtime_codecs CORPUS ${_dir}/corpus/fuzz_codecs_png)
sb_fuzz(fuzz_codecs_bmp SOURCES ${_dir}/codecs_bmp_fuzz.cpp LIBS runtime_codecs CORPUS ${_dir}/corpus/fuzz_codecs_bmp)
