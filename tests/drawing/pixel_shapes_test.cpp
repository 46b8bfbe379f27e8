// Boxes, lines, ellipses and rounded boxes: which pixels, how often, in which order.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "core/heap.h"
#include "drawing/drawing.h"
#include "drawing/pixel_buffer.h"
#include "drawing/pixel_line.h"
#include "drawing/pixel_shapes.h"

namespace {

// Custom mode with a filter that records every pixel it is applied to.
std::vector<std::pair<int32_t, int32_t>>* g_calls = nullptr;
uint32_t Record(int32_t x, int32_t y, uint32_t, uint32_t target) {
  g_calls->push_back({x, y});
  return target;
}

struct Recorder {
  PixelBufferContext* p;
  std::vector<uint8_t> mem;
  std::vector<std::pair<int32_t, int32_t>> calls;
  int32_t w, h;
  Recorder(int32_t width, int32_t height, int32_t extra_mode = 0) : w(width), h(height) {
    DrawingInit();
    p = reinterpret_cast<PixelBufferContext*>(DrawingContextAllocate(sizeof(PixelBufferContext)));
    PixelBufferPrepare(&p->common, kPixelFormat32);
    mem.assign(static_cast<size_t>(w) * h * 4, 0);
    p->buffer = mem.data();
    p->pitch = w * 4;
    p->common.width = w;
    p->common.height = h;
    p->custom_filter = Record;
    PixelBufferSetMode(&p->common, kPixelModeCustom | extra_mode);
  }
  ~Recorder() {
    g_calls = nullptr;
    PixelBufferCleanup(&p->common);
    DrawingStop();
  }
  // The context, with the filter recording into this recorder.
  DrawingContext* c() {
    g_calls = &calls;
    return &p->common;
  }
  // How often each pixel was drawn, by row.
  std::vector<int> Counts() const {
    std::vector<int> n(static_cast<size_t>(w) * h, 0);
    for (auto [x, y] : calls) {
      EXPECT_TRUE(x >= 0 && y >= 0 && x < w && y < h) << x << "," << y;
      if (x >= 0 && y >= 0 && x < w && y < h) n[static_cast<size_t>(y) * w + x]++;
    }
    return n;
  }
};

struct Rect {
  int32_t x, y, w, h;
  bool Has(int32_t px, int32_t py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

TEST(PixelBox, FilledCoversItsClippedRectangleOnce) {
  struct Case {
    int32_t x, y, w, h;
    Rect expect;
  } cases[] = {
      {0, 0, 20, 20, {0, 0, 20, 20}},
      {10, 10, -5, -5, {5, 5, 5, 5}},
      {-3, -4, 6, 8, {0, 0, 3, 4}},
      {15, 12, 10, 10, {15, 12, 5, 8}},
      {25, 0, 5, 5, {0, 0, 0, 0}},
      {0, -10, 5, 5, {0, 0, 0, 0}},
      {3, 3, 0, 5, {0, 0, 0, 0}},
      {30, 30, -40, -40, {0, 0, 20, 20}},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, {0, 0, 0, 0}},
      {INT_MAX, INT_MAX, INT_MIN, INT_MIN, {0, 0, 20, 20}},
  };
  for (const Case& k : cases) {
    Recorder r(20, 20);
    PixelBufferBox(r.c(), k.x, k.y, k.w, k.h);
    std::vector<int> n = r.Counts();
    for (int32_t y = 0; y < 20; y++)
      for (int32_t x = 0; x < 20; x++)
        ASSERT_EQ(n[y * 20 + x], k.expect.Has(x, y) ? 1 : 0) << k.x << "," << k.y << " " << k.w << "x" << k.h;
  }
}

// The rows of a filled box in a plain mode, with and without row padding,
// whole or in part, against the per-pixel operation on the same rectangle.
TEST(PixelBox, FilledRowsMatchApply) {
  struct Case {
    int32_t x, y, w, h;
    Rect expect;
  } cases[] = {{0, 0, 7, 5, {0, 0, 7, 5}},
               {2, 1, 4, 3, {2, 1, 4, 3}},
               {-3, -2, 100, 100, {0, 0, 100, 100}},
               {0, 4, 7, -3, {0, 1, 7, 3}}};
  for (int32_t format : {kPixelFormat24, kPixelFormat32}) {
    for (int32_t width : {7, 8}) {  // 7 * 3 bytes leaves padding
      for (const Case& k : cases) {
        std::vector<uint8_t> mem[2];
        PixelBufferContext* ctx[2];
        for (int i = 0; i < 2; i++) {
          DrawingInit();
          ctx[i] = reinterpret_cast<PixelBufferContext*>(DrawingContextAllocate(sizeof(PixelBufferContext)));
          PixelBufferPrepare(&ctx[i]->common, format);
          int32_t pitch = (width * ctx[i]->bytes_per_pixel + 3) & ~3;
          mem[i].resize(static_cast<size_t>(pitch) * 5);
          for (size_t j = 0; j < mem[i].size(); j++) mem[i][j] = static_cast<uint8_t>(j * 71 + 5);
          ctx[i]->buffer = mem[i].data(), ctx[i]->pitch = pitch;
          ctx[i]->common.width = width, ctx[i]->common.height = 5;
          PixelBufferSetMode(&ctx[i]->common, kPixelModeBlend);
          ctx[i]->common.last_front_color = 0x60408020;
          PixelBufferSetFrontColor(&ctx[i]->common, 0x60408020);
        }
        PixelBufferBox(&ctx[0]->common, k.x, k.y, k.w, k.h);
        for (int32_t y = 0; y < 5; y++)
          for (int32_t x = 0; x < width; x++)
            if (k.expect.Has(x, y)) PixelBufferApply(&ctx[1]->common, x, y, PixelBufferAddress(ctx[1], x, y));
        EXPECT_EQ(mem[0], mem[1]) << format << " width " << width << " box " << k.x << "," << k.y;
        for (int i = 0; i < 2; i++) MemoryFree(ctx[i]);
      }
    }
  }
}

TEST(PixelBox, OutlineDrawsEdgesWithCoincidingEdgesTwice) {
  // Expected counts: edges once; a single row or column gets both of its edges.
  struct Case {
    int32_t x, y, w, h;
    int (*count)(int32_t x, int32_t y);
  } cases[] = {
      {2, 3, 5, 4,
       [](int32_t x, int32_t y) {
         bool in = x >= 2 && x <= 6 && y >= 3 && y <= 6;
         return in && (x == 2 || x == 6 || y == 3 || y == 6) ? 1 : 0;
       }},
      {7, 6, -5, -3,  // the same box given by its opposite corner
       [](int32_t x, int32_t y) {
         bool in = x >= 2 && x <= 6 && y >= 3 && y <= 5;
         return in && (x == 2 || x == 6 || y == 3 || y == 5) ? 1 : 0;
       }},
      {1, 4, 6, 1, [](int32_t x, int32_t y) { return y == 4 && x >= 1 && x <= 6 ? 2 : 0; }},
      {5, 1, 1, 5,
       [](int32_t x, int32_t y) {
         if (x != 5 || y < 1 || y > 5) return 0;
         return y == 1 || y == 5 ? 1 : 2;
       }},
      {-2, -2, 5, 5,  // clipped: only the right and bottom edges show, in part
       [](int32_t x, int32_t y) { return (x == 2 && y <= 2) || (y == 2 && x <= 2) ? 1 : 0; }},
      {3, 3, 0, 4, [](int32_t, int32_t) { return 0; }},
      {3, 3, 4, 0, [](int32_t, int32_t) { return 0; }},
  };
  for (const Case& k : cases) {
    Recorder r(10, 10, kPixelModeOutline);
    PixelBufferBox(r.c(), k.x, k.y, k.w, k.h);
    std::vector<int> n = r.Counts();
    for (int32_t y = 0; y < 10; y++)
      for (int32_t x = 0; x < 10; x++)
        ASSERT_EQ(n[y * 10 + x], k.count(x, y)) << k.x << "," << k.y << " at " << x << "," << y;
  }
}

TEST(PixelBox, XorOutlineOfOneRowEndsUnchanged) {
  Recorder r(8, 8);
  PixelBufferSetMode(r.c(), kPixelModeXor | kPixelModeOutline);
  r.p->common.last_front_color = 0x00FFFFFF;
  PixelBufferSetFrontColor(r.c(), 0x00FFFFFF);
  PixelBufferBox(r.c(), 1, 1, 5, 1);
  for (uint8_t b : r.mem) ASSERT_EQ(b, 0);
  PixelBufferBox(r.c(), 1, 1, 5, 2);
  EXPECT_EQ(r.mem[(8 - 1 - 1) * 32 + 4], 0xFF);
}

// Checks a drawn line: one pixel per step of the major axis, 8-connected,
// from first to last, each within half a pixel of the ideal line.
void ExpectLine(const std::vector<std::pair<int32_t, int32_t>>& got, std::pair<int32_t, int32_t> first,
                std::pair<int32_t, int32_t> last) {
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), first);
  EXPECT_EQ(got.back(), last);
  int32_t dx = last.first - first.first, dy = last.second - first.second;
  bool x_major = std::abs(dy) <= std::abs(dx);
  ASSERT_EQ(static_cast<int32_t>(got.size()), (x_major ? std::abs(dx) : std::abs(dy)) + 1);
  for (size_t i = 0; i < got.size(); i++) {
    auto [x, y] = got[i];
    if (i > 0) {
      int32_t sx = x - got[i - 1].first, sy = y - got[i - 1].second;
      EXPECT_EQ(x_major ? sx : sy, 1) << "step " << i;
      EXPECT_LE(std::abs(x_major ? sy : sx), 1) << "step " << i;
    }
    double off = x_major ? (y - first.second) - static_cast<double>(dy) * (x - first.first) / dx
                         : (x - first.first) - static_cast<double>(dx) * (y - first.second) / dy;
    EXPECT_LE(std::fabs(off), 0.5 + 1e-9) << x << "," << y;
  }
}

