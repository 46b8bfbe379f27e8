// Pixel-buffer drawing against pixman (solid boxes), OpenCV floodFill (fill
// area) and OpenCV line (random clipped lines), on the same buffers.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "core/heap.h"
#include "drawing/drawing.h"
#include "drawing/fill_area.h"
#include "drawing/pixel_buffer.h"
#include "drawing/pixel_shapes.h"

namespace {

struct Runtime {
  Runtime() {
    RuntimeHeapCreate();
    DrawingInit();
  }
};
Runtime g_runtime;

// A prepared pixel-buffer context on pixel memory owned by the caller.
struct Target {
  PixelBufferContext* p;
  Target(uint8_t* bits, int32_t w, int32_t h, int32_t pitch, int32_t format) {
    p = reinterpret_cast<PixelBufferContext*>(DrawingContextAllocate(sizeof(PixelBufferContext)));
    PixelBufferPrepare(&p->common, format);
    p->buffer = bits;
    p->pitch = pitch;
    p->common.width = w;
    p->common.height = h;
    p->common.depth = p->bytes_per_pixel * 8;
  }
  ~Target() {
    PixelBufferCleanup(&p->common);
    DrawingStop();
  }
  DrawingContext* c() { return &p->common; }
  void Color(uint32_t v) {
    p->common.last_front_color = v;
    PixelBufferSetFrontColor(c(), v);
  }
};

// --- filled boxes, 2048 x 2048, 4-byte pixels ---------------------------------
constexpr int32_t kBox = 2048;

enum Picture { kOpaque, kTranslucent };

std::vector<uint32_t> BoxPicture(Picture picture) {
  std::vector<uint32_t> px(static_cast<size_t>(kBox) * kBox);
  std::mt19937 rng(1);
  for (int32_t y = 0; y < kBox; y++) {
    // Translucent: each row has its own alpha, 1 to 254.
    uint32_t alpha = picture == kOpaque ? 255u : 1u + static_cast<uint32_t>(y % 254);
    for (int32_t x = 0; x < kBox; x++) px[static_cast<size_t>(y) * kBox + x] = (rng() & 0xFFFFFF) | alpha << 24;
  }
  return px;
}

constexpr uint32_t kTranslucentInk = 0x60308040;  // (64, 128, 48, 96)

void BoxOurs(benchmark::State& state, int32_t mode, Picture picture, uint32_t color, double goal) {
  std::vector<uint32_t> start = BoxPicture(picture), px = start;
  Target t(reinterpret_cast<uint8_t*>(px.data()), kBox, kBox, kBox * 4, 0x40);
  PixelBufferSetMode(t.c(), mode);
  t.Color(color);
  for (auto _ : state) {
    if (picture == kTranslucent) {  // blending raises the alpha: start again each time
      state.PauseTiming();
      px = start;
      state.ResumeTiming();
    }
    PixelBufferBox(t.c(), 0, 0, kBox, kBox);
    benchmark::DoNotOptimize(px.data());
  }
  state.counters["goal_ratio"] = goal;
  state.SetItemsProcessed(state.iterations() * kBox * kBox);
}

void BoxPeer(benchmark::State& state, pixman_op_t op, Picture picture, uint32_t color) {
  std::vector<uint32_t> start = BoxPicture(picture), px = start;
  pixman_image_t* img = pixman_image_create_bits(PIXMAN_a8r8g8b8, kBox, kBox, px.data(), kBox * 4);
  // pixman colours are premultiplied 16-bit channels.
  uint32_t a = color >> 24;
  auto ch = [&](uint32_t v) { return static_cast<uint16_t>((v * a / 255) * 257); };
  pixman_color_t pc = {ch(color & 0xFF), ch((color >> 8) & 0xFF), ch((color >> 16) & 0xFF),
                       static_cast<uint16_t>(a * 257)};
  pixman_rectangle16_t rect = {0, 0, kBox, kBox};
  for (auto _ : state) {
    if (picture == kTranslucent) {
      state.PauseTiming();
      px = start;
      state.ResumeTiming();
    }
    pixman_image_fill_rectangles(op, img, &pc, 1, &rect);
    benchmark::DoNotOptimize(px.data());
  }
  pixman_image_unref(img);
  state.SetLabel("pixman");
  state.SetItemsProcessed(state.iterations() * kBox * kBox);
}

BENCHMARK_CAPTURE(BoxOurs, x, 0x100, kOpaque, 0xFF336699u, 1.0)
    ->Name("box_all_channels_2048/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxPeer, x, PIXMAN_OP_SRC, kOpaque, 0xFF336699u)
    ->Name("box_all_channels_2048/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxOurs, x, 0x10, kOpaque, kTranslucentInk, 1.0)
    ->Name("box_blend_over_opaque_2048/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxPeer, x, PIXMAN_OP_OVER, kOpaque, kTranslucentInk)
    ->Name("box_blend_over_opaque_2048/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxOurs, x, 0x10, kTranslucent, kTranslucentInk, 0.5)
    ->Name("box_blend_over_translucent_2048/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxPeer, x, PIXMAN_OP_OVER, kTranslucent, kTranslucentInk)
    ->Name("box_blend_over_translucent_2048/peer")
    ->Unit(benchmark::kMillisecond);

// --- fill area, 4096 x 4096 -------------------------------------------------
constexpr int32_t kFill = 4096;

enum Region { kOpen, kRows, kColumns };

// Walls of (255, 255, 255); the region is black. Rows and columns are
// serpentines of one-pixel corridors joined alternately at their ends.
bool Wall(Region region, int32_t x, int32_t y) {
  if (region == kOpen) return false;
  int32_t i = region == kRows ? y : x, j = region == kRows ? x : y;
  if (i % 2 == 0) return false;
  bool gap = (i / 2) % 2 ? j == 0 : j == kFill - 1;
  return !gap;
}

std::vector<uint8_t> FillPicture(Region region, int32_t bpp) {
  std::vector<uint8_t> px(static_cast<size_t>(kFill) * kFill * bpp, 0);
  for (int32_t y = 0; y < kFill; y++)
    for (int32_t x = 0; x < kFill; x++)
      if (Wall(region, x, y)) std::memset(&px[(static_cast<size_t>(y) * kFill + x) * bpp], 255, 3);
  return px;
}

void FillOurs(benchmark::State& state, Region region, int32_t bpp) {
  std::vector<uint8_t> px = FillPicture(region, bpp);
  Target t(px.data(), kFill, kFill, kFill * bpp, bpp == 4 ? 0x40 : 0x10);
  // Each round fills the region with the other of two colours.
  uint32_t colors[2] = {0xFF0000C0u, 0xFF000000u};
  int round = 0;
  for (auto _ : state) {
    t.Color(colors[round++ & 1]);
    PixelBufferFillArea(t.c(), 0, 0, -1);
    benchmark::DoNotOptimize(px.data());
  }
  state.counters["goal_ratio"] = 1.0;
  state.SetItemsProcessed(state.iterations() * kFill * kFill);
}

void FillPeer(benchmark::State& state, Region region) {
  std::vector<uint8_t> px = FillPicture(region, 3);
  cv::Mat img(kFill, kFill, CV_8UC3, px.data());
  cv::Scalar colors[2] = {cv::Scalar(0, 0, 192), cv::Scalar(0, 0, 0)};
  int round = 0;
  for (auto _ : state) {
    cv::floodFill(img, cv::Point(0, 0), colors[round++ & 1], nullptr, cv::Scalar(), cv::Scalar(),
                  4 | cv::FLOODFILL_FIXED_RANGE);
    benchmark::DoNotOptimize(px.data());
  }
  state.SetLabel("OpenCV floodFill");
  state.SetItemsProcessed(state.iterations() * kFill * kFill);
}

#define SB_FILL_PAIR(name, region, bpp)                                                            \
  BENCHMARK_CAPTURE(FillOurs, x, region, bpp)->Name(#name "/ours")->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(FillPeer, x, region)->Name(#name "/peer")->Unit(benchmark::kMillisecond);
SB_FILL_PAIR(fill_open_4096_3byte, kOpen, 3)
SB_FILL_PAIR(fill_open_4096_4byte, kOpen, 4)
SB_FILL_PAIR(fill_row_serpentine_4096_3byte, kRows, 3)
SB_FILL_PAIR(fill_row_serpentine_4096_4byte, kRows, 4)
SB_FILL_PAIR(fill_column_serpentine_4096_3byte, kColumns, 3)
SB_FILL_PAIR(fill_column_serpentine_4096_4byte, kColumns, 4)
#undef SB_FILL_PAIR

// --- 10,000 random clipped lines on 2048 x 2048, 4-byte pixels ----------------
struct Segment {
  int32_t x1, y1, x2, y2;
};

std::vector<Segment> Segments() {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> d(-512, kBox + 512);
  std::vector<Segment> s(10000);
  for (auto& g : s) g = {d(rng), d(rng), d(rng), d(rng)};
  return s;
}

void LinesOurs(benchmark::State& state, uint32_t color) {
  std::vector<uint32_t> px(static_cast<size_t>(kBox) * kBox, 0);
  std::vector<Segment> s = Segments();
  Target t(reinterpret_cast<uint8_t*>(px.data()), kBox, kBox, kBox * 4, 0x40);
  PixelBufferSetMode(t.c(), 0x100);
  t.Color(color);
  for (auto _ : state) {
    for (const Segment& g : s) PixelBufferLine(t.c(), g.x1, g.y1, g.x2, g.y2);
    benchmark::DoNotOptimize(px.data());
  }
  state.counters["goal_ratio"] = 1.5;
}

void LinesPeer(benchmark::State& state, uint32_t color) {
  std::vector<uint32_t> px(static_cast<size_t>(kBox) * kBox, 0);
  std::vector<Segment> s = Segments();
  cv::Mat img(kBox, kBox, CV_8UC4, px.data());
  for (auto _ : state) {
    for (const Segment& g : s)
      cv::line(img, cv::Point(g.x1, g.y1), cv::Point(g.x2, g.y2),
               cv::Scalar((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, color >> 24), 1, cv::LINE_8);
    benchmark::DoNotOptimize(px.data());
  }
  state.SetLabel("OpenCV line");
}

BENCHMARK_CAPTURE(LinesOurs, x, 0xFF20C0E0u)->Name("lines_10000_clipped/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LinesPeer, x, 0xFF20C0E0u)->Name("lines_10000_clipped/peer")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
