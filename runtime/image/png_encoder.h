// PNG encoder plugin on libpng (format kImageFormatPng).
//
// Depths 1 to 8 write a palette file (colour type 3, bit depth = depth,
// 2^depth PLTE entries from the colour quantizer, gAMA 1/1.8); any other
// depth writes 8 bits per channel, RGB (colour type 2) or RGBA (6). Rows are
// unfiltered, zlib level 9, the picture's top row first whatever the row
// order in memory. On any failure after the file was opened it is closed and
// deleted.
//
// Start-up: RuntimeHeapCreate, then PngEncoderRegister.
#pragma once

#include <cstdint>

#include "core/platform.h"
#include "image/image_encoder.h"

// Start-up: registers the PNG plugin once.
void PngEncoderRegister();
// The PNG plugin's static record (format kImageFormatPng, 24- and 32-bit
// callbacks), the one PngEncoderRegister registers.
const ImageEncoderPlugin* PngEncoderPlugin();
// color_type 2: pixels are B, G, R; 6: B, G, R, A. 1 on success, 0 on failure.
int32_t PngEncode(const wchar16* file_name, const void* pixels, int32_t width, int32_t height, int32_t pitch,
                  int32_t row_order, int32_t flags, int32_t depth, int32_t color_type);