TEST(PixelLine, EitherEndpointOrderGivesTheSamePixels) {
  struct Case {
    int32_t x1, y1, x2, y2;
    std::pair<int32_t, int32_t> first, last;
  } cases[] = {
      {4, 95, 49, 5, {49, 5}, {4, 95}},   {50, 5, 95, 95, {50, 5}, {95, 95}}, {95, 96, 50, 86, {50, 86}, {95, 96}},
      {50, 85, 5, 95, {5, 95}, {50, 85}}, {0, 0, 99, 99, {0, 0}, {99, 99}},   {10, 20, 13, 60, {10, 20}, {13, 60}},
      {3, 7, 4, 8, {3, 7}, {4, 8}},
  };
  for (const Case& k : cases) {
    std::vector<std::pair<int32_t, int32_t>> orders[2];
    for (int o = 0; o < 2; o++) {
      Recorder r(100, 100);
      if (o == 0) PixelBufferLine(r.c(), k.x1, k.y1, k.x2, k.y2);
      if (o == 1) PixelBufferLine(r.c(), k.x2, k.y2, k.x1, k.y1);
      orders[o] = r.calls;
    }
    EXPECT_EQ(orders[0], orders[1]) << k.x1 << "," << k.y1;
    ExpectLine(orders[0], k.first, k.last);
  }
  Recorder r(100, 100);
  PixelBufferLine(r.c(), 4, 95, 49, 5);
  EXPECT_EQ(r.calls.size(), 91u);
  // Where the midpoint lies exactly on the line (d = 0) the minor
  // coordinate steps, x-major and y-major.
  Recorder tie(100, 100);
  PixelBufferLine(tie.c(), 0, 0, 4, 2);
  PixelBufferLine(tie.c(), 10, 0, 12, 4);
  EXPECT_EQ(tie.calls, (std::vector<std::pair<int32_t, int32_t>>{
                           {0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {10, 0}, {11, 1}, {11, 2}, {12, 3}, {12, 4}}));
}

// The midpoint line as first written, with a branch on the error term: the
// drawn pixels, in order, that the line slot must keep.
std::vector<std::pair<int32_t, int32_t>> BranchingMidpoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  std::vector<std::pair<int32_t, int32_t>> out;
  int32_t adx = std::abs(x2 - x1), ady = std::abs(y2 - y1);
  bool x_major = ady <= adx;
  if (x_major ? x1 > x2 : y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
  int32_t major = x_major ? adx : ady, minor = x_major ? ady : adx;
  int32_t step = x_major ? (y2 > y1 ? 1 : -1) : (x2 > x1 ? 1 : -1);
  int32_t d = 2 * minor - major, x = x1, y = y1;
  out.push_back({x, y});
  for (int32_t i = 0; i < major; i++) {
    (x_major ? x : y)++;
    if (d < 0) {
      d += 2 * minor;
    } else {
      (x_major ? y : x) += step;
      d += 2 * (minor - major);
    }
    out.push_back({x, y});
  }
  return out;
}

TEST(PixelLine, RandomLinesKeepTheBranchingMidpointsPixelsInEveryPath) {
  std::mt19937 random(7);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int i = 0; i < 3000; i++) {
    int32_t w = pick(1, 300), h = pick(1, 200);
    int32_t x1 = pick(0, w - 1), y1 = pick(0, h - 1), x2 = pick(0, w - 1), y2 = pick(0, h - 1);
    std::vector<std::pair<int32_t, int32_t>> expected = BranchingMidpoint(x1, y1, x2, y2);
    // The generic path passes every pixel's coordinates to the mode's filter.
    Recorder r(w, h);
    r.c();
    PixelBufferRunLine(r.p, x1, y1, x2, y2);
    ASSERT_EQ(r.calls, expected) << x1 << "," << y1 << " - " << x2 << "," << y2 << " on " << w << "x" << h;
    // The fast path writes the pixels' addresses: all channels, 4 bytes each.
    Recorder fast(w, h);
    PixelBufferSetMode(&fast.p->common, kPixelModeAllChannels);
    const uint32_t color = 0xFF000000u | static_cast<uint32_t>(i + 1);
    fast.p->common.last_front_color = color;
    PixelBufferSetFrontColor(&fast.p->common, color);
    PixelBufferRunLine(fast.p, x1, y1, x2, y2);
    // Every pixel of the line holds the colour as the mode stores it, the rest
    // is untouched; rows are bottom-up, as in a DIB.
    auto at = [&](std::pair<int32_t, int32_t> xy) {
      return (static_cast<size_t>(h - 1 - xy.second) * w + xy.first) * 4;
    };
    uint32_t stored = 0;
    std::memcpy(&stored, &fast.mem[at(expected[0])], 4);
    ASSERT_NE(stored, 0u);
    std::vector<uint8_t> want(fast.mem.size(), 0);
    for (auto xy : expected) std::memcpy(&want[at(xy)], &stored, 4);
    ASSERT_EQ(fast.mem, want) << x1 << "," << y1 << " - " << x2 << "," << y2;
  }
}

