// Pixel-buffer drawing against pixman (solid boxes), OpenCV floodFill (fill
// area) and OpenCV line (random clipped lines), on the same buffers. The fill
// cases also report the heap bytes they take beyond the picture.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "core/heap.h"
#include "core/platform.h"
#include "drawing/drawing.h"
#include "drawing/fill_area.h"
#include "drawing/pixel_buffer.h"
#include "drawing/pixel_line.h"
#include "drawing/pixel_shapes.h"
#include "heap_meter.h"
#include "run_clock.h"

namespace {

// Times box, area fill and line drawing on pixel buffers against pixman and OpenCV. A global
// Runtime creates the heap and the drawing state before main, because each Target allocates a
// drawing context. Our cases wrap a vector's pixels in a Target, set the mode and colour, and call
// the drawing routine in the timed loop; the vector is declared first so that it outlives the
// Target. Where one iteration would change the work of the next, the picture is restored untimed
// or two colours take turns.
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
    // bytes_per_pixel has to be known by now, so this comes after PixelBufferPrepare has been
    // given the format: 4 bytes give a depth of 32, 3 give 24.
    p->common.depth = p->bytes_per_pixel * 8;
  }
  ~Target() {
    // Cleanup still works on the context, so it runs before DrawingStop ends the drawing.
    PixelBufferCleanup(&p->common);
    DrawingStop();
  }
  DrawingContext* c() { return &p->common; }
  // Sets the recorded raw colour together with the context's front colour, so that the two cannot
  // disagree when a case changes colour between rounds.
  void Color(uint32_t v) {
    p->common.last_front_color = v;
    PixelBufferSetFrontColor(c(), v);
  }
};

// --- filled boxes, 2048 x 2048, 4-byte pixels ---------------------------------
constexpr int32_t kBox = 2048;

// Translucent: each row has its own alpha, 1 to 254. Per pixel: every pixel
// has a random alpha, 0 and 255 included.
enum Picture { kOpaque, kTranslucent, kPerPixel };

std::vector<uint32_t> BoxPicture(Picture picture) {
  std::vector<uint32_t> px(static_cast<size_t>(kBox) * kBox);
  // The fixed seed gives our side and the peer identical pixels.
  std::mt19937 rng(1);
  for (int32_t y = 0; y < kBox; y++) {
    // Row 0 has alpha 1, row 253 has 254, and row 254 starts again at 1, so this never yields 0 or
    // 255 for the translucent picture.
    uint32_t alpha = picture == kOpaque ? 255u : 1u + static_cast<uint32_t>(y % 254);
    for (int32_t x = 0; x < kBox; x++) {
      uint32_t v = rng();
      // The low 24 bits are random colour. The top byte is either the random number's own top byte
      // or the row's alpha: alpha 3 with v = 0x12345678 gives 0x03345678.
      px[static_cast<size_t>(y) * kBox + x] = (v & 0xFFFFFF) | (picture == kPerPixel ? v >> 24 : alpha) << 24;
    }
  }
  return px;
}

constexpr uint32_t kTranslucentInk = 0x60308040;  // (64, 128, 48, 96)

void BoxOurs(benchmark::State& state, int32_t mode, Picture picture, uint32_t color, double goal) {
  std::vector<uint32_t> start = BoxPicture(picture), px = start;
  Target t(reinterpret_cast<uint8_t*>(px.data()), kBox, kBox, kBox * 4, kPixelFormat32);
  PixelBufferSetMode(t.c(), mode);
  t.Color(color);
  for (auto _ : state) {
    if (picture != kOpaque) {  // blending raises the alpha: start again each time
      state.PauseTiming();
      // Both vectors have the same size, so the assignment reuses px's storage and the pointer
      // held by the Target stays valid.
      px = start;
      state.ResumeTiming();
    }
    PixelBufferBox(t.c(), 0, 0, kBox, kBox);
    benchmark::DoNotOptimize(px.data());
  }
  RunClockStamp(state);
  state.counters["goal_ratio"] = goal;
  state.SetItemsProcessed(state.iterations() * kBox * kBox);
}

