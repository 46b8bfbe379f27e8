// Fill area: regions, colour comparison, once-only drawing, deep regions and
// the demo's arrow picture.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <vector>

#include "drawing/drawing.h"
#include "drawing/fill_area.h"
#include "drawing/pixel_buffer.h"
#include "drawing/pixel_shapes.h"
#include "pixel_canvas.h"

namespace {

uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// The 4-connected region of (x, y) under a membership test, by breadth-first search.
template <class In>
std::vector<char> Region(int32_t w, int32_t h, int32_t x, int32_t y, In in) {
  std::vector<char> r(static_cast<size_t>(w) * h, 0);
  if (!in(x, y)) return r;
  std::deque<std::pair<int32_t, int32_t>> q{{x, y}};
  r[static_cast<size_t>(y) * w + x] = 1;
  while (!q.empty()) {
    auto [cx, cy] = q.front();
    q.pop_front();
    const int32_t d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (auto& s : d) {
      int32_t nx = cx + s[0], ny = cy + s[1];
      if (nx < 0 || ny < 0 || nx >= w || ny >= h || r[static_cast<size_t>(ny) * w + nx] || !in(nx, ny)) continue;
      r[static_cast<size_t>(ny) * w + nx] = 1;
      q.push_back({nx, ny});
    }
  }
  return r;
}

// Counts the custom filter's calls per pixel, leaving the pixels unchanged.
std::vector<int>* g_counts = nullptr;
int32_t g_count_width = 0;
uint32_t Count(int32_t x, int32_t y, uint32_t, uint32_t target) {
  (*g_counts)[static_cast<size_t>(y) * g_count_width + x]++;
  return target;
}

// Random pictures of few colours against the model region, with a fill
// colour that leaves the region (copy) and one that keeps it (counting).
TEST(FillArea, MatchesTheModelRegionOnRandomPictures) {
  std::mt19937 rng(7);
  for (int32_t format : {kPixelFormat24, kPixelFormat32}) {
    for (int trial = 0; trial < 60; trial++) {
      int32_t w = 1 + static_cast<int32_t>(rng() % 40), h = 1 + static_cast<int32_t>(rng() % 40);
      Canvas cv(w, h, format);
      const uint32_t palette[3] = {Rgba(0, 0, 0, 0), Rgba(255, 255, 255, 255), Rgba(10, 20, 30, 40)};
      for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) cv.Set(x, y, palette[rng() % (trial % 2 ? 2 : 3)] ^ ((rng() % 2) << 24));
      int32_t sx = static_cast<int32_t>(rng() % w), sy = static_cast<int32_t>(rng() % h);
      bool same = trial % 3 != 0;
      uint32_t start = cv.Get(sx, sy) & 0xFFFFFF, border = palette[1] & 0xFFFFFF;
      std::vector<uint8_t> before = cv.mem;
      auto in = [&](int32_t x, int32_t y) {
        uint32_t v = cv.Get(x, y) & 0xFFFFFF;
        return same ? v == start : v != border;
      };
      // A border fill started on a border pixel begins with the run to its left.
      int32_t seed_x = sx;
      if (!same && !in(sx, sy)) seed_x = sx - 1;
      std::vector<char> model = seed_x >= 0 ? Region(w, h, seed_x, sy, in) : std::vector<char>(w * h, 0);
      if (!same && !in(sx, sy) && seed_x >= 0 && !in(seed_x, sy)) model.assign(w * h, 0);

      std::vector<int> counts(static_cast<size_t>(w) * h, 0);
      g_counts = &counts, g_count_width = w;
      cv.p->custom_filter = Count;
      PixelBufferSetMode(cv.c(), kPixelModeCustom);
      cv.Fill(sx, sy, same ? -1 : static_cast<int32_t>(border), 0);
      g_counts = nullptr;
      ASSERT_EQ(cv.mem, before);
      for (int32_t i = 0; i < w * h; i++)
        ASSERT_EQ(counts[i], model[i]) << "trial " << trial << " pixel " << i << " size " << w << "x" << h << " start "
                                       << sx << "," << sy << " same " << same;

      PixelBufferSetMode(cv.c(), 0);
      cv.Fill(sx, sy, same ? -1 : static_cast<int32_t>(border), Rgba(1, 2, 3, 4));
      for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
          uint32_t want = model[y * w + x] ? Rgba(1, 2, 3, 0) : 0;
          ASSERT_EQ(cv.Get(x, y) & 0xFFFFFF, model[y * w + x] ? want : cv.Get(x, y) & 0xFFFFFF);
          size_t o = static_cast<size_t>(h - 1 - y) * cv.pitch + x * cv.bpp;
          if (!model[y * w + x]) {
            ASSERT_EQ(0, std::memcmp(&cv.mem[o], &before[o], cv.bpp));
          } else if (cv.bpp == 4) {
            ASSERT_EQ(cv.mem[o + 3], before[o + 3]) << "alpha kept, trial " << trial << " pixel " << x << "," << y;
          }
        }
      // The region is now (1, 2, 3), which no other pixel has: all channels
      // fill the same pixels and write the alpha too.
      if (cv.bpp == 4) {
        std::vector<uint8_t> copied = cv.mem;
        PixelBufferSetMode(cv.c(), kPixelModeAllChannels);
        cv.Fill(sx, sy, same ? -1 : static_cast<int32_t>(border), Rgba(5, 6, 7, 8));
        for (int32_t y = 0; y < h; y++)
          for (int32_t x = 0; x < w; x++) {
            size_t o = static_cast<size_t>(h - 1 - y) * cv.pitch + x * cv.bpp;
            if (model[y * w + x]) {
              ASSERT_EQ(cv.Get(x, y), Rgba(5, 6, 7, 8)) << "trial " << trial << " pixel " << x << "," << y;
            } else {
              ASSERT_EQ(0, std::memcmp(&cv.mem[o], &copied[o], cv.bpp));
            }
          }
      }
    }
  }
}

