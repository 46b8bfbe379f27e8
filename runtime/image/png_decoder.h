// PNG decoder plugin on libpng: 8-bit B, G, R (depth 24) or B, G, R, A
// (depth 32, alpha as stored) in either row order, interlaced or not.
//
// libpng reads from the memory block only; a request past its end is a
// libpng error. Every libpng error makes the check or decode return 0.
#pragma once

#include <cstdint>

#include "image/image_decoder.h"

// Start-up: registers the PNG plugin once.
void PngDecoderRegister();
const ImageDecoderPlugin* PngDecoderPlugin();