void BoxPeer(benchmark::State& state, pixman_op_t op, Picture picture, uint32_t color) {
  std::vector<uint32_t> start = BoxPicture(picture), px = start;
  // The image only refers to px's memory: the unref below frees the image and leaves the pixels to
  // the vector. The stride is in bytes.
  pixman_image_t* img = pixman_image_create_bits(PIXMAN_a8r8g8b8, kBox, kBox, px.data(), kBox * 4);
  // pixman colours are premultiplied 16-bit channels.
  uint32_t a = color >> 24;
  // Multiplies by alpha in 8 bits, then widens by 257 so that 255 becomes 65535. With v = 64 and a
  // = 96, 64 * 96 / 255 is 24, and 24 * 257 is 6168.
  auto ch = [&](uint32_t v) { return static_cast<uint16_t>((v * a / 255) * 257); };
  pixman_color_t pc = {ch(color & 0xFF), ch((color >> 8) & 0xFF), ch((color >> 16) & 0xFF),
                       static_cast<uint16_t>(a * 257)};
  pixman_rectangle16_t rect = {0, 0, kBox, kBox};
  for (auto _ : state) {
    if (picture != kOpaque) {
      state.PauseTiming();
      px = start;
      state.ResumeTiming();
    }
    pixman_image_fill_rectangles(op, img, &pc, 1, &rect);
    benchmark::DoNotOptimize(px.data());
  }
  pixman_image_unref(img);
  RunClockStamp(state);
  state.SetLabel("pixman");
  state.SetItemsProcessed(state.iterations() * kBox * kBox);
}

