// PNG decoder plugin on libpng: 8-bit B, G, R (depth 24) or B, G, R, A
// (depth 32, alpha as stored) in either row order, interlaced or not.
//
// Depth by kind of file: RGB, and grey of 8 or 16 bits, give 24 even with a
// transparency chunk (tRNS): the chunk is ignored, so its colour keeps its
// stored value and no pixel becomes transparent. Palette and grey below 8
// bits give 24, or 32 with a transparency chunk (alpha from it). RGB with
// alpha and grey with alpha give 32. 16-bit channels keep their high byte.
//
// libpng reads from the memory block only; a request past its end is a
// libpng error. Every libpng error makes the check or decode return 0.
//
// Start-up: RuntimeHeapCreate, ImageDecoderInit, then PngDecoderRegister;
// ImageDecoderInit empties the table, so a plugin registered before it is
// dropped.
#pragma once

#include <cstdint>

#include "image/image_decoder.h"

// Start-up: registers the PNG plugin once.
void PngDecoderRegister();
// The PNG plugin's static record, the one PngDecoderRegister registers.
const ImageDecoderPlugin* PngDecoderPlugin();
