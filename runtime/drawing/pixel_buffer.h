// Pixel-buffer drawing backend: the context, the drawing modes and the
// colours.
//
// The backend writes straight into a block of pixel memory (see
// pixel_apply.h). A backend that embeds it (the pixel-GDI backend) allocates
// a context whose record starts with PixelBufferContext, calls
// PixelBufferPrepare and then fills buffer, pitch and the common width,
// height and depth; its stop slot calls PixelBufferCleanup.
//
// The modules, from the bottom: pixel_rows (the SSE2 row kernels),
// pixel_apply (the context record, the per-pixel operation of the mode and
// the runs), then pixel_line, pixel_shapes and fill_area, which draw through
// the runs, and this one on top: preparing a context fills its slots with
// the lines, shapes and fill, so it includes them, and nothing below
// includes it.
//
// Mode bits (drawing_modes.h): the first of XOR, all channels, alpha only,
// blend, blend keep alpha applies; none of them is a copy of red, green and
// blue. All channels drops alpha only and both blends, and on 3-byte pixels
// is dropped itself. The blends premultiply the colour components unless
// XOR, gradient, custom or all channels is set.
//
// The plot, plot colour and point slots do not check coordinates.
//
// Start-up: RuntimeHeapCreate and DrawingInit before PixelBufferPrepare.
#pragma once

#include <cstdint>

#include "drawing/drawing.h"
#include "drawing/pixel_apply.h"

// Pixel formats of kPixelFormatsFourByte select 4-byte pixels, any other 3
// bytes. Sets the initial colours (front 0xFFFFFFFF, back 0xFF000000, both
// last colours 0), fills the pixel-buffer slots and selects mode 0.
void PixelBufferPrepare(DrawingContext* c, int32_t pixel_format);
// Frees the fill's span allocator and row table and the gradient stops.
void PixelBufferCleanup(DrawingContext* c);

// Front colour slot: recomputes the front colour components from color,
// premultiplied when the mode premultiplies.
void PixelBufferSetFrontColor(DrawingContext* c, uint32_t color);
// Back colour slot: the same for the back colour components.
void PixelBufferSetBackColor(DrawingContext* c, uint32_t color);
// Mode slot: adjusts and stores the mode, chooses the plot, plot colour and
// point slots and recomputes the components.
void PixelBufferSetMode(DrawingContext* c, int32_t mode);
