# The block allocator's peers: mimalloc and glibc's malloc. libmimalloc also
# exports malloc, free and glibc's own names for them; linked, it would take
# them over for the whole process (glibc's peer included), so the benchmark
# loads it with its symbols kept to itself.
find_package(mimalloc REQUIRED)
sb_bench(bench_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_bench.cpp LIBS ${CMAKE_DL_LIBS})
target_include_directories(bench_core PRIVATE $<TARGET_PROPERTY:mimalloc,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(bench_core PRIVATE SB_MIMALLOC_LIBRARY="$<TARGET_SONAME_FILE_NAME:mimalloc>")
