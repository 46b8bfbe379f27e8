// Texture rows: pixel rows to texels with alpha from a key or the picture.
#include "screen/texture_rows.h"

#include <cstring>

namespace {

// Copying through memcpy keeps the access defined at any address, where a pointer cast would
// require alignment.
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

uint32_t TextureKey32(int32_t color) {
  uint32_t c = static_cast<uint32_t>(color);
  // Swaps red and blue and drops the top byte: 0x00112233 (red 0x33, green 0x22, blue 0x11)
  // becomes 0x332211.
  return (static_cast<uint32_t>(color >> 16) | (c & 0xFF00u) | (c << 16)) & 0xFFFFFFu;
}

uint32_t TextureKey16(int32_t color) {
  uint32_t c = static_cast<uint32_t>(color);
  // Keeps the top five bits of each channel: 0x00FF8000 (red 0, green 0x80, blue 0xFF) gives
  // 0x0200 for green and 0x1F for blue, so the key is 0x021F.
  uint32_t key =
      (static_cast<uint32_t>(color >> 6) & 0xFFFF03E0u) | ((c & 0xF8u) << 7) | static_cast<uint32_t>(color >> 19);
  // Removes the bits the wider shifts leave above bit 15. For -1 the sign-extended shift by 19
  // fills all the bits, bit 15 included.
  return key & 0xFFFFu;
}

void TextureRowKey32(void* destination, const void* source, int32_t width, uint32_t key) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  for (int32_t i = 0; i < width; i++, in += 4, out += 4) {
    uint32_t pixel = Load32(in);
    // With key 0xFFFFFF, 0x80FFFFFF becomes 0x00FFFFFF and 0x80123456 becomes 0xFF123456: the old
    // alpha affects neither the match nor the result.
    Store32(out, (pixel & 0xFFFFFFu) == key ? pixel & 0xFFFFFFu : pixel | 0xFF000000u);
  }
}

void TextureRowKey16(void* destination, const void* source, int32_t width, uint32_t key) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  for (int32_t i = 0; i < width; i++, in += 2, out += 2) {
    uint16_t pixel = Load16(in);
    uint16_t colour = pixel & 0x7FFFu;
    // The comparison uses 15 bits, so a key with bit 15 set makes the whole row opaque.
    Store16(out, colour == key ? colour : static_cast<uint16_t>(pixel | 0x8000u));
  }
}

void TextureRowFromPicture32(void* destination, const void* source, int32_t width, int32_t depth, int32_t keep_alpha) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  // Any depth other than 32 is read as three bytes per pixel.
  int32_t step = depth == 32 ? 4 : 3;
  // A 24-bit picture has no alpha to keep.
  int32_t alpha = keep_alpha && depth == 32;
  for (int32_t i = 0; i < width; i++, in += step, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = alpha ? in[3] : 0;
  }
}

void TextureRowFromPicture16(void* destination, const void* source, int32_t width, int32_t depth, int32_t keep_alpha) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  int32_t step = depth == 32 ? 4 : 3;
  int32_t alpha = keep_alpha && depth == 32;
  for (int32_t i = 0; i < width; i++, in += step, out += 2) {
    uint32_t blue = in[0], green = in[1], red = in[2];
    uint32_t opaque = alpha && in[3] >= 128 ? 0x8000u : 0;
    // Blue 0xFF, green 0x80 and red 0x08 give 0x001F, 0x0200 and 0x0400, together 0x061F, or
    // 0x861F when opaque.
    Store16(out, static_cast<uint16_t>(opaque | (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3)));
  }
}

int32_t TexturePictureRowBytes(int32_t width, int32_t depth) {
  // The bound keeps width * 4, and the smaller padded 24-bit size, within 31 bits.
  if (width <= 0 || width > 0x7FFFFFFF / 4) return 0;
  // Adding width % 4 completes the padding, since 3 * width + width is a multiple of 4: width 5
  // gives 15 + 1 = 16 bytes.
  return depth == 32 ? width * 4 : width * 3 + width % 4;
}

size_t TexturePictureBufferBytes(int32_t row_bytes, int32_t height) {
  if (row_bytes <= 0 || height <= 0) return 0;
  // Widened before adding and multiplying, so the largest height and row size still give an exact
  // product to compare.
  int64_t bytes = (static_cast<int64_t>(height) + 1) * row_bytes;
  return bytes > 0x7FFFFFFF ? 0 : static_cast<size_t>(bytes);
}

int32_t TextureSizeFits(int32_t width, int32_t height, int32_t bytes_per_texel) {
  if (width <= 0 || height <= 0 || bytes_per_texel <= 0) return 0;
  int64_t bytes = static_cast<int64_t>(width) * height * bytes_per_texel;
  return bytes <= 0x7FFFFFFF;
}
