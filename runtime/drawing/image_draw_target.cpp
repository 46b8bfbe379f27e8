/*
 * Makes an image's own DIB memory a drawing target for both direct pixel writes and GDI.
 * ImageDrawTarget first gets the pixel address, a memory DC and the context, then fills the
 * context in; the release callback later deletes that DC and restores the saved batch limit.
 */
#include "drawing/image_draw_target.h"

#include <windows.h>

#include "drawing/pixel_gdi.h"
#include "image/image.h"

// Pixel formats of the pixel buffer for 32- and 24-bit images.
constexpr int32_t kFormat32 = 0x40;
constexpr int32_t kFormat24 = 0x10;

// Gives the image's device context up and restores the batch limit.
static void ImageDrawRelease(DrawingContext* context, int32_t /*reason*/) {
  auto* c = reinterpret_cast<PixelGdiContext*>(context);
  if (c->memory_dc) DeleteDC(c->memory_dc);
  c->memory_dc = nullptr;
  GdiSetBatchLimit(c->saved_batch_limit);
}

DrawingContext* ImageDrawTarget(intptr_t image) {
  int32_t pitch = 0;
  uint8_t* bits = ImageDibBits(image, &pitch);
  if (!bits) return nullptr;
  ImageRecord* record = ImageRecordOf(image);
  int32_t format = record->depth == 32 ? kFormat32 : kFormat24;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  PixelGdiContext* c = PixelGdiPrepare(format);
  if (!c) {
    DeleteDC(dc);
    return nullptr;
  }
  c->target_bitmap = record->bitmap;
  c->start_returns_buffer = 0;
  c->saved_batch_limit = GdiGetBatchLimit();
  // At a limit of 1 GDI calls run at once instead of queueing, which keeps them in order with
  // direct writes to the same pixels.
  GdiSetBatchLimit(1);
  c->memory_dc = dc;
  SelectObject(dc, record->bitmap);
  c->pixels.buffer = bits;
  c->pixels.pitch = pitch;
  c->pixels.common.width = record->width;
  c->pixels.common.height = record->height;
  c->pixels.common.release = ImageDrawRelease;
  c->pixels.common.depth = format == kFormat32 ? 32 : 24;
  return &c->pixels.common;
}
