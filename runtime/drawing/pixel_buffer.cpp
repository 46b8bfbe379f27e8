/*
 * Sets up a context for drawing in pixel memory and switches its mode. PixelBufferPrepare installs
 * the slots and defaults and ends in PixelBufferSetMode, which picks the plot and point functions
 * once per mode, so that the basic plots need no mode test per pixel. The stored colour components
 * depend on the mode as well, so each mode change rebuilds them from the last front and back
 * colours.
 */
#include "drawing/pixel_buffer.h"

#include "core/heap.h"
#include "drawing/fill_area.h"
#include "drawing/pixel_line.h"
#include "drawing/pixel_shapes.h"

namespace {

using Op = PixelOp;

PixelBufferContext* Pb(DrawingContext* c) { return reinterpret_cast<PixelBufferContext*>(c); }

// Modes whose point slot reads the alpha of 4-byte pixels.
constexpr int32_t kModesReadingAlpha =
    kPixelModeAlphaOnly | kPixelModesBlend | kPixelModeCustom | kPixelModeAllChannels;
// Modes whose blends take the plain channels.
constexpr int32_t kModesWithoutPremultiply =
    kPixelModeXor | kPixelModeGradient | kPixelModeCustom | kPixelModeAllChannels;

float GradientDefault(DrawingContext*, int32_t, int32_t) { return 1.0f; }
uint32_t CustomDefault(int32_t, int32_t, uint32_t, uint32_t target) { return target; }
uint8_t* BufferAddressSlot(DrawingContext* c) { return Pb(c)->buffer; }
int32_t BufferPitchSlot(DrawingContext* c) { return Pb(c)->pitch; }
int32_t BufferFormatSlot(DrawingContext* c) { return Pb(c)->pixel_format; }

// The plot and plot colour slots of each operation.
template <Op O>
void PlotSlot(DrawingContext* c, int32_t x, int32_t y) {
  if constexpr (O == Op::kGeneric) {
    PixelBufferPlot(c, x, y);
  } else if constexpr (O != Op::kNone) {
    PixelBufferContext* p = Pb(c);
    PixelApplyOp<O>(PixelBufferAddress(p, x, y), PixelFrontInk(p));
  }
}

template <Op O>
void PlotColorSlot(DrawingContext* c, int32_t x, int32_t y, uint32_t v) {
  if constexpr (O == Op::kGeneric) {
    // PixelBufferApply reads its source colour from this field, so the colour has to be stored
    // before the plot; it stays there afterwards.
    c->last_front_color = v;
    PixelBufferPlot(c, x, y);
  } else if constexpr (O != Op::kNone) {
    // The ink is made for this pixel alone and leaves the context's front components as they are.
    PixelApplyOp<O>(PixelBufferAddress(Pb(c), x, y), PixelMakeInk(v, PixelOpBlends(O)));
  }
}

constexpr auto kPlot = PixelOpTable([](auto op) { return PlotSlot<decltype(op)::value>; });
constexpr auto kPlotColor = PixelOpTable([](auto op) { return PlotColorSlot<decltype(op)::value>; });

uint32_t PointFull(DrawingContext* c, int32_t x, int32_t y) {
  return PixelReadColor(PixelBufferAddress(Pb(c), x, y), 4);
}

// Leaves the alpha bits 0, whereas PixelReadColor would report 255 for a 3-byte pixel.
uint32_t PointColor(DrawingContext* c, int32_t x, int32_t y) {
  const uint8_t* px = PixelBufferAddress(Pb(c), x, y);
  return px[2] | static_cast<uint32_t>(px[1]) << 8 | static_cast<uint32_t>(px[0]) << 16;
}

}  // namespace

