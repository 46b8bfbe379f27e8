// The pixel-buffer context record and the operation its mode applies to
// pixels, shared by everything that draws into the pixel memory: lines,
// shapes, fills and the pixel buffer's own slots.
//
// The pixel memory holds rows bottom-up (row y starts at buffer + (height - 1
// - y) * pitch), pixels of 3 bytes (blue, green, red) or 4 bytes (blue,
// green, red, alpha). Blends are exact integer arithmetic, truncating.
//
// PixelBufferApply, PixelBufferPlot and the unclipped runs do not check
// coordinates; lines, shapes and fills clip before calling them.
//
// Start-up: none; plain computation on the memory given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/block_allocator.h"
#include "drawing/drawing.h"
#include "drawing/drawing_modes.h"
#include "drawing/pixel_rows.h"

// One stop of the gradient mode's colour ramp, which runs from the back
// colour at position 0 through the stops in list order (read as ascending
// positions) to the front colour at 1. A pixel's position takes the colour
// mixed per channel, linearly, between the first stop at or beyond it and the
// point before that stop.
struct PixelGradientStop {
  PixelGradientStop* next;  // or 0 after the last stop
  float position;           // 0.0-1.0 along the gradient
  int32_t red;              // 0-255; a value outside is clamped
  int32_t green;            // 0-255; a value outside is clamped
  int32_t blue;             // 0-255; a value outside is clamped
  int32_t alpha;            // 0-255; a value outside is clamped
};

struct FillSpan;

// The pixel-buffer context record; pixel_buffer.h says who fills what.
//
// The gradient callback's position is clamped to 0.0-1.0 (NaN reads 0). The
// custom filter gets a pixel's coordinates, source (the gradient's colour in
// gradient mode, else the front colour) and target (the pixel's colour, alpha
// 255 for 3-byte pixels) and returns the pixel's new colour, written as it is
// (its alpha only into 4-byte pixels).
//
// The front and back components are PixelMakeInk of the last front and back
// colours, premultiplied when premultiply is set; in gradient mode without
// custom mode the per-pixel operation remakes the front ones for every pixel.
struct PixelBufferContext {
  DrawingContext common;                                       // first: the record is used as a DrawingContext
  float (*gradient)(DrawingContext* c, int32_t x, int32_t y);  // position of (x, y) in the gradient; default 1.0
  uint32_t (*custom_filter)(int32_t x, int32_t y, uint32_t source, uint32_t target);  // default returns target
  PixelGradientStop* gradient_stops;                                                  // owned, freed by the cleanup
  BlockAllocator* fill_spans;                                                         // made on the first fill
  FillSpan** fill_rows;         // one list head per row, made on the first fill
  uint8_t* buffer;              // filled by the target
  int32_t pitch;                // filled by the target
  int32_t pixel_format;         // prepare's argument | kPixelFormatBottomUp
  int32_t bytes_per_pixel;      // 3 or 4
  int32_t mode_flags;           // the mode as the mode slot adjusted it
  int32_t premultiply;          // components are channel * alpha
  int32_t gradient_on;          // mode_flags & kPixelModeGradient
  int32_t custom_on;            // mode_flags & kPixelModeCustom
  int32_t front_red;            // of the front colour, 0-255 or, premultiplied, 0-65025
  int32_t front_green;          // of the front colour, 0-255 or, premultiplied, 0-65025
  int32_t front_blue;           // of the front colour, 0-255 or, premultiplied, 0-65025
  int32_t front_alpha;          // of the front colour, 0-255
  int32_t front_inverse_alpha;  // 255 - front_alpha
  int32_t back_red;             // of the back colour, 0-255 or, premultiplied, 0-65025
  int32_t back_green;           // of the back colour, 0-255 or, premultiplied, 0-65025
  int32_t back_blue;            // of the back colour, 0-255 or, premultiplied, 0-65025
  int32_t back_alpha;           // of the back colour, 0-255
  int32_t back_inverse_alpha;   // 255 - back_alpha
};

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
// Pixels (x, y) .. (x, y + n - 1), top to bottom, as PixelBufferRunH.
void PixelBufferRunV(PixelBufferContext* p, int32_t x, int32_t y, int32_t n);
// PixelBufferRunH on rows y .. y + rows - 1, bottom to top when upward, else
// top to bottom; a blend takes the weights of its ink once for all rows.
void PixelBufferRunsH(PixelBufferContext* p, int32_t x, int32_t y, int32_t n, int32_t rows, bool upward);
// The same runs clipped to the drawable area, in 64-bit coordinates so that
// no size overflows; nothing when no pixel is left.
void PixelBufferClippedRunH(PixelBufferContext* p, int64_t x, int64_t length, int64_t y);
// The clipped column run: pixels y .. y + length - 1 of column x.
void PixelBufferClippedRunV(PixelBufferContext* p, int64_t y, int64_t length, int64_t x);