// Long lines are walked in parts side by side; the parts must meet without a
// gap or a pixel drawn twice, which a blend shows and a plain store does not.
TEST(PixelLine, LongLinesBlendEachOfTheMidpointsPixelsOnce) {
  std::mt19937 random(11);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int i = 0; i < 300; i++) {
    int32_t w = pick(1, 900), h = pick(1, 700);
    int32_t x1 = pick(0, w - 1), y1 = pick(0, h - 1), x2 = pick(0, w - 1), y2 = pick(0, h - 1);
    const uint32_t color = static_cast<uint32_t>(pick(1, 254)) << 24 | static_cast<uint32_t>(pick(0, 0xFFFFFF));
    Recorder line(w, h), want(w, h);
    for (size_t b = 0; b + 4 <= line.mem.size(); b += 4) {
      const uint32_t v = random();
      std::memcpy(&line.mem[b], &v, 4);
    }
    std::copy(line.mem.begin(), line.mem.end(), want.mem.begin());
    for (Recorder* r : {&line, &want}) {
      PixelBufferSetMode(&r->p->common, kPixelModeBlend);
      r->p->common.last_front_color = color;
      PixelBufferSetFrontColor(&r->p->common, color);
    }
    PixelBufferRunLine(line.p, x1, y1, x2, y2);
    // The reference: the mode applied once to each pixel of the line.
    for (auto [x, y] : BranchingMidpoint(x1, y1, x2, y2))
      PixelBufferApply(&want.p->common, x, y, PixelBufferAddress(want.p, x, y));
    ASSERT_EQ(line.mem, want.mem) << x1 << "," << y1 << " - " << x2 << "," << y2 << " on " << w << "x" << h;
  }
}

