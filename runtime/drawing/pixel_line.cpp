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

// Long lines in kParts parts walked side by side. Down a column whose pitch is
// a power of two every pixel falls in the same set of the first-level cache,
// which then holds a dozen of them: a 2048-pixel-wide picture took 3.5 times
// as long for steep lines as one 2056 wide. The parts lie in columns at least
// kPartColumns apart, so in different sets. Each part starts from the state
// the single walk has there: after i steps along the major axis the minor
// coordinate has moved k = (2 * minor * i + major) / (2 * major) times and
// the error term is 2 * minor - major + 2 * minor * i - 2 * major * k. The
// pixels are the single walk's; only their order within the line differs,
// which only the generic operation, whose filter sees every pixel, could
// tell, and it keeps the single walk.
constexpr int32_t kParts = 4;
constexpr int32_t kPartColumns = 16;          // 64 bytes of 4-byte pixels
constexpr int32_t kPartsLeast = kParts * 32;  // pixels a line needs to be split

template <class Put>
void MidpointParts(uint8_t* start, int32_t major, int32_t minor, intptr_t major_step, intptr_t minor_step, Put put) {
  const int32_t straight = 2 * minor, diagonal = 2 * (minor - major);
  const int32_t length = (major + 1) / kParts;  // pixels of each part; the last takes the rest
  uint8_t* px[kParts];
  int32_t d[kParts];
  for (int32_t s = 0; s < kParts; s++) {
    const int64_t i = static_cast<int64_t>(s) * length;
    const int64_t k = (2 * static_cast<int64_t>(minor) * i + major) / (2 * static_cast<int64_t>(major));
    d[s] = static_cast<int32_t>(2 * minor - major + 2 * minor * i - 2 * major * k);
    px[s] = start + static_cast<intptr_t>(i) * major_step + static_cast<intptr_t>(k) * minor_step;
    put(px[s]);
  }
  auto advance = [&](int32_t s) {
    const int32_t step = ~(d[s] >> 31);
    px[s] += major_step + (minor_step & step);
    d[s] += straight + ((diagonal - straight) & step);
    put(px[s]);
  };
  for (int32_t j = 1; j < length; j++)
    for (int32_t s = 0; s < kParts; s++) advance(s);
  for (int32_t j = kParts * length; j <= major; j++) advance(kParts - 1);
}

// The midpoint line, by operation.
template <Op O>
void LineOp(PixelBufferContext* p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if constexpr (O == Op::kGeneric) {
    Midpoint(p, x1, y1, x2, y2, [p](uint8_t* px, int32_t x, int32_t y) { PixelBufferApply(&p->common, x, y, px); });
  } else if constexpr (O != Op::kNone) {
    const PixelInk k = PixelFrontInk(p);
    auto put = [&k](uint8_t* px) { PixelApplyOp<O>(px, k); };
    const int32_t adx = x2 > x1 ? x2 - x1 : x1 - x2, ady = y2 > y1 ? y2 - y1 : y1 - y2;
    const bool x_major = ady <= adx;
    const int32_t major = x_major ? adx : ady, minor = x_major ? ady : adx;
    // Steep lines whose parts would share columns gain nothing.
    if (major + 1 >= kPartsLeast && (x_major || minor >= kParts * kPartColumns)) {
      if (x_major ? x1 > x2 : y1 > y2) {
        int32_t t = x1;
        x1 = x2, x2 = t, t = y1, y1 = y2, y2 = t;
      }
      // Rows are bottom-up: a step up a row is a pitch back.
      const intptr_t bpp = p->bytes_per_pixel, pitch = p->pitch;
      const intptr_t major_step = x_major ? bpp : -pitch;
      const intptr_t minor_step = x_major ? (y2 > y1 ? -pitch : pitch) : (x2 > x1 ? bpp : -bpp);
      return MidpointParts(PixelBufferAddress(p, x1, y1), major, minor, major_step, minor_step, put);
    }
    Midpoint(p, x1, y1, x2, y2, [&put](uint8_t* px, int32_t, int32_t) { put(px); });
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
