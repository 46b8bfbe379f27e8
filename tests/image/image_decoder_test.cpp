// Decoder registry and BMP decoder.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "codec_test_support.h"
#include "image/bmp_decoder.h"
#include "image/image_decoder.h"

using namespace codec_test;

namespace {

// --- registry with scripted plugins -----------------------------------------

struct FakeLog {
  int checks = 0;
  int decodes = 0;
  int cleanups = 0;
  // One letter for each check call, A for accepting and R for refusing, so that a test can compare
  // the order in which plugins were asked.
  std::string order;
};
// Shared by all scripted plugins, because their plain function pointers carry no context of their
// own. A test has to clear it before counting.
FakeLog g_log;

// Accepts whatever bytes it gets and claims a 7 x 5 picture at 32 bits, so a row is 28 bytes and
// the tests use 28 as the pitch.
int32_t AcceptCheck(ImageDecoderState* s) {
  g_log.checks++;
  g_log.order += "A";
  s->width = 7;
  s->height = 5;
  s->depth = 32;
  return 1;
}
int32_t RefuseCheck(ImageDecoderState* s) {
  g_log.checks++;
  g_log.order += "R";
  s->width = 99;  // a refusing plugin's leftovers must not show
  return 0;
}
// Fills width * 4 bytes in each row and leaves the rest of the pitch alone. The unnamed last
// argument, the row-order flags, has no effect here.
int32_t FillDecode(ImageDecoderState* s, void* buffer, int32_t pitch, int32_t) {
  g_log.decodes++;
  for (int32_t y = 0; y < s->height; y++) std::memset(static_cast<uint8_t*>(buffer) + y * pitch, 0xAB, s->width * 4);
  return 1;
}
int32_t FailDecode(ImageDecoderState*, void*, int32_t, int32_t) {
  g_log.decodes++;
  return 0;
}
void CountCleanup(ImageDecoderState*) { g_log.cleanups++; }

const ImageDecoderPlugin kAccepting = {AcceptCheck, FillDecode, CountCleanup};
const ImageDecoderPlugin kRefusing = {RefuseCheck, FillDecode, CountCleanup};
const ImageDecoderPlugin kFailing = {AcceptCheck, FailDecode, CountCleanup};

class DecoderRegistryTest : public testing::Test {
 protected:
  // Initialising first leaves an empty registry; clearing the log last keeps anything logged
  // before the test body out of the counts.
  void SetUp() override {
    ImageDecoderInit();
    g_log = {};
  }
  // A member, so the bytes outlive the calls in a test: the decoder state keeps this pointer
  // instead of a copy.
  const uint8_t data_[4] = {1, 2, 3, 4};
};

TEST_F(DecoderRegistryTest, NoPluginRecognisesNothing) {
  EXPECT_EQ(ImageDecoderCheck(data_, 4), 0);
  EXPECT_EQ(ImageDecoderWidth(), 0);
  // With nothing recognised, decoding must give up before it touches the buffer, which is null
  // here.
  EXPECT_EQ(ImageDecoderDecode(nullptr, 0, 0), 0);
}

TEST_F(DecoderRegistryTest, OffersInOrderUntilOneAccepts) {
  ImageDecoderRegister(&kRefusing);
  ImageDecoderRegister(&kAccepting);
  // Registered behind the accepting plugin, so it must not be asked; a log of "RAR" would show
  // that the search went on.
  ImageDecoderRegister(&kRefusing);
  ASSERT_EQ(ImageDecoderCheck(data_, 4), 1);
  EXPECT_EQ(g_log.order, "RA");
  EXPECT_EQ(ImageDecoderWidth(), 7);
  EXPECT_EQ(ImageDecoderHeight(), 5);
  EXPECT_EQ(ImageDecoderDepth(), 32);
  // Comparing addresses shows that the state refers to the caller's bytes, which therefore have to
  // stay valid until the decode is done.
  EXPECT_EQ(ImageDecoderStateGet()->data, data_);
  EXPECT_EQ(ImageDecoderStateGet()->length, 4);

  std::vector<uint8_t> buffer(5 * 28);
  EXPECT_EQ(ImageDecoderDecode(buffer.data(), 28, 0), 1);
  // The last byte of the fifth row, so the fill reached the end of the picture.
  EXPECT_EQ(buffer.back(), 0xAB);
  // Decoding runs the plugin's cleanup itself, without a call to ImageDecoderCleanup.
  EXPECT_EQ(g_log.cleanups, 1);
  // The decoder is released: a second decode or cleanup does nothing.
  EXPECT_EQ(ImageDecoderDecode(buffer.data(), 28, 0), 0);
  ImageDecoderCleanup();
  EXPECT_EQ(g_log.cleanups, 1);
}

TEST_F(DecoderRegistryTest, FailedCheckClearsEarlierResult) {
  ImageDecoderRegister(&kRefusing);
  ImageDecoderRegister(&kAccepting);
  ASSERT_EQ(ImageDecoderCheck(data_, 4), 1);
  // The accepted picture was not decoded, so it is released by hand before the registry is set up
  // again.
  ImageDecoderCleanup();
  ImageDecoderInit();
  ImageDecoderRegister(&kRefusing);
  EXPECT_EQ(ImageDecoderCheck(data_, 4), 0);
  // The refusing plugin wrote 99 into the width, so 0 here shows that the results are reset after
  // a refusal, not just before the check.
  EXPECT_EQ(ImageDecoderWidth(), 0);
  EXPECT_EQ(ImageDecoderHeight(), 0);
  EXPECT_EQ(ImageDecoderDepth(), 0);
}

TEST_F(DecoderRegistryTest, FailingDecodeStillCleansUp) {
  ImageDecoderRegister(&kFailing);
  ASSERT_EQ(ImageDecoderCheck(data_, 4), 1);
  std::vector<uint8_t> buffer(5 * 28);
  EXPECT_EQ(ImageDecoderDecode(buffer.data(), 28, 0), 0);
  // A failed decode releases the decoder exactly as a successful one does.
  EXPECT_EQ(g_log.cleanups, 1);
}

TEST_F(DecoderRegistryTest, TableHoldsThirtyPlugins) {
  // All slots but the last are filled with refusing plugins, so a successful check has to reach
  // the last slot. The number of checks below confirms that each entry was asked.
  for (int i = 0; i < kImageDecoderMaxPlugins - 1; i++) ASSERT_EQ(ImageDecoderRegister(&kRefusing), 1);
  ASSERT_EQ(ImageDecoderRegister(&kAccepting), 1);
  EXPECT_EQ(ImageDecoderRegister(&kAccepting), 0);
  EXPECT_EQ(ImageDecoderRegister(nullptr), 0);
  ASSERT_EQ(ImageDecoderCheck(data_, 4), 1);
  EXPECT_EQ(g_log.checks, kImageDecoderMaxPlugins);
  ImageDecoderCleanup();
}

// --- BMP files built from a known picture ----------------------------------

constexpr int kW = 5;  // odd, so rows carry padding at every depth
constexpr int kH = 3;
// Palette indices, top row first.
const int kPicture[kH][kW] = {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12, 13, 15}};

