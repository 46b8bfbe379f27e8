// Test fixture: a pixel-buffer context prepared on a zeroed bottom-up buffer
// of exactly the picture's size, with pixel access by colour value.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "drawing/drawing.h"
#include "drawing/fill_area.h"
#include "drawing/pixel_buffer.h"

// A prepared context on a zeroed bottom-up buffer of exactly its size.
struct Canvas {
  PixelBufferContext* p;
  std::vector<uint8_t> mem;
  int32_t w, h, bpp, pitch;
  Canvas(int32_t width, int32_t height, int32_t format) : w(width), h(height) {
    DrawingInit();
    p = reinterpret_cast<PixelBufferContext*>(DrawingContextAllocate(sizeof(PixelBufferContext)));
    PixelBufferPrepare(&p->common, format);
    bpp = p->bytes_per_pixel;
    pitch = (w * bpp + 3) & ~3;
    mem.assign(static_cast<size_t>(pitch) * h, 0);
    p->buffer = mem.data();
    p->pitch = pitch;
    p->common.width = w;
    p->common.height = h;
    p->common.depth = bpp * 8;
  }
  ~Canvas() {
    PixelBufferCleanup(&p->common);
    DrawingStop();
  }
  DrawingContext* c() { return &p->common; }
  uint8_t* At(int32_t x, int32_t y) { return mem.data() + static_cast<size_t>(h - 1 - y) * pitch + x * bpp; }
  // Colour value of a pixel; 3-byte pixels read with alpha 0.
  uint32_t Get(int32_t x, int32_t y) {
    uint8_t* q = At(x, y);
    return q[2] | q[1] << 8 | q[0] << 16 | static_cast<uint32_t>(bpp == 4 ? q[3] : 0) << 24;
  }
  void Set(int32_t x, int32_t y, uint32_t v) {
    uint8_t* q = At(x, y);
    q[0] = static_cast<uint8_t>(v >> 16), q[1] = static_cast<uint8_t>(v >> 8), q[2] = static_cast<uint8_t>(v);
    if (bpp == 4) q[3] = static_cast<uint8_t>(v >> 24);
  }
  // The colour rule of the dispatch, then the slot.
  void Color(uint32_t v) {
    p->common.last_front_color = v;
    PixelBufferSetFrontColor(c(), v);
  }
  void Mode(int32_t m) { PixelBufferSetMode(c(), m); }
  // A fill with the colour passed through the colour rule first.
  void Fill(int32_t x, int32_t y, int32_t border, uint32_t color) {
    Color(color);
    PixelBufferFillArea(c(), x, y, border);
  }
  void Randomize(uint32_t seed) {
    std::mt19937 rng(seed);
    for (auto& b : mem) b = static_cast<uint8_t>(rng());
  }
};
