// GDI drawing backend: the drawing context's slots as GDI calls on a device
// context of a Direct3D surface (the screen's back buffer, a sprite's texture).
//
// A target calls GdiBackendPrepare, then fills the target fields below (target
// kind, pitch, pixel format, acquire and lock callbacks, device context, grab
// as 24-bit), width, height, depth and its release callback.
//
// The start slot fails (returns 0) when no device context is set; otherwise it
// selects its own black brush and pen and returns the device context. The stop
// slot selects the device context's own brush and pen back and deletes every
// GDI object the backend made; the release callback then gives the device
// context back. Mode bits honoured: 1 transparent text background, 2 invert
// (R2_NOT, SRCINVERT), 4 outlined shapes. Colours are COLORREF values.
//
// When the surface is locked for its pixels (buffer address slot, plot colour
// slot) the device context is given up; the next drawing slot takes it again
// through the acquire callback and restores the text colour, alignment, back
// colour, mode, brush, pen and font.
//
// Start-up: RuntimeHeapCreate and DrawingInit before GdiBackendPrepare.
#pragma once

#include <windows.h>

#include <cstdint>

#include "drawing/drawing.h"

// The only target kind of this system: a surface whose device context is
// taken on demand and given up while its pixels are locked.
constexpr int32_t kGdiTargetSurface = 7;

// The GDI backend's context record. The target's acquire callback ends a
// pixel lock if one is held, obtains the surface's device context, stores it
// in device_context and returns it; its lock callback gives the device context
// back if held, locks the surface, stores and returns the pixel address and
// stores the pitch through *pitch. Either returns 0 when the surface refuses.
struct GdiDrawingContext {
  DrawingContext common;  // first: the record is used as a DrawingContext
  // --- filled by the target ---
  int32_t target_kind;     // kGdiTargetSurface; other kinds never take the device context back after a lock
  uint8_t* locked_pixels;  // 0 while not locked
  int32_t locked_pitch;    // bytes per row of the locked pixels
  int32_t pixel_format;    // the surface's kPixelFormat value, for the buffer format and plot colour slots
  HDC (*acquire)(GdiDrawingContext* c);                    // takes the device context again after a lock
  uint8_t* (*lock)(GdiDrawingContext* c, int32_t* pitch);  // locks the surface for its pixels
  void (*prepare_fill)(GdiDrawingContext* c);              // before a flood fill on the device context, or 0
  HDC device_context;  // the surface's, kept by the callbacks; the start slot fails without one
  // --- the backend's own ---
  int32_t mode_flags;            // the mode slot's last mode
  int32_t device_context_state;  // 1 held, -1 given up for a lock
  HBRUSH brush;                  // owned
  HPEN pen;                      // owned, 0 until the first front colour
  HFONT font;                    // not owned
  HBRUSH start_brush;            // owned
  HPEN start_pen;                // owned
  HGDIOBJ saved_brush;           // the device context's own
  HGDIOBJ saved_pen;             // the device context's own
  int32_t text_overhang;         // of the current font, added to text widths
  HFONT rotated_font;            // owned, 0 when absent
  float rotated_font_angle;      // the angle rotated_font was made for
  int32_t grab_as_24_bit;        // set by the target: 1 (the screen) grabs a 32-bit target as 24-bit
};

// Allocates a GDI drawing context (current for the thread at once) with all
// slots filled, backend kind 1 and supported modes 7; 0 when memory runs out.
GdiDrawingContext* GdiBackendPrepare();
// GdiBackendPrepare for a record of size bytes that starts with a
// GdiDrawingContext (a target's larger record); 0 also when size is smaller.
GdiDrawingContext* GdiBackendPrepareSized(int32_t size);
