# The runtime's public headers, listed: the contract a program builds on, and
# all that is installed. Every other header under runtime/ is private (its
# own folder's, or the tests' through the source tree) and is listed too, so
# that a new header is placed on one side on purpose. The install, the
# header checks and the reference all take the public set;
# `cmake -P cmake/headers.cmake` prints it on one line.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
get_filename_component(SB_RUNTIME_DIR ${CMAKE_CURRENT_LIST_DIR}/../runtime ABSOLUTE)

set(SB_PUBLIC_HEADERS
  core/block_allocator.h
  core/failure.h
  core/heap.h
  core/object_registry.h
  core/platform.h
  core/string_stack.h
  core/thread_memory.h
  drawing/drawing.h
  drawing/drawing_modes.h
  drawing/gdi_backend.h
  drawing/gdi_text.h
  drawing/image_draw_target.h
  drawing/pixel_apply.h
  drawing/pixel_buffer.h
  drawing/pixel_gdi.h
  drawing/pixel_line.h
  drawing/pixel_rows.h
  gui/button.h
  gui/event.h
  gui/event_queue.h
  gui/gadget.h
  gui/spin.h
  gui/vocabulary.h
  gui/window.h
  gui/window_record.h
  image/alpha_image.h
  image/bmp_decoder.h
  image/image.h
  image/image_decoder.h
  image/image_encoder.h
  image/png_decoder.h
  image/png_encoder.h
  screen/keyboard.h
  screen/screen.h
  screen/sprite.h
  screen/sprite3d.h
  screen/sprite3d_geometry.h
  screen/texture.h
)

# Private: only their own folder's sources (and the tests) include them, and
# no public header or program needs them.
set(SB_PRIVATE_HEADERS
  drawing/fill_area.h      # the pixel-buffer backend's fill slot, reached through drawing.h
  drawing/gdi_recording.h  # the screen's recorded drawing; its records are its own
  drawing/pixel_rows_limit.h  # the row kernels' test switch
  drawing/pixel_shapes.h   # the pixel-buffer backend's line and shape slots, reached through drawing.h
  gui/navigation.h         # Tab navigation, run by the event processing
  image/bmp_encoder.h      # format 0 of the encoder registry, reached through image_encoder.h
  image/neuquant.h         # the encoders' colour quantizer
  screen/direct3d.h        # Direct3D 9 loading, shared by the screen's sources
  screen/multimedia.h      # the hidden window and DirectInput, shared by the screen's sources
  screen/screen_regions.h  # the screen's region copies and waiting drawings
  screen/screen_state.h    # the screen's state and the gate to its back buffer
  screen/texture_rows.h    # the sprites' texel conversions
)

# sb_public_headers(out): the public headers as paths relative to runtime/
# ("core/heap.h"), sorted. A header on neither list, or a listed one that no
# longer exists, stops the configuration.
function(sb_public_headers out)
  if(CMAKE_SCRIPT_MODE_FILE)
    file(GLOB_RECURSE headers RELATIVE ${SB_RUNTIME_DIR} ${SB_RUNTIME_DIR}/*.h)
  else()
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${SB_RUNTIME_DIR} ${SB_RUNTIME_DIR}/*.h)
  endif()
  foreach(listed ${SB_PUBLIC_HEADERS} ${SB_PRIVATE_HEADERS})
    if(NOT listed IN_LIST headers)
      message(FATAL_ERROR "runtime/${listed} is listed in cmake/headers.cmake but does not exist")
    endif()
  endforeach()
  foreach(header ${headers})
    if(NOT header IN_LIST SB_PUBLIC_HEADERS AND NOT header IN_LIST SB_PRIVATE_HEADERS)
      message(FATAL_ERROR "runtime/${header} is neither public nor private: list it in cmake/headers.cmake")
    endif()
  endforeach()
  set(public ${SB_PUBLIC_HEADERS})
  list(SORT public)
  set(${out} ${public} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  sb_public_headers(_sb_headers)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${_sb_headers})
endif()
