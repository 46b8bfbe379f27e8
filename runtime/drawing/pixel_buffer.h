// Pixel-buffer drawing backend: drawing modes and the per-pixel operation.
//
// The backend writes straight into a block of pixel memory: rows bottom-up
// (row y starts at buffer + (height - 1 - y) * pitch), pixels of 3 bytes
// (blue, green, red) or 4 bytes (blue, green, red, alpha). A backend that
// embeds it (the pixel-GDI backend) allocates a context whose record starts
// with PixelBufferContext, calls PixelBufferPrepare and then fills buffer,
// pitch and the common width, height and depth; its stop slot calls
// PixelBufferCleanup.
//
// Mode bits: 0x02 XOR, 0x04 outline, 0x08 alpha only, 0x10 blend, 0x20 blend
// keeping alpha, 0x40 gradient, 0x80 custom filter, 0x100 all channels. The
// first of XOR, all channels, alpha only, blend, blend keep alpha applies;
// none of them is a copy of red, green and blue. Blends are exact integer
// arithmetic, truncating.
//
// PixelBufferApply, PixelBufferPlot and the plot, plot colour and point slots
// do not check coordinates; lines, shapes and fills clip before calling them.
#pragma once

#include <cstdint>

#include "core/block_allocator.h"
#include "drawing/drawing.h"

constexpr int32_t kPixelModeTransparent = 0x01;
constexpr int32_t kPixelModeXor = 0x02;
constexpr int32_t kPixelModeOutline = 0x04;
constexpr int32_t kPixelModeAlphaOnly = 0x08;
constexpr int32_t kPixelModeBlend = 0x10;
constexpr int32_t kPixelModeBlendKeepAlpha = 0x20;
constexpr int32_t kPixelModeGradient = 0x40;
constexpr int32_t kPixelModeCustom = 0x80;
constexpr int32_t kPixelModeAllChannels = 0x100;

// Added to the pixel format reported through the buffer format slot.
constexpr int32_t kPixelFormatBottomUp = 0x8000;

struct PixelGradientStop {
  PixelGradientStop* next;
  float position;
  int32_t red;
  int32_t green;
  int32_t blue;
  int32_t alpha;
};

struct FillSpan;

struct PixelBufferContext {
  DrawingContext common;
  // Position 0.0-1.0 of pixel (x, y) in the gradient; default 1.0.
  float (*gradient)(DrawingContext* c, int32_t x, int32_t y);
  // New colour of a pixel in custom mode; default returns target.
  uint32_t (*custom_filter)(int32_t x, int32_t y, uint32_t source, uint32_t target);
  PixelGradientStop* gradient_stops;  // owned, freed by the cleanup
  BlockAllocator* fill_spans;         // made on the first fill
  FillSpan** fill_rows;               // one list head per row, made on the first fill
  uint8_t* buffer;                    // filled by the target
  int32_t pitch;                      // filled by the target
  int32_t pixel_format;               // prepare's argument | 0x8000
  int32_t bytes_per_pixel;            // 3 or 4
  int32_t mode_flags;
  int32_t premultiply;  // components are channel * alpha
  int32_t gradient_on;  // mode_flags & 0x40
  int32_t custom_on;    // mode_flags & 0x80
  int32_t front_red;
  int32_t front_green;
  int32_t front_blue;
  int32_t front_alpha;
  int32_t front_inverse_alpha;
  int32_t back_red;
  int32_t back_green;
  int32_t back_blue;
  int32_t back_alpha;
  int32_t back_inverse_alpha;
};

// Pixel format bit 0x20 or 0x40 selects 4-byte pixels, otherwise 3 bytes.
// Sets the initial colours (front 0xFFFFFFFF, back 0xFF000000, both last
// colours 0), fills the pixel-buffer slots and selects mode 0.
void PixelBufferPrepare(DrawingContext* c, int32_t pixel_format);
// Frees the fill's span allocator and row table and the gradient stops.
void PixelBufferCleanup(DrawingContext* c);

// Front and back colour slots: recompute the colour components.
void PixelBufferSetFrontColor(DrawingContext* c, uint32_t color);
void PixelBufferSetBackColor(DrawingContext* c, uint32_t color);
// Mode slot: adjusts and stores the mode, chooses the plot, plot colour and
// point slots and recomputes the components.
void PixelBufferSetMode(DrawingContext* c, int32_t mode);

// The per-pixel operation on pixel (x, y) at address pixel.
void PixelBufferApply(DrawingContext* c, int32_t x, int32_t y, uint8_t* pixel);
// PixelBufferApply at the address of (x, y).
void PixelBufferPlot(DrawingContext* c, int32_t x, int32_t y);

// Address of pixel (x, y); no checks.
inline uint8_t* PixelBufferAddress(const PixelBufferContext* p, int32_t x, int32_t y) {
  return p->buffer + static_cast<intptr_t>(p->common.height - 1 - y) * p->pitch +
         static_cast<intptr_t>(x) * p->bytes_per_pixel;
}

// Runs used by lines, shapes and fills: the current mode applied to n > 0
// pixels from (x, y), along the row (RunH) or down the column (RunV). No
// clipping; each pixel ends up as PixelBufferApply would leave it.
void PixelBufferRunH(PixelBufferContext* p, int32_t x, int32_t y, int32_t n);
void PixelBufferRunV(PixelBufferContext* p, int32_t x, int32_t y, int32_t n);
// The midpoint line between two points inside the pixel memory, both drawn;
// starts at the smaller x (x-major) or the smaller y (y-major).
void PixelBufferRunLine(PixelBufferContext* p, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
