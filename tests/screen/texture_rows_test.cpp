/*
 * Checks the arithmetic behind textures on plain arrays, without a device. A colour value becomes
 * a 32-bit or 16-bit key, and the row functions compare texels with that key to set their alpha.
 * Other row functions turn 24-bit or 32-bit picture bytes into texels, keeping alpha on request.
 * The size functions give the bytes of picture rows and buffers and answer 0 when a size is not
 * positive or too large.
 */
#include "screen/texture_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(TextureRows, KeysOfColourValues) {
  struct Case {
    int32_t color;
    uint32_t key32;
    uint32_t key16;
  };
  // Colours hold red in the lowest byte and texels hold it highest, so 0x123456 becomes 0x563412.
  // The 16-bit key keeps the top five bits of each channel: 0x56, 0x34 and 0x12 shift down to 10,
  // 6 and 2, giving 0x28C2.
  const Case cases[] = {
      {0, 0, 0},
      {-1, 0xFFFFFF, 0xFFFF},  // white for 32-bit; nothing a 16-bit texel can equal
      {0x0000FF, 0xFF0000, 0x7C00},
      {0x00FF00, 0x00FF00, 0x03E0},
      {0xFF0000, 0x0000FF, 0x001F},
      {0x123456, 0x563412, (0x56 >> 3) << 10 | (0x34 >> 3) << 5 | (0x12 >> 3)},
      {0x070707, 0x070707, 0},  // below 16-bit precision
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextureKey32(c.color), c.key32) << std::hex << c.color;
    EXPECT_EQ(TextureKey16(c.color), c.key16) << std::hex << c.color;
  }
}

TEST(TextureRows, Key32SetsAlphaFromColourOnly) {
  // Black comes with two different alphas, and so does 0x102030. Each pair must give equal
  // results, as the incoming alpha takes no part in the comparison.
  const uint32_t source[] = {0x00000000, 0x7F000000, 0x00000001, 0x12FFFFFF, 0xFF102030, 0x00102030};
  uint32_t out[6];
  TextureRowKey32(out, source, 6, 0x000000);
  const uint32_t black_key[] = {0x00000000, 0x00000000, 0xFF000001, 0xFFFFFFFF, 0xFF102030, 0xFF102030};
  EXPECT_EQ(0, std::memcmp(out, black_key, sizeof out));
  TextureRowKey32(out, source, 6, TextureKey32(-1));
  const uint32_t white_key[] = {0xFF000000, 0xFF000000, 0xFF000001, 0x00FFFFFF, 0xFF102030, 0xFF102030};
  EXPECT_EQ(0, std::memcmp(out, white_key, sizeof out));
}

TEST(TextureRows, Key16UsesTheFifteenColourBits) {
  // The same colours with and without the top bit, which is the alpha bit and must not affect the
  // match: 0x8000 is still black.
  const uint16_t source[] = {0x0000, 0x8000, 0x7FFF, 0xFFFF, 0x0421, 0x8421};
  uint16_t out[6];
  TextureRowKey16(out, source, 6, 0);
  const uint16_t black_key[] = {0x0000, 0x0000, 0xFFFF, 0xFFFF, 0x8421, 0x8421};
  EXPECT_EQ(0, std::memcmp(out, black_key, sizeof out));
  // The key of -1 matches nothing: every texel becomes opaque.
  TextureRowKey16(out, source, 6, TextureKey16(-1));
  const uint16_t no_key[] = {0x8000, 0x8000, 0xFFFF, 0xFFFF, 0x8421, 0x8421};
  EXPECT_EQ(0, std::memcmp(out, no_key, sizeof out));
}

TEST(TextureRows, KeyingInPlaceAndUnaligned) {
  // Rows of a pitch that is no multiple of the texel size, keyed in place.
  std::vector<uint8_t> bytes(1 + 3 * 4, 0);
  const uint32_t texels[] = {0x00000000, 0x00ABCDEF, 0x00000000};
  std::memcpy(bytes.data() + 1, texels, sizeof texels);
  TextureRowKey32(bytes.data() + 1, bytes.data() + 1, 3, 0);
  uint32_t out[3];
  std::memcpy(out, bytes.data() + 1, sizeof out);
  EXPECT_EQ(out[0], 0x00000000u);
  EXPECT_EQ(out[1], 0xFFABCDEFu);
  EXPECT_EQ(out[2], 0x00000000u);
  EXPECT_EQ(bytes[0], 0);
}