// Indices 0 to 15 give distinct values without wrapping; index 7 gives B 115, G 164, R 149. Higher
// indices wrap at 256, but they merely fill the unused rest of an 8-bit palette.
std::array<uint8_t, 3> PaletteColor(int i) {  // B, G, R
  return {static_cast<uint8_t>(i * 16 + 3), static_cast<uint8_t>(255 - i * 13), static_cast<uint8_t>(i * 7 + 100)};
}

// Plain k16 means 5 bits per channel without masks. The Fields kinds store channel masks: 5-6-5 at
// 16 bits, and at 32 bits an order with red in the lowest byte.
enum class Kind { k1, k4, k8, k16, k16Fields, k24, k32, k32Fields, kRle8, kRle4 };

struct BmpCase {
  // Becomes part of the test name for the parameterised cases, so there it has to be unique and
  // made of letters, digits and underscores.
  const char* name;
  Kind kind;
  uint32_t header_size;  // 12, 40, 108, 124
  // Stored as a negative height, with the rows in the file running from the top.
  bool top_down;
};

int BitsOf(Kind k) {
  switch (k) {
    case Kind::k1:
      return 1;
    case Kind::k4:
    case Kind::kRle4:
      return 4;
    case Kind::k8:
    case Kind::kRle8:
      return 8;
    case Kind::k16:
    case Kind::k16Fields:
      return 16;
    case Kind::k24:
      return 24;
    default:
      return 32;
  }
}

