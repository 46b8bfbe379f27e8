/*
 * Turns a block of 24- or 32-bit pixels into a bitmap file, one row at a time. BmpEncode settles
 * its sizes before it acquires anything, builds a quantizer for palette depths, opens the file,
 * writes header and palette as one block, then sends each row through a single reused buffer. A
 * row is either packed from the quantizer's indices or passed to ConvertRow, which copies,
 * composites or widens it.
 */
#include "image/bmp_encoder.h"

#include <cstring>

#include "core/heap.h"
#include "image/image_decoder.h"
#include "image/neuquant.h"

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// One file row (bottom-up) of 24- or 32-bit output from a memory row.
void ConvertRow(const uint8_t* in, int32_t pixel_depth, int32_t depth, int32_t width, uint8_t* out) {
  if (pixel_depth == depth) {
    std::memcpy(out, in, static_cast<size_t>(width) * (depth / 8));
  } else if (depth == 24) {
    ImageCompositeOverWhite(in, 0, out, 0, width, 1);
  } else {
    for (int32_t x = 0; x < width; x++) {
      std::memcpy(out + 4 * x, in + 3 * x, 3);
      out[4 * x + 3] = 255;
    }
  }
}

}  // namespace

void ImageCompositeOverWhite(const uint8_t* source, int32_t source_pitch, uint8_t* destination,
                             int32_t destination_pitch, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; y++) {
    const uint8_t* in = source + static_cast<ptrdiff_t>(y) * source_pitch;
    uint8_t* out = destination + static_cast<ptrdiff_t>(y) * destination_pitch;
    for (int32_t x = 0; x < width; x++, in += 4, out += 3) {
      int32_t alpha = in[3];
      // The sum cannot go below 0, since alpha * (C - 255) is at least -65025. Alpha 255 gives C
      // back, alpha 0 gives 255, and alpha 128 over C = 0 gives 32385 / 255 = 127.
      for (int c = 0; c < 3; c++) out[c] = static_cast<uint8_t>((alpha * (in[c] - 255) + 65025) / 255);
    }
  }
}

int32_t BmpEncode(const wchar16* file_name, const void* pixels, int32_t width, int32_t height, int32_t pitch,
                  int32_t pixel_depth, int32_t row_order, int32_t flags, int32_t depth) {
  if (!file_name || !pixels || width <= 0 || height <= 0) return 0;
  if (pixel_depth != 24 && pixel_depth != 32) return 0;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return 0;
  // Also refuses a negative pitch. As pitch has 32 bits, width is held to about 715 million, which
  // keeps row_bytes * height below within 64 bits.
  if (pitch < static_cast<int64_t>(width) * (pixel_depth / 8)) return 0;
  // Rounds the row up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 * 4
  // = 16 bytes.
  int64_t row_bytes = (static_cast<int64_t>(width) * depth + 31) / 32 * 4;
  int32_t colors = depth <= 8 ? 1 << depth : 0;
  int64_t offset = 14 + 40 + 4 * colors;
  int64_t file_size = offset + row_bytes * height;
  if (file_size > 0x7FFFFFFF) return 0;

  NeuQuant* quantizer = nullptr;
  if (depth <= 8) {
    quantizer = NeuQuantCreate(pixels, width, height, pitch, pixel_depth, depth, flags);
    if (!quantizer) return 0;
  }
  uint8_t* row = static_cast<uint8_t*>(MemoryAlloc(static_cast<size_t>(row_bytes)));
  // A failed row allocation skips the open, so the branch below handles both failures.
  void* file = row ? PlatformFileOpen(file_name, "wb") : nullptr;
  if (!file) {
    MemoryFree(row);
    NeuQuantFree(quantizer);
    return 0;
  }

  // File header, info header, palette as B, G, R, 0.
  uint8_t header[14 + 40 + 4 * 256] = {};
  // Stored low byte first, so the file begins with the letters BM.
  Put16(header, 0x4D42);
  Put32(header + 2, static_cast<uint32_t>(file_size));
  Put32(header + 10, static_cast<uint32_t>(offset));
  Put32(header + 14, 40);
  Put32(header + 18, static_cast<uint32_t>(width));
  Put32(header + 22, static_cast<uint32_t>(height));
  Put16(header + 26, 1);
  Put16(header + 28, static_cast<uint32_t>(depth));
  Put32(header + 34, static_cast<uint32_t>(row_bytes * height));
  Put32(header + 38, 2835);  // 72 dots per inch
  Put32(header + 42, 2835);
  Put32(header + 46, static_cast<uint32_t>(colors));
  for (int32_t i = 0; i < colors; i++) {
    uint8_t rgba[4];
    NeuQuantColor(quantizer, i, rgba);
    uint8_t* entry = header + 54 + 4 * i;
    entry[0] = rgba[2];
    entry[1] = rgba[1];
    entry[2] = rgba[0];
  }
  bool ok = PlatformFileWrite(file, header, static_cast<size_t>(offset)) == static_cast<size_t>(offset);

  // Rows bottom first: the first memory row when the memory is bottom-up.
  const uint8_t* base = static_cast<const uint8_t*>(pixels);
  for (int32_t i = 0; i < height && ok; i++) {
    int32_t memory_row = (row_order & kImageRowsBottomUp) ? i : height - 1 - i;
    if (quantizer) {
      NeuQuantPackRow(NeuQuantRow(quantizer, memory_row), width, depth, row);
    } else {
      ConvertRow(base + static_cast<ptrdiff_t>(memory_row) * pitch, pixel_depth, depth, width, row);
    }
    ok = PlatformFileWrite(file, row, static_cast<size_t>(row_bytes)) == static_cast<size_t>(row_bytes);
  }
  // The close stands first so that it runs even after a failed write; its own failure counts too.
  ok = PlatformFileClose(file) && ok;
  MemoryFree(row);
  NeuQuantFree(quantizer);
  if (!ok) PlatformFileDelete(file_name);
  return ok ? 1 : 0;
}
