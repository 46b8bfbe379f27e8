// Drawing modes, colour components, the per-pixel operation and the spans.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/heap.h"
#include "drawing/drawing.h"
#include "drawing/pixel_apply.h"
#include "drawing/pixel_buffer.h"
#include "drawing/pixel_rows.h"
#include "drawing/pixel_rows_limit.h"
#include "drawing/pixel_shapes.h"
#include "pixel_canvas.h"

namespace {

uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

TEST(PixelBufferPrepare, SetsFormatColoursAndSlots) {
  struct Case {
    int32_t format, bpp;
  } cases[] = {{kPixelFormat24, 3},
               {kPixelFormat24 | 0x08, 3},  // no 4-byte bit
               {kPixelFormatsFourByte & ~kPixelFormat32, 4},
               {kPixelFormat32, 4},
               {kPixelFormatsFourByte, 4},
               {0, 3}};
  for (const Case& k : cases) {
    Canvas cv(8, 8, k.format);
    DrawingContext* c = cv.c();
    EXPECT_EQ(cv.p->bytes_per_pixel, k.bpp) << k.format;
    EXPECT_EQ(c->buffer_format(c), k.format | kPixelFormatBottomUp);
    EXPECT_EQ(c->buffer_address(c), cv.mem.data());
    EXPECT_EQ(c->buffer_pitch(c), cv.pitch);
    EXPECT_EQ(c->front_color_value, 0xFFFFFFFFu);
    EXPECT_EQ(c->back_color_value, 0xFF000000u);
    EXPECT_EQ(c->last_front_color, 0u);
    EXPECT_EQ(c->last_back_color, 0u);
    EXPECT_EQ(cv.p->mode_flags, 0);
    // Components of colour 0: black, alpha 0, inverse 255.
    EXPECT_EQ(cv.p->front_alpha, 0);
    EXPECT_EQ(cv.p->front_inverse_alpha, 255);
    EXPECT_EQ(cv.p->back_inverse_alpha, 255);
    for (auto slot : {(void*)c->front_color, (void*)c->back_color, (void*)c->mode, (void*)c->fill_area, (void*)c->line,
                      (void*)c->box, (void*)c->rounded_box, (void*)c->ellipse, (void*)c->plot, (void*)c->plot_color,
                      (void*)c->point})
      EXPECT_NE(slot, nullptr);
    EXPECT_EQ(c->circle, nullptr);
    EXPECT_FLOAT_EQ(cv.p->gradient(c, 3, 4), 1.0f);
    EXPECT_EQ(cv.p->custom_filter(1, 2, 0x11223344u, 0x55667788u), 0x55667788u);
  }
}

TEST(PixelBufferMode, AdjustsFlagsAndPremultiply) {
  struct Case {
    int32_t format, mode, flags, premultiply;
  } cases[] = {
      {kPixelFormat32, kPixelModeBlend, kPixelModeBlend, 1},
      {kPixelFormat32, kPixelModeBlendKeepAlpha, kPixelModeBlendKeepAlpha, 1},
      {kPixelFormat32, kPixelModesBlend, kPixelModesBlend, 1},
      {kPixelFormat32, kPixelModeXor | kPixelModeBlend, kPixelModeXor | kPixelModeBlend, 0},
      {kPixelFormat32, kPixelModeGradient | kPixelModeBlend, kPixelModeGradient | kPixelModeBlend, 0},
      {kPixelFormat32, kPixelModeCustom | kPixelModeBlend, kPixelModeCustom | kPixelModeBlend, 0},
      {kPixelFormat32, kPixelModeAllChannels | kPixelModeAlphaOnly | kPixelModeBlend, kPixelModeAllChannels, 0},
      {kPixelFormat24, kPixelModeAllChannels | kPixelModeAlphaOnly | kPixelModeBlend, 0, 0},
      {kPixelFormat24, kPixelModeAllChannels | kPixelModeBlend, 0, 0},
      {kPixelFormat32, kPixelModeOutline | kPixelModeBlend, kPixelModeOutline | kPixelModeBlend, 1},
      {kPixelFormat32, kPixelModeAlphaOnly, kPixelModeAlphaOnly, 0},
      {kPixelFormat24, kPixelModeAllChannels, 0, 0},
  };
  for (const Case& k : cases) {
    Canvas cv(4, 4, k.format);
    cv.Mode(k.mode);
    EXPECT_EQ(cv.p->mode_flags, k.flags) << std::hex << k.mode;
    EXPECT_EQ(cv.p->premultiply, k.premultiply) << std::hex << k.mode;
    EXPECT_EQ(cv.p->gradient_on, k.flags & kPixelModeGradient);
    EXPECT_EQ(cv.p->custom_on, k.flags & kPixelModeCustom);
  }
}

TEST(PixelBufferMode, ComponentsFollowPremultiply) {
  Canvas cv(4, 4, kPixelFormat32);
  cv.Color(Rgba(128, 64, 32, 96));
  cv.p->common.last_back_color = Rgba(10, 20, 30, 2);
  EXPECT_EQ(cv.p->front_red, 128);
  cv.Mode(kPixelModeBlend);
  EXPECT_EQ(cv.p->front_red, 128 * 96);
  EXPECT_EQ(cv.p->front_green, 64 * 96);
  EXPECT_EQ(cv.p->front_blue, 32 * 96);
  EXPECT_EQ(cv.p->front_alpha, 96);
  EXPECT_EQ(cv.p->front_inverse_alpha, 159);
  EXPECT_EQ(cv.p->back_blue, 60);
  EXPECT_EQ(cv.p->back_inverse_alpha, 253);
  cv.Mode(0);
  EXPECT_EQ(cv.p->front_red, 128);
  EXPECT_EQ(cv.p->front_blue, 32);
  EXPECT_EQ(cv.p->back_blue, 30);
}

// The listed results of each mode, on a single pixel, through the plot slot,
// the plot colour slot and a span alike.
TEST(PixelBufferApply, ModeResults) {
  struct Case {
    int32_t format, mode;
    uint32_t color, before, after;  // colour values; 3-byte pixels have alpha 0
  } cases[] = {
      {kPixelFormat32, kPixelModeAlphaOnly, 0, Rgba(10, 20, 30, 200), Rgba(10, 20, 30, 0)},
      {kPixelFormat32, kPixelModeBlend, Rgba(255, 255, 255, 255), 0, Rgba(255, 255, 255, 255)},
      {kPixelFormat32, kPixelModeBlend, Rgba(255, 0, 0, 96), 0, Rgba(255, 0, 0, 96)},
      {kPixelFormat32, kPixelModeBlend, Rgba(128, 128, 128, 96), Rgba(255, 0, 0, 96), Rgba(176, 78, 78, 155)},
      {kPixelFormat32, kPixelModeBlend, Rgba(128, 128, 128, 255), Rgba(12, 34, 56, 78), Rgba(128, 128, 128, 255)},
      {kPixelFormat32, kPixelModeBlend, Rgba(200, 100, 50, 0), Rgba(1, 2, 3, 4), Rgba(1, 2, 3, 4)},
      {kPixelFormat32, kPixelModeBlendKeepAlpha, Rgba(128, 128, 128, 96), Rgba(255, 0, 0, 96), Rgba(176, 78, 78, 96)},
      {kPixelFormat32, kPixelModeBlendKeepAlpha, Rgba(255, 0, 0, 96), Rgba(9, 9, 9, 0), Rgba(255, 0, 0, 0)},
      {kPixelFormat24, kPixelModeAllChannels, Rgba(1, 2, 3, 4), Rgba(9, 9, 9, 0), Rgba(1, 2, 3, 0)},
      {kPixelFormat32, kPixelModeAllChannels | kPixelModeAlphaOnly, Rgba(1, 2, 3, 4), Rgba(9, 9, 9, 9),
       Rgba(1, 2, 3, 4)},
      {kPixelFormat32, kPixelModeAllChannels, Rgba(1, 2, 3, 4), Rgba(9, 9, 9, 9), Rgba(1, 2, 3, 4)},
      {kPixelFormat24, kPixelModeAlphaOnly, Rgba(1, 2, 3, 4), Rgba(9, 9, 9, 0), Rgba(9, 9, 9, 0)},
      {kPixelFormat24, kPixelModeBlend, Rgba(255, 0, 0, 96), 0, Rgba(96, 0, 0, 0)},
      {kPixelFormat24, kPixelModeBlend, Rgba(128, 128, 128, 96), Rgba(255, 0, 0, 0), Rgba(207, 48, 48, 0)},
      {kPixelFormat24, kPixelModeBlendKeepAlpha, Rgba(128, 128, 128, 96), Rgba(255, 0, 0, 0), Rgba(207, 48, 48, 0)},
      {kPixelFormat32, 0, Rgba(1, 2, 3, 4), Rgba(9, 9, 9, 9), Rgba(1, 2, 3, 9)},
      {kPixelFormat24, 0, Rgba(1, 2, 3, 4), Rgba(9, 9, 9, 0), Rgba(1, 2, 3, 0)},
      {kPixelFormat32, kPixelModeXor, Rgba(0x0F, 0xF0, 0xFF, 0x80), Rgba(0xFF, 0xFF, 0, 0x33),
       Rgba(0xF0, 0x0F, 0xFF, 0x33)},
      {kPixelFormat24, kPixelModeXor, Rgba(0x0F, 0xF0, 0xFF, 0x80), Rgba(0xFF, 0xFF, 0, 0), Rgba(0xF0, 0x0F, 0xFF, 0)},
      // XOR wins over blend and uses the plain channels.
      {kPixelFormat32, kPixelModeXor | kPixelModeBlend, Rgba(0x0F, 0, 0, 0x80), Rgba(0xFF, 0, 0, 7),
       Rgba(0xF0, 0, 0, 7)},
      // Gradient with the default slot draws the front colour through the mode,
      // premultiplied in both blends.
      {kPixelFormat32, kPixelModeGradient | kPixelModeBlend, Rgba(128, 128, 128, 96), Rgba(255, 0, 0, 96),
       Rgba(176, 78, 78, 155)},
      {kPixelFormat32, kPixelModeGradient | kPixelModeBlendKeepAlpha, Rgba(128, 128, 128, 96), Rgba(255, 0, 0, 96),
       Rgba(176, 78, 78, 96)},
      {kPixelFormat32, kPixelModeGradient, Rgba(1, 2, 3, 4), Rgba(9, 9, 9, 9), Rgba(1, 2, 3, 9)},
      // Custom with the default filter leaves the pixel as it is.
      {kPixelFormat32, kPixelModeCustom | kPixelModeBlend, Rgba(1, 2, 3, 4), Rgba(9, 8, 7, 6), Rgba(9, 8, 7, 6)},
  };
  for (const Case& k : cases) {
    for (int via = 0; via < 4; via++) {
      Canvas cv(3, 3, k.format);
      cv.Mode(k.mode);
      cv.Set(1, 1, k.before);
      if (via == 2) {
        cv.c()->plot_color(cv.c(), 1, 1, k.color);
      } else {
        cv.Color(k.color);
        if (via == 0) cv.c()->plot(cv.c(), 1, 1);
        if (via == 1) PixelBufferPlot(cv.c(), 1, 1);
        if (via == 3) PixelBufferSpanH(cv.c(), 1, 1, 1);
      }
      EXPECT_EQ(cv.Get(1, 1), k.after) << "format " << k.format << " mode " << k.mode << " via " << via;
      EXPECT_EQ(cv.Get(0, 1), 0u);
      EXPECT_EQ(cv.Get(2, 1), 0u);
    }
  }
}

TEST(PixelBufferPoint, AlphaOnlyInAlphaModes) {
  struct Case {
    int32_t format, mode;
    uint32_t expected;
  } cases[] = {{kPixelFormat32, 0, Rgba(1, 2, 3, 0)},
               {kPixelFormat32, kPixelModeBlend, Rgba(1, 2, 3, 200)},
               {kPixelFormat32, kPixelModeAlphaOnly, Rgba(1, 2, 3, 200)},
               {kPixelFormat32, kPixelModeAllChannels, Rgba(1, 2, 3, 200)},
               {kPixelFormat32, kPixelModeXor, Rgba(1, 2, 3, 0)},
               {kPixelFormat24, kPixelModeBlend, Rgba(1, 2, 3, 0)}};
  for (const Case& k : cases) {
    // The last pixel in memory: a 3-byte read must stop at its own bytes.
    Canvas cv(4, 2, k.format);
    cv.Set(3, 0, Rgba(1, 2, 3, 200));
    cv.Mode(k.mode);
    EXPECT_EQ(cv.c()->point(cv.c(), 3, 0), k.expected) << k.mode;
  }
}

// A filter and a gradient with state, for the per-pixel modes.
uint32_t XorFilter(int32_t x, int32_t y, uint32_t source, uint32_t target) {
  return (source ^ target) + static_cast<uint32_t>(x * 3 + y);
}
float Ramp(DrawingContext*, int32_t x, int32_t y) { return static_cast<float>((x * 7 + y * 3) % 11) / 10.0f; }

// The row kernels' paths this processor has, from first (the baseline) on:
// the tests run exactly these, so none is named for a path it cannot take.
std::vector<int32_t> ProcessorPaths(int32_t first = kPixelRowsSse2) {
  std::vector<int32_t> paths;
  for (int32_t path : {kPixelRowsSse2, kPixelRowsAvx2, kPixelRowsAvx512}) {
    PixelRowsLimit(path);
    if (path >= first && PixelRowsPath() == path) paths.push_back(path);
  }
  PixelRowsLimit(kPixelRowsAvx512);
  return paths;
}

// The span tests run each of the processor's paths.
class PixelBufferSpans : public testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override { PixelRowsLimit(GetParam()); }
  void TearDown() override { PixelRowsLimit(kPixelRowsAvx512); }
};

