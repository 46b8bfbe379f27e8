// Pixel-buffer shapes: clipped plot, spans, boxes, rounded boxes and
// ellipses. Everything is clipped to the drawable area (0 <= x < width,
// 0 <= y < height) and every touched pixel changes exactly as
// PixelBufferApply would change it.
#pragma once

#include <cstdint>

#include "drawing/pixel_apply.h"

// PixelBufferPlot when (x, y) is inside, otherwise nothing.
void PixelBufferPlotClipped(DrawingContext* c, int32_t x, int32_t y);
// Pixels x .. x + length - 1 of row y, left to right, clipped.
void PixelBufferSpanH(DrawingContext* c, int32_t x, int32_t length, int32_t y);
// Pixels y .. y + length - 1 of column x, top to bottom, clipped.
void PixelBufferSpanV(DrawingContext* c, int32_t y, int32_t length, int32_t x);

// Box slot: a corner and a signed size; outline only in kPixelModeOutline.
void PixelBufferBox(DrawingContext* c, int32_t x, int32_t y, int32_t width, int32_t height);
// Rounded box slot: corners are quarter ellipses of radii rx, ry.
void PixelBufferRoundedBox(DrawingContext* c, int32_t x, int32_t y, int32_t width, int32_t height, int32_t rx,
                           int32_t ry);
// Ellipse slot: centre (x, y), radii rx, ry; outline only in kPixelModeOutline.
void PixelBufferEllipse(DrawingContext* c, int32_t x, int32_t y, int32_t rx, int32_t ry);
