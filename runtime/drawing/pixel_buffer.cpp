#include "drawing/pixel_buffer.h"

#include "core/heap.h"
#include "drawing/fill_area.h"
#include "drawing/pixel_rows.h"
#include "drawing/pixel_shapes.h"

namespace {

PixelBufferContext* Pb(DrawingContext* c) { return reinterpret_cast<PixelBufferContext*>(c); }

using Ink = PixelInk;

Ink MakeInk(uint32_t v, bool premultiply) {
  uint32_t a = v >> 24;
  uint32_t m = premultiply ? a : 1;
  return {(v & 0xFF) * m, ((v >> 8) & 0xFF) * m, ((v >> 16) & 0xFF) * m, a, 255 - a};
}

Ink FrontInk(const PixelBufferContext* p) {
  return {static_cast<uint32_t>(p->front_red), static_cast<uint32_t>(p->front_green),
          static_cast<uint32_t>(p->front_blue), static_cast<uint32_t>(p->front_alpha),
          static_cast<uint32_t>(p->front_inverse_alpha)};
}

// The per-pixel operations after the mode has been resolved.
enum class Op { kGeneric, kXor, kAll, kAlpha, kBlend4, kBlendKeep4, kBlend3, kCopy, kNone };

Op BasicOp(const PixelBufferContext* p) {
  int32_t m = p->mode_flags;
  bool four = p->bytes_per_pixel == 4;
  if (m & kPixelModeXor) return Op::kXor;
  if ((m & kPixelModeAllChannels) && four) return Op::kAll;
  if (m & kPixelModeAlphaOnly) return four ? Op::kAlpha : Op::kNone;
  if (m & (kPixelModeBlend | kPixelModeBlendKeepAlpha)) {
    if (!four) return Op::kBlend3;
    return (m & kPixelModeBlend) ? Op::kBlend4 : Op::kBlendKeep4;
  }
  return Op::kCopy;
}

Op CurrentOp(const PixelBufferContext* p) { return (p->gradient_on || p->custom_on) ? Op::kGeneric : BasicOp(p); }

template <Op O>
inline void ApplyOp(uint8_t* px, const Ink& k) {
  if constexpr (O == Op::kXor) {
    px[0] ^= static_cast<uint8_t>(k.b);
    px[1] ^= static_cast<uint8_t>(k.g);
    px[2] ^= static_cast<uint8_t>(k.r);
  } else if constexpr (O == Op::kAll || O == Op::kCopy) {
    px[0] = static_cast<uint8_t>(k.b);
    px[1] = static_cast<uint8_t>(k.g);
    px[2] = static_cast<uint8_t>(k.r);
    if constexpr (O == Op::kAll) px[3] = static_cast<uint8_t>(k.a);
  } else if constexpr (O == Op::kAlpha) {
    px[3] = static_cast<uint8_t>(k.a);
  } else if constexpr (O == Op::kBlend4 || O == Op::kBlendKeep4) {
    PixelBlend4(px, k, O == Op::kBlend4);
  } else if constexpr (O == Op::kBlend3) {
    PixelBlend3(px, k);
  }
}

void ApplyBasic(Op op, uint8_t* px, const Ink& k) {
  switch (op) {
    case Op::kXor:
      return ApplyOp<Op::kXor>(px, k);
    case Op::kAll:
      return ApplyOp<Op::kAll>(px, k);
    case Op::kAlpha:
      return ApplyOp<Op::kAlpha>(px, k);
    case Op::kBlend4:
      return ApplyOp<Op::kBlend4>(px, k);
    case Op::kBlendKeep4:
      return ApplyOp<Op::kBlendKeep4>(px, k);
    case Op::kBlend3:
      return ApplyOp<Op::kBlend3>(px, k);
    case Op::kCopy:
      return ApplyOp<Op::kCopy>(px, k);
    default:
      return;
  }
}

// Gradient colour of (x, y): between back and front colour, or along the stops.
uint32_t Mix(uint32_t from, uint32_t to, float f) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float a = static_cast<float>((from >> shift) & 0xFF), b = static_cast<float>((to >> shift) & 0xFF);
    float v = f * b + (1.0f - f) * a;
    uint32_t n = v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<uint32_t>(v);
    out |= n << shift;
  }
  return out;
}