std::string PathName(const testing::TestParamInfo<int32_t>& path) {
  const char* const names[] = {"Sse2", "Avx2", "Avx512"};
  return names[path.param];
}

INSTANTIATE_TEST_SUITE_P(RowPaths, PixelBufferSpans, testing::ValuesIn(ProcessorPaths()), PathName);

// Every span leaves each pixel exactly as PixelBufferApply would.
TEST_P(PixelBufferSpans, MatchApplyInEveryMode) {
  const int32_t modes[] = {0,
                           kPixelModeXor,
                           kPixelModeAlphaOnly,
                           kPixelModeBlend,
                           kPixelModeBlendKeepAlpha,
                           kPixelModesBlend,
                           kPixelModeAllChannels,
                           kPixelModeAllChannels | kPixelModeAlphaOnly,
                           kPixelModeXor | kPixelModeBlend,
                           kPixelModeGradient,
                           kPixelModeGradient | kPixelModeBlend,
                           kPixelModeGradient | kPixelModeBlendKeepAlpha,
                           kPixelModeCustom,
                           kPixelModeCustom | kPixelModeBlend};
  const uint32_t colors[] = {Rgba(255, 0, 0, 96), Rgba(128, 128, 128, 255), Rgba(7, 200, 31, 0), Rgba(0, 0, 0, 1),
                             Rgba(250, 251, 252, 254)};
  for (int32_t format : {kPixelFormat24, kPixelFormat32}) {
    for (int32_t mode : modes) {
      for (uint32_t color : colors) {
        Canvas fast(300, 9, format), ref(300, 9, format);
        fast.Randomize(mode * 31 + color);
        // Some pixels share their alpha so that the grouped paths run too.
        for (int32_t x = 0; x < 64 && fast.bpp == 4; x++) fast.At(x, 4)[3] = static_cast<uint8_t>(x < 32 ? 255 : 77);
        for (int32_t x = 1; x < 16 && fast.bpp == 4; x++) fast.At(x, 3)[3] = 255;
        ref.mem = fast.mem;
        for (Canvas* cv : {&fast, &ref}) {
          cv->p->gradient = Ramp;
          cv->p->custom_filter = XorFilter;
          cv->p->common.last_back_color = Rgba(9, 99, 199, 40);
          cv->Mode(mode);
          cv->Color(color);
        }
        // Rows 0-4 by horizontal spans of several lengths, row 5 by a long
        // one from an odd column, columns 296-299 by vertical ones.
        int32_t row_lengths[] = {1, 3, 17, 20, 66};
        for (int32_t y = 0; y < 5; y++) PixelBufferSpanH(fast.c(), 0, row_lengths[y], y);
        PixelBufferSpanH(fast.c(), 1, 294, 5);
        for (int32_t x = 296; x < 300; x++) PixelBufferSpanV(fast.c(), 0, 9, x);
        for (int32_t y = 0; y < 5; y++)
          for (int32_t x = 0; x < row_lengths[y]; x++) PixelBufferApply(ref.c(), x, y, ref.At(x, y));
        for (int32_t x = 1; x < 295; x++) PixelBufferApply(ref.c(), x, 5, ref.At(x, 5));
        for (int32_t x = 296; x < 300; x++)
          for (int32_t y = 0; y < 9; y++) PixelBufferApply(ref.c(), x, y, ref.At(x, y));
        // Row 6 through the plot slot, row 7 through the plot colour slot.
        for (int32_t x = 0; x < 30; x++) {
          fast.c()->plot(fast.c(), x, 6);
          PixelBufferApply(ref.c(), x, 6, ref.At(x, 6));
        }
        uint32_t other = Rgba(60, 70, 80, 90);
        for (int32_t x = 0; x < 30; x++) fast.c()->plot_color(fast.c(), x, 7, other);
        ref.Color(other);
        for (int32_t x = 0; x < 30; x++) PixelBufferApply(ref.c(), x, 7, ref.At(x, 7));
        ASSERT_EQ(fast.mem, ref.mem) << "format " << format << " mode " << mode << " colour " << std::hex << color;
      }
    }
  }
}