void PixelBufferPrepare(DrawingContext* c, int32_t pixel_format) {
  PixelBufferContext* p = Pb(c);
  p->pixel_format = pixel_format | kPixelFormatBottomUp;
  p->mode_flags = 0;
  p->bytes_per_pixel = (pixel_format & kPixelFormatsFourByte) ? 4 : 3;
  c->front_color_value = 0xFFFFFFFFu;
  c->back_color_value = 0xFF000000u;
  c->last_front_color = 0;
  c->last_back_color = 0;
  c->front_color = PixelBufferSetFrontColor;
  c->back_color = PixelBufferSetBackColor;
  c->mode = PixelBufferSetMode;
  c->fill_area = PixelBufferFillArea;
  c->line = PixelBufferLine;
  c->box = PixelBufferBox;
  c->rounded_box = PixelBufferRoundedBox;
  c->ellipse = PixelBufferEllipse;
  c->buffer_address = BufferAddressSlot;
  c->buffer_pitch = BufferPitchSlot;
  c->buffer_format = BufferFormatSlot;
  p->gradient = GradientDefault;
  p->custom_filter = CustomDefault;
  // Has to come last: it reads the pixel size and last colours set above to choose the slots and
  // compute the components.
  PixelBufferSetMode(c, 0);
}

void PixelBufferCleanup(DrawingContext* c) {
  PixelBufferContext* p = Pb(c);
  if (p->fill_spans) BlockAllocatorDestroy(p->fill_spans);
  // Cleared pointers let a second cleanup pass do nothing.
  p->fill_spans = nullptr;
  if (p->fill_rows) MemoryFree(p->fill_rows);
  p->fill_rows = nullptr;
  while (PixelGradientStop* s = p->gradient_stops) {
    // The list head moves on before the stop is freed, as its next link is gone afterwards.
    p->gradient_stops = s->next;
    MemoryFree(s);
  }
}

void PixelBufferSetFrontColor(DrawingContext* c, uint32_t color) {
  PixelBufferContext* p = Pb(c);
  // With premultiply set, 0x80FF4020 has alpha 128 and gives red 32 * 128 = 4096, green 64 * 128 =
  // 8192, blue 255 * 128 = 32640 and inverse alpha 127. last_front_color is not changed here.
  PixelInk k = PixelMakeInk(color, p->premultiply != 0);
  p->front_red = static_cast<int32_t>(k.r);
  p->front_green = static_cast<int32_t>(k.g);
  p->front_blue = static_cast<int32_t>(k.b);
  p->front_alpha = static_cast<int32_t>(k.a);
  p->front_inverse_alpha = static_cast<int32_t>(k.i);
}

void PixelBufferSetBackColor(DrawingContext* c, uint32_t color) {
  PixelBufferContext* p = Pb(c);
  PixelInk k = PixelMakeInk(color, p->premultiply != 0);
  p->back_red = static_cast<int32_t>(k.r);
  p->back_green = static_cast<int32_t>(k.g);
  p->back_blue = static_cast<int32_t>(k.b);
  p->back_alpha = static_cast<int32_t>(k.a);
  p->back_inverse_alpha = static_cast<int32_t>(k.i);
}

void PixelBufferSetMode(DrawingContext* c, int32_t mode) {
  PixelBufferContext* p = Pb(c);
  // All-channels mode overrides alpha-only and the blends. On 3-byte pixels the flag itself is
  // dropped too, which leaves a plain copy unless xor, gradient or custom mode is also set.
  if (mode & kPixelModeAllChannels) {
    mode &= ~(kPixelModeAlphaOnly | kPixelModesBlend);
    if (p->bytes_per_pixel != 4) mode &= ~kPixelModeAllChannels;
  }
  p->mode_flags = mode;
  p->premultiply = ((mode & kPixelModesBlend) != 0 && (mode & kModesWithoutPremultiply) == 0) ? 1 : 0;
  p->gradient_on = mode & kPixelModeGradient;
  p->custom_on = mode & kPixelModeCustom;
  // PixelCurrentOp reads the flags, gradient_on and custom_on, so those must be stored before this
  // call.
  const auto op = static_cast<size_t>(PixelCurrentOp(p));
  c->plot = kPlot[op];
  c->plot_color = kPlotColor[op];
  c->point = (p->bytes_per_pixel == 4 && (mode & kModesReadingAlpha) != 0) ? PointFull : PointColor;
  // Runs after premultiply is updated; otherwise the components would keep the old mode's scale,
  // up to 65025 where the new mode expects at most 255.
  PixelBufferSetFrontColor(c, c->last_front_color);
  PixelBufferSetBackColor(c, c->last_back_color);
}
