// Image objects: pitch, creation and fill, numbers, loading, saving, the
// drawing target.
#include "image/image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "core/failure.h"
#include "core/object_registry.h"
#include "drawing/drawing.h"
#include "drawing/drawing_modes.h"
#include "drawing/image_draw_target.h"
#include "image/alpha_image.h"
#include "image/bmp_decoder.h"
#include "image/image_decoder.h"
#include "image/image_encoder.h"
#include "image/png_decoder.h"

namespace {

using codec_test::Png;

class ImageEnvironment : public testing::Environment {
 public:
  // Runs once before the first test, so the tests share one image registry and one set of
  // decoders. A test that leaves an image under a number hands it on to the next, which is why
  // they free what they make.
  void SetUp() override {
    AlphaImageInit();
    ImageInit();
    DrawingInit();
    ImageDecoderInit();
    BmpDecoderRegister();
    PngDecoderRegister();
  }
};
// The variable is there for its initialiser, which adds the environment before main runs the
// tests. GoogleTest owns the object and deletes it.
testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ImageEnvironment);

// GetObjectW fills a whole DIBSECTION for a DIB section and a smaller BITMAP for other bitmaps, so
// the size check also proves which kind it is.
DIBSECTION ReadDib(HBITMAP bitmap) {
  DIBSECTION dib = {};
  EXPECT_EQ(GetObjectW(bitmap, sizeof(dib), &dib), static_cast<int>(sizeof(dib)));
  return dib;
}

// A row takes its bits rounded up to a multiple of 32: 33 pixels of 1 bit need 8 bytes, and 101 of
// 24 bits need 303, so 304. Depth 15 takes two bytes a pixel. The depths 48 and 0 count as 32
// bits, so three pixels give 12.
TEST(ImageDibPitch, FollowsTheRowPaddingOfEachDepth) {
  struct Case {
    int32_t width, bits, pitch;
  } cases[] = {
      {5, 1, 4},  {32, 1, 4}, {33, 1, 8},     {7, 4, 4},      {9, 4, 8},   {3, 8, 4},      {5, 8, 8},   {1, 15, 4},
      {3, 16, 8}, {1, 24, 4}, {100, 24, 300}, {101, 24, 304}, {4, 24, 12}, {100, 32, 400}, {3, 48, 12}, {3, 0, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageDibPitch(c.width, c.bits), c.pitch) << c.width << " x " << c.bits;
  }
}