TEST(FillArea, SameColourFillWritesEachPixelOnce) {
  for (int32_t format : {kPixelFormat24, kPixelFormat32}) {
    Canvas cv(30, 20, format);
    for (int32_t x = 0; x < 30; x++) cv.Set(x, 10, Rgba(255, 255, 255, 255));
    // Mode 0 with the region's own colour: no visible change, and it ends.
    cv.Fill(3, 3, -1, Rgba(0, 0, 0, 99));
    for (int32_t y = 0; y < 20; y++) EXPECT_EQ(cv.Get(5, y) & 0xFFFFFF, y == 10 ? 0xFFFFFFu : 0u);
    // Blend of the region's own colour: each pixel's alpha changes once only.
    if (cv.bpp == 4) {
      PixelBufferSetMode(cv.c(), kPixelModeBlend);
      cv.Fill(3, 3, -1, Rgba(0, 0, 0, 96));  // alpha 0 -> 96 once; twice would give 134
      for (int32_t y = 0; y < 20; y++)
        for (int32_t x = 0; x < 30; x++)
          ASSERT_EQ(cv.Get(x, y), y < 10 ? Rgba(0, 0, 0, 96) : y == 10 ? 0xFFFFFFFFu : 0u) << x << "," << y;
    }
  }
}

TEST(FillArea, TranslucentFillBlendsOnce) {
  Canvas cv(16, 16, kPixelFormat32);
  for (int32_t y = 0; y < 16; y++)
    for (int32_t x = 0; x < 16; x++) cv.Set(x, y, Rgba(255, 0, 0, 96));
  PixelBufferSetMode(cv.c(), kPixelModeBlend);
  cv.Fill(8, 8, -1, Rgba(128, 128, 128, 96));
  for (int32_t y = 0; y < 16; y++)
    for (int32_t x = 0; x < 16; x++) ASSERT_EQ(cv.Get(x, y), Rgba(176, 78, 78, 155));
}

TEST(FillArea, ComparesColourBytesOnly) {
  Canvas cv(10, 5, kPixelFormat32);
  for (int32_t x = 0; x < 10; x++)
    for (int32_t y = 0; y < 5; y++) cv.Set(x, y, Rgba(10, 20, 30, (x + y) % 2 ? 0 : 255));
  // A wall of white with mixed alphas.
  for (int32_t y = 0; y < 5; y++) cv.Set(6, y, Rgba(255, 255, 255, y % 2 ? 0 : 255));
  cv.Fill(0, 0, -1, Rgba(1, 1, 1, 1));
  for (int32_t y = 0; y < 5; y++)
    for (int32_t x = 0; x < 10; x++)
      EXPECT_EQ(cv.Get(x, y) & 0xFFFFFF, x < 6 ? 0x010101u : x == 6 ? 0xFFFFFFu : 0x1E140Au);
  // Border fill: a border colour of alpha 0 stops at white of any alpha; the
  // opaque white value is the same-colour fill.
  cv.Fill(9, 4, static_cast<int32_t>(Rgba(255, 255, 255, 0)), Rgba(2, 2, 2, 2));
  for (int32_t y = 0; y < 5; y++) EXPECT_EQ(cv.Get(8, y) & 0xFFFFFF, 0x020202u);
  EXPECT_EQ(cv.Get(5, 0) & 0xFFFFFF, 0x010101u);
  cv.Fill(6, 0, static_cast<int32_t>(0xFFFFFFFFu), Rgba(3, 3, 3, 3));
  for (int32_t y = 0; y < 5; y++) EXPECT_EQ(cv.Get(6, y) & 0xFFFFFF, 0x030303u);
}