TEST(TextureRows, PictureRowsToTexels) {
  // Two pixels: B, G, R (, A) bytes.
  const uint8_t rgb[] = {0x10, 0x20, 0x30, 0xF8, 0xFC, 0xFF};
  const uint8_t rgba[] = {0x10, 0x20, 0x30, 0x40, 0xF8, 0xFC, 0xFF, 0x80};
  uint32_t out32[2];
  TextureRowFromPicture32(out32, rgba, 2, 32, 1);
  EXPECT_EQ(out32[0], 0x40302010u);
  EXPECT_EQ(out32[1], 0x80FFFCF8u);
  // Without kept alpha the top byte is 0, not 0xFF; keying a row sets it whatever it was.
  TextureRowFromPicture32(out32, rgba, 2, 32, 0);
  EXPECT_EQ(out32[0], 0x00302010u);
  EXPECT_EQ(out32[1], 0x00FFFCF8u);
  // 24-bit source: three bytes a pixel, never an alpha.
  TextureRowFromPicture32(out32, rgb, 2, 24, 1);
  EXPECT_EQ(out32[0], 0x00302010u);
  EXPECT_EQ(out32[1], 0x00FFFCF8u);

  uint16_t out16[2];
  // The channels shift down to 6, 4 and 2, which makes 0x1882. In the second pixel 0xF8, 0xFC and
  // 0xFF all shift to 31, hence 0x7FFF.
  const uint16_t first = (0x30 >> 3) << 10 | (0x20 >> 3) << 5 | (0x10 >> 3);
  TextureRowFromPicture16(out16, rgb, 2, 24, 0);
  EXPECT_EQ(out16[0], first);
  EXPECT_EQ(out16[1], 0x7FFF);
  TextureRowFromPicture16(out16, rgba, 2, 32, 0);
  EXPECT_EQ(out16[0], first);
  EXPECT_EQ(out16[1], 0x7FFF);
  // Kept alpha becomes the one-bit alpha at half opacity.
  TextureRowFromPicture16(out16, rgba, 2, 32, 1);
  EXPECT_EQ(out16[0], first);
  // Alpha 0x80 sets the top bit, while 0x40 in the first pixel leaves it clear.
  EXPECT_EQ(out16[1], 0xFFFF);
}

TEST(TextureRows, PictureRowBytes) {
  struct Case {
    int32_t width, depth, bytes;
  };
  // 24-bit rows round up to four bytes: 5 pixels are 15 bytes, stored as 16. A width of 0x20000000
  // at 32 bits would need 2^31 bytes, one more than an int32_t holds, so it gives 0; one pixel
  // less still fits.
  const Case cases[] = {{1, 24, 4},
                        {2, 24, 8},
                        {3, 24, 12},
                        {4, 24, 12},
                        {5, 24, 16},
                        {100, 24, 300},
                        {1, 32, 4},
                        {3, 32, 12},
                        {100, 32, 400},
                        {0, 32, 0},
                        {-3, 24, 0},
                        {0x20000000, 32, 0},
                        {0x1FFFFFFF, 32, 0x7FFFFFFC}};
  for (const Case& c : cases)
    EXPECT_EQ(TexturePictureRowBytes(c.width, c.depth), c.bytes) << c.width << " x " << c.depth;
}

TEST(TextureRows, BufferSizesThatWouldOverflowAreRefused) {
  // The buffer has one row more than the picture: 100 rows of 400 bytes take 101 * 400 = 40400.
  EXPECT_EQ(TexturePictureBufferBytes(400, 100), 101u * 400u);
  EXPECT_EQ(TexturePictureBufferBytes(12, 1), 24u);
  EXPECT_EQ(TexturePictureBufferBytes(0x40000000, 1), 0u);  // two rows: 2^31 bytes
  EXPECT_EQ(TexturePictureBufferBytes(0x7FFFFFFC, 0x7FFFFFFF), 0u);
  EXPECT_EQ(TexturePictureBufferBytes(400, -1), 0u);
  EXPECT_EQ(TexturePictureBufferBytes(400, 0), 0u);
  EXPECT_EQ(TexturePictureBufferBytes(0, 100), 0u);

  EXPECT_EQ(TextureSizeFits(100, 100, 4), 1);
  // 32768 * 16383 * 4 stays just below 2^31 bytes. One more row reaches 2^31 exactly and is
  // refused.
  EXPECT_EQ(TextureSizeFits(32768, 16383, 4), 1);
  EXPECT_EQ(TextureSizeFits(32768, 16384, 4), 0);
  EXPECT_EQ(TextureSizeFits(0x7FFFFFFF, 0x7FFFFFFF, 2), 0);
  EXPECT_EQ(TextureSizeFits(0, 10, 4), 0);
  EXPECT_EQ(TextureSizeFits(10, -1, 4), 0);
}

}  // namespace
