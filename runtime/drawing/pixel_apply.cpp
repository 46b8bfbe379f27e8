/*
 * Applies the current drawing mode to pixels in memory, singly or in runs. The runs resolve the
 * mode once: a basic operation goes to a row kernel or a table entry with the front ink held in
 * the context, while gradient and custom mode go pixel by pixel through PixelBufferApply. In
 * gradient mode without a custom filter that call overwrites the front components, so afterwards
 * they belong to the last pixel drawn.
 */
#include "drawing/pixel_apply.h"

namespace {

using Ink = PixelInk;
using Op = PixelOp;

// Gradient colour of (x, y): between back and front colour, or along the stops.
uint32_t Mix(uint32_t from, uint32_t to, float f) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float a = static_cast<float>((from >> shift) & 0xFF), b = static_cast<float>((to >> shift) & 0xFF);
    float v = f * b + (1.0f - f) * a;
    // The clamp keeps rounding errors from leaving the byte range; the cast truncates, so halfway
    // from 0 to 255 gives 127.
    uint32_t n = v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<uint32_t>(v);
    out |= n << shift;
  }
  return out;
}

uint32_t StopColor(const PixelGradientStop* s) {
  // Clamped before the shifts, so that 300 becomes 255 instead of spilling into the next channel.
  auto ch = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return ch(s->red) | ch(s->green) << 8 | ch(s->blue) << 16 | ch(s->alpha) << 24;
}

uint32_t GradientColor(PixelBufferContext* p, int32_t x, int32_t y) {
  float t = p->gradient ? p->gradient(&p->common, x, y) : 1.0f;
  if (!(t >= 0.0f)) t = 0.0f;  // also NaN
  if (t > 1.0f) t = 1.0f;
  uint32_t front = p->common.last_front_color, back = p->common.last_back_color;
  // The back colour stands before the first stop, the front colour after the last.
  float from_pos = 0.0f;
  uint32_t from = back;
  // With a single stop at 0.25, t = 0.5 passes it and ends up (0.5 - 0.25) / 0.75, a third of the
  // way from the stop's colour to the front colour.
  for (const PixelGradientStop* s = p->gradient_stops; s; s = s->next) {
    if (t <= s->position) {
      float span = s->position - from_pos;
      // A stop at the same position as the point before it has no span; its own colour is taken,
      // which avoids a division by zero.
      return span > 0.0f ? Mix(from, StopColor(s), (t - from_pos) / span) : StopColor(s);
    }
    from_pos = s->position;
    from = StopColor(s);
  }
  float span = 1.0f - from_pos;
  return span > 0.0f ? Mix(from, front, (t - from_pos) / span) : front;
}

// The basic operation on one pixel, by operation.
constexpr auto kApply =
    PixelOpTable([](auto op) -> void (*)(uint8_t*, const Ink&) { return PixelApplyOp<decltype(op)::value>; });

// A column run, by operation.
template <Op O>
void RunVOp(PixelBufferContext* p, int32_t x, int32_t y, int32_t n) {
  uint8_t* px = PixelBufferAddress(p, x, y);
  // Rows lie bottom-up in memory, so the next y is one pitch lower in address.
  const intptr_t step = -static_cast<intptr_t>(p->pitch);
  if constexpr (O == Op::kGeneric) {
    for (int32_t i = 0; i < n; i++) PixelBufferApply(&p->common, x, y + i, px + i * step);
  } else if constexpr (O != Op::kNone) {
    const Ink k = PixelFrontInk(p);
    for (int32_t i = 0; i < n; i++, px += step) PixelApplyOp<O>(px, k);
  }
}

constexpr auto kRunV = PixelOpTable([](auto op) { return RunVOp<decltype(op)::value>; });

}  // namespace

// --- runs ---------------------------------------------------------------

// The row kernels differ by operation in more than their types: one case each.
void PixelBufferRunH(PixelBufferContext* p, int32_t x, int32_t y, int32_t n) {
  uint8_t* px = PixelBufferAddress(p, x, y);
  const Ink k = PixelFrontInk(p);
  // Blue takes the low byte to match the memory order: red 0x11, green 0x22, blue 0x33 give
  // 0x00112233, stored as 33 22 11 00.
  const uint32_t rgb = (k.b & 0xFF) | (k.g & 0xFF) << 8 | (k.r & 0xFF) << 16;
  const bool four = p->bytes_per_pixel == 4;
  switch (PixelCurrentOp(p)) {
    case Op::kGeneric:
      for (int32_t i = 0; i < n; i++) PixelBufferApply(&p->common, x + i, y, px + i * p->bytes_per_pixel);
      return;
    case Op::kXor:
      if (four) return PixelRowMask4(px, n, 0xFFFFFFFFu, 0, rgb);
      for (int32_t i = 0; i < n; i++, px += 3) PixelApplyOp<Op::kXor>(px, k);
      return;
    // PixelBasicOp yields kAll, kAlpha and the two 4-byte blends only for 4-byte pixels, so these
    // cases need no size check.
    case Op::kAll:
      return PixelRowFill4(px, n, rgb | (k.a & 0xFF) << 24);
    case Op::kAlpha:
      return PixelRowMask4(px, n, 0x00FFFFFFu, (k.a & 0xFF) << 24, 0);
    case Op::kBlend4:
      return PixelRowBlend4(px, n, k, true);
    case Op::kBlendKeep4:
      return PixelRowBlend4(px, n, k, false);
    case Op::kBlend3:
      return PixelRowBlend3(px, n, k);
    case Op::kCopy:
      // The mask 0xFF000000 preserves each pixel's alpha while the colour is replaced.
      if (four) return PixelRowMask4(px, n, 0xFF000000u, rgb, 0);
      return PixelRowFill3(px, n, rgb);
    case Op::kNone:
      return;
  }
}