// In each pair, overwriting all channels is matched with pixman's SRC operator and blending with
// OVER, using the same picture kind and colour. A goal of 1.0 asks our side to be at least as
// fast.
BENCHMARK_CAPTURE(BoxOurs, x, kPixelModeAllChannels, kOpaque, 0xFF336699u, 1.0)
    ->Name("box_all_channels_2048/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxPeer, x, PIXMAN_OP_SRC, kOpaque, 0xFF336699u)
    ->Name("box_all_channels_2048/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxOurs, x, kPixelModeBlend, kOpaque, kTranslucentInk, 1.0)
    ->Name("box_blend_over_opaque_2048/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxPeer, x, PIXMAN_OP_OVER, kOpaque, kTranslucentInk)
    ->Name("box_blend_over_opaque_2048/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxOurs, x, kPixelModeBlend, kTranslucent, kTranslucentInk, 1.0)
    ->Name("box_blend_over_translucent_2048/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxPeer, x, PIXMAN_OP_OVER, kTranslucent, kTranslucentInk)
    ->Name("box_blend_over_translucent_2048/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxOurs, x, kPixelModeBlend, kPerPixel, kTranslucentInk, 1.0)
    ->Name("box_blend_over_per_pixel_alpha_2048/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxPeer, x, PIXMAN_OP_OVER, kPerPixel, kTranslucentInk)
    ->Name("box_blend_over_per_pixel_alpha_2048/peer")
    ->Unit(benchmark::kMillisecond);

// --- fill area, 4096 x 4096 -------------------------------------------------
constexpr int32_t kFill = 4096;

enum Region { kOpen, kRows, kColumns };

// Walls of (255, 255, 255); the region is black. Rows and columns are
// serpentines of one-pixel corridors joined alternately at their ends.
bool Wall(Region region, int32_t x, int32_t y) {
  if (region == kOpen) return false;
  // i counts across the corridors and j runs along them, so one rule serves both rows and columns.
  int32_t i = region == kRows ? y : x, j = region == kRows ? x : y;
  if (i % 2 == 0) return false;
  // Wall 1 is open at j = 4095 and wall 3 at j = 0, so a fill must run the full length of each
  // corridor before it can enter the next.
  bool gap = (i / 2) % 2 ? j == 0 : j == kFill - 1;
  return !gap;
}

std::vector<uint8_t> FillPicture(Region region, int32_t bpp) {
  std::vector<uint8_t> px(static_cast<size_t>(kFill) * kFill * bpp, 0);
  // Only the three colour bytes of a wall pixel are set; with 4 bytes per pixel, alpha stays 0
  // everywhere.
  for (int32_t y = 0; y < kFill; y++)
    for (int32_t x = 0; x < kFill; x++)
      if (Wall(region, x, y)) std::memset(&px[(static_cast<size_t>(y) * kFill + x) * bpp], 255, 3);
  return px;
}

// Fills from (0, 0) with the two colours in turn, counting the peak heap
// bytes the fills take beyond the picture.
void FillRounds(benchmark::State& state, Target& t, uint8_t* px, uint32_t first, uint32_t second, double goal) {
  const uint32_t colors[2] = {first, second};
  int round = 0;
  // Blocks the runtime heap kept from earlier cases would be taken again
  // without showing in the count.
  PlatformHeapCompact(RuntimeHeap());
  // Reset after the picture and the Target exist, so that neither is counted as extra.
  HeapMeterReset();
  for (auto _ : state) {
    // The colours alternate because a region already holding the fill colour would give the next
    // round different work. Round 0 uses first, round 1 second.
    t.Color(colors[round++ & 1]);
    PixelBufferFillArea(t.c(), 0, 0, -1);
    benchmark::DoNotOptimize(px);
  }
  state.counters["extra_bytes"] = static_cast<double>(HeapMeterPeakExtra());
  RunClockStamp(state);
  state.counters["goal_ratio"] = goal;
  // Items are all pixels of the picture, walls included, on both sides; the serpentine rates are
  // therefore not per filled pixel.
  state.SetItemsProcessed(state.iterations() * kFill * kFill);
}

void FillOurs(benchmark::State& state, Region region, int32_t bpp, double goal) {
  std::vector<uint8_t> px = FillPicture(region, bpp);
  Target t(px.data(), kFill, kFill, kFill * bpp, bpp == 4 ? kPixelFormat32 : kPixelFormat24);
  // Each round fills the region with the other of two colours.
  FillRounds(state, t, px.data(), 0xFF0000C0u, 0xFF000000u, goal);
}

void FillPeer(benchmark::State& state, Region region) {
  // Always 3 bytes per pixel, since cv::floodFill takes one or three channels. The 4-byte cases of
  // our side are measured against this same 3-byte peer.
  std::vector<uint8_t> px = FillPicture(region, 3);
  cv::Mat img(kFill, kFill, CV_8UC3, px.data());
  cv::Scalar colors[2] = {cv::Scalar(0, 0, 192), cv::Scalar(0, 0, 0)};
  int round = 0;
  HeapMeterReset();
  for (auto _ : state) {
    // Zero differences with a fixed range accept only pixels equal to the seed pixel, and the 4
    // joins neighbours by their sides, not their corners.
    cv::floodFill(img, cv::Point(0, 0), colors[round++ & 1], nullptr, cv::Scalar(), cv::Scalar(),
                  4 | cv::FLOODFILL_FIXED_RANGE);
    benchmark::DoNotOptimize(px.data());
  }
  state.counters["extra_bytes"] = static_cast<double>(HeapMeterPeakExtra());
  RunClockStamp(state);
  state.SetLabel("OpenCV floodFill");
  state.SetItemsProcessed(state.iterations() * kFill * kFill);
}

// The column serpentines, one run per pixel, are asked for 1.4x.
#define SB_FILL_PAIR(name, region, bpp, goal)                                                            \
  BENCHMARK_CAPTURE(FillOurs, x, region, bpp, goal)->Name(#name "/ours")->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(FillPeer, x, region)->Name(#name "/peer")->Unit(benchmark::kMillisecond);
// Each use registers both sides of a pair, with names that differ only in the ending. The goal and
// the pixel size go to our side alone.
SB_FILL_PAIR(fill_open_4096_3byte, kOpen, 3, 1.0)
SB_FILL_PAIR(fill_open_4096_4byte, kOpen, 4, 1.0)
SB_FILL_PAIR(fill_row_serpentine_4096_3byte, kRows, 3, 1.0)
SB_FILL_PAIR(fill_row_serpentine_4096_4byte, kRows, 4, 1.0)
SB_FILL_PAIR(fill_column_serpentine_4096_3byte, kColumns, 3, 1.4)
SB_FILL_PAIR(fill_column_serpentine_4096_4byte, kColumns, 4, 1.4)
#undef SB_FILL_PAIR

// A fill that leaves the region as it was (alpha only): every run stays in
// the region and must be remembered. The peer marks the region in a mask
// and leaves the picture alone.
void FillKeepOurs(benchmark::State& state) {
  std::vector<uint8_t> px = FillPicture(kColumns, 4);
  Target t(px.data(), kFill, kFill, kFill * 4, kPixelFormat32);
  PixelBufferSetMode(t.c(), kPixelModeAlphaOnly);
  // Both colours have zero colour bytes and differ only in alpha, 128 and 64, so the region stays
  // black and a filled pixel cannot be told from an unfilled one by its colour.
  FillRounds(state, t, px.data(), 0x80000000u, 0x40000000u, 1.4);
}

void FillKeepPeer(benchmark::State& state) {
  std::vector<uint8_t> px = FillPicture(kColumns, 3);
  cv::Mat img(kFill, kFill, CV_8UC3, px.data());
  HeapMeterReset();
  for (auto _ : state) {
    // Made anew in each iteration, because marked mask pixels would stop the next fill at once.
    // floodFill needs a border of one pixel on each side, so the mask has 4098 x 4098 = 16793604
    // bytes, and creating it is part of the timed work.
    cv::Mat mask = cv::Mat::zeros(kFill + 2, kFill + 2, CV_8UC1);
    // With MASK_ONLY the new colour is ignored; 255 << 8 is the value written into the mask for
    // each pixel reached.
    cv::floodFill(img, mask, cv::Point(0, 0), cv::Scalar(), nullptr, cv::Scalar(), cv::Scalar(),
                  4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8));
    benchmark::DoNotOptimize(mask.data);
  }
  state.counters["extra_bytes"] = static_cast<double>(HeapMeterPeakExtra());
  RunClockStamp(state);
  state.SetLabel("OpenCV floodFill, mask only");
  state.SetItemsProcessed(state.iterations() * kFill * kFill);
}

BENCHMARK(FillKeepOurs)->Name("fill_column_serpentine_4096_4byte_alpha_only/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FillKeepPeer)->Name("fill_column_serpentine_4096_4byte_alpha_only/peer")->Unit(benchmark::kMillisecond);

// --- 10,000 random clipped lines on 2048 x 2048, 4-byte pixels ----------------
struct Segment {
  int32_t x1, y1, x2, y2;
};

std::vector<Segment> Segments() {
  std::mt19937 rng(3);
  // Coordinates run from -512 to 2560 while the picture covers 0 to 2047, so about a third of them
  // lie outside and many lines need clipping or miss the picture.
  std::uniform_int_distribution<int32_t> d(-512, kBox + 512);
  std::vector<Segment> s(10000);
  // A braced list is evaluated from left to right, so the random numbers always go to x1, y1, x2,
  // y2 in that order and both sides draw the same lines.
  for (auto& g : s) g = {d(rng), d(rng), d(rng), d(rng)};
  return s;
}

void LinesOurs(benchmark::State& state, uint32_t color) {
  std::vector<uint32_t> px(static_cast<size_t>(kBox) * kBox, 0);
  std::vector<Segment> s = Segments();
  Target t(reinterpret_cast<uint8_t*>(px.data()), kBox, kBox, kBox * 4, kPixelFormat32);
  PixelBufferSetMode(t.c(), kPixelModeAllChannels);
  t.Color(color);
  // The buffer is not restored between iterations: the same segments are drawn again in the same
  // colour, so later rounds do the same work.
  for (auto _ : state) {
    for (const Segment& g : s) PixelBufferLine(t.c(), g.x1, g.y1, g.x2, g.y2);
    benchmark::DoNotOptimize(px.data());
  }
  RunClockStamp(state);
  // Asks our side to need at most two thirds of OpenCV's time.
  state.counters["goal_ratio"] = 1.5;
}

void LinesPeer(benchmark::State& state, uint32_t color) {
  std::vector<uint32_t> px(static_cast<size_t>(kBox) * kBox, 0);
  std::vector<Segment> s = Segments();
  cv::Mat img(kBox, kBox, CV_8UC4, px.data());
  for (auto _ : state) {
    // The colour is split into the bytes of a pixel in memory order: 0xFF20C0E0 becomes (32, 192,
    // 224, 255). cv::line does its own clipping, so both sides get the raw end points.
    for (const Segment& g : s)
      cv::line(img, cv::Point(g.x1, g.y1), cv::Point(g.x2, g.y2),
               cv::Scalar((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, color >> 24), 1, cv::LINE_8);
    benchmark::DoNotOptimize(px.data());
  }
  RunClockStamp(state);
  state.SetLabel("OpenCV line");
}

BENCHMARK_CAPTURE(LinesOurs, x, 0xFF20C0E0u)->Name("lines_10000_clipped/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LinesPeer, x, 0xFF20C0E0u)->Name("lines_10000_clipped/peer")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
