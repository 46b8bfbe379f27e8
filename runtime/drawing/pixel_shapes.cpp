#include "drawing/pixel_shapes.h"

#include <climits>
#include <cmath>

#include "drawing/pixel_buffer.h"

namespace {

PixelBufferContext* Pb(DrawingContext* c) { return reinterpret_cast<PixelBufferContext*>(c); }

// Clipped runs in 64-bit coordinates, so that no size overflows.
void SpanH64(PixelBufferContext* p, int64_t x, int64_t length, int64_t y) {
  if (y < 0 || y >= p->common.height) return;
  if (x < 0) length += x, x = 0;
  if (x + length > p->common.width) length = p->common.width - x;
  if (length <= 0) return;
  PixelBufferRunH(p, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(length));
}

void SpanV64(PixelBufferContext* p, int64_t y, int64_t length, int64_t x) {
  if (x < 0 || x >= p->common.width) return;
  if (y < 0) length += y, y = 0;
  if (y + length > p->common.height) length = p->common.height - y;
  if (length <= 0) return;
  PixelBufferRunV(p, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(length));
}

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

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

// Half-width of row dy (0 <= dy <= b) of the ellipse with radii a, b.
int64_t HalfWidth(int64_t a, int64_t b, int64_t dy) {
  if (b <= 0) return a;
  double f = static_cast<double>(dy) / static_cast<double>(b);
  double w = static_cast<double>(a) * std::sqrt(f >= 1.0 ? 0.0 : 1.0 - f * f) + 0.5;
  int64_t hw = static_cast<int64_t>(w);
  return hw > a ? a : hw;
}

// A shape made of one run per row, [left, right] from row(r, &left, &right)
// (false: the row is empty), for rows top .. bottom. Only visible rows are
// visited. Outlined, a row draws the pixels its neighbour rows do not cover,
// and at least its two ends, each pixel once.
template <class Row>
void DrawRows(PixelBufferContext* p, int64_t top, int64_t bottom, bool outline, Row row) {
  int64_t first = top < 0 ? 0 : top, last = bottom >= p->common.height ? p->common.height - 1 : bottom;
  for (int64_t r = first; r <= last; r++) {
    int64_t l, rt;
    if (!row(r, &l, &rt)) continue;
    if (!outline) {
      SpanH64(p, l, rt - l + 1, r);
      continue;
    }
    int64_t la, ra, lb, rb;
    bool above = r > top && row(r - 1, &la, &ra), below = r < bottom && row(r + 1, &lb, &rb);
    if (!above || !below) {
      SpanH64(p, l, rt - l + 1, r);
      continue;
    }
    int64_t inner_l = (la > lb ? la : lb), inner_r = (ra < rb ? ra : rb);
    int64_t left_end = inner_l - 1 > l ? inner_l - 1 : l;
    int64_t right_start = inner_r + 1 < rt ? inner_r + 1 : rt;
    if (left_end + 1 >= right_start) {
      SpanH64(p, l, rt - l + 1, r);
    } else {
      SpanH64(p, l, left_end - l + 1, r);
      SpanH64(p, right_start, rt - right_start + 1, r);
    }
  }
}

}  // namespace

void PixelBufferPlotClipped(DrawingContext* c, int32_t x, int32_t y) {
  if (x >= 0 && y >= 0 && x < c->width && y < c->height) PixelBufferPlot(c, x, y);
}

void PixelBufferSpanH(DrawingContext* c, int32_t x, int32_t length, int32_t y) { SpanH64(Pb(c), x, length, y); }

void PixelBufferSpanV(DrawingContext* c, int32_t y, int32_t length, int32_t x) { SpanV64(Pb(c), y, length, x); }

