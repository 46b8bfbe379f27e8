# The runtime's public headers: every header under runtime/ but the private
# ones listed here. The install, the header checks and the reference all take
# this set; `cmake -P cmake/headers.cmake` prints it on one line.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
get_filename_component(SB_RUNTIME_DIR ${CMAKE_CURRENT_LIST_DIR}/../runtime ABSOLUTE)

# A header is private when only its own folder's sources include it and no
# public header or program needs it.
set(SB_PRIVATE_HEADERS
  drawing/fill_area.h     # the pixel-buffer backend's fill slot, reached through drawing.h
  drawing/pixel_shapes.h  # the pixel-buffer backend's line and shape slots, reached through drawing.h
  gui/navigation.h        # Tab navigation, run by the event processing
  image/bmp_encoder.h     # format 0 of the encoder registry, reached through image_encoder.h
  image/neuquant.h        # the encoders' colour quantizer
  screen/direct3d.h       # Direct3D 9 loading, shared by the screen's sources
  screen/multimedia.h     # the hidden window and DirectInput, shared by the screen's sources
  screen/texture_rows.h   # the sprites' texel conversions
)

# sb_public_headers(out): the public headers as paths relative to runtime/
# ("core/heap.h"), sorted.
function(sb_public_headers out)
  if(CMAKE_SCRIPT_MODE_FILE)
    file(GLOB_RECURSE headers RELATIVE ${SB_RUNTIME_DIR} ${SB_RUNTIME_DIR}/*.h)
  else()
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${SB_RUNTIME_DIR} ${SB_RUNTIME_DIR}/*.h)
  endif()
  foreach(private ${SB_PRIVATE_HEADERS})
    if(NOT private IN_LIST headers)
      message(WARNING "the private header runtime/${private} no longer exists: update cmake/headers.cmake")
    endif()
  endforeach()
  list(REMOVE_ITEM headers ${SB_PRIVATE_HEADERS})
  list(SORT headers)
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  sb_public_headers(_sb_headers)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${_sb_headers})
endif()
