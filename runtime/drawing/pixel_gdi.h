// Pixel-GDI backend: the backend of image targets.
//
// Shapes, lines, fills and the drawing modes come from the pixel-buffer
// backend working on the image's DIB bits. Text and images are rendered with
// GDI on private memory device contexts and then put into the pixel memory:
// - text: rendered white on black, its brightness is the coverage with which
//   the result of the current mode (front colour) replaces the pixel; behind
//   the glyphs the back colour goes through the mode unless mode bit 0x01
//   (transparent background) is set. Rotated text has no background.
// - images (24- and 32-bit DIB sections; other bitmaps are converted, icons
//   become 32-bit with alpha from their mask): every pixel's colour goes
//   through the current mode (mode 0 copies red, green and blue). Icon pixels
//   outside the mask are skipped. A scaled image is stretched first.
// - alpha images: blended over the pixels with the image's alpha times the
//   opacity, whatever the mode; without alpha (24-bit, or AlphaBlend missing)
//   a plain image draw at opacity 255, else a constant-opacity blend.
// - grab image: a new image at the context's depth holding the overlapping
//   pixels (the rest 0), registered under the given number.
//
// The start slot fails without pixel memory; it creates the text device
// context, selects the system font and returns the memory device context of
// the target (or the buffer address when start_returns_buffer is set). The
// text bitmap is as wide as the target and only grows (at least 50 rows).
//
// Start-up: RuntimeHeapCreate and DrawingInit before PixelGdiPrepare;
// AlphaImageInit for alpha images to blend.
#pragma once

#include <windows.h>

#include <cstdint>

#include "drawing/pixel_buffer.h"

// The pixel-GDI backend's context record: a pixel-buffer context and the GDI
// objects that render text and read images.
struct PixelGdiContext {
  PixelBufferContext pixels;     // first: the record is used as a PixelBufferContext
  HFONT current_font;            // not owned
  HDC text_dc;                   // memory device context for text; made by the start slot, deleted by the stop slot
  HBITMAP text_bitmap;           // 24-bit top-down scratch bitmap; owned
  uint8_t* text_bits;            // the text bitmap's pixels
  int32_t text_pitch;            // bytes per row of the text bitmap
  int32_t text_buffer_height;    // 0 while there is none
  int32_t text_overhang;         // of the current font, added to text widths
  HFONT rotated_font;            // owned, 0 when none
  float rotated_font_angle;      // the angle rotated_font was made for
  int32_t start_returns_buffer;  // non-zero: the start slot returns the pixel memory, not memory_dc
  // --- filled by the target ---
  HDC memory_dc;            // holds the target bitmap; the target's release deletes it
  DWORD saved_batch_limit;  // the thread's GDI batch limit before drawing, for the release to restore
  HBITMAP target_bitmap;    // the bitmap drawn into; drawing it as an image reads it through memory_dc
};

// Allocates the context (current for the thread at once), backend kind 2,
// supported modes 0x3F, the pixel-buffer part prepared with pixel_format
// (0x40 for 32-bit pixels, 0x10 for 24-bit) and this backend's slots. 0 when
// memory runs out.
PixelGdiContext* PixelGdiPrepare(int32_t pixel_format);