TEST(FillArea, BorderFillFromABorderPixelFillsTheRunToItsLeft) {
  Canvas cv(10, 3, kPixelFormat32);
  const uint32_t white = Rgba(255, 255, 255, 255);
  for (int32_t y = 0; y < 3; y++) cv.Set(5, y, white);
  cv.Fill(5, 1, static_cast<int32_t>(white & 0xFFFFFF), Rgba(9, 9, 9, 9));
  for (int32_t y = 0; y < 3; y++)
    for (int32_t x = 0; x < 10; x++) EXPECT_EQ(cv.Get(x, y) & 0xFFFFFF, x < 5 ? 0x090909u : x == 5 ? 0xFFFFFFu : 0u);
}

TEST(FillArea, StopsAtEdgesAndDiagonals) {
  for (int32_t format : {kPixelFormat24, kPixelFormat32}) {
    Canvas cv(20, 20, format);
    for (int32_t i = 0; i < 20; i++) cv.Set(i, 19 - i, Rgba(255, 255, 255, 0));  // one-pixel diagonal
    cv.Fill(0, 0, -1, Rgba(50, 60, 70, 255));
    for (int32_t y = 0; y < 20; y++)
      for (int32_t x = 0; x < 20; x++) {
        uint32_t want = x + y < 19 ? Rgba(50, 60, 70, 0) : x + y == 19 ? 0xFFFFFFu : 0u;
        ASSERT_EQ(cv.Get(x, y) & 0xFFFFFF, want) << x << "," << y;
      }
  }
}

TEST(FillArea, StartOutsideDrawsAndAllocatesNothing) {
  Canvas cv(8, 6, kPixelFormat32);
  std::vector<uint8_t> before = cv.mem;
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {8, 0}, {0, 6}, {INT32_MIN, INT32_MAX}}) {
    cv.Fill(x, y, -1, Rgba(1, 2, 3, 4));
    EXPECT_EQ(cv.mem, before);
    EXPECT_EQ(cv.p->fill_spans, nullptr);
    EXPECT_EQ(cv.p->fill_rows, nullptr);
  }
  cv.Fill(0, 0, -1, Rgba(1, 2, 3, 4));
  EXPECT_NE(cv.p->fill_spans, nullptr);
  EXPECT_NE(cv.p->fill_rows, nullptr);
  EXPECT_EQ(cv.p->fill_spans->total_slots, 0);  // emptied after the fill
}

// One-pixel corridors joined alternately at the top and the bottom: every
// run is one pixel, and each seed nests inside the one before.
void Serpentine(Canvas& cv, bool vertical) {
  const uint32_t wall = Rgba(255, 255, 255, 255);
  int32_t n = vertical ? cv.w : cv.h, len = vertical ? cv.h : cv.w;
  for (int32_t i = 1; i < n; i += 2)
    for (int32_t j = 0; j < len; j++) {
      bool gap = (i / 2) % 2 ? j == 0 : j == len - 1;
      if (!gap) vertical ? cv.Set(i, j, wall) : cv.Set(j, i, wall);
    }
}

TEST(FillArea, DeepSerpentineFillsWithoutDeepRecursion) {
  for (bool vertical : {true, false}) {
    Canvas cv(4096, 4096, kPixelFormat32);
    Serpentine(cv, vertical);
    PixelBufferSetMode(cv.c(), kPixelModeBlend);
    cv.Fill(0, 0, -1, Rgba(255, 0, 0, 96));
    size_t filled = 0, walls = 0;
    for (int32_t y = 0; y < 4096; y++)
      for (int32_t x = 0; x < 4096; x++) {
        uint32_t v = cv.Get(x, y);
        filled += v == Rgba(255, 0, 0, 96);
        walls += v == 0xFFFFFFFFu;
      }
    EXPECT_EQ(filled + walls, 4096u * 4096u);
    EXPECT_EQ(walls, 2048u * 4095u);
  }
  // Filled pixels that stay in the region: the runs are recorded and tested.
  Canvas cv(512, 512, kPixelFormat24);
  Serpentine(cv, true);
  std::vector<int> counts(512 * 512, 0);
  g_counts = &counts, g_count_width = 512;
  cv.p->custom_filter = Count;
  PixelBufferSetMode(cv.c(), kPixelModeCustom);
  cv.Fill(0, 0, -1, 0);
  g_counts = nullptr;
  for (int32_t y = 0; y < 512; y++)
    for (int32_t x = 0; x < 512; x++) ASSERT_EQ(counts[y * 512 + x], cv.Get(x, y) ? 0 : 1) << x << "," << y;
}

