// Drawing context and dispatch.
//
// A drawing target (image, sprite, screen) prepares a context with a backend
// that fills the operation slots; the context is current for the calling
// thread from that moment. DrawingStart calls the start slot, the entry
// operations call the slots of the current context, DrawingStop calls the
// stop slot and the target's release callback and frees the context.
//
// A colour reaches the backend's front colour slot only when it differs from
// the last one passed (whole 32-bit value); DrawTextAt passes the back colour
// the same way. An entry operation with no current context does nothing and
// returns 0.
#pragma once

#include <cstdint>

#include "core/platform.h"

struct DrawingContext;

// Backend kinds; drawing_modes.h has the mode bits and the modes each one honours.
constexpr int32_t kDrawingBackendGdi = 1;
constexpr int32_t kDrawingBackendPixelGdi = 2;

// Release reasons passed to the target's release callback.
constexpr int32_t kDrawingReleaseStartFailed = 0;
constexpr int32_t kDrawingReleaseStopped = 1;

struct DrawingContext {
  // --- operation slots, in this order ---
  void (*back_color)(DrawingContext* c, uint32_t color);
  void (*box)(DrawingContext* c, int32_t x, int32_t y, int32_t width, int32_t height);
  void (*rounded_box)(DrawingContext* c, int32_t x, int32_t y, int32_t width, int32_t height, int32_t radius_x,
                      int32_t radius_y);
  void (*circle)(DrawingContext* c, int32_t x, int32_t y, int32_t radius);
  void (*font)(DrawingContext* c, intptr_t font);  // -1: the system font
  uint8_t* (*buffer_address)(DrawingContext* c);
  int32_t (*buffer_pitch)(DrawingContext* c);
  int32_t (*buffer_format)(DrawingContext* c);
  void (*mode)(DrawingContext* c, int32_t mode);
  void (*image)(DrawingContext* c, intptr_t image, int32_t x, int32_t y);
  void (*scaled_image)(DrawingContext* c, intptr_t image, int32_t x, int32_t y, int32_t width, int32_t height);
  void (*alpha_image)(DrawingContext* c, intptr_t image, int32_t x, int32_t y, int32_t opacity);
  int32_t (*text)(DrawingContext* c, int32_t x, int32_t y, const wchar16* text);
  void (*rotated_text)(DrawingContext* c, int32_t x, int32_t y, const wchar16* text, float angle);
  void (*ellipse)(DrawingContext* c, int32_t x, int32_t y, int32_t radius_x, int32_t radius_y);
  void (*fill_area)(DrawingContext* c, int32_t x, int32_t y, int32_t border_color);
  void (*front_color)(DrawingContext* c, uint32_t color);
  intptr_t (*grab_image)(DrawingContext* c, intptr_t image, int32_t x, int32_t y, int32_t width, int32_t height);
  void (*line)(DrawingContext* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void (*plot)(DrawingContext* c, int32_t x, int32_t y);
  void (*plot_color)(DrawingContext* c, int32_t x, int32_t y, uint32_t color);
  uint32_t (*point)(DrawingContext* c, int32_t x, int32_t y);
  intptr_t (*start)(DrawingContext* c);  // output value, 0 on failure
  void (*stop)(DrawingContext* c);
  int32_t (*text_height)(DrawingContext* c, const wchar16* text);
  int32_t (*text_width)(DrawingContext* c, const wchar16* text);
  void (*release)(DrawingContext* c, int32_t reason);  // the target's, may be null

  // --- state shared by every backend ---
  int32_t backend_kind;
  int32_t supported_modes;
  int32_t width;
  int32_t height;
  int32_t depth;
  uint32_t front_color_value;
  uint32_t back_color_value;
  uint32_t last_front_color;
  uint32_t last_back_color;
  // Backend-private fields follow in the backend's own record.
};

// Allocates the drawing slot; once, at start-up.
void DrawingInit();
// The calling thread's current context, or 0.
DrawingContext* DrawingCurrent();
// Used by backend prepare operations: a zero-filled context of size bytes
// (at least sizeof(DrawingContext)), made current at once, with the common
// colour fields at their initial values. 0 when memory runs out.
DrawingContext* DrawingContextAllocate(int32_t size);

intptr_t DrawingStart(DrawingContext* context);
void DrawingStop();

void DrawingSetMode(int32_t mode);
void DrawingSetFrontColor(uint32_t color);
void DrawingSetBackColor(uint32_t color);
void DrawBox(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color);
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
void DrawFillArea(int32_t x, int32_t y, int32_t border_color, uint32_t color);
void DrawImageOpaque(intptr_t image, int32_t x, int32_t y);
void DrawImageAlpha(intptr_t image, int32_t x, int32_t y);
int32_t DrawTextAt(int32_t x, int32_t y, const wchar16* text, uint32_t color);
