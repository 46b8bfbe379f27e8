#include "drawing/pixel_line.h"

#include <cstdlib>

namespace {

using Op = PixelOp;

// A double truncated toward zero, kept far inside the 64-bit range.
int64_t Truncate(double v) {
  if (!(v > -4e15)) return -4000000000000000LL;  // also NaN
  if (v > 4e15) return 4000000000000000LL;
  return static_cast<int64_t>(v);
}

// One clipping pass on coordinate k against 0 .. hi, adjusting m.
bool ClipPass(int64_t& k1, int64_t& m1, int64_t& k2, int64_t& m2, int64_t hi) {
  const int64_t lo = 0;
  if (hi < lo) return false;
  auto slope = [&] { return static_cast<double>(m2 - m1) / static_cast<double>(k2 - k1); };
  if (k1 < lo) {
    if (k2 < lo) return false;
    double s = slope();
    m1 = Truncate(static_cast<double>(m1) - static_cast<double>(k1 - lo) * s), k1 = lo;
    if (k2 > hi) m2 = Truncate(static_cast<double>(m2) + static_cast<double>(hi - k2) * s), k2 = hi;
  } else if (k1 > hi) {
    if (k2 > hi) return false;
    double s = slope();
    m1 = Truncate(static_cast<double>(m1) + static_cast<double>(hi - k1) * s), k1 = hi;
    if (k2 < lo) m2 = Truncate(static_cast<double>(m2) - static_cast<double>(k2 - lo) * s), k2 = lo;
  } else if (k2 > hi) {
    m2 = Truncate(static_cast<double>(m2) + static_cast<double>(hi - k2) * slope()), k2 = hi;
  } else if (k2 < lo) {
    m2 = Truncate(static_cast<double>(m2) - static_cast<double>(k2 - lo) * slope()), k2 = lo;
  }
  return true;
}

int32_t Clamp32(int64_t v, int64_t hi) { return static_cast<int32_t>(v < 0 ? 0 : v > hi ? hi : v); }

// Without a branch on the error term: which way a random line's next pixel
// goes is not predictable.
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
    const int32_t straight = 2 * ady, diagonal = 2 * (ady - adx);
    int32_t d = 2 * ady - adx, x = x1, y = y1;
    uint8_t* px = PixelBufferAddress(p, x, y);
    put(px, x, y);
    while (x < x2) {
      const int32_t step = ~(d >> 31);  // all ones when the minor coordinate steps (d >= 0)
      x++, px += bpp + (astep & step), y += ystep & step;
      d += straight + ((diagonal - straight) & step);
      put(px, x, y);
    }
  } else {
    if (y1 > y2) {
      int32_t t = x1;
      x1 = x2, x2 = t, t = y1, y1 = y2, y2 = t;
    }
    const int32_t xstep = x2 > x1 ? 1 : -1;
    const intptr_t astep = x2 > x1 ? bpp : -bpp;
    const int32_t straight = 2 * adx, diagonal = 2 * (adx - ady);
    int32_t d = 2 * adx - ady, x = x1, y = y1;
    uint8_t* px = PixelBufferAddress(p, x, y);
    put(px, x, y);
    while (y < y2) {
      const int32_t step = ~(d >> 31);
      y++, px += (astep & step) - pitch, x += xstep & step;
      d += straight + ((diagonal - straight) & step);
      put(px, x, y);
    }
  }
}

// The midpoint line, by operation.
template <Op O>
void LineOp(PixelBufferContext* p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if constexpr (O == Op::kGeneric) {
    Midpoint(p, x1, y1, x2, y2, [p](uint8_t* px, int32_t x, int32_t y) { PixelBufferApply(&p->common, x, y, px); });
  } else if constexpr (O != Op::kNone) {
    const PixelInk k = PixelFrontInk(p);
    Midpoint(p, x1, y1, x2, y2, [&k](uint8_t* px, int32_t, int32_t) { PixelApplyOp<O>(px, k); });
  }
}

constexpr auto kLine = PixelOpTable([](auto op) { return LineOp<decltype(op)::value>; });

}  // namespace

void PixelBufferRunLine(PixelBufferContext* p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  kLine[static_cast<size_t>(PixelCurrentOp(p))](p, x1, y1, x2, y2);
}

void PixelBufferLine(DrawingContext* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  auto* p = reinterpret_cast<PixelBufferContext*>(c);
  int64_t ax = x1, ay = y1, bx = x2, by = y2;
  if (ay == by) return PixelBufferClippedRunH(p, ax < bx ? ax : bx, std::abs(bx - ax) + 1, ay);
  if (ax == bx) return PixelBufferClippedRunV(p, ay < by ? ay : by, std::abs(by - ay) + 1, ax);
  if (!ClipPass(ax, ay, bx, by, c->width - 1)) return;
  if (!ClipPass(ay, ax, by, bx, c->height - 1)) return;
  // Both ends are inside now; the clamp only guards against rounding.
  int64_t wm = c->width - 1, hm = c->height - 1;
  PixelBufferRunLine(p, Clamp32(ax, wm), Clamp32(ay, hm), Clamp32(bx, wm), Clamp32(by, hm));
}
