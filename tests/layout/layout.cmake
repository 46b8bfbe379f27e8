# The runtime's folders include only the folders below them and no two
# modules include each other, directly or round a loop.
if(NOT SB_WINDOWS)
  sb_test(layout_include_graph COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/include_graph.py ${CMAKE_SOURCE_DIR}
    TIMEOUT 60)
endif()