void PixelBufferBox(DrawingContext* c, int32_t x0, int32_t y0, int32_t w0, int32_t h0) {
  PixelBufferContext* p = Pb(c);
  int64_t x = x0, y = y0, w = w0, h = h0;
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  if (w == 0 || h == 0) return;  // an empty box has no edges either
  if (p->mode_flags & kPixelModeOutline) {
    SpanH64(p, x, w, y);
    SpanH64(p, x, w, y + h - 1);
    SpanV64(p, y + 1, h - 2, x);
    SpanV64(p, y + 1, h - 2, x + w - 1);
    return;
  }
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  if (x + w > c->width) w = c->width - x;
  if (y + h > c->height) h = c->height - y;
  if (w <= 0 || h <= 0) return;
  // Rows go top to bottom where the filter or gradient may see the order;
  // otherwise in memory order, which streams better.
  bool upward = !p->gradient_on && !p->custom_on && p->pitch > 0;
  // Whole rows without padding are one run in memory.
  if (upward && x == 0 && w == c->width && p->pitch == w * p->bytes_per_pixel && w * h <= INT32_MAX)
    return PixelBufferRunH(p, 0, static_cast<int32_t>(y + h - 1), static_cast<int32_t>(w * h));
  for (int64_t i = 0; i < h; i++) {
    int64_t r = upward ? y + h - 1 - i : y + i;
    PixelBufferRunH(p, static_cast<int32_t>(x), static_cast<int32_t>(r), static_cast<int32_t>(w));
  }
}

void PixelBufferLine(DrawingContext* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  PixelBufferContext* p = Pb(c);
  int64_t ax = x1, ay = y1, bx = x2, by = y2;
  if (ay == by) return SpanH64(p, ax < bx ? ax : bx, Abs64(bx - ax) + 1, ay);
  if (ax == bx) return SpanV64(p, ay < by ? ay : by, Abs64(by - ay) + 1, ax);
  if (!ClipPass(ax, ay, bx, by, c->width - 1)) return;
  if (!ClipPass(ay, ax, by, bx, c->height - 1)) return;
  // Both ends are inside now; the clamp only guards against rounding.
  int64_t wm = c->width - 1, hm = c->height - 1;
  PixelBufferRunLine(p, Clamp32(ax, wm), Clamp32(ay, hm), Clamp32(bx, wm), Clamp32(by, hm));
}

void PixelBufferEllipse(DrawingContext* c, int32_t x, int32_t y, int32_t rx, int32_t ry) {
  if (rx < 0 || ry < 0) return;
  const int64_t cx = x, cy = y, a = rx, b = ry;
  DrawRows(Pb(c), cy - b, cy + b, (Pb(c)->mode_flags & kPixelModeOutline) != 0,
           [&](int64_t r, int64_t* l, int64_t* rt) {
             int64_t hw = HalfWidth(a, b, Abs64(r - cy));
             *l = cx - hw, *rt = cx + hw;
             return true;
           });
}

void PixelBufferRoundedBox(DrawingContext* c, int32_t x0, int32_t y0, int32_t w0, int32_t h0, int32_t rx0,
                           int32_t ry0) {
  int64_t x = x0, y = y0, w = w0, h = h0;
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  if (w == 0 || h == 0) return;
  int64_t rx = rx0 < 0 ? 0 : rx0, ry = ry0 < 0 ? 0 : ry0;
  if (rx > (w - 1) / 2) rx = (w - 1) / 2;
  if (ry > (h - 1) / 2) ry = (h - 1) / 2;
  if (rx == 0 || ry == 0) return PixelBufferBox(c, x0, y0, w0, h0);
  DrawRows(Pb(c), y, y + h - 1, (Pb(c)->mode_flags & kPixelModeOutline) != 0, [&](int64_t r, int64_t* l, int64_t* rt) {
    int64_t k = r - y, dy = k < ry ? ry - k : k >= h - ry ? k - (h - 1 - ry) : 0;
    int64_t inset = dy ? rx - HalfWidth(rx, ry, dy) : 0;
    *l = x + inset, *rt = x + w - 1 - inset;
    return true;
  });
}