TEST(ImageCreate, MakesBottomUpSectionsFilledPerDepth) {
  struct Case {
    int32_t depth;
    // Bits per pixel of the section that is really made: requests for 8 and 1 get 24.
    int32_t bits;
    uint32_t fill;  // 32-bit pixels; 24-bit ones are black
  } cases[] = {
      {32, 32, 0xFF000000u},
      {32 | kImageTransparentFill, 32, 0},
      {24, 24, 0},
      {8, 24, 0},
      {1, 24, 0},
      {24 | kImageTransparentFill, 24, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const int32_t width = 37, height = 5;
    intptr_t handle = ImageCreate(1, width, height, c.depth);
    ASSERT_NE(handle, 0);
    // For a number the caller chose, the result is the bitmap handle itself.
    EXPECT_EQ(reinterpret_cast<HBITMAP>(handle), ImageHandle(1));
    DIBSECTION dib = ReadDib(ImageHandle(1));
    EXPECT_EQ(dib.dsBmih.biHeight, height);  // positive: bottom-up
    EXPECT_EQ(dib.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(dib.dsBm.bmBitsPixel, c.bits);
    ImageRecord* record = ImageRecordOf(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, width);
    EXPECT_EQ(record->height, height);
    EXPECT_EQ(record->depth, c.bits);
    // The default depth for saving follows the section, not the request: 24 for an image asked for
    // with 8.
    EXPECT_EQ(record->save_depth, c.bits);
    // GDI may still hold batched drawing for the section; its memory may be read directly only
    // after a flush.
    GdiFlush();
    auto* bits = static_cast<uint8_t*>(dib.dsBm.bmBits);
    int32_t pitch = ImageDibPitch(width, c.bits);
    int32_t wrong = 0;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        if (c.bits == 32) {
          wrong += reinterpret_cast<uint32_t*>(bits + y * pitch)[x] != c.fill;
        } else {
          // Checks the three bytes of each pixel and not the padding: 37 pixels fill 111 bytes of
          // a 112-byte row.
          for (int32_t i = 0; i < 3; ++i) wrong += bits[y * pitch + x * 3 + i] != 0;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  ImageFree(1);
}

// A side of 65537 or 70000 would turn into 1 or 4464 if cut to 16 bits, so the range has to be
// checked before the value is stored.
TEST(ImageCreate, RefusesSidesOutsideTheRecordRange) {
  struct Case {
    int32_t width, height;
  } cases[] = {{0, 10}, {10, 0}, {-1, 10}, {10, -5}, {32768, 1}, {1, 32768}, {70000, 1}, {1, 65537}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    ASSERT_NE(ImageCreate(1, 4, 4, 24), 0);
    HBITMAP old = ImageHandle(1);
    EXPECT_EQ(ImageCreate(1, c.width, c.height, 32), 0);
    // A refused size still empties the number: the earlier image is deleted, not kept.
    EXPECT_EQ(ImageHandle(1), nullptr);
    EXPECT_EQ(GetObjectType(old), 0u);  // the earlier image is gone
    EXPECT_EQ(ImageCreateBitmap(c.width, c.height, 32), nullptr);
  }
  // Depths past 32 are no DIB format, also when they would wrap into 16 bits.
  for (int32_t depth : {48, 64, 0x10008, 0x10018, 0x7FFFFFFF}) {
    // 0x10008 and 0x10018 have 8 and 24 in their low 16 bits, both of them valid depths by
    // themselves.
    EXPECT_EQ(ImageCreate(1, 4, 4, depth), 0) << depth;
  }
  // The largest side is itself allowed; one more is refused.
  ASSERT_NE(ImageCreate(1, kImageMaxSide, 1, 24), 0);
  EXPECT_EQ(ImageRecordOf(1)->width, kImageMaxSide);
  ImageFree(1);
}

TEST(ImageNumbers, AreAllocatedReusedAndFreed) {
  // Number -1 asks for a new dynamic number, which is the address of the image's record, as the
  // next check shows. Numbers chosen by the caller return the bitmap handle instead, so the two
  // results must not be mixed up.
  intptr_t dynamic = ImageCreate(-1, 4, 4, 32);
  ASSERT_NE(dynamic, 0);
  EXPECT_EQ(reinterpret_cast<intptr_t>(ImageRecordOf(dynamic)), dynamic);
  EXPECT_NE(ImageHandle(dynamic), nullptr);

  ASSERT_NE(ImageCreate(3, 4, 4, 24), 0);
  HBITMAP first = ImageHandle(3);
  ASSERT_NE(ImageCreate(3, 8, 8, 32), 0);
  EXPECT_NE(ImageHandle(3), first);
  // Creating over a number in use deletes its bitmap. GetObjectType gives 0 for a handle that no
  // longer names an object.
  EXPECT_EQ(GetObjectType(first), 0u);
  EXPECT_EQ(ImageRecordOf(3)->width, 8);

  // -1 means a new number only when creating; here it names no image, and it doesn't mean all of
  // them.
  ImageFree(-1);
  EXPECT_NE(ImageHandle(dynamic), nullptr);
  EXPECT_NE(ImageHandle(3), nullptr);
  // dynamic + 4 points into a live record but is not the number of one, so lookup has to compare
  // whole numbers and must not follow an address it is given.
  for (intptr_t absent : {intptr_t{-1}, intptr_t{4}, intptr_t{12345}, intptr_t{-7}, dynamic + 4}) {
    EXPECT_EQ(ImageHandle(absent), nullptr) << absent;
    ImageFree(absent);  // names nothing: no effect
  }

  // Fetched before the image is freed, since afterwards the number no longer leads to the bitmap.
  HBITMAP dynamic_bitmap = ImageHandle(dynamic);
  ImageFree(dynamic);
  EXPECT_EQ(ImageHandle(dynamic), nullptr);
  EXPECT_EQ(GetObjectType(dynamic_bitmap), 0u);
  ImageFree(3);
  EXPECT_EQ(ImageHandle(3), nullptr);
  EXPECT_NE(ImageCreate(3, 2, 2, 24), 0);  // the number is usable again

  // Free-all reaches static numbers past the first growth step and dynamic ones.
  std::vector<HBITMAP> bitmaps;
  for (intptr_t number : {intptr_t{0}, intptr_t{17}, intptr_t{40}}) {
    ASSERT_NE(ImageCreate(number, 2, 2, 32), 0);
    bitmaps.push_back(ImageHandle(number));
  }
  intptr_t a = ImageCreate(-1, 2, 2, 24), b = ImageCreate(-1, 2, 2, 24);
  bitmaps.push_back(ImageHandle(a));
  bitmaps.push_back(ImageHandle(b));
  bitmaps.push_back(ImageHandle(3));
  // Frees the images under chosen and dynamic numbers alike. Number 3 is among them because it was
  // created again above.
  ImageFreeAll();
  for (HBITMAP bitmap : bitmaps) EXPECT_EQ(GetObjectType(bitmap), 0u);
  for (intptr_t number : {intptr_t{0}, intptr_t{3}, intptr_t{17}, intptr_t{40}, a, b}) {
    EXPECT_EQ(ImageHandle(number), nullptr);
  }
}

// Records held under dynamic numbers, whether or not they name an image
// (enumeration passes over those that do not).
int32_t DynamicRecords() {
  int32_t count = 0;
  // Walks the list itself, because a record left without an image would be missing from an
  // enumeration.
  for (SimpleListNode* node = ImageRegistry()->dynamic_list; node; node = node->next) count++;
  return count;
}

int32_t EnumeratedImages() {
  int32_t count = 0;
  intptr_t number = 0;
  // Starts the walk afresh, so it has to come before the first Next.
  ObjectRegistryEnumerateStart(ImageRegistry());
  while (ObjectRegistryEnumerateNext(ImageRegistry(), &number)) count++;
  return count;
}

TEST(ImageNumbers, FailedDynamicCreationsLeaveTheRegistryAsItWas) {
  intptr_t kept = ImageCreate(-1, 2, 2, 24);
  ASSERT_NE(kept, 0);
  ASSERT_NE(ImageCreate(5, 2, 2, 24), 0);
  // Taken while one dynamic and one chosen number are in use. The failures below must bring back
  // exactly these counts and not an empty registry.
  const int32_t records = DynamicRecords(), images = EnumeratedImages();
  const int32_t dynamic = ImageRegistry()->dynamic_count;
  struct Case {
    int32_t width, height, depth;
  } cases[] = {{0, 4, 24}, {4, -1, 32}, {40000, 1, 24}, {4, 4, 48}, {kImageMaxSide, 16384, 32}};
  for (int i = 0; i < 200; i++) {
    for (const Case& c : cases) {
      ASSERT_EQ(ImageCreate(-1, c.width, c.height, c.depth), 0) << c.width << " x " << c.height << " x " << c.depth;
    }
    // Bitmaps whose sides do not fit the record, and a handle that is no bitmap.
    ASSERT_EQ(ImageAttachBitmap(-1, CreateBitmap(40000, 1, 1, 32, nullptr)), 0);
    // An arbitrary value that stands for a handle naming no bitmap, so its size can't be read.
    ASSERT_EQ(ImageAttachBitmap(-1, reinterpret_cast<HBITMAP>(static_cast<intptr_t>(0x5A5A0))), 0);
  }
  EXPECT_EQ(DynamicRecords(), records);
  // The list and its counter are compared separately: a record unlinked without counting down
  // would leave the list right and the counter wrong.
  EXPECT_EQ(ImageRegistry()->dynamic_count, dynamic);
  EXPECT_EQ(EnumeratedImages(), images);
  EXPECT_NE(ImageHandle(kept), nullptr);
  EXPECT_NE(ImageHandle(5), nullptr);
  ImageFree(kept);
  ImageFree(5);
}

TEST(ImageAttachBitmap, RecordsTheBitmapsOwnSize) {
  HBITMAP bitmap = ImageCreateBitmap(6, 9, 32);
  ASSERT_NE(bitmap, nullptr);
  // From here the image owns the bitmap, and ImageFree at the end deletes it. As with creation, a
  // chosen number returns the handle and -1 the record's address.
  EXPECT_EQ(ImageAttachBitmap(2, bitmap), reinterpret_cast<intptr_t>(bitmap));
  ImageRecord* record = ImageRecordOf(2);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->width, 6);
  EXPECT_EQ(record->height, 9);
  EXPECT_EQ(record->depth, 32);
  intptr_t dynamic = ImageAttachBitmap(-1, ImageCreateBitmap(3, 3, 24));
  EXPECT_EQ(reinterpret_cast<intptr_t>(ImageRecordOf(dynamic)), dynamic);
  // Unlike ImageCreate with a refused size, which empties the number, a null bitmap leaves the
  // number as it is.
  EXPECT_EQ(ImageAttachBitmap(2, nullptr), 0);
  EXPECT_EQ(ImageHandle(2), bitmap);  // a null bitmap changes nothing
  ImageFree(2);
  ImageFree(dynamic);
}

// --- loading ---------------------------------------------------------------

// A 24-bit bottom-up BMP of 0x00RRGGBB pixels, top row first.
std::vector<uint8_t> Bmp24(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  // Rows are padded to four bytes: three pixels take 9 bytes and get a row of 12.
  const uint32_t row = static_cast<uint32_t>(width * 3 + 3) & ~3u;
  std::vector<uint8_t> file = {'B', 'M'};
  // The file header and the info header take 14 + 40 = 54 bytes, so a 3 x 2 picture makes a file
  // of 54 + 24 = 78.
  codec_test::PutLe32(file, 54 + row * static_cast<uint32_t>(height));
  codec_test::PutLe32(file, 0);
  codec_test::PutLe32(file, 54);
  codec_test::PutLe32(file, 40);
  codec_test::PutLe32(file, static_cast<uint32_t>(width));
  codec_test::PutLe32(file, static_cast<uint32_t>(height));
  codec_test::PutLe16(file, 1);
  codec_test::PutLe16(file, 24);
  // Compression, image size, both resolutions and both colour counts; 0 is valid for each of them
  // in an uncompressed 24-bit file.
  for (int i = 0; i < 6; i++) codec_test::PutLe32(file, 0);
  // A positive height means bottom-up, so the last row of the input is written first.
  for (int32_t y = height - 1; y >= 0; --y) {
    for (int32_t x = 0; x < width; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y * width + x)];
      file.insert(file.end(), {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16)});
    }
    // Adds the padding as zero bytes, three of them for a width of 3.
    file.resize(file.size() + row - static_cast<uint32_t>(width) * 3);
  }
  return file;
}