// One-bit files hold two colours, so the picture is reduced to the lowest bit of each index: the
// top row 0 1 2 3 4 becomes 0 1 0 1 0.
int IndexAt(Kind k, int x, int y) { return k == Kind::k1 ? kPicture[y][x] & 1 : kPicture[y][x]; }

// Stretches a value of the given bit count to 0..255, rounding to nearest by adding half the
// divisor. At 5 bits, 20 gives (20 * 255 + 15) / 31 = 165, and 31 gives 255.
uint8_t Scale(uint32_t v, int bits) {
  return static_cast<uint8_t>((v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
}

// What the decoder should deliver for pixel (x, y) as B, G, R.
std::array<uint8_t, 3> Expected(Kind k, int x, int y) {
  std::array<uint8_t, 3> c = PaletteColor(IndexAt(k, x, y));
  // Sixteen-bit files lose low bits, so the expected colour is cut and stretched the same way.
  // Green 164 becomes 20 and returns as 165 with 5 bits, but becomes 41 and returns as 166 with 6
  // bits.
  if (k == Kind::k16) return {Scale(c[0] >> 3, 5), Scale(c[1] >> 3, 5), Scale(c[2] >> 3, 5)};
  if (k == Kind::k16Fields) return {Scale(c[0] >> 3, 5), Scale(c[1] >> 2, 6), Scale(c[2] >> 3, 5)};
  return c;
}

// Pixel bytes of file row `row` (in the file's order) for the uncompressed kinds.
std::vector<uint8_t> FileRow(Kind k, int y) {
  // Here y counts from the top of the picture; BuildBmp decides the order in which rows enter the
  // file.
  std::vector<uint8_t> out;
  int bits = BitsOf(k);
  uint32_t acc = 0;
  int filled = 0;
  for (int x = 0; x < kW; x++) {
    std::array<uint8_t, 3> c = PaletteColor(IndexAt(k, x, y));
    if (bits <= 8) {
      // The leftmost pixel ends up in the highest bits: at 4 bits, indices 5 and 6 make the byte
      // 0x56.
      acc = acc << bits | static_cast<uint32_t>(IndexAt(k, x, y));
      filled += bits;
      if (filled == 8) {
        out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        filled = 0;
      }
    } else if (k == Kind::k16) {
      // Colours are held as B, G, R, so c[2] is red and goes to the top five bits used, 10 to 14,
      // with bit 15 left clear.
      PutLe16(out, (c[2] >> 3) << 10 | (c[1] >> 3) << 5 | c[0] >> 3);
    } else if (k == Kind::k16Fields) {
      PutLe16(out, (c[2] >> 3) << 11 | (c[1] >> 2) << 5 | c[0] >> 3);
    } else if (k == Kind::k24) {
      out.insert(out.end(), c.begin(), c.end());
    } else if (k == Kind::k32) {
      out.insert(out.end(), c.begin(), c.end());
      out.push_back(0x5A);  // ignored
    } else {                // masks R 0x000000FF, G 0x0000FF00, B 0x00FF0000
      // The highest byte lies outside all three masks. Its nonzero filler would show up if a
      // decoder let it into a channel.
      PutLe32(out, c[2] | c[1] << 8 | c[0] << 16 | 0x77u << 24);
    }
  }
  // Five pixels do not fill whole bytes at 1 or 4 bits, so the rest is moved to the high end: the
  // one-bit row 01010 becomes 0x50. The row is then padded to a multiple of 4 bytes.
  if (filled) out.push_back(static_cast<uint8_t>(acc << (8 - filled)));
  while (out.size() % 4) out.push_back(0);
  return out;
}

// Run-length data, bottom row first: a run, an absolute run, end of line.
// At 4 bits the middle row's absolute run has 5 pixels, 2 of them past the
// right edge (index 0, clipped): its 3 bytes are padded to 4, and a reader
// that took 2 would read the last two as an end of line.
std::vector<uint8_t> RleData(Kind k) {
  std::vector<uint8_t> out;
  // Run-length rows are stored from the bottom up, so the loop starts with the last picture row.
  for (int y = kH - 1; y >= 0; y--) {
    const int* row = kPicture[y];
    if (k == Kind::kRle8) {
      out.insert(out.end(), {1, static_cast<uint8_t>(row[0])});
      // An absolute run of four pixels at one byte each has an even length and needs no padding
      // byte.
      out.insert(out.end(), {0, 4});
      for (int x = 1; x < 5; x++) out.push_back(static_cast<uint8_t>(row[x]));
    } else {
      // At 4 bits a run alternates between the two halves of its byte, so a count of 2 writes
      // row[0] and then row[1].
      out.insert(out.end(), {2, static_cast<uint8_t>(row[0] << 4 | row[1])});
      auto pair23 = static_cast<uint8_t>(row[2] << 4 | row[3]), last = static_cast<uint8_t>(row[4] << 4);
      if (y == 1) {
        out.insert(out.end(), {0, 5, pair23, last, 0, 0});
      } else {
        // Three pixels take two bytes, already an even length, so no padding follows.
        out.insert(out.end(), {0, 3, pair23, last});
      }
    }
    out.insert(out.end(), {0, 0});
  }
  // The pair 0, 1 marks the end of the bitmap, after the 0, 0 that closed the last row.
  out.insert(out.end(), {0, 1});
  return out;
}

std::vector<uint8_t> BuildBmp(const BmpCase& c) {
  int bits = BitsOf(c.kind);
  // The 12-byte header has 16-bit dimensions, no compression or colour count, and palette entries
  // of three bytes instead of four.
  bool core = c.header_size == 12;
  // Compression values of the BMP format: 0 uncompressed, 1 for RLE at 8 bits, 2 for RLE at 4
  // bits, 3 for channel masks.
  uint32_t compression = c.kind == Kind::kRle8 ? 1 : c.kind == Kind::kRle4 ? 2 : 0;
  if (c.kind == Kind::k16Fields || c.kind == Kind::k32Fields) compression = 3;
  std::vector<uint8_t> extra;  // masks of a 40-byte header, or palette
  if (compression == 3) {
    // The 32-bit masks put red in the lowest byte, the reverse of the usual order. A decoder that
    // ignored them would swap red and blue.
    bool wide = c.kind == Kind::k32Fields;
    PutLe32(extra, wide ? 0x000000FF : 0xF800);
    PutLe32(extra, wide ? 0x0000FF00 : 0x07E0);
    PutLe32(extra, wide ? 0x00FF0000 : 0x001F);
  }
  std::vector<uint8_t> pixels;
  if (compression == 1 || compression == 2) {
    pixels = RleData(c.kind);
  } else {
    for (int r = 0; r < kH; r++) {
      // For a bottom-up file the first row written is picture row 2, then 1 and 0.
      std::vector<uint8_t> row = FileRow(c.kind, c.top_down ? r : kH - 1 - r);
      pixels.insert(pixels.end(), row.begin(), row.end());
    }
  }
  std::vector<uint8_t> palette;
  // The palette is written in full for its depth. At 8 bits with a 40-byte header that is 256 * 4
  // = 1024 bytes, so the pixels start at 14 + 40 + 1024 = 1078.
  int colors = bits <= 8 ? 1 << bits : 0;
  for (int i = 0; i < colors; i++) {
    std::array<uint8_t, 3> p = PaletteColor(i);
    palette.insert(palette.end(), p.begin(), p.end());
    if (!core) palette.push_back(0);
  }

  std::vector<uint8_t> header;
  if (core) {
    PutLe32(header, 12);
    PutLe16(header, kW);
    PutLe16(header, kH);
    PutLe16(header, 1);
    PutLe16(header, static_cast<uint32_t>(bits));
  } else {
    PutLe32(header, c.header_size);
    PutLe32(header, kW);
    PutLe32(header, static_cast<uint32_t>(c.top_down ? -kH : kH));
    PutLe16(header, 1);
    PutLe16(header, static_cast<uint32_t>(bits));
    PutLe32(header, compression);
    PutLe32(header, static_cast<uint32_t>(pixels.size()));
    PutLe32(header, 2835);
    PutLe32(header, 2835);
    PutLe32(header, static_cast<uint32_t>(colors));
    PutLe32(header, 0);
    // The longer headers hold the masks themselves, directly after their first 40 bytes. Clearing
    // extra keeps them from being written a second time and from being counted in the pixel
    // offset.
    if (c.header_size > 40 && compression == 3) {
      header.insert(header.end(), extra.begin(), extra.end());
      extra.clear();
    }
    // Zero-fills the remaining fields of the 108- and 124-byte headers; a 40-byte header is
    // already complete.
    header.resize(c.header_size, 0);
  }
  std::vector<uint8_t> file = {'B', 'M'};
  // Computed after the masks have found their place, because the offset depends on what is left in
  // extra. The 14 is the file header.
  uint32_t offset = static_cast<uint32_t>(14 + header.size() + extra.size() + palette.size());
  PutLe32(file, static_cast<uint32_t>(offset + pixels.size()));
  PutLe32(file, 0);
  PutLe32(file, offset);
  // The order of this list is the layout of the file and must agree with the offset stored above.
  for (auto* part : {&header, &extra, &palette, &pixels}) file.insert(file.end(), part->begin(), part->end());
  return file;
}

class BmpDecoderTest : public testing::TestWithParam<BmpCase> {
 protected:
  void SetUp() override {
    // Starting from a fresh registry leaves the BMP decoder as the sole plugin, so a refusal
    // cannot be hidden by another one accepting.
    ImageDecoderInit();
    ImageDecoderRegister(BmpDecoderPlugin());
  }
};

// Decodes into a buffer of exactly height x pitch bytes (so a stray write is
// caught) and compares every pixel in both row orders.
TEST_P(BmpDecoderTest, DecodesEveryPixel) {
  const BmpCase& c = GetParam();
  std::vector<uint8_t> file = BuildBmp(c);
  for (int32_t flags : {0, kImageRowsBottomUp}) {
    // The check is repeated for both row orders because decoding releases the recognised picture.
    ASSERT_EQ(ImageDecoderCheck(file.data(), static_cast<int32_t>(file.size())), 1);
    ASSERT_EQ(ImageDecoderWidth(), kW);
    ASSERT_EQ(ImageDecoderHeight(), kH);
    // The decoder reports 24 bits for all source depths, including palette and 32-bit files.
    ASSERT_EQ(ImageDecoderDepth(), 24);
    // One byte more than the 15 bytes of pixels, which gives each row a spare byte. It must keep
    // its 0xEE, so a decoder that writes beyond the pixels is noticed.
    const int32_t pitch = kW * 3 + 1;
    std::vector<uint8_t> buffer(static_cast<size_t>(kH * pitch), 0xEE);
    ASSERT_EQ(ImageDecoderDecode(buffer.data(), pitch, flags), 1);
    for (int y = 0; y < kH; y++) {
      // With the bottom-up flag the top picture row is expected in the last memory row: y = 0 is
      // found in row 2.
      int memory_row = flags ? kH - 1 - y : y;
      for (int x = 0; x < kW; x++) {
        const uint8_t* p = &buffer[static_cast<size_t>(memory_row * pitch + x * 3)];
        std::array<uint8_t, 3> want = Expected(c.kind, x, y);
        EXPECT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), want)
            << c.name << " x=" << x << " y=" << y << " flags=" << flags;
      }
      EXPECT_EQ(buffer[static_cast<size_t>(memory_row * pitch + kW * 3)], 0xEE) << "padding byte written";
    }
  }
}