// The order of the fill, written as recursion over the picture's colour
// values: a run is drawn left to right when it is found, then the row above
// and the row below are scanned over its columns, left to right. In each
// stretch of pixels that belong, the first one starts a run unless it was
// drawn already, and that run's rows are scanned in full before the scan goes
// on; the stretch's other pixels start nothing. change() is what drawing
// does to a pixel's value.
struct OrderModel {
  int32_t w, h;
  std::vector<uint32_t> px;  // colour values, row 0 first
  std::function<bool(uint32_t)> in;
  std::function<uint32_t(uint32_t)> change;
  std::vector<char> drawn = std::vector<char>(static_cast<size_t>(w) * h, 0);
  std::vector<std::pair<int32_t, int32_t>> order;

  bool In(int32_t x, int32_t y) const { return in(px[static_cast<size_t>(y) * w + x]); }
  void Run(int32_t x, int32_t y) {
    int32_t l = x, r = x;
    while (l > 0 && In(l - 1, y)) l--;
    if (!In(x, y)) r = x - 1;  // a border fill started on the border
    while (r >= x && r + 1 < w && In(r + 1, y)) r++;
    for (int32_t c = l; c <= r; c++) {
      px[static_cast<size_t>(y) * w + c] = change(px[static_cast<size_t>(y) * w + c]);
      drawn[static_cast<size_t>(y) * w + c] = 1;
      order.push_back({c, y});
    }
    for (int32_t ny : {y - 1, y + 1}) {
      if (ny < 0 || ny >= h) continue;
      bool after_out = true;  // the column before did not belong
      for (int32_t c = l; c <= r; c++) {
        if (!In(c, ny)) {
          after_out = true;
          continue;
        }
        if (!after_out) continue;
        if (!drawn[static_cast<size_t>(ny) * w + c]) Run(c, ny);
        after_out = !In(c, ny);
      }
    }
  }
};

std::vector<std::pair<int32_t, int32_t>>* g_order = nullptr;
uint32_t Keep(int32_t x, int32_t y, uint32_t, uint32_t target) {
  g_order->push_back({x, y});
  return target;
}
uint32_t Flip(int32_t x, int32_t y, uint32_t, uint32_t target) {
  g_order->push_back({x, y});
  return target ^ 0x010101u;
}

// The pixels in the order the model visits them, for drawing that keeps the
// region (its runs recorded) and drawing that leaves it, on random pictures
// and on serpentines of one-pixel corridors.
TEST(FillArea, VisitsPixelsInTheModelOrder) {
  std::mt19937 rng(11);
  for (int32_t format : {kPixelFormat24, kPixelFormat32}) {
    for (int trial = 0; trial < 120; trial++) {
      int32_t w = 1 + static_cast<int32_t>(rng() % 40), h = 1 + static_cast<int32_t>(rng() % 40);
      Canvas cv(w, h, format);
      const uint32_t white = Rgba(255, 255, 255, 0);
      if (trial < 8) {
        Serpentine(cv, trial % 2 == 0);
      } else {
        const uint32_t palette[3] = {0, white, Rgba(10, 20, 30, 0)};
        for (int32_t y = 0; y < h; y++)
          for (int32_t x = 0; x < w; x++) cv.Set(x, y, palette[rng() % (trial % 2 ? 2 : 3)]);
      }
      const bool keep = trial % 2 == 0, same = !keep || trial % 4 == 0;
      const int32_t sx = static_cast<int32_t>(rng() % w), sy = static_cast<int32_t>(rng() % h);
      OrderModel model{w, h, {}, nullptr, nullptr};
      for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) model.px.push_back(cv.Get(x, y) & 0xFFFFFF);
      const uint32_t start = model.px[static_cast<size_t>(sy) * w + sx];
      model.in = [&](uint32_t v) { return same ? v == start : v != (white & 0xFFFFFF); };
      model.change = [&](uint32_t v) { return keep ? v : v ^ 0x010101u; };
      model.Run(sx, sy);

      std::vector<std::pair<int32_t, int32_t>> order;
      g_order = &order;
      cv.p->custom_filter = keep ? Keep : Flip;
      PixelBufferSetMode(cv.c(), kPixelModeCustom);
      cv.Fill(sx, sy, same ? -1 : static_cast<int32_t>(white), 0);
      g_order = nullptr;
      ASSERT_EQ(order, model.order) << "trial " << trial << " size " << w << "x" << h << " start " << sx << "," << sy
                                    << " keep " << keep << " same " << same;
    }
  }
}