void PixelBufferRunsH(PixelBufferContext* p, int32_t x, int32_t y, int32_t n, int32_t rows, bool upward) {
  const Op op = PixelCurrentOp(p);
  if (op == Op::kBlend4 || op == Op::kBlendKeep4) {
    // Upward runs start at the largest y, which has the lowest address, and step by a positive
    // pitch: y = 10 with 3 rows visits 12, 11, 10.
    const int32_t first = upward ? y + rows - 1 : y;
    const intptr_t pitch = upward ? p->pitch : -static_cast<intptr_t>(p->pitch);
    return PixelRowsBlend4(PixelBufferAddress(p, x, first), pitch, n, rows, PixelFrontInk(p), op == Op::kBlend4);
  }
  for (int32_t i = 0; i < rows; i++) PixelBufferRunH(p, x, upward ? y + rows - 1 - i : y + i, n);
}

void PixelBufferRunV(PixelBufferContext* p, int32_t x, int32_t y, int32_t n) {
  kRunV[static_cast<size_t>(PixelCurrentOp(p))](p, x, y, n);
}

void PixelBufferClippedRunH(PixelBufferContext* p, int64_t x, int64_t length, int64_t y) {
  if (y < 0 || y >= p->common.height) return;
  // The part left of the edge comes off the length: x = -5 with length 20 becomes x = 0 with
  // length 15. A run wholly outside ends with a length of 0 or less and is dropped below.
  if (x < 0) length += x, x = 0;
  if (x + length > p->common.width) length = p->common.width - x;
  if (length <= 0) return;
  PixelBufferRunH(p, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(length));
}

void PixelBufferClippedRunV(PixelBufferContext* p, int64_t y, int64_t length, int64_t x) {
  if (x < 0 || x >= p->common.width) return;
  if (y < 0) length += y, y = 0;
  if (y + length > p->common.height) length = p->common.height - y;
  if (length <= 0) return;
  PixelBufferRunV(p, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(length));
}

// --- the per-pixel operation --------------------------------------------

void PixelBufferApply(DrawingContext* c, int32_t x, int32_t y, uint8_t* px) {
  auto* p = reinterpret_cast<PixelBufferContext*>(c);
  if (p->gradient_on || p->custom_on) {
    // Gradient comes first, so a custom filter receives the gradient's colour as its source.
    uint32_t color = p->gradient_on ? GradientColor(p, x, y) : c->last_front_color;
    if (p->custom_on) {
      uint32_t target = PixelReadColor(px, p->bytes_per_pixel);
      if (p->custom_filter) color = p->custom_filter(x, y, color, target);
      px[0] = static_cast<uint8_t>(color >> 16);
      px[1] = static_cast<uint8_t>(color >> 8);
      px[2] = static_cast<uint8_t>(color);
      if (p->bytes_per_pixel == 4) px[3] = static_cast<uint8_t>(color >> 24);
      return;
    }
    // Taken from the mode flags because the context's premultiply is 0 in gradient mode, while the
    // blends still need premultiplied channels.
    const bool blends = (p->mode_flags & kPixelModesBlend) != 0;
    Ink k = PixelMakeInk(color, blends);
    p->front_alpha = static_cast<int32_t>(k.a);
    if (blends) p->front_inverse_alpha = static_cast<int32_t>(k.i);
    p->front_red = static_cast<int32_t>(k.r);
    p->front_green = static_cast<int32_t>(k.g);
    p->front_blue = static_cast<int32_t>(k.b);
  }
  // Looks up the basic operation, not the current one: the table's generic entry does nothing.
  kApply[static_cast<size_t>(PixelBasicOp(p))](px, PixelFrontInk(p));
}

void PixelBufferPlot(DrawingContext* c, int32_t x, int32_t y) {
  PixelBufferApply(c, x, y, PixelBufferAddress(reinterpret_cast<PixelBufferContext*>(c), x, y));
}
