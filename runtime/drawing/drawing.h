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
// the same way. An entry operation with no current context, or whose slot
// the backend left null, does nothing and returns 0.
//
// Start-up: RuntimeHeapCreate, then DrawingInit, before any drawing target is
// asked for (contexts come from the runtime heap; without the slot a target
// gives 0). ColorRGB and ColorRGBA need nothing.
#pragma once

#include <cstdint>

#include "core/platform.h"

struct DrawingContext;

// Backend kinds; drawing_modes.h has the mode bits and the modes each one honours.
constexpr int32_t kDrawingBackendGdi = 1;       // set by GdiBackendPrepare (gdi_backend.h)
constexpr int32_t kDrawingBackendPixelGdi = 2;  // set by PixelGdiPrepare (pixel_gdi.h)

// Release reasons passed to the target's release callback.
constexpr int32_t kDrawingReleaseStartFailed = 0;  // the start slot is missing or returned 0
constexpr int32_t kDrawingReleaseStopped = 1;      // DrawingStop

// A drawing context: the operation slots its backend fills (a null slot makes
// the entry operation that calls it do nothing) and the state every backend
// shares; a backend's own record starts with it. Coordinates are pixels of the
// target, (0, 0) its top-left corner. Colours hold red in bits 0-7, green in
// 8-15, blue in 16-23 and, for the pixel buffer, alpha in 24-31.
struct DrawingContext {
  // --- operation slots, in this order ---
  void (*back_color)(DrawingContext* c, uint32_t color);                                // the colour behind text
  void (*box)(DrawingContext* c, int32_t x, int32_t y, int32_t width, int32_t height);  // a corner, a signed size
  void (*rounded_box)(DrawingContext* c, int32_t x, int32_t y, int32_t width, int32_t height, int32_t radius_x,
                      int32_t radius_y);  // a box whose corners are quarter ellipses of these radii
  void (*circle)(DrawingContext* c, int32_t x, int32_t y, int32_t radius);  // centre (x, y); null in pixel-GDI
  void (*font)(DrawingContext* c, intptr_t font);                           // an HFONT, or -1: the system font
  uint8_t* (*buffer_address)(DrawingContext* c);  // the pixel memory or 0; locks a GDI target's surface
  int32_t (*buffer_pitch)(DrawingContext* c);     // bytes per row of the pixel memory
  int32_t (*buffer_format)(DrawingContext* c);    // its kPixelFormat bits (drawing_modes.h)
  void (*mode)(DrawingContext* c, int32_t mode);  // kPixelMode bits (drawing_modes.h)
  void (*image)(DrawingContext* c, intptr_t image, int32_t x, int32_t y);  // HBITMAP (pixel-GDI: or HICON) at (x, y)
  void (*scaled_image)(DrawingContext* c, intptr_t image, int32_t x, int32_t y, int32_t width,
                       int32_t height);  // stretched to width x height; 0 x 0 keeps its own size
  void (*alpha_image)(DrawingContext* c, intptr_t image, int32_t x, int32_t y, int32_t opacity);  // opacity 0-255
  int32_t (*text)(DrawingContext* c, int32_t x, int32_t y, const wchar16* text);  // top-left at (x, y); the x after it
  void (*rotated_text)(DrawingContext* c, int32_t x, int32_t y, const wchar16* text, float angle);  // angle in degrees
  void (*ellipse)(DrawingContext* c, int32_t x, int32_t y, int32_t radius_x, int32_t radius_y);     // centre (x, y)
  void (*fill_area)(DrawingContext* c, int32_t x, int32_t y, int32_t border_color);  // seed (x, y); -1: seed's colour
  void (*front_color)(DrawingContext* c, uint32_t color);  // the colour of shapes, lines, fills and text
  intptr_t (*grab_image)(DrawingContext* c, intptr_t image, int32_t x, int32_t y, int32_t width,
                         int32_t height);  // the area copied into image number image; returns as ImageAttachBitmap
  void (*line)(DrawingContext* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2);  // both endpoints drawn
  void (*plot)(DrawingContext* c, int32_t x, int32_t y);                            // one pixel, front colour
  void (*plot_color)(DrawingContext* c, int32_t x, int32_t y, uint32_t color);      // one pixel, this colour
  uint32_t (*point)(DrawingContext* c, int32_t x, int32_t y);                       // the colour of a pixel
  intptr_t (*start)(DrawingContext* c);                                             // output value, 0 on failure
  void (*stop)(DrawingContext* c);  // frees what start and drawing made; the release callback follows
  int32_t (*text_height)(DrawingContext* c, const wchar16* text);  // in the current font; 0 for empty text
  int32_t (*text_width)(DrawingContext* c, const wchar16* text);   // in the current font; 0 for empty text
  void (*release)(DrawingContext* c, int32_t reason);              // the target's, may be null

