// Alpha images: alpha detection, premultiplied copies, blending with and
// without AlphaBlend.
#include "image/alpha_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/heap.h"
#include "image/image.h"

namespace {

// A bottom-up 32-bit DIB section of width x height with the given 0xAARRGGBB
// pixels, listed top row first.
HBITMAP MakeSection(int32_t width, int32_t height, const std::vector<uint32_t>& top_down) {
  HBITMAP bitmap = ImageCreateBitmap(width, height, 32);
  // Asking GetObjectW for a DIBSECTION yields the address of the section's pixel memory in bmBits,
  // which the loop then writes directly without a device context.
  DIBSECTION dib = {};
  GetObjectW(bitmap, sizeof(dib), &dib);
  auto* bits = static_cast<uint32_t*>(dib.dsBm.bmBits);
  for (int32_t y = 0; y < height; ++y) {
    // Memory row 0 is the bottom row, so the row index is mirrored. In a 2 x 3 section the top-row
    // pixel (1, 0) goes to index (3 - 1 - 0) * 2 + 1 = 5. Rows of 32-bit pixels need no padding,
    // so the width serves as the stride.
    for (int32_t x = 0; x < width; ++x) bits[(height - 1 - y) * width + x] = top_down[y * width + x];
  }
  return bitmap;
}

// Pixel (x, y) of a bottom-up 32-bit section.
uint32_t PixelOf(HBITMAP bitmap, int32_t x, int32_t y) {
  // GDI may batch drawing calls. Without the flush, a blend issued just before could still be
  // missing from the memory read here.
  GdiFlush();
  DIBSECTION dib = {};
  GetObjectW(bitmap, sizeof(dib), &dib);
  return static_cast<uint32_t*>(dib.dsBm.bmBits)[(dib.dsBm.bmHeight - 1 - y) * dib.dsBm.bmWidth + x];
}

// Makes a device-dependent bitmap, not a section. CreateBitmap takes its rows top first, so the
// list is passed on without mirroring. The caller deletes the result.
HBITMAP MakeDeviceBitmap(int32_t width, int32_t height, const std::vector<uint32_t>& top_down) {
  return CreateBitmap(width, height, 1, 32, top_down.data());
}

// A destination section held by a device context, filled with one value.
struct Destination {
  HDC dc;
  HBITMAP bitmap;
  // The bitmap the new context came with; it has to go back in before the context and the section
  // are deleted.
  HGDIOBJ previous;
  Destination(int32_t width, int32_t height, uint32_t fill) {
    bitmap = MakeSection(width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), fill));
    dc = CreateCompatibleDC(nullptr);
    previous = SelectObject(dc, bitmap);
  }
  ~Destination() {
    // The order matters: DeleteObject fails on a bitmap that is still selected into a context, so
    // the section is deselected first and deleted last.
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
};

// The loaded state is shared by the whole process, so tests that depend on it call AlphaImageInit
// themselves instead of relying on test order.
TEST(AlphaImage, LoadsAlphaBlendAtRunTime) {
  AlphaImageInit();
  EXPECT_EQ(AlphaImageAvailable(), 1);
}

// Below alpha 255 each colour channel becomes channel * alpha >> 8 and the alpha byte stays. For
// 0xFE010203 the products 254, 508 and 762 shift down to 0, 1 and 2, giving 0xFE000102. Opaque
// pixels are exempt, since the shift would turn 255 into 254.
TEST(AlphaImagePremultiply, ShiftsColoursByAlphaBelowOpaque) {
  AlphaImageInit();
  struct Case {
    uint32_t in, out;
  } cases[] = {
      {0x80FFFFFF, 0x807F7F7F},  // (255, 255, 255, 128) -> 127 each
      {0xFF3264C8, 0xFF3264C8},  // opaque: unchanged
      {0x001E140A, 0x00000000},  // alpha 0 clears the colour
      {0x60FF0000, 0x605F0000},  // red 255 at 96 -> 95 (a shift, not a division by 255)
      {0xFE010203, 0xFE000102}, {0x01FFFFFF, 0x01000000},
  };
  std::vector<uint32_t> pixels;
  for (const Case& c : cases) pixels.push_back(c.in);
  // The six cases fill a 3 x 2 picture, so case i sits at column i % 3 and row i / 3. Two rows
  // also reveal a copy that comes out upside down.
  HBITMAP source = MakeSection(3, 2, pixels);
  HDC memory = CreateCompatibleDC(nullptr);
  // Remembered so that the end of the test can show that the borrowed context got its own bitmap
  // back.
  HGDIOBJ held = GetCurrentObject(memory, OBJ_BITMAP);
  // Runs once with a caller's context and once with none. The cast gives both list elements the
  // type HDC, which the braced list needs to deduce its type.
  for (HDC dc : {memory, static_cast<HDC>(nullptr)}) {
    HBITMAP copy = AlphaImagePremultiply(source, dc);
    ASSERT_NE(copy, nullptr);
    DIBSECTION dib = {};
    // A full-size result shows that the copy is a DIB section; for a device-dependent bitmap
    // GetObjectW fills just the smaller BITMAP. The positive biHeight below means bottom-up rows,
    // which PixelOf relies on.
    ASSERT_EQ(GetObjectW(copy, sizeof(dib), &dib), static_cast<int>(sizeof(dib)));
    EXPECT_EQ(dib.dsBm.bmWidth, 3);
    EXPECT_EQ(dib.dsBmih.biHeight, 2);
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
    for (int32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(PixelOf(copy, i % 3, i / 3), cases[i].out) << i;
      EXPECT_EQ(PixelOf(source, i % 3, i / 3), cases[i].in) << i;
    }
    AlphaImageFreeCopy(copy);
    // GetObjectType gives 0 for a handle that no longer names an object, which shows that the copy
    // was really deleted.
    EXPECT_EQ(GetObjectType(copy), 0u);
  }
  EXPECT_EQ(GetCurrentObject(memory, OBJ_BITMAP), held);
  DeleteDC(memory);
  DeleteObject(source);
}