TEST(PixelLine, StraightLinesAreSpans) {
  Recorder r(100, 100);
  PixelBufferLine(r.c(), 50, 84, 50, 6);
  ASSERT_EQ(r.calls.size(), 79u);
  for (size_t i = 0; i < r.calls.size(); i++) EXPECT_EQ(r.calls[i], std::make_pair(50, 6 + static_cast<int32_t>(i)));
  r.calls.clear();
  PixelBufferLine(r.c(), 200, 50, -10, 50);
  ASSERT_EQ(r.calls.size(), 100u);
  for (size_t i = 0; i < r.calls.size(); i++) EXPECT_EQ(r.calls[i], std::make_pair(static_cast<int32_t>(i), 50));
  r.calls.clear();
  PixelBufferLine(r.c(), 7, 7, 7, 7);
  EXPECT_EQ(r.calls, (std::vector<std::pair<int32_t, int32_t>>{{7, 7}}));
}

TEST(PixelLine, ClipsToTheDrawableArea) {
  struct Case {
    int32_t x1, y1, x2, y2;
    std::vector<std::pair<int32_t, int32_t>> ends;  // first and last pixel, or none
    int32_t w = 100, h = 100;                       // the canvas
  } cases[] = {
      {-50, -50, 150, 150, {{0, 0}, {99, 99}}},
      {-20, -10, -5, 60, {}},            // both ends left
      {10, 120, 90, 101, {}},            // both ends below
      {-10, 5, 0, 0, {{0, 0}, {0, 0}}},  // one pixel once clipped
      {-100, 50, 300, 70, {{0, 55}, {99, 59}}},
      {150, -30, 40, 200, {{99, 76}, {88, 99}}},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, {{0, 0}, {99, 99}}},
      {INT_MIN, 0, INT_MAX, 1, {{0, 0}, {99, 0}}},
      {0, INT_MIN, 1, INT_MAX, {{0, 0}, {0, 99}}},
      {-5, 9, 5, -11, {}},
      {10, -20, 30, 100, {{13, 0}, {19, 39}}, 100, 40},  // y clipped to the height, not the width
  };
  for (const Case& k : cases) {
    Recorder r(k.w, k.h);
    PixelBufferLine(r.c(), k.x1, k.y1, k.x2, k.y2);
    std::vector<int> n = r.Counts();
    for (int v : n) ASSERT_LE(v, 1);
    if (k.ends.empty()) {
      EXPECT_TRUE(r.calls.empty()) << k.x1 << "," << k.y1 << " - " << k.x2 << "," << k.y2;
      continue;
    }
    ASSERT_FALSE(r.calls.empty()) << k.x1 << "," << k.y1;
    EXPECT_EQ(r.calls.front(), k.ends[0]) << k.x1 << "," << k.y1;
    EXPECT_EQ(r.calls.back(), k.ends[1]) << k.x1 << "," << k.y1;
  }
}

