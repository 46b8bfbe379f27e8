// BMP decoder plugin: Windows and OS/2 bitmaps into 24-bit B, G, R rows.
//
// Reads the 12-byte core header and the 40-, 52-, 56-, 108- and 124-byte
// info headers; 1, 4, 8, 16, 24 and 32 bits per pixel uncompressed,
// BI_BITFIELDS at 16 and 32, RLE8 and RLE4; bottom-up and top-down rows.
// Every header field, palette and pixel offset is checked against the data
// length; the check refuses what the decode could not read.
//
// Start-up: RuntimeHeapCreate, ImageDecoderInit, then BmpDecoderRegister;
// ImageDecoderInit empties the table, so a plugin registered before it is
// dropped.
#pragma once

#include <cstdint>

#include "image/image_decoder.h"

// Start-up: registers the BMP plugin once.
void BmpDecoderRegister();
// The BMP plugin's static record, the one BmpDecoderRegister registers.
const ImageDecoderPlugin* BmpDecoderPlugin();