TEST(AlphaImageHasAlpha, ExaminesOnlyDeviceDependentBitmaps) {
  AlphaImageInit();
  // All alpha bytes are zero, yet 1 is expected: a 32-bit section counts as having alpha without a
  // look at its pixels.
  HBITMAP clear_section = MakeSection(2, 2, {0, 0, 0, 0});
  HBITMAP section24 = ImageCreateBitmap(2, 2, 24);
  // Colours without alpha must not count, while the next bitmap needs just one pixel with alpha 1
  // and no colour at all.
  HBITMAP clear_ddb = MakeDeviceBitmap(2, 2, {0x00FFFFFF, 0x00123456, 0, 0});
  HBITMAP alpha_ddb = MakeDeviceBitmap(2, 2, {0, 0, 0x01000000, 0});
  // A valid GDI handle that is not a bitmap, to be answered with 0 like the null handle.
  HBRUSH brush = CreateSolidBrush(0);
  struct Case {
    HGDIOBJ handle;
    int32_t expected;
  } cases[] = {{clear_section, 1}, {section24, 0}, {clear_ddb, 0}, {alpha_ddb, 1}, {brush, 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(AlphaImageHasAlpha(static_cast<HBITMAP>(c.handle)), c.expected) << (&c - cases);
  }
  for (const Case& c : cases) {
    if (c.handle) DeleteObject(c.handle);
  }
}

TEST(AlphaImagePixels, SharesSectionsAndCopiesOtherBitmapsTopDown) {
  const std::vector<uint32_t> pixels = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00, 0x01020304, 0x05060708};
  HBITMAP section = MakeSection(2, 3, pixels);
  // Starts at a value that is neither answer, so the 0 expected below proves that the call wrote
  // it.
  int32_t owned = -1;
  uint32_t* shared = AlphaImagePixels(section, &owned);
  DIBSECTION dib = {};
  GetObjectW(section, sizeof(dib), &dib);
  EXPECT_EQ(shared, dib.dsBm.bmBits);
  EXPECT_EQ(owned, 0);

  HBITMAP ddb = MakeDeviceBitmap(2, 3, pixels);
  uint32_t* copy = AlphaImagePixels(ddb, &owned);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(owned, 1);
  // The copy matches the list order, top row first, whereas the shared pointer above leads to the
  // section's own bottom-up rows.
  EXPECT_EQ(std::vector<uint32_t>(copy, copy + 6), pixels);
  // An owned value of 1 makes the caller responsible for freeing the pixels; the shared pointer
  // belongs to its bitmap and must not be freed.
  MemoryFree(copy);

  // A 24-bit section has no 32-bit pixels to hand out.
  HBITMAP section24 = ImageCreateBitmap(2, 3, 24);
  EXPECT_EQ(AlphaImagePixels(section24, &owned), nullptr);
  EXPECT_EQ(AlphaImagePixels(nullptr, &owned), nullptr);
  DeleteObject(section);
  DeleteObject(ddb);
  DeleteObject(section24);
}