// The demo's arrow on a 100 x 100 4-byte image, drawn through the entry
// operations, against a model of the picture: the outline lines rasterised
// here, the regions found by search.
TEST(FillArea, ArrowPicture) {
  Canvas cv(100, 100, kPixelFormat32);
  for (size_t i = 0; i < cv.mem.size(); i += 4) cv.mem[i + 3] = 255;  // opaque black, as a new image
  ASSERT_EQ(DrawingCurrent(), cv.c());
  DrawingSetMode(kPixelModeAlphaOnly);
  DrawBox(0, 0, 100, 100, 0);
  DrawingSetMode(kPixelModeBlend);
  DrawingSetBackColor(0x00000000);
  DrawingSetFrontColor(0xFFFFFFFF);
  const int32_t lines[8][4] = {{4, 95, 49, 5},   {5, 95, 50, 5},   {50, 5, 95, 95}, {51, 5, 96, 95},
                               {95, 95, 50, 85}, {95, 96, 50, 86}, {50, 85, 5, 95}, {50, 86, 5, 96}};
  for (auto& l : lines) DrawLine(l[0], l[1], l[2], l[3]);
  DrawFillArea(45, 20, -1, 0x600000FF);
  DrawLine(50, 6, 50, 84, 0x60808080);
  DrawFillArea(55, 20, -1, 0xFF808080);

  enum { kBack, kWhite, kRed, kDivider, kGrey };
  std::vector<int> cls(100 * 100, kBack);
  for (auto& l : lines) {  // midpoint lines, from the smaller major coordinate
    int32_t x1 = l[0], y1 = l[1], x2 = l[2], y2 = l[3];
    bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
    if (steep) std::swap(x1, y1), std::swap(x2, y2);
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    int32_t dx = x2 - x1, dy = std::abs(y2 - y1), d = 2 * dy - dx, y = y1;
    for (int32_t x = x1; x <= x2; x++) {
      cls[steep ? x * 100 + y : y * 100 + x] = kWhite;
      if (d >= 0) y += y2 > y1 ? 1 : -1, d -= 2 * dx;
      d += 2 * dy;
    }
  }
  auto red = Region(100, 100, 45, 20, [&](int32_t x, int32_t y) { return cls[y * 100 + x] == kBack; });
  for (int i = 0; i < 10000; i++)
    if (red[i]) cls[i] = kRed;
  for (int32_t y = 6; y <= 84; y++) {
    ASSERT_EQ(cls[y * 100 + 50], kRed) << y;
    cls[y * 100 + 50] = kDivider;
  }
  auto grey = Region(100, 100, 55, 20, [&](int32_t x, int32_t y) { return cls[y * 100 + x] == kRed; });
  for (int i = 0; i < 10000; i++)
    if (grey[i]) cls[i] = kGrey;
  const uint32_t color[] = {Rgba(0, 0, 0, 0), Rgba(255, 255, 255, 255), Rgba(255, 0, 0, 96), Rgba(176, 78, 78, 155),
                            Rgba(128, 128, 128, 255)};
  int seen[5] = {};
  for (int32_t y = 0; y < 100; y++)
    for (int32_t x = 0; x < 100; x++) {
      seen[cls[y * 100 + x]]++;
      ASSERT_EQ(cv.Get(x, y), color[cls[y * 100 + x]]) << x << "," << y;
    }
  // The halves: red left of the divider, grey right of it.
  for (int32_t y = 0; y < 100; y++)
    for (int32_t x = 0; x < 100; x++) {
      if (cls[y * 100 + x] == kRed) {
        EXPECT_LT(x, 50);
      }
      if (cls[y * 100 + x] == kGrey) {
        EXPECT_GT(x, 50);
      }
    }
  EXPECT_GT(seen[kRed], 1000);
  EXPECT_GT(seen[kGrey], 1000);
  EXPECT_EQ(seen[kDivider], 79);
}

}  // namespace
