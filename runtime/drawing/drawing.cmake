# Drawing context and dispatch (plain computation, both builds).
sb_library(runtime_drawing SOURCES ${CMAKE_CURRENT_LIST_DIR}/drawing.cpp LIBS runtime_core)