// The PNG with the width and height of its header replaced (the header's
// check sum made anew).
std::vector<uint8_t> WithSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
  // The header chunk follows the 8-byte signature, and its length and type take 8 more, so the
  // big-endian width is at 16 and the height at 20. The argument is a copy, and the caller's file
  // stays unchanged.
  for (int i = 0; i < 4; i++) {
    png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  // The check sum covers the type and the 13 data bytes, 17 from offset 12, and is stored at 12 +
  // 17 = 29. With the old one a decoder could reject the file for its check sum and never get to
  // the size.
  uint32_t crc = static_cast<uint32_t>(crc32(0, &png[12], 17));
  for (int i = 0; i < 4; i++) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return png;
}

// A file of this run's own holding bytes; name() as the loader takes it.
struct PictureFile {
  std::string path;
  std::u16string wide;
  // A null bytes gives a name with no file behind it, for the missing-file case; an empty vector
  // gives a file of no bytes. The stream closes at the end of its block, so the file is complete
  // when the constructor returns.
  PictureFile(const std::string& name, const std::vector<uint8_t>* bytes) : path(codec_test::TempFile(name)) {
    if (bytes) {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    wide = codec_test::Utf16(path);
  }
  // Also runs when a failed ASSERT leaves the test early, so no picture is left behind.
  ~PictureFile() { std::remove(path.c_str()); }
  // Points into wide and holds as long as the object does.
  const wchar16* name() const { return wide.c_str(); }
};

// The image's pixels as 0xAARRGGBB, top row first; alpha 0 for 24-bit.
std::vector<uint32_t> TopDownPixels(intptr_t image) {
  std::vector<uint32_t> pixels;
  ImageRecord* record = ImageRecordOf(image);
  int32_t pitch = 0;
  const uint8_t* bits = ImageDibBits(image, &pitch);
  // No image, or a bitmap without accessible bits, gives an empty list, which then differs from
  // any expected picture.
  if (!record || !bits) return pixels;
  int32_t step = record->depth / 8;
  // The section is stored bottom-up, so its last row in memory is the top of the picture.
  for (int32_t y = record->height - 1; y >= 0; --y) {
    for (int32_t x = 0; x < record->width; ++x) {
      const uint8_t* p = bits + y * pitch + x * step;
      pixels.push_back(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(step == 4 ? p[3] : 0) << 24);
    }
  }
  return pixels;
}

TEST(ImageLoad, MakesAnImageOfThePicturesSizeAndAlpha) {
  // Three pixels wide: 24-bit rows of 9 bytes padded to 12.
  const std::vector<uint32_t> rgba = {0x80FF0000, 0xFF00FF00, 0x00000000, 0x400000FF, 0xFF102030, 0x7F123456};
  std::vector<uint32_t> rgb;
  // Files without alpha read back with 0 in the top byte, so the expected values have it cleared
  // too.
  for (uint32_t p : rgba) rgb.push_back(p & 0xFFFFFF);
  const std::vector<uint8_t> png_alpha = Png(3, 2, rgba, true), png = Png(3, 2, rgb, false), bmp = Bmp24(3, 2, rgb);
  struct Case {
    const char* name;
    const std::vector<uint8_t>& bytes;
    int32_t depth;
    const std::vector<uint32_t>& pixels;
  } cases[] = {
      {"alpha.png", png_alpha, 32, rgba},
      {"opaque.png", png, 24, rgb},
      {"opaque.bmp", bmp, 24, rgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureFile file(c.name, &c.bytes);
    // An image of another size and depth holds the number first, so leftovers of it would show in
    // the checks.
    ASSERT_NE(ImageCreate(1, 5, 5, 32), 0);
    HBITMAP before = ImageHandle(1);
    intptr_t handle = ImageLoad(1, file.name());
    ASSERT_NE(handle, 0);
    EXPECT_EQ(reinterpret_cast<HBITMAP>(handle), ImageHandle(1));
    EXPECT_EQ(GetObjectType(before), 0u);  // the number's earlier image is gone
    ImageRecord* record = ImageRecordOf(1);
    EXPECT_EQ(record->width, 3);
    EXPECT_EQ(record->height, 2);
    EXPECT_EQ(record->depth, c.depth);
    EXPECT_EQ(record->save_depth, c.depth);
    DIBSECTION dib = ReadDib(ImageHandle(1));
    EXPECT_EQ(dib.dsBmih.biHeight, 2);  // bottom-up, as created images
    // The colours come back as they were in the file, not scaled by alpha: 0x80FF0000 keeps its
    // full red.
    EXPECT_EQ(TopDownPixels(1), c.pixels);

    intptr_t dynamic = ImageLoad(-1, file.name());
    ASSERT_NE(dynamic, 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(ImageRecordOf(dynamic)), dynamic);
    EXPECT_EQ(TopDownPixels(dynamic), c.pixels);
    ImageFree(dynamic);
  }
  ImageFree(1);
}

TEST(ImageLoad, BadFilesFailCleanly) {
  const std::vector<uint32_t> four = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  const std::vector<uint8_t> png = Png(2, 2, four, true);
  // Half the file still starts with a valid signature, so it is recognised as PNG and fails later,
  // while being read.
  const std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
  const std::vector<uint8_t> empty;
  // Only the header claims this size and the data is still that of 2 x 2 pixels, so the refusal
  // rests on the header alone.
  const std::vector<uint8_t> huge = WithSize(png, 20000, 20000);  // past the decoders' pixel limit
  // Within the decoders' pixel limit, too wide for an image.
  const std::vector<uint8_t> too_wide = Png(kImageMaxSide + 1, 1, std::vector<uint32_t>(kImageMaxSide + 1), false);
  // Each says why in the failure text, in words of its own, naming the file;
  // nothing goes to stderr.
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;  // 0: no file
    // True only for the file that can't be opened. Once the file is open, the earlier image is
    // gone even if the load then fails.
    bool keeps_image;                   // the number's earlier image stays
    const char* cause;                  // in the failure text
  } cases[] = {
      {"missing.png", nullptr, true, "for reading: "},
      {"empty.png", &empty, false, "empty"},
      {"text.png", &text, false, "not a picture any registered decoder reads"},
      {"truncated.png", &truncated, false, "PNG data truncated"},
      {"huge.png", &huge, false, "20000 x 20000 pixels is larger than the limit"},
      {"too_wide.png", &too_wide, false, "larger than an image may be"},
  };
  const int32_t records = DynamicRecords(), dynamic = ImageRegistry()->dynamic_count;
  std::set<std::string> texts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureFile file(c.name, c.bytes);
    // Each case needs an image of its own under the number, because most of them destroy it.
    ASSERT_NE(ImageCreate(7, 4, 4, 24), 0);
    HBITMAP before = ImageHandle(7);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ImageLoad(7, file.name()), 0);
    // Copied at once, since the second load further down can replace the text.
    std::string failure = RuntimeLastFailure();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(failure.find(c.cause), std::string::npos) << failure;
    EXPECT_NE(failure.find(c.name), std::string::npos) << failure;
    // Keeps just what follows the file name. The whole texts would differ by name anyway; the set
    // shows whether the causes differ.
    texts.insert(failure.substr(failure.find(c.name) + std::strlen(c.name)));
    EXPECT_EQ(ImageHandle(7), c.keeps_image ? before : nullptr);
    EXPECT_EQ(GetObjectType(before) != 0, c.keeps_image);
    // The same failure under a new number, where a record must not stay behind; the counts after
    // the loop check that.
    EXPECT_EQ(ImageLoad(-1, file.name()), 0);
  }
  EXPECT_EQ(texts.size(), std::size(cases)) << "each cause has a text of its own";
  // No record is left behind for the failed dynamic loads.
  EXPECT_EQ(DynamicRecords(), records);
  EXPECT_EQ(ImageRegistry()->dynamic_count, dynamic);
  ASSERT_NE(ImageCreate(7, 4, 4, 24), 0);
  // A null name fails before the number is touched, so its image stays.
  EXPECT_EQ(ImageLoad(7, nullptr), 0);
  EXPECT_NE(ImageHandle(7), nullptr);
  ImageFree(7);
}

