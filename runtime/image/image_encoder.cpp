/*
 * Sends pixels to the writer for a format: the BMP writer directly, any other through the first
 * table entry with that identifier. A plugin that takes only 24-bit pixels still serves 32-bit
 * ones, because they are first flattened into a temporary block that is freed after the write.
 */
#include "image/image_encoder.h"

#include "core/failure.h"
#include "core/heap.h"
#include "image/bmp_encoder.h"

// Written only at start-up.
static const ImageEncoderPlugin* g_encoders[kImageEncoderMaxPlugins];
static int32_t g_encoder_count;

int32_t ImageEncoderRegister(const ImageEncoderPlugin* record) {
  // encode24 is required because it also has to serve 32-bit pixels when encode32 is null.
  if (!record || !record->encode24 || g_encoder_count >= kImageEncoderMaxPlugins) return 0;
  g_encoders[g_encoder_count++] = record;
  return 1;
}

int32_t ImageEncoderEncode(const wchar16* file_name, const void* pixels, uint32_t format, int32_t width, int32_t height,
                           int32_t pitch, int32_t pixel_depth, int32_t row_order, int32_t flags, int32_t depth) {
  if (format == kImageFormatBmp) {
    return BmpEncode(file_name, pixels, width, height, pitch, pixel_depth, row_order, flags, depth);
  }
  const ImageEncoderPlugin* plugin = nullptr;
  for (int32_t i = 0; i < g_encoder_count && !plugin; i++) {
    if (g_encoders[i]->format == format) plugin = g_encoders[i];
  }
  if (!plugin) return RuntimeFail("no encoder for format %u is registered", format);
  if (pixel_depth == 24) return plugin->encode24(file_name, pixels, width, height, pitch, row_order, flags, depth);
  if (pixel_depth != 32) return RuntimeFail("pixels of %d bits cannot be encoded (24 or 32)", pixel_depth);
  if (plugin->encode32) return plugin->encode32(file_name, pixels, width, height, pitch, row_order, flags, depth);

  // No 32-bit callback: the pixels composited over white, rows in their order.
  if (!pixels || width <= 0 || height <= 0 || pitch < static_cast<int64_t>(width) * 4) return 0;
  // Rounds width x 3 up to a multiple of 4: width 5 needs 15 bytes and gives 18 & ~3 = 16, while
  // width 4 gives 15 & ~3 = 12, without padding.
  int64_t converted_pitch = ((static_cast<int64_t>(width) + 1) * 3) & ~int64_t{3};
  int64_t size = converted_pitch * height;
  // Holding the whole size to 31 bits also keeps the later casts of the pitch to 32 bits lossless,
  // since height is at least 1.
  if (size > 0x7FFFFFFF) return 0;
  uint8_t* converted = static_cast<uint8_t*>(MemoryAllocRaw(static_cast<size_t>(size)));
  if (!converted) return 0;
  ImageCompositeOverWhite(static_cast<const uint8_t*>(pixels), pitch, converted, static_cast<int32_t>(converted_pitch),
                          width, height);
  int32_t result = plugin->encode24(file_name, converted, width, height, static_cast<int32_t>(converted_pitch),
                                    row_order, flags, depth);
  MemoryFree(converted);
  return result;
}