uint32_t StopColor(const PixelGradientStop* s) {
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
  for (const PixelGradientStop* s = p->gradient_stops; s; s = s->next) {
    if (t <= s->position) {
      float span = s->position - from_pos;
      return span > 0.0f ? Mix(from, StopColor(s), (t - from_pos) / span) : StopColor(s);
    }
    from_pos = s->position;
    from = StopColor(s);
  }
  float span = 1.0f - from_pos;
  return span > 0.0f ? Mix(from, front, (t - from_pos) / span) : front;
}

uint32_t ReadColor(const uint8_t* px, int32_t bpp) {
  uint32_t a = bpp == 4 ? px[3] : 255u;
  return px[2] | static_cast<uint32_t>(px[1]) << 8 | static_cast<uint32_t>(px[0]) << 16 | a << 24;
}

// --- slots --------------------------------------------------------------

float GradientDefault(DrawingContext*, int32_t, int32_t) { return 1.0f; }
uint32_t CustomDefault(int32_t, int32_t, uint32_t, uint32_t target) { return target; }
uint8_t* BufferAddressSlot(DrawingContext* c) { return Pb(c)->buffer; }
int32_t BufferPitchSlot(DrawingContext* c) { return Pb(c)->pitch; }
int32_t BufferFormatSlot(DrawingContext* c) { return Pb(c)->pixel_format; }

template <Op O>
void PlotSlot(DrawingContext* c, int32_t x, int32_t y) {
  PixelBufferContext* p = Pb(c);
  ApplyOp<O>(PixelBufferAddress(p, x, y), FrontInk(p));
}

template <Op O>
void PlotColorSlot(DrawingContext* c, int32_t x, int32_t y, uint32_t v) {
  PixelBufferContext* p = Pb(c);
  constexpr bool kBlend = O == Op::kBlend4 || O == Op::kBlendKeep4 || O == Op::kBlend3;
  ApplyOp<O>(PixelBufferAddress(p, x, y), MakeInk(v, kBlend));
}

void PlotNothing(DrawingContext*, int32_t, int32_t) {}
void PlotColorNothing(DrawingContext*, int32_t, int32_t, uint32_t) {}

void PlotColorGeneric(DrawingContext* c, int32_t x, int32_t y, uint32_t v) {
  c->last_front_color = v;
  PixelBufferPlot(c, x, y);
}

uint32_t PointFull(DrawingContext* c, int32_t x, int32_t y) { return ReadColor(PixelBufferAddress(Pb(c), x, y), 4); }

uint32_t PointColor(DrawingContext* c, int32_t x, int32_t y) {
  const uint8_t* px = PixelBufferAddress(Pb(c), x, y);
  return px[2] | static_cast<uint32_t>(px[1]) << 8 | static_cast<uint32_t>(px[0]) << 16;
}

template <Op O>
void RunScalar(uint8_t* px, int32_t n, intptr_t step, const Ink& k) {
  for (int32_t i = 0; i < n; i++, px += step) ApplyOp<O>(px, k);
}

}  // namespace

// --- runs ---------------------------------------------------------------

void PixelBufferRunH(PixelBufferContext* p, int32_t x, int32_t y, int32_t n) {
  uint8_t* px = PixelBufferAddress(p, x, y);
  const Ink k = FrontInk(p);
  const uint32_t rgb = (k.b & 0xFF) | (k.g & 0xFF) << 8 | (k.r & 0xFF) << 16;
  const bool four = p->bytes_per_pixel == 4;
  switch (CurrentOp(p)) {
    case Op::kGeneric:
      for (int32_t i = 0; i < n; i++) PixelBufferApply(&p->common, x + i, y, px + i * p->bytes_per_pixel);
      return;
    case Op::kXor:
      if (four) return PixelRowMask4(px, n, 0xFFFFFFFFu, 0, rgb);
      return RunScalar<Op::kXor>(px, n, 3, k);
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
      if (four) return PixelRowMask4(px, n, 0xFF000000u, rgb, 0);
      return PixelRowFill3(px, n, rgb);
    case Op::kNone:
      return;
  }
}

void PixelBufferRunV(PixelBufferContext* p, int32_t x, int32_t y, int32_t n) {
  uint8_t* px = PixelBufferAddress(p, x, y);
  const intptr_t step = -static_cast<intptr_t>(p->pitch);
  const Ink k = FrontInk(p);
  switch (CurrentOp(p)) {
    case Op::kGeneric:
      for (int32_t i = 0; i < n; i++) PixelBufferApply(&p->common, x, y + i, px + i * step);
      return;
    case Op::kXor:
      return RunScalar<Op::kXor>(px, n, step, k);
    case Op::kAll:
      return RunScalar<Op::kAll>(px, n, step, k);
    case Op::kAlpha:
      return RunScalar<Op::kAlpha>(px, n, step, k);
    case Op::kBlend4:
      return RunScalar<Op::kBlend4>(px, n, step, k);
    case Op::kBlendKeep4:
      return RunScalar<Op::kBlendKeep4>(px, n, step, k);
    case Op::kBlend3:
      return RunScalar<Op::kBlend3>(px, n, step, k);
    case Op::kCopy:
      return RunScalar<Op::kCopy>(px, n, step, k);
    case Op::kNone:
      return;
  }
}