// An encoder that records what it is given.
struct EncoderCall {
  // Has a default for each member, so assigning {} resets the whole record between cases. The two
  // pointers are borrowed from the call and are compared as addresses, not followed.
  int32_t count = 0;
  int32_t callback_depth = 0;
  const wchar16* file_name = nullptr;
  const void* pixels = nullptr;
  int32_t width = 0, height = 0, pitch = 0, row_order = 0, flags = 0, depth = 0;
};
EncoderCall g_call;

// Shared by both callbacks. The result 77 is unlike the usual 0 and 1, so a test sees whether
// ImageSave hands it back untouched.
int32_t Record(int32_t callback_depth, const wchar16* file_name, const void* pixels, int32_t width, int32_t height,
               int32_t pitch, int32_t row_order, int32_t flags, int32_t depth) {
  g_call.count++;
  g_call.callback_depth = callback_depth;
  g_call.file_name = file_name;
  g_call.pixels = pixels;
  g_call.width = width;
  g_call.height = height;
  g_call.pitch = pitch;
  g_call.row_order = row_order;
  g_call.flags = flags;
  g_call.depth = depth;
  return 77;
}
// The callback signature doesn't say which of the plugin's two slots was called, so each slot has
// its own function that adds the number.
int32_t Record24(const wchar16* f, const void* p, int32_t w, int32_t h, int32_t pitch, int32_t r, int32_t fl,
                 int32_t d) {
  return Record(24, f, p, w, h, pitch, r, fl, d);
}
int32_t Record32(const wchar16* f, const void* p, int32_t w, int32_t h, int32_t pitch, int32_t r, int32_t fl,
                 int32_t d) {
  return Record(32, f, p, w, h, pitch, r, fl, d);
}
constexpr uint32_t kRecordingFormat = 0x545354;  // "TST"
const ImageEncoderPlugin kRecordingPlugin = {kRecordingFormat, Record24, Record32};

