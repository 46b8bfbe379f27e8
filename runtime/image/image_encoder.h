// Image encoder registry: writes pixel memory to a file through a plugin
// chosen by a 32-bit format identifier; format 0 is the built-in BMP writer.
//
// Pixels are B, G, R (24-bit) or B, G, R, A (32-bit), rows pitch bytes apart.
// The row-order flag kImageRowsBottomUp (value 2) means the first row in
// memory is the picture's bottom row. flags are the caller's (7 by default;
// 0x100 asks for error diffusion on palette output); depth is the bits per
// pixel the file is to have.
//
// Start-up: RuntimeHeapCreate; format 0 (BMP) needs nothing more, every other
// format its plugin's Register (PngEncoderRegister).
#pragma once

#include <cstdint>

#include "core/platform.h"
#include "image/image_decoder.h"  // kImageRowsBottomUp

// A plugin's writer: width x height pixels, rows pitch bytes apart in
// row_order, to the named file at depth bits per pixel, with flags as above.
// Non-zero on success.
typedef int32_t (*ImageEncoderCallback)(const wchar16* file_name, const void* pixels, int32_t width, int32_t height,
                                        int32_t pitch, int32_t row_order, int32_t flags, int32_t depth);

// One static record per plugin; the registry keeps its address.
struct ImageEncoderPlugin {
  uint32_t format;                // identifier callers pass as format
  ImageEncoderCallback encode24;  // 24-bit pixels
  ImageEncoderCallback encode32;  // 32-bit pixels, or null: the registry composites them over white
};

constexpr int32_t kImageEncoderMaxPlugins = 30;  // plugins the table holds, the BMP writer not among them
constexpr uint32_t kImageFormatBmp = 0;          // the built-in BMP writer
constexpr uint32_t kImageFormatPng = 0x474E50;   // "PNG\0" in memory
constexpr int32_t kImageDitherFlag = 0x100;      // in flags: error diffusion when a palette is made

// Appends a plugin; 0 (and nothing stored) when the table is full, the record
// is null or it has no encode24, else 1.
int32_t ImageEncoderRegister(const ImageEncoderPlugin* record);
// Non-zero on success. pixel_depth is 24 or 32 (anything else gives 0);
// an unknown format gives 0 without touching the file.
int32_t ImageEncoderEncode(const wchar16* file_name, const void* pixels, uint32_t format, int32_t width, int32_t height,
                           int32_t pitch, int32_t pixel_depth, int32_t row_order, int32_t flags, int32_t depth);