// Expects the pixels of the width x height box at (x, y) to be inside, every
// other pixel of the 6 x 6 destination to be untouched.
void ExpectBox(HBITMAP bitmap, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t untouched,
               bool (*inside)(uint32_t)) {
  for (int32_t py = 0; py < 6; ++py) {
    for (int32_t px = 0; px < 6; ++px) {
      uint32_t pixel = PixelOf(bitmap, px, py);
      // The right and bottom edges are exclusive. A box of width and height 0 therefore contains
      // no pixel, and inside may then be null because it is not called.
      bool in_box = px >= x && px < x + width && py >= y && py < y + height;
      if (in_box) {
        EXPECT_TRUE(inside(pixel)) << px << "," << py << " " << std::hex << pixel;
      } else {
        EXPECT_EQ(pixel, untouched) << px << "," << py;
      }
    }
  }
}

// One channel is enough to judge the blends of white over black, where red, green and blue are
// equal.
uint32_t Red(uint32_t pixel) { return (pixel >> 16) & 0xFF; }

TEST(AlphaImageBlend, BlendsAtTheBitmapsOwnSizeAndGivesTheContextBack) {
  AlphaImageInit();
  HBITMAP source = MakeSection(2, 3, std::vector<uint32_t>(6, 0x80FFFFFF));
  HBITMAP copy = AlphaImagePremultiply(source, nullptr);
  ASSERT_NE(copy, nullptr);
  Destination destination(6, 6, 0xFF000000);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ held = GetCurrentObject(memory, OBJ_BITMAP);
  // The changed box must be 2 x 3 at (1, 2), the full size of the bitmap.
  EXPECT_EQ(AlphaImageBlend(destination.dc, 1, 2, 0, 0, copy, memory, 255), 1);
  EXPECT_EQ(GetCurrentObject(memory, OBJ_BITMAP), held);
  // Premultiplied 127 over black: about half white.
  ExpectBox(destination.bitmap, 1, 2, 2, 3, 0xFF000000, [](uint32_t p) { return Red(p) >= 126 && Red(p) <= 128; });

  // Constant opacity 128 of an opaque source over black.
  HBITMAP white = MakeSection(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFF));
  Destination second(6, 6, 0xFF000000);
  // White at opacity 128 over black gives 255 * 128 / 255 = 128; the check allows one step either
  // way for rounding. No memory context is passed here.
  AlphaImageBlendConstant(second.dc, 3, 3, 0, 0, white, nullptr, 128);
  ExpectBox(second.bitmap, 3, 3, 2, 2, 0xFF000000, [](uint32_t p) { return Red(p) >= 127 && Red(p) <= 129; });
  DeleteDC(memory);
  AlphaImageFreeCopy(copy);
  DeleteObject(source);
  DeleteObject(white);
}

TEST(AlphaImageBlend, FallsBackWithoutAlphaBlend) {
  HBITMAP source = MakeSection(2, 2, {0x80FF8040, 0x80FF8040, 0x80FF8040, 0x80FF8040});
  AlphaImageInit();
  // This copy has to be made before AlphaImageEnd, because the same call yields null afterwards.
  HBITMAP early_copy = AlphaImagePremultiply(source, nullptr);
  ASSERT_NE(early_copy, nullptr);
  AlphaImageEnd();
  EXPECT_EQ(AlphaImageAvailable(), 0);
  AlphaImageFreeCopy(early_copy);  // made while the library was there
  EXPECT_EQ(GetObjectType(early_copy), 0u);
  // The section has 32 bits and would report 1 with the library loaded; without it the answer is
  // 0.
  EXPECT_EQ(AlphaImageHasAlpha(source), 0);
  EXPECT_EQ(AlphaImagePremultiply(source, nullptr), nullptr);

  Destination destination(6, 6, 0xFF000000);
  EXPECT_EQ(AlphaImageBlend(destination.dc, 0, 0, 0, 0, source, nullptr, 255), 0);
  // The empty box demands that all 36 pixels are untouched: the failed blend must draw nothing.
  ExpectBox(destination.bitmap, 0, 0, 0, 0, 0xFF000000, nullptr);

  // Constant opacity 128 becomes a plain copy.
  AlphaImageBlendConstant(destination.dc, 2, 1, 0, 0, source, nullptr, 128);
  // The alpha byte is masked out. Full 0xFF8040 shows a copy, since a blend at 128 over black
  // would have halved the channels.
  ExpectBox(destination.bitmap, 2, 1, 2, 2, 0xFF000000, [](uint32_t p) { return (p & 0xFFFFFF) == 0xFF8040u; });
  DeleteObject(source);
  // Restores the shared state for tests that run later in the same process.
  AlphaImageInit();
  EXPECT_EQ(AlphaImageAvailable(), 1);
}

}  // namespace