TEST(ImageSave, HandsTheBottomUpPixelsToTheEncoder) {
  static const bool registered = ImageEncoderRegister(&kRecordingPlugin) != 0;
  ASSERT_TRUE(registered);
  const char16_t* name = u"recorded.tst";
  struct Case {
    int32_t depth, flags, save_depth, pitch;
  } cases[] = {{24, 7, -1, 24}, {32, 7, -1, 28}, {24, 3, 8, 24}, {32, 0x100, 1, 28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    ASSERT_NE(ImageCreate(5, 7, 3, c.depth), 0);
    g_call = {};
    EXPECT_EQ(ImageSave(5, name, kRecordingFormat, c.flags, c.save_depth), 77);
    EXPECT_EQ(g_call.count, 1);
    // The callback is chosen by the depth of the image and not by the depth of the file asked for.
    EXPECT_EQ(g_call.callback_depth, c.depth);
    // Compares addresses: the name and, on the next line, the section's memory reach the encoder
    // without a copy.
    EXPECT_EQ(g_call.file_name, name);
    EXPECT_EQ(g_call.pixels, ReadDib(ImageHandle(5)).dsBm.bmBits);
    EXPECT_EQ(g_call.width, 7);
    EXPECT_EQ(g_call.height, 3);
    EXPECT_EQ(g_call.pitch, c.pitch);
    EXPECT_EQ(g_call.row_order, 2);
    EXPECT_EQ(g_call.flags, c.flags);
    EXPECT_EQ(g_call.depth, c.save_depth == -1 ? c.depth : c.save_depth);
  }
  g_call = {};
  // Image 5 is still the 32-bit one from the last case, hence a depth of 32.
  EXPECT_EQ(ImageSave(5, name, kRecordingFormat), 77);  // default flags and depth
  EXPECT_EQ(g_call.flags, 7);
  EXPECT_EQ(g_call.depth, 32);
  ImageFree(5);
}

TEST(ImageSave, FailsWithoutNameImageSectionOrEncoder) {
  ASSERT_NE(ImageCreate(1, 8, 8, 32), 0);
  ASSERT_FALSE(codec_test::RunDirectory().empty());
  std::wstring path = (codec_test::RunDirectory() / "image_test_unknown.out").wstring();
  // A file left by an earlier attempt would make the check for no file below fail.
  DeleteFileW(path.c_str());
  const auto* name = reinterpret_cast<const wchar16*>(path.c_str());
  g_call = {};
  EXPECT_EQ(ImageSave(1, nullptr, kImageFormatPng), 0);
  EXPECT_EQ(ImageSave(1, u"", kImageFormatPng), 0);
  EXPECT_EQ(ImageSave(99, name, kImageFormatPng), 0);
  EXPECT_EQ(ImageSave(1, name, 0x7A7A7A), 0);
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);

  // A device-dependent bitmap is neither saved nor drawn into.
  HDC screen = GetDC(nullptr);
  HBITMAP ddb = CreateCompatibleBitmap(screen, 8, 8);
  ReleaseDC(nullptr, screen);
  // The bitmap is accepted as an image, so the refusals that follow come from its lack of section
  // memory and not from an unused number.
  ASSERT_NE(ImageAttachBitmap(4, ddb), 0);
  EXPECT_EQ(ImageSave(4, name, kRecordingFormat), 0);
  EXPECT_EQ(ImageDrawTarget(4), nullptr);
  EXPECT_EQ(DrawingCurrent(), nullptr);
  EXPECT_EQ(ImageDrawTarget(98), nullptr);
  // A value no pitch can have, which shows that a failing ImageDibBits leaves its output alone.
  int32_t pitch = -1;
  EXPECT_EQ(ImageDibBits(4, &pitch), nullptr);
  EXPECT_EQ(ImageDibBits(98, &pitch), nullptr);
  EXPECT_EQ(pitch, -1);
  // The save of image 4 named the recording format, so a count of 0 proves that the refusal came
  // before any encoder was called.
  EXPECT_EQ(g_call.count, 0);
  ImageFree(4);
  ImageFree(1);
}