// Every prefix of the file either is refused or decodes without touching
// memory outside the buffer.
TEST_P(BmpDecoderTest, CutFilesFailCleanly) {
  std::vector<uint8_t> file = BuildBmp(GetParam());
  for (size_t n = 0; n < file.size(); n++) {
    // The prefix is copied into a vector of its own length, so a read beyond the cut leaves the
    // vector instead of finding the remaining file bytes.
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    if (!ImageDecoderCheck(cut.data(), static_cast<int32_t>(n))) continue;
    std::vector<uint8_t> buffer(static_cast<size_t>(ImageDecoderHeight()) * ImageDecoderWidth() * 3);
    // The result is ignored, since a cut picture may fail or succeed. The call also releases the
    // decoder before the next prefix is checked.
    ImageDecoderDecode(buffer.data(), ImageDecoderWidth() * 3, 0);
  }
}

// Covers the depths, both run-length forms and both row orders, and combines several of them with
// the 12-, 108- and 124-byte headers, where masks and palette entries are laid out differently.
INSTANTIATE_TEST_SUITE_P(
    Formats, BmpDecoderTest,
    testing::Values(BmpCase{"bpp1", Kind::k1, 40, false}, BmpCase{"bpp4", Kind::k4, 40, false},
                    BmpCase{"bpp8", Kind::k8, 40, false}, BmpCase{"bpp16", Kind::k16, 40, false},
                    BmpCase{"bpp16_fields", Kind::k16Fields, 40, false}, BmpCase{"bpp24", Kind::k24, 40, false},
                    BmpCase{"bpp32", Kind::k32, 40, false}, BmpCase{"bpp32_fields", Kind::k32Fields, 40, false},
                    BmpCase{"rle8", Kind::kRle8, 40, false}, BmpCase{"rle4", Kind::kRle4, 40, false},
                    BmpCase{"top_down24", Kind::k24, 40, true}, BmpCase{"top_down4", Kind::k4, 40, true},
                    BmpCase{"core8", Kind::k8, 12, false}, BmpCase{"core24", Kind::k24, 12, false},
                    BmpCase{"core1", Kind::k1, 12, false}, BmpCase{"v4_fields16", Kind::k16Fields, 108, false},
                    BmpCase{"v5_bpp24", Kind::k24, 124, true}, BmpCase{"v5_fields32", Kind::k32Fields, 124, false}),
    [](const testing::TestParamInfo<BmpCase>& p) { return std::string(p.param.name); });

