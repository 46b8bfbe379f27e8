# Runtime core: heap, object registry, thread memory, block allocator, string stack.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
if(SB_WINDOWS)
  set(_platform ${_dir}/platform_windows.cpp)
else()
  set(_platform ${_dir}/platform_host.cpp)
endif()
sb_library(runtime_core SOURCES
  ${_dir}/failure.cpp ${_dir}/heap.cpp ${_dir}/object_registry.cpp ${_dir}/block_allocator.cpp
  ${_dir}/thread_memory.cpp ${_dir}/string_stack.cpp ${_platform})
if(NOT SB_WINDOWS)
  find_package(Threads REQUIRED)
  target_link_libraries(runtime_core PUBLIC Threads::Threads)
endif()