// Wine keeps no GDI batch limit (it always reads 1), so the test puts a
// thread-free model of it into this program's import table for gdi32.
DWORD g_batch_limit = 20;
// Follows the real function in returning the previous limit and in taking 0 as a request for the
// default, 20.
DWORD WINAPI FakeSetBatchLimit(DWORD limit) {
  DWORD old = g_batch_limit;
  g_batch_limit = limit ? limit : 20;
  return old;
}
DWORD WINAPI FakeGetBatchLimit() { return g_batch_limit; }

// Replaces the program's imported gdi32 function name with replacement;
// returns the address it had, or 0 when the import is not found.
void* PatchImport(const char* name, void* replacement) {
  auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // The descriptors, one for each DLL, end with one whose Name is 0.
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
    if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), "gdi32.dll") != 0) continue;
    // The two arrays run in parallel. The loader has overwritten the slots with addresses, so the
    // names can be found only in the first array, and both have to advance together.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      // An import by ordinal has no name to compare, and its value must not be taken for an
      // address.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (lstrcmpA(reinterpret_cast<char*>(by_name->Name), name) != 0) continue;
      DWORD protection = 0;
      // The table may be write-protected after loading, so the slot is made writable for the
      // change and then gets its former protection back.
      VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &protection);
      // Read before the slot is overwritten, since the caller needs this address to undo the
      // patch.
      void* old = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<uintptr_t>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
      return old;
    }
  }
  return nullptr;
}