// The vector blend against the per-pixel blend for every colour alpha, every
// destination alpha and every destination byte. The 4-byte kernels give
// d + f(colour alpha, destination alpha, c - d) for a colour channel c and a
// destination byte d, so the channels 0 and 255 of the second colour make
// every difference -255 .. 255 meet every pair of alphas. Rows 0-255 have
// one alpha each (runs of one alpha), rows 256-511 one alpha per pixel (the
// weight table); the box is one run through both. 3-byte pixels take the
// first colour and rows.
TEST_P(PixelBufferSpans, BlendIsExactForAllAlphaPairs) {
  for (int32_t format : {kPixelFormat32, kPixelFormat24}) {
    for (int32_t mode : {kPixelModeBlend, kPixelModeBlendKeepAlpha}) {
      if (format == kPixelFormat24 && mode == kPixelModeBlendKeepAlpha) continue;  // the same 3-byte blend
      const int32_t h = format == kPixelFormat32 ? 512 : 256;
      Canvas fast(256, h, format), ref(256, h, format);
      for (uint32_t a = 0; a < 256; a++) {
        const uint32_t colors[2] = {Rgba((a * 37 + 11) & 255, (a * 101) & 255, 255 - a, a), Rgba(0, 255, a, a)};
        for (int32_t k = 0; k < (format == kPixelFormat32 ? 2 : 1); k++) {
          const uint32_t color = colors[k];
          for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < 256; x++) {
              uint8_t* q = fast.At(x, y);
              q[0] = static_cast<uint8_t>(x), q[1] = static_cast<uint8_t>(255 - x);
              q[2] = static_cast<uint8_t>(x * 7 + a + y);
              if (fast.bpp == 4) q[3] = static_cast<uint8_t>(y < 256 ? y : x * 13 + y);
            }
          ref.mem = fast.mem;
          for (Canvas* cv : {&fast, &ref}) {
            cv->Mode(mode);
            cv->Color(color);
          }
          PixelBufferBox(fast.c(), 0, 0, 256, h);
          for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < 256; x++) PixelBufferApply(ref.c(), x, y, ref.At(x, y));
          ASSERT_EQ(0, std::memcmp(fast.mem.data(), ref.mem.data(), fast.mem.size()))
              << "format " << format << " mode " << mode << " colour " << std::hex << color;
        }
      }
    }
  }
}

