// Pixel-buffer fill area: a 4-connected scanline seed fill through the
// current drawing mode.
//
// Border colour -1 (0xFFFFFFFF) fills the region of pixels with the start
// pixel's red, green and blue; any other value fills the region of pixels
// whose red, green and blue differ from the border colour's. Alpha never
// takes part. Each region pixel is drawn exactly once, also when drawing
// leaves it in the region: such runs are remembered in a bitmap of one bit
// per pixel or, when that cannot be allocated, in span records per row from
// the context's block allocator. Pending seeds live on a heap stack, so the
// depth of a region does not reach the call stack.
#pragma once

#include <cstdint>

#include "drawing/drawing.h"

// One filled run of a row: columns left + 1 .. right - 1.
struct FillSpan {
  FillSpan* next;
  int32_t left;   // column that stopped the leftward scan, or -1
  int32_t right;  // column that stopped the rightward scan, or width
};

// Fill area slot. A start outside the pixel memory draws and allocates nothing.
void PixelBufferFillArea(DrawingContext* c, int32_t x, int32_t y, int32_t border_color);
