// BMP writer (format 0): uncompressed Windows bitmaps with a 40-byte info
// header, bottom-up rows. Depths 1, 4 and 8 go through the colour quantizer
// (2^depth palette entries); 24 writes B, G, R (32-bit pixels composited over
// white); 32 writes B, G, R, A (24-bit pixels get alpha 255). Any other depth
// gives 0 without touching the file; a failed write deletes the file.
#pragma once

#include <cstdint>

#include "core/platform.h"

// pixel_depth: 24 or 32 bits per pixel in memory. 1 on success, 0 on failure.
int32_t BmpEncode(const wchar16* file_name, const void* pixels, int32_t width, int32_t height, int32_t pitch,
                  int32_t pixel_depth, int32_t row_order, int32_t flags, int32_t depth);

// Composites 32-bit pixels over white into 24-bit rows (same row order):
// each channel becomes (A x (C - 255) + 65025) / 255. Also what encoder
// plugins without a 32-bit callback are given.
void ImageCompositeOverWhite(const uint8_t* source, int32_t source_pitch, uint8_t* destination,
                             int32_t destination_pitch, int32_t width, int32_t height);