// Each wider 4-byte blend against the SSE2 one and the per-pixel blend, byte
// for byte, on random rows: lengths and starts of every remainder, runs of
// one alpha (opaque and 0 among them) between pixels of their own, and inks
// that change from row to row, often back to an alpha seen before, with and
// without the alpha update. One test for each wider path the processor has
// (none on a processor with SSE2 alone).
class PixelRowsWider : public testing::TestWithParam<int32_t> {
 protected:
  void TearDown() override { PixelRowsLimit(kPixelRowsAvx512); }
};

INSTANTIATE_TEST_SUITE_P(RowPaths, PixelRowsWider, testing::ValuesIn(ProcessorPaths(kPixelRowsAvx2)), PathName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PixelRowsWider);

TEST_P(PixelRowsWider, BlendsMatchTheBaselineOnRandomRows) {
  const int32_t path = GetParam();
  std::mt19937 rng(23);
  const uint32_t alphas[] = {1, 96, 128, 254, 255};
  for (int row = 0; row < 3000; row++) {
    const int32_t n = 1 + static_cast<int32_t>(rng() % 700), start = static_cast<int32_t>(rng() % 5);
    std::vector<uint8_t> wide(4 * static_cast<size_t>(n + start));
    for (size_t i = 0; i < wide.size(); i++) wide[i] = static_cast<uint8_t>(rng());
    for (int32_t x = 0; x < n + start;) {  // alternate runs of one alpha and of mixed ones
      const int32_t run = 1 + static_cast<int32_t>(rng() % 80);
      const uint32_t pick = rng() % 4;
      const auto alpha = static_cast<uint8_t>(pick == 0 ? 255 : pick == 1 ? 0 : rng());
      for (int32_t j = 0; j < run && x < n + start; j++, x++)
        if (rng() % 3 != 0) wide[4 * static_cast<size_t>(x) + 3] = alpha;
    }
    auto next = [&rng] { return static_cast<uint32_t>(rng()); };
    const uint32_t a = next() % 2 ? alphas[next() % 5] : 1 + next() % 255;
    const PixelInk k = {(next() & 255) * a, (next() & 255) * a, (next() & 255) * a, a, 255 - a};
    const bool update_alpha = rng() % 2 != 0;
    std::vector<uint8_t> baseline = wide, single = wide;
    PixelRowsLimit(kPixelRowsSse2);
    PixelRowBlend4(baseline.data() + 4 * start, n, k, update_alpha);
    for (int32_t x = start; x < n + start; x++) PixelBlend4(single.data() + 4 * x, k, update_alpha);
    ASSERT_EQ(0, std::memcmp(baseline.data(), single.data(), wide.size())) << "row " << row;
    PixelRowsLimit(path);
    std::vector<uint8_t> row_copy = wide;
    PixelRowBlend4(row_copy.data() + 4 * start, n, k, update_alpha);
    ASSERT_EQ(0, std::memcmp(row_copy.data(), single.data(), wide.size())) << "row " << row << " path " << path;
  }
}