  // --- state shared by every backend ---
  int32_t backend_kind;        // kDrawingBackendGdi or kDrawingBackendPixelGdi
  int32_t supported_modes;     // the mode bits the backend reports (drawing_modes.h)
  int32_t width;               // of the target, in pixels
  int32_t height;              // of the target, in pixels
  int32_t depth;               // bits per pixel of the target
  uint32_t front_color_value;  // DrawingSetFrontColor's; what DrawLine without a colour draws in
  uint32_t back_color_value;   // DrawingSetBackColor's; DrawTextAt passes it on
  uint32_t last_front_color;   // the front colour the backend has; an equal colour is not passed again
  uint32_t last_back_color;    // the back colour the backend has; an equal colour is not passed again
  // Backend-private fields follow in the backend's own record.
};

// Colour values, as every drawing operation and ScreenClear take them: red
// in bits 0-7, green 8-15, blue 16-23, alpha 24-31. The components are added,
// not masked.
uint32_t ColorRGB(int32_t red, int32_t green, int32_t blue);
// ColorRGB plus alpha in bits 24-31.
uint32_t ColorRGBA(int32_t red, int32_t green, int32_t blue, int32_t alpha);

// Allocates the drawing slot; once, at start-up.
void DrawingInit();
// The calling thread's current context, or 0.
DrawingContext* DrawingCurrent();
// Used by backend prepare operations: a zero-filled context of size bytes
// (at least sizeof(DrawingContext)), made current at once, with the common
// colour fields at their initial values (front 0xFFFFFF, back 0, both last
// colours 0xFFFFFFFF). 0 when memory runs out, when size is too small or
// before DrawingInit.
DrawingContext* DrawingContextAllocate(int32_t size);

// Calls the context's start slot and returns its output (a device context or
// the pixel memory, as the backend's start slot says); the context stays
// current until DrawingStop. When the start slot is missing or returns 0,
// the release callback gets kDrawingReleaseStartFailed, the context is freed
// and is no longer current, and 0 is returned. 0 for a null context.
intptr_t DrawingStart(DrawingContext* context);
// Ends the current context: its stop slot, then the release callback with
// kDrawingReleaseStopped; frees it and leaves the thread without a current
// context.
void DrawingStop();