// Pixels drawn by a shape slot, each expected at most once.
std::set<std::pair<int32_t, int32_t>> Shape(Recorder& r) {
  std::set<std::pair<int32_t, int32_t>> s;
  for (auto xy : r.calls) EXPECT_TRUE(s.insert(xy).second) << xy.first << "," << xy.second << " twice";
  return s;
}

TEST(PixelEllipse, FilledAndOutlinedAreSymmetricOnceEach) {
  struct Case {
    int32_t rx, ry;
  } cases[] = {{10, 6}, {3, 3}, {0, 4}, {5, 0}, {1, 1}, {14, 14}};
  for (const Case& k : cases) {
    Recorder f(40, 40), o(40, 40, kPixelModeOutline);
    PixelBufferEllipse(f.c(), 20, 20, k.rx, k.ry);
    PixelBufferEllipse(o.c(), 20, 20, k.rx, k.ry);
    auto filled = Shape(f), outline = Shape(o);
    std::vector<int32_t> half_width(static_cast<size_t>(k.ry) + 1, -1);
    for (auto [x, y] : filled) {
      EXPECT_LE(std::abs(x - 20), k.rx);
      EXPECT_LE(std::abs(y - 20), k.ry);
      EXPECT_TRUE(filled.count({40 - x, y}) && filled.count({x, 40 - y}));
      int32_t& w = half_width[static_cast<size_t>(std::abs(y - 20))];
      w = std::max(w, std::abs(x - 20));
    }
    // Each row reaches the nearest whole pixel to the true half-width.
    for (int32_t dy = 0; dy <= k.ry; dy++) {
      double t = k.ry ? static_cast<double>(dy) / k.ry : 0.0;
      double exact = k.rx * std::sqrt(1.0 - t * t);
      EXPECT_LE(std::fabs(half_width[static_cast<size_t>(dy)] - exact), 0.5 + 1e-9)
          << k.rx << "x" << k.ry << " row " << dy;
    }
    for (auto xy : {std::make_pair(20 - k.rx, 20), std::make_pair(20 + k.rx, 20), std::make_pair(20, 20 - k.ry),
                    std::make_pair(20, 20 + k.ry)}) {
      EXPECT_TRUE(filled.count(xy) && outline.count(xy)) << k.rx << "x" << k.ry;
    }
    for (auto xy : outline) EXPECT_TRUE(filled.count(xy));
    if (k.rx > 2 && k.ry > 2) {
      EXPECT_FALSE(outline.count({20, 20}));
    }
  }
  // Nothing for negative radii; huge radii and far centres stay clipped and quick.
  Recorder r(40, 40);
  PixelBufferEllipse(r.c(), 20, 20, -1, 5);
  EXPECT_TRUE(r.calls.empty());
  PixelBufferEllipse(r.c(), INT_MIN, INT_MAX, INT_MAX, INT_MAX);
  PixelBufferEllipse(r.c(), 20, 20, INT_MAX, INT_MAX);
  EXPECT_EQ(Shape(r).size(), 1600u);
}