// Rows blended with one set of weights against one call per row, on every
// path: boxes up to 400 pixels wide over runs of one alpha and mixed ones, so
// that a table made in one row serves rows after it, short ones included,
// either way through memory. Then the box itself, from the canvas's mode,
// against the per-pixel blend, on bottom-up and top-down buffers: its rows,
// their order and nothing around them.
TEST(PixelRows, RowsShareTheWeightsOfTheirInk) {
  const std::vector<int32_t> paths = ProcessorPaths();
  std::mt19937 rng(41);
  auto next = [&rng](uint32_t below) { return static_cast<int32_t>(rng() % below); };
  for (int round = 0; round < 300; round++) {
    const int32_t w = 1 + next(400), h = 1 + next(40);
    Canvas cv(w, h, kPixelFormat32);
    if (next(2) != 0) {  // top-down: the first row in memory is y = 0
      cv.p->pitch = -cv.pitch;
      cv.p->buffer = cv.mem.data() + static_cast<size_t>(h - 1) * static_cast<size_t>(cv.pitch);
    }
    auto at = [&cv](int32_t x, int32_t y) { return PixelBufferAddress(cv.p, x, y); };
    for (uint8_t& b : cv.mem) b = static_cast<uint8_t>(rng());
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w;) {  // runs of one alpha (opaque among them), some pixels apart
        const int32_t run = 1 + next(90);
        const auto alpha = static_cast<uint8_t>(next(3) == 0 ? 255 : rng());
        for (int32_t j = 0; j < run && x < w; j++, x++)
          if (next(3) != 0) at(x, y)[3] = alpha;
      }
    const int32_t bx = next(static_cast<uint32_t>(w)), by = next(static_cast<uint32_t>(h));
    const int32_t bw = 1 + next(static_cast<uint32_t>(w - bx)), bh = 1 + next(static_cast<uint32_t>(h - by));
    const uint32_t a = 1 + static_cast<uint32_t>(next(255));
    const PixelInk k = {static_cast<uint32_t>(next(256)) * a, static_cast<uint32_t>(next(256)) * a,
                        static_cast<uint32_t>(next(256)) * a, a, 255 - a};
    const bool update_alpha = next(2) != 0, upward = next(2) != 0;
    uint8_t* const first = at(bx, upward ? by + bh - 1 : by);  // rows either way from it
    const intptr_t pitch = upward ? cv.p->pitch : -static_cast<intptr_t>(cv.p->pitch);
    for (int32_t path : paths) {
      PixelRowsLimit(path);
      const std::vector<uint8_t> before = cv.mem;
      for (int32_t r = 0; r < bh; r++) PixelRowBlend4(first + r * pitch, bw, k, update_alpha);
      const std::vector<uint8_t> per_row = cv.mem;
      std::memcpy(cv.mem.data(), before.data(), before.size());  // the canvas keeps its buffer's address
      PixelRowsBlend4(first, pitch, bw, bh, k, update_alpha);
      ASSERT_EQ(0, std::memcmp(cv.mem.data(), per_row.data(), cv.mem.size())) << "round " << round << " path " << path;
      std::memcpy(cv.mem.data(), before.data(), before.size());
    }
    PixelRowsLimit(kPixelRowsAvx512);
    cv.Mode(update_alpha ? kPixelModeBlend : kPixelModeBlendKeepAlpha);
    cv.Color(static_cast<uint32_t>(rng()) | 1u << 24);
    std::vector<uint8_t> single = cv.mem;
    const PixelInk ink = PixelFrontInk(cv.p);
    for (int32_t y = by; y < by + bh; y++)
      for (int32_t x = bx; x < bx + bw; x++) PixelBlend4(single.data() + (at(x, y) - cv.mem.data()), ink, update_alpha);
    PixelBufferBox(cv.c(), bx, by, bw, bh);
    ASSERT_EQ(0, std::memcmp(cv.mem.data(), single.data(), cv.mem.size())) << "box of round " << round;
  }
}

