// Pixel-buffer lines: the line slot, clipped to the drawable area, and the
// midpoint line between two points inside the pixel memory. Every touched
// pixel changes exactly as PixelBufferApply would change it.
//
// Start-up: none; plain computation on the pixel memory.
#pragma once

#include <cstdint>

#include "drawing/pixel_apply.h"

// Line slot: both endpoints drawn; the same pixels for either endpoint order.
void PixelBufferLine(DrawingContext* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The midpoint line between two points inside the pixel memory, both drawn;
// starts at the smaller x (x-major) or the smaller y (y-major).
void PixelBufferRunLine(PixelBufferContext* p, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