// Passes mode (kPixelMode bits) to the mode slot unchanged.
void DrawingSetMode(int32_t mode);
// Stores the colour of DrawLine without a colour; no slot is called.
void DrawingSetFrontColor(uint32_t color);
// Stores the back colour; the next DrawTextAt passes it to the back colour
// slot when it differs from the last one passed.
void DrawingSetBackColor(uint32_t color);
// The box slot in colour: corner (x, y), a signed size; edges only in
// kPixelModeOutline.
void DrawBox(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color);
// The line slot in front_color_value, the colour DrawingSetFrontColor stored.
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The line slot in colour; both endpoints are drawn.
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
// The fill area slot in colour: from (x, y) over the region bounded by
// border_color or, with -1, over the region of the start pixel's colour.
void DrawFillArea(int32_t x, int32_t y, int32_t border_color, uint32_t color);
// The image slot: the bitmap handle image (pixel-GDI: also an icon handle)
// with its top-left corner at (x, y).
void DrawImageOpaque(intptr_t image, int32_t x, int32_t y);
// The alpha image slot at opacity 255, or the image slot when the backend has
// no alpha image slot.
void DrawImageAlpha(intptr_t image, int32_t x, int32_t y);
// The text slot in colour, after passing the back colour as
// DrawingSetBackColor says: text from its top-left corner at (x, y), whose
// background is the back colour unless kPixelModeTransparent is set. Returns
// the slot's result, the x just past the text (x for empty text), or 0
// without a text slot.
int32_t DrawTextAt(int32_t x, int32_t y, const wchar16* text, uint32_t color);
// The rounded box slot in colour: corner (x, y), a signed size, corners that
// are quarter ellipses of radii radius_x and radius_y; edges only in
// kPixelModeOutline.
void DrawRoundedBox(int32_t x, int32_t y, int32_t width, int32_t height, int32_t radius_x, int32_t radius_y,
                    uint32_t color);
// The circle slot in colour: centre (x, y); edges only in kPixelModeOutline.
// Image targets have no circle slot: DrawEllipse with equal radii draws one
// there.
void DrawCircle(int32_t x, int32_t y, int32_t radius, uint32_t color);
// The ellipse slot in colour: centre (x, y), radii radius_x and radius_y;
// edges only in kPixelModeOutline.
void DrawEllipse(int32_t x, int32_t y, int32_t radius_x, int32_t radius_y, uint32_t color);
// The font slot: the HFONT font for the text that follows, or -1 for the
// system font; a handle that is no font changes nothing.
void DrawSetFont(intptr_t font);
// The scaled image slot: the bitmap handle image (pixel-GDI: also an icon
// handle) stretched to width x height with its top-left corner at (x, y); a
// width or height of 0 draws it at its own size, a negative one draws nothing.
void DrawImageScaled(intptr_t image, int32_t x, int32_t y, int32_t width, int32_t height);
// The rotated text slot in colour: text turned anticlockwise by angle degrees
// about its top-left corner at (x, y), without a background whatever the mode.
void DrawRotatedText(int32_t x, int32_t y, const wchar16* text, float angle, uint32_t color);
// The grab image slot: the width x height area at (x, y) copied into image
// number image (-1 a new number). Returns as ImageCreate (image/image.h): the
// bitmap handle, the new number for -1, 0 on failure.
intptr_t DrawGrabImage(intptr_t image, int32_t x, int32_t y, int32_t width, int32_t height);
// The plot slot in front_color_value, the colour DrawingSetFrontColor stored.
void DrawPlot(int32_t x, int32_t y);
// The plot slot in colour, passed as DrawLine passes it, so that a pixel
// takes the mode as a line does (the backends' plot colour slot is their own
// per-pixel path). Pixels outside the target are not drawn.
void DrawPlot(int32_t x, int32_t y, uint32_t color);
// The point slot: the colour of pixel (x, y), as the backend reads it (GDI:
// without alpha; pixel-GDI: with alpha where the mode reads it). 0 outside
// the target.
uint32_t DrawPoint(int32_t x, int32_t y);
// The text width slot: the width of text in the current font, 0 for empty
// text.
int32_t DrawTextWidth(const wchar16* text);
// The text height slot: the height of text in the current font, 0 for empty
// text.
int32_t DrawTextHeight(const wchar16* text);
// The buffer address slot: the target's pixel memory, or 0. On a GDI target
// this locks the surface; the next drawing call takes its device context back.
uint8_t* DrawingBufferAddress();
// The buffer pitch slot: bytes per row of the pixel memory.
int32_t DrawingBufferPitch();
// The buffer format slot: the pixel memory's kPixelFormat bits (drawing_modes.h).
int32_t DrawingBufferFormat();
