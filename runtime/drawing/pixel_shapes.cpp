#include "drawing/pixel_shapes.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

PixelBufferContext* Pb(DrawingContext* c) { return reinterpret_cast<PixelBufferContext*>(c); }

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
      PixelBufferClippedRunH(p, l, rt - l + 1, r);
      continue;
    }
    int64_t la, ra, lb, rb;
    bool above = r > top && row(r - 1, &la, &ra), below = r < bottom && row(r + 1, &lb, &rb);
    if (!above || !below) {
      PixelBufferClippedRunH(p, l, rt - l + 1, r);
      continue;
    }
    int64_t inner_l = (la > lb ? la : lb), inner_r = (ra < rb ? ra : rb);
    int64_t left_end = inner_l - 1 > l ? inner_l - 1 : l;
    int64_t right_start = inner_r + 1 < rt ? inner_r + 1 : rt;
    if (left_end + 1 >= right_start) {
      PixelBufferClippedRunH(p, l, rt - l + 1, r);
    } else {
      PixelBufferClippedRunH(p, l, left_end - l + 1, r);
      PixelBufferClippedRunH(p, right_start, rt - right_start + 1, r);
    }
  }
}

}  // namespace

void PixelBufferPlotClipped(DrawingContext* c, int32_t x, int32_t y) {
  if (x >= 0 && y >= 0 && x < c->width && y < c->height) PixelBufferPlot(c, x, y);
}

void PixelBufferSpanH(DrawingContext* c, int32_t x, int32_t length, int32_t y) {
  PixelBufferClippedRunH(Pb(c), x, length, y);
}

void PixelBufferSpanV(DrawingContext* c, int32_t y, int32_t length, int32_t x) {
  PixelBufferClippedRunV(Pb(c), y, length, x);
}

void PixelBufferBox(DrawingContext* c, int32_t x0, int32_t y0, int32_t w0, int32_t h0) {
  PixelBufferContext* p = Pb(c);
  int64_t x = x0, y = y0, w = w0, h = h0;
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  if (w == 0 || h == 0) return;  // an empty box has no edges either
  if (p->mode_flags & kPixelModeOutline) {
    PixelBufferClippedRunH(p, x, w, y);
    PixelBufferClippedRunH(p, x, w, y + h - 1);
    PixelBufferClippedRunV(p, y + 1, h - 2, x);
    PixelBufferClippedRunV(p, y + 1, h - 2, x + w - 1);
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
  PixelBufferRunsH(p, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
                   static_cast<int32_t>(h), upward);
}

void PixelBufferEllipse(DrawingContext* c, int32_t x, int32_t y, int32_t rx, int32_t ry) {
  if (rx < 0 || ry < 0) return;
  const int64_t cx = x, cy = y, a = rx, b = ry;
  DrawRows(Pb(c), cy - b, cy + b, (Pb(c)->mode_flags & kPixelModeOutline) != 0,
           [&](int64_t r, int64_t* l, int64_t* rt) {
             int64_t hw = HalfWidth(a, b, std::abs(r - cy));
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