namespace {

template <class Put>
void Midpoint(PixelBufferContext* p, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Put put) {
  const intptr_t bpp = p->bytes_per_pixel, pitch = p->pitch;
  int32_t adx = x2 > x1 ? x2 - x1 : x1 - x2, ady = y2 > y1 ? y2 - y1 : y1 - y2;
  if (ady <= adx) {
    if (x1 > x2) {
      int32_t t = x1;
      x1 = x2, x2 = t, t = y1, y1 = y2, y2 = t;
    }
    const int32_t ystep = y2 > y1 ? 1 : -1;
    const intptr_t astep = y2 > y1 ? -pitch : pitch;
    int32_t d = 2 * ady - adx, x = x1, y = y1;
    uint8_t* px = PixelBufferAddress(p, x, y);
    put(px, x, y);
    while (x < x2) {
      x++, px += bpp;
      if (d < 0) {
        d += 2 * ady;
      } else {
        y += ystep, px += astep;
        d += 2 * (ady - adx);
      }
      put(px, x, y);
    }
  } else {
    if (y1 > y2) {
      int32_t t = x1;
      x1 = x2, x2 = t, t = y1, y1 = y2, y2 = t;
    }
    const int32_t xstep = x2 > x1 ? 1 : -1;
    const intptr_t astep = x2 > x1 ? bpp : -bpp;
    int32_t d = 2 * adx - ady, x = x1, y = y1;
    uint8_t* px = PixelBufferAddress(p, x, y);
    put(px, x, y);
    while (y < y2) {
      y++, px -= pitch;
      if (d < 0) {
        d += 2 * adx;
      } else {
        x += xstep, px += astep;
        d += 2 * (adx - ady);
      }
      put(px, x, y);
    }
  }
}

template <Op O>
void LineOp(PixelBufferContext* p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const Ink k = FrontInk(p);
  Midpoint(p, x1, y1, x2, y2, [&k](uint8_t* px, int32_t, int32_t) { ApplyOp<O>(px, k); });
}

}  // namespace

void PixelBufferRunLine(PixelBufferContext* p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  switch (CurrentOp(p)) {
    case Op::kGeneric:
      return Midpoint(p, x1, y1, x2, y2,
                      [p](uint8_t* px, int32_t x, int32_t y) { PixelBufferApply(&p->common, x, y, px); });
    case Op::kXor:
      return LineOp<Op::kXor>(p, x1, y1, x2, y2);
    case Op::kAll:
      return LineOp<Op::kAll>(p, x1, y1, x2, y2);
    case Op::kAlpha:
      return LineOp<Op::kAlpha>(p, x1, y1, x2, y2);
    case Op::kBlend4:
      return LineOp<Op::kBlend4>(p, x1, y1, x2, y2);
    case Op::kBlendKeep4:
      return LineOp<Op::kBlendKeep4>(p, x1, y1, x2, y2);
    case Op::kBlend3:
      return LineOp<Op::kBlend3>(p, x1, y1, x2, y2);
    case Op::kCopy:
      return LineOp<Op::kCopy>(p, x1, y1, x2, y2);
    case Op::kNone:
      return;
  }
}

// --- preparation and modes ----------------------------------------------

void PixelBufferPrepare(DrawingContext* c, int32_t pixel_format) {
  PixelBufferContext* p = Pb(c);
  p->pixel_format = pixel_format | kPixelFormatBottomUp;
  p->mode_flags = 0;
  p->bytes_per_pixel = (pixel_format & 0x60) ? 4 : 3;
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
  PixelBufferSetMode(c, 0);
}

void PixelBufferCleanup(DrawingContext* c) {
  PixelBufferContext* p = Pb(c);
  if (p->fill_spans) BlockAllocatorDestroy(p->fill_spans);
  p->fill_spans = nullptr;
  if (p->fill_rows) MemoryFree(p->fill_rows);
  p->fill_rows = nullptr;
  while (PixelGradientStop* s = p->gradient_stops) {
    p->gradient_stops = s->next;
    MemoryFree(s);
  }
}