// --- damaged headers ---------------------------------------------------------

struct Damage {
  const char* name;
  // Counted from the start of the file, so the 14 bytes of the file header are included: width is
  // at 18, height at 22, planes at 26, bit count at 28 and compression at 30.
  size_t offset;
  std::vector<uint8_t> bytes;  // written at offset (little-endian values)
};

std::vector<uint8_t> Le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

TEST(BmpDecoderDamage, RefusesBrokenHeaders) {
  ImageDecoderInit();
  ImageDecoderRegister(BmpDecoderPlugin());
  // Some values sit at an edge: 0xFFFFFFFB is a width of -5, 0x80000000 is a height that has no
  // positive 32-bit counterpart, and "huge picture" sets both sides to 65536, whose product
  // exceeds 32 bits. A pixel offset of 20 points into the headers, which end at 54.
  const std::vector<Damage> cases = {
      {"magic", 0, {'B', 'N'}},
      {"reserved1", 6, {1}},
      {"reserved2", 8, {0, 1}},
      {"pixel offset past end", 10, Le(100000)},
      {"pixel offset inside header", 10, Le(20)},
      {"header size", 14, Le(20)},
      {"huge header size", 14, Le(0xFFFFFFF0)},
      {"zero width", 18, Le(0)},
      {"negative width", 18, Le(0xFFFFFFFB)},
      {"zero height", 22, Le(0)},
      {"most negative height", 22, Le(0x80000000)},
      {"huge picture", 18, {0, 0, 1, 0, 0, 0, 1, 0}},
      {"planes", 26, {2, 0}},
      {"bit count", 28, {7, 0}},
      {"rle4 at 8 bits", 30, Le(2)},
      {"unknown compression", 30, Le(4)},
      {"bitfields at 8 bits", 30, Le(3)},
  };
  const std::vector<uint8_t> good = BuildBmp({"bpp8", Kind::k8, 40, false});
  // The undamaged file has to pass first; otherwise the refusals below would not show that the
  // damage caused them.
  ASSERT_EQ(ImageDecoderCheck(good.data(), static_cast<int32_t>(good.size())), 1);
  ImageDecoderCleanup();
  for (const Damage& d : cases) {
    // Each case starts from the intact file, so one kind of damage does not carry over to the
    // next.
    std::vector<uint8_t> file = good;
    std::copy(d.bytes.begin(), d.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(d.offset));
    EXPECT_EQ(ImageDecoderCheck(file.data(), static_cast<int32_t>(file.size())), 0) << d.name;
  }
  // The file header takes 14 bytes and the smallest information header 12, so 25 bytes cannot hold
  // both.
  EXPECT_EQ(ImageDecoderCheck(good.data(), 25), 0) << "shorter than 26 bytes";
}