struct FakeBatchLimit {
  void* set;
  void* get;
  // Keeps the real addresses, or null where the import wasn't found; the test asserts that both
  // are there.
  FakeBatchLimit()
      : set(PatchImport("GdiSetBatchLimit", reinterpret_cast<void*>(FakeSetBatchLimit))),
        get(PatchImport("GdiGetBatchLimit", reinterpret_cast<void*>(FakeGetBatchLimit))) {}
  // Restores only what was replaced. Being a destructor, it also runs when an ASSERT ends the test
  // early.
  ~FakeBatchLimit() {
    if (set) PatchImport("GdiSetBatchLimit", set);
    if (get) PatchImport("GdiGetBatchLimit", get);
  }
};

TEST(ImageDrawTarget, DrawsIntoTheSectionAndRestoresTheBatchLimit) {
  FakeBatchLimit fake;
  ASSERT_NE(fake.set, nullptr);
  ASSERT_NE(fake.get, nullptr);
  // 10 differs both from the default of 20 and from the 1 in force while drawing, so finding it
  // again afterwards proves that the old value was saved and not simply reset.
  GdiSetBatchLimit(10);
  DWORD before = GdiGetBatchLimit();
  ASSERT_EQ(before, 10u);
  struct Case {
    int32_t depth, bytes;
  } cases[] = {{32, 4}, {24, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const int32_t width = 5, height = 3;
    ASSERT_NE(ImageCreate(1, width, height, c.depth), 0);
    DrawingContext* context = ImageDrawTarget(1);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(DrawingCurrent(), context);
    EXPECT_EQ(context->width, width);
    EXPECT_EQ(context->height, height);
    EXPECT_EQ(context->depth, c.depth);
    EXPECT_EQ(context->backend_kind, kDrawingBackendPixelGdi);
    // With a limit of 1 GDI carries out each call at once, so its drawing doesn't lag behind
    // pixels written straight into the section.
    EXPECT_EQ(GdiGetBatchLimit(), 1u);
    auto dc = reinterpret_cast<HDC>(DrawingStart(context));
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), ImageHandle(1));
    // One pixel at the top row, one at the bottom: rows lie bottom-up, pitch apart.
    DrawingSetMode(kPixelModeAllChannels);
    // The colour holds red in its lowest byte and alpha in its highest: 0x40302010 is red 0x10,
    // green 0x20, blue 0x30 and alpha 0x40. In memory blue comes first, so the bytes read 30 20 10
    // 40.
    DrawBox(1, 0, 1, 1, 0x40302010);
    DrawBox(3, 2, 1, 1, 0x80605040);
    DrawingStop();
    EXPECT_EQ(DrawingCurrent(), nullptr);
    EXPECT_EQ(GdiGetBatchLimit(), before);
    // The handle was taken while drawing, and it must be dead once DrawingStop has returned.
    EXPECT_EQ(GetObjectType(dc), 0u);  // the target's device context is gone
    DIBSECTION dib = ReadDib(ImageHandle(1));
    auto* bits = static_cast<uint8_t*>(dib.dsBm.bmBits);
    int32_t pitch = ImageDibPitch(width, c.depth);
    int32_t bits_pitch = 0;
    EXPECT_EQ(ImageDibBits(1, &bits_pitch), bits);
    EXPECT_EQ(bits_pitch, pitch);
    // Of three bottom-up rows the top one is memory row 2. At 32 bits the pitch is 20 and x = 1 is
    // at byte 40 + 4 = 44; at 24 bits the pitch is 16 and it is at 32 + 3 = 35.
    const uint8_t* top = bits + 2 * pitch + 1 * c.bytes;
    // Picture row 2 is memory row 0, so only x = 3 counts: byte 12 at 32 bits and 9 at 24.
    const uint8_t* bottom = bits + 3 * c.bytes;
    EXPECT_EQ(top[0], 0x30);
    EXPECT_EQ(top[1], 0x20);
    EXPECT_EQ(top[2], 0x10);
    EXPECT_EQ(bottom[0], 0x60);
    EXPECT_EQ(bottom[2], 0x40);
    if (c.bytes == 4) {
      // The alpha of the colour is stored as given, and the colour bytes above were not scaled by
      // it, so the pixels were replaced rather than blended.
      EXPECT_EQ(top[3], 0x40);
      EXPECT_EQ(bottom[3], 0x80);
    }
  }
  ImageFree(1);
}

}  // namespace
