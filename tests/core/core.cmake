set(_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(test_main STATIC ${_dir}/test_main.cpp)
target_link_libraries(test_main PUBLIC runtime_core gtest)
# The registry test's runtime heap is its own (registry_test_heap.h), which
# can give records addresses inside the table's range on every build.
if(SB_WINDOWS)
  set(_arena ${_dir}/registry_test_arena_windows.cpp)
else()
  set(_arena ${_dir}/registry_test_arena_host.cpp)
endif()
sb_test(core_registry_test SOURCES ${_dir}/object_registry_test.cpp ${_dir}/registry_test_heap.cpp ${_arena}
        LIBS test_main)
sb_test(core_string_stack_test SOURCES ${_dir}/string_stack_test.cpp LIBS test_main)
set(_memory_tests ${_dir}/thread_memory_test.cpp ${_dir}/block_allocator_test.cpp ${_dir}/platform_heap_test.cpp)
if(NOT SB_WINDOWS)
  list(APPEND _memory_tests ${_dir}/platform_host_test.cpp)
endif()
sb_test(core_thread_memory_test SOURCES ${_memory_tests} LIBS test_main)