TEST(BmpDecoderDamage, RefusesBadMasksAndMissingPalette) {
  ImageDecoderInit();
  ImageDecoderRegister(BmpDecoderPlugin());
  std::vector<uint8_t> fields = BuildBmp({"f16", Kind::k16Fields, 40, false});
  std::vector<uint8_t> split = Le(0xF00F);  // not contiguous
  // With a 40-byte header the masks follow at 14 + 40 = 54, and the first one is red.
  std::copy(split.begin(), split.end(), fields.begin() + 54);
  EXPECT_EQ(ImageDecoderCheck(fields.data(), static_cast<int32_t>(fields.size())), 0);
  std::vector<uint8_t> wide = Le(0x10000);  // beyond 16 bits
  fields = BuildBmp({"f16", Kind::k16Fields, 40, false});
  std::copy(wide.begin(), wide.end(), fields.begin() + 54);
  EXPECT_EQ(ImageDecoderCheck(fields.data(), static_cast<int32_t>(fields.size())), 0);

  // An 8-bit file that claims 256 colours but holds 16 and no pixels after them.
  std::vector<uint8_t> file = BuildBmp({"bpp8", Kind::k8, 40, false});
  std::vector<uint8_t> used = Le(256);
  std::copy(used.begin(), used.end(), file.begin() + 46);
  // This leaves 128 bytes, while the claimed palette alone would reach to byte 1078.
  file.resize(14 + 40 + 16 * 4 + 10);
  EXPECT_EQ(ImageDecoderCheck(file.data(), static_cast<int32_t>(file.size())), 0);
}