TEST(PixelBufferGradient, MixesBackAndFrontAlongStops) {
  Canvas cv(4, 1, kPixelFormat32);
  cv.p->gradient = [](DrawingContext*, int32_t x, int32_t) { return static_cast<float>(x) / 4.0f; };
  cv.p->common.last_back_color = Rgba(0, 0, 0, 255);
  cv.Mode(kPixelModeAllChannels | kPixelModeGradient);  // all channels, colour from the gradient
  cv.Color(Rgba(200, 100, 40, 255));
  PixelBufferSpanH(cv.c(), 0, 4, 0);
  EXPECT_EQ(cv.Get(0, 0), Rgba(0, 0, 0, 255));
  EXPECT_EQ(cv.Get(2, 0), Rgba(100, 50, 20, 255));
  EXPECT_EQ(cv.Get(3, 0), Rgba(150, 75, 30, 255));
  // A stop at 0.5: back colour up to it, the stop's colour, then the front colour.
  // The cleanup frees the stop.
  auto* stop = static_cast<PixelGradientStop*>(MemoryAlloc(sizeof(PixelGradientStop)));
  *stop = {nullptr, 0.5f, 40, 80, 120, 255};
  cv.p->gradient_stops = stop;
  PixelBufferSpanH(cv.c(), 0, 4, 0);
  EXPECT_EQ(cv.Get(1, 0), Rgba(20, 40, 60, 255));
  EXPECT_EQ(cv.Get(2, 0), Rgba(40, 80, 120, 255));
  EXPECT_EQ(cv.Get(3, 0), Rgba(120, 90, 80, 255));
}

}  // namespace