void PixelBufferSetFrontColor(DrawingContext* c, uint32_t color) {
  PixelBufferContext* p = Pb(c);
  Ink k = MakeInk(color, p->premultiply != 0);
  p->front_red = static_cast<int32_t>(k.r);
  p->front_green = static_cast<int32_t>(k.g);
  p->front_blue = static_cast<int32_t>(k.b);
  p->front_alpha = static_cast<int32_t>(k.a);
  p->front_inverse_alpha = static_cast<int32_t>(k.i);
}

void PixelBufferSetBackColor(DrawingContext* c, uint32_t color) {
  PixelBufferContext* p = Pb(c);
  Ink k = MakeInk(color, p->premultiply != 0);
  p->back_red = static_cast<int32_t>(k.r);
  p->back_green = static_cast<int32_t>(k.g);
  p->back_blue = static_cast<int32_t>(k.b);
  p->back_alpha = static_cast<int32_t>(k.a);
  p->back_inverse_alpha = static_cast<int32_t>(k.i);
}

void PixelBufferSetMode(DrawingContext* c, int32_t mode) {
  PixelBufferContext* p = Pb(c);
  if (mode & kPixelModeAllChannels) {
    mode &= ~(kPixelModeAlphaOnly | kPixelModeBlend | kPixelModeBlendKeepAlpha);
    if (p->bytes_per_pixel != 4) mode &= ~kPixelModeAllChannels;
  }
  p->mode_flags = mode;
  p->premultiply = ((mode & 0x30) != 0 && (mode & 0x1C2) == 0) ? 1 : 0;
  p->gradient_on = mode & kPixelModeGradient;
  p->custom_on = mode & kPixelModeCustom;

  // Plot and plot colour slots specialised for the mode.
  switch (CurrentOp(p)) {
    case Op::kGeneric:
      c->plot = PixelBufferPlot;
      c->plot_color = PlotColorGeneric;
      break;
#define SB_PLOT_CASE(op)               \
  case op:                             \
    c->plot = PlotSlot<op>;            \
    c->plot_color = PlotColorSlot<op>; \
    break;
      SB_PLOT_CASE(Op::kXor)
      SB_PLOT_CASE(Op::kAll)
      SB_PLOT_CASE(Op::kAlpha)
      SB_PLOT_CASE(Op::kBlend4)
      SB_PLOT_CASE(Op::kBlendKeep4)
      SB_PLOT_CASE(Op::kBlend3)
      SB_PLOT_CASE(Op::kCopy)
#undef SB_PLOT_CASE
    case Op::kNone:
      c->plot = PlotNothing;
      c->plot_color = PlotColorNothing;
      break;
  }
  c->point = (p->bytes_per_pixel == 4 && (mode & 0x1B8) != 0) ? PointFull : PointColor;
  PixelBufferSetFrontColor(c, c->last_front_color);
  PixelBufferSetBackColor(c, c->last_back_color);
}

// --- the per-pixel operation --------------------------------------------

void PixelBufferApply(DrawingContext* c, int32_t x, int32_t y, uint8_t* px) {
  PixelBufferContext* p = Pb(c);
  if (p->gradient_on || p->custom_on) {
    uint32_t color = p->gradient_on ? GradientColor(p, x, y) : c->last_front_color;
    if (p->custom_on) {
      uint32_t target = ReadColor(px, p->bytes_per_pixel);
      if (p->custom_filter) color = p->custom_filter(x, y, color, target);
      px[0] = static_cast<uint8_t>(color >> 16);
      px[1] = static_cast<uint8_t>(color >> 8);
      px[2] = static_cast<uint8_t>(color);
      if (p->bytes_per_pixel == 4) px[3] = static_cast<uint8_t>(color >> 24);
      return;
    }
    Ink k = MakeInk(color, (p->mode_flags & 0x30) != 0);
    p->front_alpha = static_cast<int32_t>(k.a);
    if (p->mode_flags & 0x30) p->front_inverse_alpha = static_cast<int32_t>(k.i);
    p->front_red = static_cast<int32_t>(k.r);
    p->front_green = static_cast<int32_t>(k.g);
    p->front_blue = static_cast<int32_t>(k.b);
  }
  ApplyBasic(BasicOp(p), px, FrontInk(p));
}

void PixelBufferPlot(DrawingContext* c, int32_t x, int32_t y) {
  PixelBufferApply(c, x, y, PixelBufferAddress(Pb(c), x, y));
}