// A reserved word set: the BMP plugin declines and the next plugin is asked.
TEST(BmpDecoderDamage, ReservedWordPassesToNextPlugin) {
  ImageDecoderInit();
  ImageDecoderRegister(BmpDecoderPlugin());
  ImageDecoderRegister(&kAccepting);
  g_log = {};
  std::vector<uint8_t> file = BuildBmp({"bpp24", Kind::k24, 40, false});
  // Byte 7 is the high half of the first reserved word, so testing the low byte alone would miss
  // it.
  file[7] = 1;
  ASSERT_EQ(ImageDecoderCheck(file.data(), static_cast<int32_t>(file.size())), 1);
  // The state names the plugin that accepted, which tells the fallback apart from the BMP decoder.
  EXPECT_EQ(ImageDecoderStateGet()->decoder, &kAccepting);
  ImageDecoderCleanup();
}

// Runs that overshoot the row, deltas past the picture, a missing end and a
// cut absolute run: no write outside the exact-size buffer.
TEST(BmpDecoderDamage, RunLengthEdgeCases) {
  ImageDecoderInit();
  ImageDecoderRegister(BmpDecoderPlugin());
  struct RleCase {
    const char* name;
    std::vector<uint8_t> data;
    // The value the decode should return. The check itself has to accept all of these files,
    // because the faults lie in the run-length data.
    int32_t result;
  };
  // The picture is 5 x 3. A stream may end without a marker once it has moved past the last row,
  // as in "many lines" and "delta off the picture"; one that stops while rows remain gives 0, as
  // in "no end marker". In "delta then run" the position moves to x = 3, so two of the nine pixels
  // fit.
  const std::vector<RleCase> cases = {
      {"long run clipped", {255, 3, 0, 0, 0, 1}, 1},
      {"absolute past row", {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1}, 1},
      {"delta off the picture", {0, 2, 255, 255, 1, 1}, 1},
      {"delta then run", {0, 2, 3, 1, 9, 7, 0, 1}, 1},
      {"no end marker", {1, 2}, 0},
      {"cut absolute run", {0, 6, 1, 2}, 0},
      {"cut delta", {0, 2, 1}, 0},
      {"many lines", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
  };
  for (const RleCase& c : cases) {
    std::vector<uint8_t> file = BuildBmp({"rle8", Kind::kRle8, 40, false});
    uint32_t offset = Le32(&file[10]);
    // Cuts off the original pixels and keeps headers and palette. The sizes stored in the headers
    // stay as they were, so the check must accept a file whose data length differs from them.
    file.resize(offset);
    file.insert(file.end(), c.data.begin(), c.data.end());
    ASSERT_EQ(ImageDecoderCheck(file.data(), static_cast<int32_t>(file.size())), 1) << c.name;
    // Exactly 5 * 3 * 3 = 45 bytes with no spare room, so a run that is not clipped in the last
    // row would leave the buffer.
    std::vector<uint8_t> buffer(kW * 3 * kH);
    EXPECT_EQ(ImageDecoderDecode(buffer.data(), kW * 3, 0), c.result) << c.name;
  }
  // A delta skips pixels (they stay black) and the run lands after it.
  std::vector<uint8_t> file = BuildBmp({"rle8", Kind::kRle8, 40, false});
  file.resize(Le32(&file[10]));
  // The delta moves three pixels right and one row up, a run of one writes index 7, and the end
  // marker follows.
  file.insert(file.end(), {0, 2, 3, 1, 1, 7, 0, 1});
  ASSERT_EQ(ImageDecoderCheck(file.data(), static_cast<int32_t>(file.size())), 1);
  // Filled with 0xEE so that the zero checked at the end must have been written by the decoder. It
  // is not palette entry 0 either, whose blue is 3.
  std::vector<uint8_t> buffer(kW * 3 * kH, 0xEE);
  ASSERT_EQ(ImageDecoderDecode(buffer.data(), kW * 3, 0), 1);
  std::array<uint8_t, 3> seven = PaletteColor(7);
  // File row 1 from the bottom is the middle row (top-first row 1).
  EXPECT_TRUE(std::equal(seven.begin(), seven.end(), &buffer[kW * 3 + 3 * 3]));
  EXPECT_EQ(buffer[0], 0);
}

TEST(BmpDecoderDamage, RefusesTooSmallPitch) {
  ImageDecoderInit();
  ImageDecoderRegister(BmpDecoderPlugin());
  std::vector<uint8_t> file = BuildBmp({"bpp24", Kind::k24, 40, false});
  ASSERT_EQ(ImageDecoderCheck(file.data(), static_cast<int32_t>(file.size())), 1);
  std::vector<uint8_t> buffer(kW * 3 * kH);
  // A row needs 15 bytes and the pitch is 14, so rows would overlap; the decode must return 0.
  EXPECT_EQ(ImageDecoderDecode(buffer.data(), kW * 3 - 1, 0), 0);
}

}  // namespace
