// Texture rows: pixel rows to texels, with alpha from a colour key or from
// the picture. Plain computation on memory.
//
// Texel layouts: 32-bit words B, G, R, A from the low byte up (A8R8G8B8);
// 16-bit words with blue in bits 0-4, green 5-9, red 10-14 and a one-bit
// alpha in bit 15 (A1R5G5B5). Colour values have red in bits 0-7. Rows are
// read and written a byte at a time in effect, so no alignment is assumed,
// and a destination may be the source itself (in-place keying).
#pragma once

#include <cstddef>
#include <cstdint>

// The pixel key of a colour value: red << 16 | green << 8 | blue for 32-bit
// texels (-1 gives white, 0xFFFFFF), the 15-bit value for 16-bit ones (-1
// gives 0xFFFF, which no texel matches).
uint32_t TextureKey32(int32_t color);
uint32_t TextureKey16(int32_t color);

// Keys a row of width texels: texels equal to the key (colour bits only) get
// alpha 0, all others full alpha.
void TextureRowKey32(void* destination, const void* source, int32_t width, uint32_t key);
void TextureRowKey16(void* destination, const void* source, int32_t width, uint32_t key);

// Converts a decoded row (B, G, R at depth 24; B, G, R, A at depth 32) to
// texels. With keep_alpha (and depth 32) 32-bit texels take the source
// alpha and 16-bit ones alpha bit 1 where it is 128 or more; otherwise the
// alpha is 0, for a colour key to set afterwards.
void TextureRowFromPicture32(void* destination, const void* source, int32_t width, int32_t depth, int32_t keep_alpha);
void TextureRowFromPicture16(void* destination, const void* source, int32_t width, int32_t depth, int32_t keep_alpha);

// Bytes per decoded row: width x 4 at depth 32, else the 24-bit row padded
// to a multiple of 4. 0 for a width that is not positive or too large.
int32_t TexturePictureRowBytes(int32_t width, int32_t depth);
// Bytes of the decode buffer, (height + 1) rows of row_bytes; 0 when a size
// is not positive or the total would not fit 31 bits.
size_t TexturePictureBufferBytes(int32_t row_bytes, int32_t height);
// 1 when a width x height texture of bytes_per_texel fits 31 bits, else 0.
int32_t TextureSizeFits(int32_t width, int32_t height, int32_t bytes_per_texel);