TEST(PixelRoundedBox, CornersCutAndEdgesKept) {
  Recorder f(40, 40), o(40, 40, kPixelModeOutline);
  PixelBufferRoundedBox(f.c(), 5, 6, 20, 12, 5, 4);
  PixelBufferRoundedBox(o.c(), 25, 18, -20, -12, 5, 4);  // the same box by its opposite corner
  auto filled = Shape(f), outline = Shape(o);
  for (auto [x, y] : filled) EXPECT_TRUE(x >= 5 && x < 25 && y >= 6 && y < 18) << x << "," << y;
  EXPECT_FALSE(filled.count({5, 6}) || filled.count({24, 6}) || filled.count({5, 17}) || filled.count({24, 17}));
  for (int32_t x = 10; x < 20; x++)
    EXPECT_TRUE(outline.count({x, 6}) && outline.count({x, 17}) && filled.count({x, 12}));
  for (int32_t y = 10; y < 14; y++) EXPECT_TRUE(outline.count({5, y}) && outline.count({24, y}));
  for (auto xy : outline) EXPECT_TRUE(filled.count(xy));
  EXPECT_FALSE(outline.count({15, 12}));
  // Radii reaching half an even side still leave the middle two pixels of
  // every edge.
  Recorder e(40, 40);
  PixelBufferRoundedBox(e.c(), 2, 3, 10, 8, 5, 9);
  auto even = Shape(e);
  for (auto xy : {std::make_pair(6, 3), std::make_pair(7, 3), std::make_pair(6, 10), std::make_pair(7, 10),
                  std::make_pair(2, 6), std::make_pair(2, 7), std::make_pair(11, 6), std::make_pair(11, 7)}) {
    EXPECT_TRUE(even.count(xy)) << xy.first << "," << xy.second;
  }
  // Zero radii give the plain box.
  Recorder b(40, 40);
  PixelBufferRoundedBox(b.c(), 1, 1, 3, 3, 0, 7);
  EXPECT_EQ(Shape(b).size(), 9u);
  PixelBufferRoundedBox(b.c(), INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
}

}  // namespace
