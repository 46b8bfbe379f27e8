# Windows, events and gadgets. The event queue is plain computation (both
# builds); the rest sits on USER32, GDI32 and the common controls.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
sb_library(runtime_event_queue SOURCES ${_dir}/event_queue.cpp LIBS runtime_core)
if(SB_WINDOWS)
  sb_library(runtime_gui SOURCES
    ${_dir}/vocabulary.cpp ${_dir}/window_record.cpp ${_dir}/window.cpp ${_dir}/event.cpp ${_dir}/navigation.cpp
    ${_dir}/gadget.cpp ${_dir}/button.cpp ${_dir}/spin.cpp
    LIBS runtime_event_queue runtime_core user32 gdi32 comctl32 ole32)
endif()