// --- the operation of the current mode --------------------------------------

// The operations a mode resolves to: per pixel through the gradient or the
// custom filter (generic), or one basic operation with the front colour.
enum class PixelOp : uint8_t { kGeneric, kXor, kAll, kAlpha, kBlend4, kBlendKeep4, kBlend3, kCopy, kNone };
constexpr size_t kPixelOpCount = static_cast<size_t>(PixelOp::kNone) + 1;  // kNone included

// The basic operation of the mode, leaving the gradient and the filter aside.
inline PixelOp PixelBasicOp(const PixelBufferContext* p) {
  const int32_t m = p->mode_flags;
  const bool four = p->bytes_per_pixel == 4;
  if (m & kPixelModeXor) return PixelOp::kXor;
  if ((m & kPixelModeAllChannels) && four) return PixelOp::kAll;
  if (m & kPixelModeAlphaOnly) return four ? PixelOp::kAlpha : PixelOp::kNone;
  if (m & kPixelModesBlend) {
    if (!four) return PixelOp::kBlend3;
    return (m & kPixelModeBlend) ? PixelOp::kBlend4 : PixelOp::kBlendKeep4;
  }
  return PixelOp::kCopy;
}

// The operation of the mode: generic in gradient or custom mode, else the
// basic one.
inline PixelOp PixelCurrentOp(const PixelBufferContext* p) {
  return (p->gradient_on || p->custom_on) ? PixelOp::kGeneric : PixelBasicOp(p);
}

// True for the blends, whose colour components are premultiplied.
constexpr bool PixelOpBlends(PixelOp o) {
  return o == PixelOp::kBlend4 || o == PixelOp::kBlendKeep4 || o == PixelOp::kBlend3;
}

// The components of colour value v (red in bits 0-7), premultiplied or plain.
inline PixelInk PixelMakeInk(uint32_t v, bool premultiply) {
  const uint32_t a = v >> 24;
  const uint32_t m = premultiply ? a : 1;
  return {(v & 0xFF) * m, ((v >> 8) & 0xFF) * m, ((v >> 16) & 0xFF) * m, a, 255 - a};
}

// The front colour components the context holds.
inline PixelInk PixelFrontInk(const PixelBufferContext* p) {
  return {static_cast<uint32_t>(p->front_red), static_cast<uint32_t>(p->front_green),
          static_cast<uint32_t>(p->front_blue), static_cast<uint32_t>(p->front_alpha),
          static_cast<uint32_t>(p->front_inverse_alpha)};
}

// The colour value of a pixel; 3-byte pixels read as opaque.
inline uint32_t PixelReadColor(const uint8_t* px, int32_t bytes_per_pixel) {
  const uint32_t a = bytes_per_pixel == 4 ? px[3] : 255u;
  return px[2] | static_cast<uint32_t>(px[1]) << 8 | static_cast<uint32_t>(px[0]) << 16 | a << 24;
}

// A basic operation on one pixel; the generic operation and kNone do nothing here.
template <PixelOp O>
inline void PixelApplyOp(uint8_t* px, const PixelInk& k) {
  if constexpr (O == PixelOp::kXor) {
    px[0] ^= static_cast<uint8_t>(k.b);
    px[1] ^= static_cast<uint8_t>(k.g);
    px[2] ^= static_cast<uint8_t>(k.r);
  } else if constexpr (O == PixelOp::kAll || O == PixelOp::kCopy) {
    px[0] = static_cast<uint8_t>(k.b);
    px[1] = static_cast<uint8_t>(k.g);
    px[2] = static_cast<uint8_t>(k.r);
    if constexpr (O == PixelOp::kAll) px[3] = static_cast<uint8_t>(k.a);
  } else if constexpr (O == PixelOp::kAlpha) {
    px[3] = static_cast<uint8_t>(k.a);
  } else if constexpr (O == PixelOp::kBlend4 || O == PixelOp::kBlendKeep4) {
    PixelBlend4(px, k, O == PixelOp::kBlend4);
  } else if constexpr (O == PixelOp::kBlend3) {
    PixelBlend3(px, k);
  }
}

// A table with one entry per operation, in PixelOp order: entry O is
// make(std::integral_constant<PixelOp, O>()).
template <class Make, size_t... I>
constexpr auto PixelOpTableOf(Make make, std::index_sequence<I...>) {
  return std::array{make(std::integral_constant<PixelOp, static_cast<PixelOp>(I)>())...};
}
// PixelOpTableOf over all kPixelOpCount operations.
template <class Make>
constexpr auto PixelOpTable(Make make) {
  return PixelOpTableOf(make, std::make_index_sequence<kPixelOpCount>());
}
