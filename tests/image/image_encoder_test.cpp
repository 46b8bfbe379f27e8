// Encoder registry, PNG encoder (plain and palette) and BMP writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "image/bmp_decoder.h"
#include "image/image_decoder.h"
#include "image/image_encoder.h"
#include "image/neuquant.h"
#include "image/png_decoder.h"
#include "image/png_encoder.h"

using namespace codec_test;

namespace {

// A picture in memory: rows pitch bytes apart, bytes B, G, R (, A).
struct Picture {
  int32_t width, height, depth, pitch;
  std::vector<uint8_t> bytes;
  // The row counts from the start of the buffer, whichever way up the picture is. The
  // multiplication comes before the division: x = 3 at 24 bits is 72 / 8 = 9 bytes in. The pointer
  // holds until bytes is resized.
  uint8_t* Pixel(int32_t x, int32_t memory_row) {
    return &bytes[static_cast<size_t>(memory_row * pitch + x * depth / 8)];
  }
};

// Distinct values per row, column and channel; the padding bytes are noise.
Picture MakePicture(int32_t width, int32_t height, int32_t depth) {
  // The pitch is the row rounded up to four bytes plus four more: 5 pixels of 24 bits are 15, then
  // 16, then 20. Even rows that need no padding get some, so code that works out its own pitch
  // instead of using the one passed reads the wrong bytes.
  Picture p{width, height, depth, (width * depth / 8 + 3) / 4 * 4 + 4, {}};
  p.bytes.assign(static_cast<size_t>(p.pitch * height), 0xCD);
  for (int32_t y = 0; y < height; y++) {
    for (int32_t x = 0; x < width; x++) {
      uint8_t* px = p.Pixel(x, y);
      // The casts wrap values past 255, so larger pictures repeat values.
      px[0] = static_cast<uint8_t>(x * 37 + y);
      px[1] = static_cast<uint8_t>(y * 53 + 7);
      px[2] = static_cast<uint8_t>(x * 11 + y * 5 + 100);
      if (depth == 32) px[3] = static_cast<uint8_t>(x * 29 + y * 3 + 1);
    }
  }
  return p;
}

// The depth argument is that of the file to write, while p.depth describes the pixels in memory.
// The result is whatever the encoder returns: the tests here expect 1 for a written file and 0 for
// a refusal.
int32_t Encode(const std::string& path, const Picture& p, uint32_t format, int32_t row_order, int32_t depth,
               int32_t flags = 7) {
  std::u16string name = Utf16(path);
  return ImageEncoderEncode(name.c_str(), p.bytes.data(), format, p.width, p.height, p.pitch, p.depth, row_order, flags,
                            depth);
}

// Keeps file order and repeats, so one comparison checks which chunks are there, their order and
// that there are no others.
std::vector<std::string> ChunkTypes(const std::vector<PngChunk>& chunks) {
  std::vector<std::string> types;
  for (const PngChunk& c : chunks) types.push_back(c.type);
  return types;
}

// Decodes a file with the project's decoders (top row first, exact buffer).
struct Readback {
  // ok stays 0, with no pixels, when no decoder accepts the file.
  int32_t ok = 0, width = 0, height = 0, depth = 0;
  std::vector<uint8_t> pixels;
};
// The size and depth calls take no argument and describe the file that ImageDecoderCheck last
// accepted, so the check has to come first, and no other file may be checked before the decode.
// The buffer is sized from their answers: 100 x 100 x 32 bits is 40000 bytes, at 400 bytes a row.
Readback ReadBack(const std::string& path) {
  Readback r;
  std::vector<uint8_t> file = ReadFile(path);
  if (!ImageDecoderCheck(file.data(), static_cast<int32_t>(file.size()))) return r;
  r.width = ImageDecoderWidth();
  r.height = ImageDecoderHeight();
  r.depth = ImageDecoderDepth();
  r.pixels.resize(static_cast<size_t>(r.width * r.height * r.depth / 8));
  r.ok = ImageDecoderDecode(r.pixels.data(), r.width * r.depth / 8, 0);
  return r;
}

// Set up once for the whole suite, for tests that go through the encoder registry or the decoders.
// The registrations stay in force for the rest of the process, so tests share them.
class EncoderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    PngEncoderRegister();
    PngEncoderRegister();  // a second call registers nothing
    ImageDecoderInit();
    ImageDecoderRegister(BmpDecoderPlugin());
    ImageDecoderRegister(PngDecoderPlugin());
  }
};

// --- PNG: 8 bits per channel --------------------------------------------------

struct PlainCase {
  int32_t pixel_depth;
  int32_t row_order;
  // The colour type of the PNG header: 2 is RGB, 6 is RGB with alpha.
  int color_type;
};

// Looks at the inflated bytes rather than going through the decoder, so an encoder and decoder
// that share the same mistake can't hide it from each other.
TEST_F(EncoderTest, PngHoldsUnfilteredRowsTopFirst) {
  for (PlainCase c : {PlainCase{32, kImageRowsBottomUp, 6}, PlainCase{32, 0, 6}, PlainCase{24, kImageRowsBottomUp, 2},
                      PlainCase{24, 0, 2}}) {
    SCOPED_TRACE(testing::Message() << "pixel depth " << c.pixel_depth << " row order " << c.row_order);
    Picture p = MakePicture(5, 3, c.pixel_depth);
    std::string path = TempFile("plain.png");
    ASSERT_EQ(Encode(path, p, kImageFormatPng, c.row_order, c.pixel_depth), 1);
    std::vector<PngChunk> chunks = PngChunks(ReadFile(path));
    ASSERT_EQ(ChunkTypes(chunks), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    const std::vector<uint8_t>& ihdr = chunks[0].data;
    EXPECT_EQ(Be32(&ihdr[0]), 5u);
    EXPECT_EQ(Be32(&ihdr[4]), 3u);
    // After the two sizes the header holds bit depth, colour type, compression, filter method and
    // interlacing.
    EXPECT_EQ((std::vector<int>{ihdr[8], ihdr[9], ihdr[10], ihdr[11], ihdr[12]}),
              (std::vector<int>{8, c.color_type, 0, 0, 0}));

    int bytes = c.pixel_depth / 8;
    // Each row starts with a filter byte, so five pixels take 1 + 20 = 21 bytes at 32 bits and 1 +
    // 15 = 16 at 24.
    size_t row_size = 1 + 5 * static_cast<size_t>(bytes);
    std::vector<uint8_t> raw = PngImageData(chunks, 3 * row_size);
    ASSERT_EQ(raw.size(), 3 * row_size);
    for (int32_t i = 0; i < 3; i++) {
      EXPECT_EQ(raw[i * row_size], 0) << "filter byte of row " << i;
      // PNG rows run from the top. For a bottom-up source, file row 0 is therefore memory row 2,
      // the last of three.
      int32_t memory_row = c.row_order ? 2 - i : i;
      for (int32_t x = 0; x < 5; x++) {
        const uint8_t* in = p.Pixel(x, memory_row);
        const uint8_t* out = &raw[i * row_size + 1 + x * bytes];
        // Memory holds blue first and PNG red first, so the outer two channels change places.
        EXPECT_EQ(out[0], in[2]);
        EXPECT_EQ(out[1], in[1]);
        EXPECT_EQ(out[2], in[0]);
        if (bytes == 4) {
          EXPECT_EQ(out[3], in[3]) << "alpha kept";
        }
      }
    }
    std::remove(path.c_str());
  }
}

// The program's round trip: a 100 x 100 x 32 bottom-up image read back top
// row first, 400 bytes a row, equal to the pixels saved.
TEST_F(EncoderTest, PngRoundTripThroughDecoder) {
  Picture p = MakePicture(100, 100, 32);
  std::string path = TempFile("bug.png");
  ASSERT_EQ(Encode(path, p, kImageFormatPng, kImageRowsBottomUp, 32), 1);
  Readback r = ReadBack(path);
  ASSERT_EQ(r.ok, 1);
  ASSERT_EQ(r.width, 100);
  ASSERT_EQ(r.height, 100);
  ASSERT_EQ(r.depth, 32);
  for (int32_t y = 0; y < 100; y++) {
    // Compares 400 bytes though the source pitch is 404, which leaves out the padding. Picture row
    // 0 is matched with memory row 99.
    EXPECT_EQ(std::memcmp(&r.pixels[static_cast<size_t>(y * 400)], p.Pixel(0, 99 - y), 400), 0) << "row " << y;
  }
  std::remove(path.c_str());
}

// --- the registry -------------------------------------------------------------

std::vector<uint8_t> g_received;
int32_t g_received_pitch;
int32_t g_received_row_order;

// Copies the pixels, because a converted buffer need not outlive the call. The result 5 is neither
// the 0 nor the 1 other encoders give, so a test can tell that it was passed through unchanged.
int32_t Record24(const wchar16*, const void* pixels, int32_t, int32_t height, int32_t pitch, int32_t row_order, int32_t,
                 int32_t) {
  const uint8_t* p = static_cast<const uint8_t*>(pixels);
  g_received.assign(p, p + static_cast<ptrdiff_t>(pitch) * height);
  g_received_pitch = pitch;
  g_received_row_order = row_order;
  return 5;
}

// The null third member is the callback for 32-bit pixels. Without it, ImageEncoderEncode has to
// turn such pixels into 24-bit ones for Record24.
const ImageEncoderPlugin kOnly24 = {0x1234, Record24, nullptr};

TEST_F(EncoderTest, CompositesOverWhiteWithoutA32BitCallback) {
  // A static initialiser runs once per process, so the plugin isn't registered twice if the tests
  // are repeated in one run.
  static bool registered = ImageEncoderRegister(&kOnly24) != 0;
  ASSERT_TRUE(registered);
  struct Case {
    uint8_t in[4];
    uint8_t out[3];
  };
  // Inputs are B, G, R, A and outputs B, G, R. Blue 0 at alpha 128 gives (128 x -255 + 65025) /
  // 255 = 32385 / 255 = 127, and at alpha 1 it gives 64770 / 255 = 254. Alpha 0 gives white
  // whatever the colour, and alpha 255 leaves the colour alone.
  const std::vector<Case> cases = {
      {{0, 0, 255, 128}, {127, 127, 255}},  // (128 x (C - 255) + 65025) / 255
      {{10, 20, 30, 0}, {255, 255, 255}},
      {{10, 20, 30, 255}, {10, 20, 30}},
      {{0, 0, 0, 1}, {254, 254, 254}},
  };
  Picture p{static_cast<int32_t>(cases.size()), 2, 32, 4 * static_cast<int32_t>(cases.size()), {}};
  for (int32_t y = 0; y < 2; y++) {
    for (const Case& c : cases) p.bytes.insert(p.bytes.end(), c.in, c.in + 4);
  }
  p.bytes[3] = 255;  // the first pixel of memory row 0 opaque: rows keep their order
  std::u16string name = Utf16(TempFile("unused"));
  EXPECT_EQ(
      ImageEncoderEncode(name.c_str(), p.bytes.data(), 0x1234, p.width, 2, p.pitch, 32, kImageRowsBottomUp, 7, 32), 5);
  // The converted row is three bytes a pixel rounded up to four: for 4 pixels (4 + 1) * 3 = 15,
  // cut to 12.
  EXPECT_EQ(g_received_pitch, ((p.width + 1) * 3) & ~3);
  EXPECT_EQ(g_received_row_order, kImageRowsBottomUp);
  for (size_t i = 0; i < cases.size(); i++) {
    // Row 1 is compared with the table because the first pixel of row 0 was changed above.
    const uint8_t* row1 = &g_received[static_cast<size_t>(g_received_pitch) + 3 * i];
    EXPECT_EQ((std::vector<int>{row1[0], row1[1], row1[2]}),
              (std::vector<int>{cases[i].out[0], cases[i].out[1], cases[i].out[2]}));
  }
  EXPECT_EQ((std::vector<int>{g_received[0], g_received[1], g_received[2]}), (std::vector<int>{0, 0, 255}));

  // 24-bit pixels pass unchanged.
  EXPECT_EQ(ImageEncoderEncode(name.c_str(), p.bytes.data(), 0x1234, 2, 2, p.pitch, 24, 0, 7, 24), 5);
  // The source pitch of 16 arrives as it was given. A row rebuilt for two 24-bit pixels would have
  // had a pitch of 8.
  EXPECT_EQ(g_received_pitch, p.pitch);
  EXPECT_EQ(g_received[0], 0);
}

TEST_F(EncoderTest, RefusesUnknownFormatsAndDepths) {
  Picture p = MakePicture(4, 4, 32);
  std::string path = TempFile("refused.png");
  EXPECT_EQ(Encode(path, p, 0x999999, 0, 32), 0);
  EXPECT_FALSE(FileExists(path));
  // These are depths of the source pixels; the output depths asked for, 32 and 24, are ones the
  // encoders accept.
  for (int32_t pixel_depth : {16, 8, 0}) {
    std::u16string name = Utf16(path);
    EXPECT_EQ(ImageEncoderEncode(name.c_str(), p.bytes.data(), kImageFormatPng, 4, 4, p.pitch, pixel_depth, 0, 7, 32),
              0);
    EXPECT_EQ(ImageEncoderEncode(name.c_str(), p.bytes.data(), kImageFormatBmp, 4, 4, p.pitch, pixel_depth, 0, 7, 24),
              0);
    EXPECT_FALSE(FileExists(path));
  }
  EXPECT_EQ(Encode(path, p, kImageFormatBmp, 0, 16), 0) << "no 16-bit BMP output";
  EXPECT_FALSE(FileExists(path));
}

// Depth 8 is included because palette output has work of its own before a file is written, and it
// too must report the failed open.
TEST_F(EncoderTest, MissingDirectoryGivesNoFile) {
  Picture p = MakePicture(4, 4, 32);
  ASSERT_FALSE(RunDirectory().empty());
  std::string path = (RunDirectory() / "no_such_dir" / "x.png").string();
  for (uint32_t format : {kImageFormatPng, kImageFormatBmp}) {
    for (int32_t depth : {32, 24, 8}) {
      EXPECT_EQ(Encode(path, p, format, 0, depth), 0);
      EXPECT_FALSE(FileExists(path));
    }
  }
}

// A libpng error after the file was opened (no palette file has 3 bits per
// pixel) deletes the half-written file.
TEST_F(EncoderTest, LibpngErrorDeletesTheFile) {
  Picture p = MakePicture(4, 4, 24);
  std::string path = TempFile("error.png");
  EXPECT_EQ(Encode(path, p, kImageFormatPng, 0, 3), 0);
  EXPECT_FALSE(FileExists(path));
}

// --- palette output -------------------------------------------------------------

// A picture of `colors` flat colours in vertical stripes.
Picture MakeStripes(int32_t width, int32_t height, int32_t depth, int32_t colors) {
  // Rows have no padding here: 37 pixels of 24 bits give a pitch of 111, which isn't a multiple of
  // four.
  Picture p{width, height, depth, width * depth / 8, {}};
  p.bytes.assign(static_cast<size_t>(p.pitch * height), 0);
  for (int32_t y = 0; y < height; y++) {
    for (int32_t x = 0; x < width; x++) {
      // Integer division cuts the width into near-equal stripes: with 4 colours over 37 columns, x
      // = 9 gives 36 / 37 = 0 and x = 10 gives 40 / 37 = 1.
      int32_t c = x * colors / width;
      uint8_t* px = p.Pixel(x, y);
      // Spreads blue over the full range, 0, 85, 170 and 255 for four colours. The inner condition
      // avoids dividing by zero when there is a single colour.
      px[0] = static_cast<uint8_t>(c * 255 / (colors > 1 ? colors - 1 : 1));
      // Stays within a byte up to stripe 6, where it is 15; the callers use at most four stripes.
      px[1] = static_cast<uint8_t>(255 - c * 40);
      px[2] = static_cast<uint8_t>((c * 97) % 256);
      if (depth == 32) px[3] = 255;
    }
  }
  return p;
}

struct PaletteCase {
  // Bits per pixel of the file, so the palette has 2^depth entries; pixel_depth is that of the
  // source.
  int32_t depth;
  int32_t pixel_depth;
  int32_t flags;
};

TEST_F(EncoderTest, PngPaletteFiles) {
  for (PaletteCase c : {PaletteCase{8, 32, 7}, PaletteCase{8, 24, 0x107}, PaletteCase{4, 24, 7}, PaletteCase{2, 32, 7},
                        PaletteCase{1, 24, 0x100}}) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " flags " << c.flags);
    // No more colours than the palette has entries, so each stripe can have its exact colour and
    // the test can ask for an error of zero.
    int32_t colors = c.depth <= 2 ? 2 : 4;
    Picture p = MakeStripes(37, 9, c.pixel_depth, colors);
    std::string path = TempFile("palette.png");
    ASSERT_EQ(Encode(path, p, kImageFormatPng, kImageRowsBottomUp, c.depth, c.flags), 1);
    std::vector<PngChunk> chunks = PngChunks(ReadFile(path));
    // PNG requires gAMA to come before PLTE, and PLTE before IDAT.
    ASSERT_EQ(ChunkTypes(chunks), (std::vector<std::string>{"IHDR", "gAMA", "PLTE", "IDAT", "IEND"}));
    EXPECT_EQ(chunks[0].data[8], c.depth);
    EXPECT_EQ(chunks[0].data[9], 3);
    // The palette is written in full even when few entries are used: 768 bytes at depth 8 and 6 at
    // depth 1.
    EXPECT_EQ(chunks[2].data.size(), 3u << c.depth) << "2^depth entries";
    // The chunk stores the file gamma times 100000, and 1 / 1.8 is 0.55556.
    EXPECT_EQ(Be32(chunks[1].data.data()), 55556u) << "gamma 1.8";

    // Unfiltered packed rows; the flat stripes come back exactly.
    size_t row_size = 1 + (37 * static_cast<size_t>(c.depth) + 7) / 8;
    std::vector<uint8_t> raw = PngImageData(chunks, 9 * row_size);
    ASSERT_EQ(raw.size(), 9 * row_size);
    for (int32_t i = 0; i < 9; i++) EXPECT_EQ(raw[i * row_size], 0);
    Readback r = ReadBack(path);
    ASSERT_EQ(r.ok, 1);
    // Keeps the largest difference of any channel, so one bad pixel fails the test but doesn't
    // print a message for each.
    int worst = 0;
    for (int32_t y = 0; y < 9; y++) {
      for (int32_t x = 0; x < 37; x++) {
        for (int ch = 0; ch < 3; ch++) {
          worst =
              std::max(worst, std::abs(r.pixels[static_cast<size_t>((y * 37 + x) * 3 + ch)] - p.Pixel(x, 8 - y)[ch]));
        }
      }
    }
    EXPECT_EQ(worst, 0);
    std::remove(path.c_str());
  }
}

// A smooth two-colour gradient at 8 and 4 bits keeps its colours roughly
// (the palette can cover it in cells of about 16 and 64 levels a side).
TEST_F(EncoderTest, QuantizerApproximatesGradients) {
  Picture p = MakePicture(64, 64, 24);
  for (int32_t y = 0; y < 64; y++) {
    for (int32_t x = 0; x < 64; x++) {
      uint8_t* px = p.Pixel(x, y);
      px[0] = static_cast<uint8_t>(x * 4);
      px[1] = static_cast<uint8_t>(y * 4);
      px[2] = 128;
    }
  }
  for (int32_t depth : {8, 4}) {
    for (int32_t flags : {0, 0x100}) {
      // The quantizer is called directly, without an encoder, so its indices and palette can be
      // judged before any packing. It is freed by the caller.
      NeuQuant* q = NeuQuantCreate(p.bytes.data(), 64, 64, p.pitch, 24, depth, flags);
      ASSERT_NE(q, nullptr);
      ASSERT_EQ(NeuQuantColorCount(q), 1 << depth);
      double error = 0;
      double drift[3] = {0, 0, 0};  // summed signed error per channel
      for (int32_t y = 0; y < 64; y++) {
        const uint8_t* row = NeuQuantRow(q, y);
        ASSERT_NE(row, nullptr);
        for (int32_t x = 0; x < 64; x++) {
          // An index has to lie inside the palette before NeuQuantColor may be asked about it.
          ASSERT_LT(row[x], 1 << depth);
          uint8_t rgba[4];
          NeuQuantColor(q, row[x], rgba);
          for (int c = 0; c < 3; c++) {
            // NeuQuantColor gives red first and the picture holds blue first, so channel c is
            // compared with 2 - c.
            int d = rgba[c] - p.Pixel(x, y)[2 - c];
            error += std::abs(d);
            drift[c] += d;
          }
        }
      }
      // Diffusion trades per-pixel error for a mean colour kept nearly exact.
      double limit = depth == 8 ? 4.0 : 12.0;
      // With diffusion a single pixel may be further off, so the limits rise from 4 to 6 and from
      // 12 to 18. In return the signed errors must nearly cancel: less than one level per pixel in
      // each channel.
      if (flags) {
        limit *= 1.5;
        for (double d : drift) EXPECT_LT(std::abs(d) / (64 * 64), 1.0) << "depth " << depth;
      }
      EXPECT_LT(error / (64 * 64 * 3), limit) << "depth " << depth << " flags " << flags;
      // Rows are numbered 0 to 63; the first one past the end gives null.
      EXPECT_EQ(NeuQuantRow(q, 64), nullptr);
      NeuQuantFree(q);
    }
  }
  // Refused here are 9 bits per index and, on the next line, a pitch of 10 where a row needs 64 *
  // 3 = 192 bytes.
  EXPECT_EQ(NeuQuantCreate(p.bytes.data(), 64, 64, p.pitch, 24, 9, 0), nullptr);
  EXPECT_EQ(NeuQuantCreate(p.bytes.data(), 64, 64, 10, 24, 8, 0), nullptr);
  EXPECT_EQ(NeuQuantCreate(p.bytes.data(), 1, 1, p.pitch, 24, 8, 0) != nullptr, true) << "one pixel";
}

// A flat grey band between the two colours of a 1-bit palette: diffusion
// mixes them so that the band keeps its grey on average (mapping alone gives
// the nearer colour everywhere).
TEST(NeuQuantDiffusion, FlatBandKeepsItsMean) {
  constexpr int kGrey = 100;
  Picture p = MakePicture(64, 64, 24);
  for (int32_t y = 0; y < 64; y++) {
    for (int32_t x = 0; x < 64; x++) {
      uint8_t* px = p.Pixel(x, y);
      // The upper half is black on the left and white on the right, which pulls the two palette
      // entries apart to either side of the grey in the lower half.
      uint8_t v = static_cast<uint8_t>(y >= 32 ? kGrey : x < 32 ? 0 : 255);
      px[0] = px[1] = px[2] = v;
    }
  }
  NeuQuant* q = NeuQuantCreate(p.bytes.data(), 64, 64, p.pitch, 24, 1, kImageDitherFlag);
  ASSERT_NE(q, nullptr);
  uint8_t first[4], second[4];
  NeuQuantColor(q, 0, first);
  NeuQuantColor(q, 1, second);
  // Diffusion can reach the grey on average only by mixing a darker and a lighter entry, so the
  // test stops if the palette doesn't lie on both sides of it. Either entry may be the dark one.
  ASSERT_LT(std::min(first[0], second[0]), kGrey);
  ASSERT_GT(std::max(first[0], second[0]), kGrey);
  // The middle of the band, away from the edges where error leaves the picture.
  double sum = 0;
  for (int32_t y = 40; y < 56; y++) {
    for (int32_t x = 8; x < 56; x++) {
      uint8_t rgba[4];
      NeuQuantColor(q, NeuQuantRow(q, y)[x], rgba);
      sum += rgba[0] + rgba[1] + rgba[2];
    }
  }
  // The window has 16 rows of 48 pixels with three channels, so the sum is divided by 2304
  // samples.
  EXPECT_NEAR(sum / (16 * 48 * 3), kGrey, 3.0);
  NeuQuantFree(q);
}

TEST(NeuQuantPack, PacksMostSignificantFirst) {
  const uint8_t indices[5] = {1, 0, 1, 1, 0};
  // Starts out as all ones, so unused bits that the packing fails to clear would show.
  uint8_t packed[2] = {0xFF, 0xFF};
  NeuQuantPackRow(indices, 5, 1, packed);
  // The five bits 10110 are followed by three zero bits: 1011 0000 is 0xB0.
  EXPECT_EQ(packed[0], 0xB0);
  const uint8_t nibbles[3] = {0xA, 0x3, 0xF};
  NeuQuantPackRow(nibbles, 3, 4, packed);
  // Two indices share a byte, the first in the high half. The third stands alone above four zero
  // bits.
  EXPECT_EQ(packed[0], 0xA3);
  EXPECT_EQ(packed[1], 0xF0);
  const uint8_t pairs[5] = {3, 2, 1, 0, 2};
  NeuQuantPackRow(pairs, 5, 2, packed);
  // The pairs 11 10 01 00 make 0xE4, and the fifth index, 10, is followed by zeros and makes 0x80.
  EXPECT_EQ(packed[0], 0xE4);
  EXPECT_EQ(packed[1], 0x80);
}

// --- BMP writer -------------------------------------------------------------------

struct BmpCase {
  int32_t depth;
  int32_t pixel_depth;
  int32_t row_order;
};

TEST_F(EncoderTest, BmpEveryDepthReadsBack) {
  for (BmpCase c :
       {BmpCase{1, 24, 0}, BmpCase{4, 32, kImageRowsBottomUp}, BmpCase{8, 24, kImageRowsBottomUp}, BmpCase{24, 24, 0},
        BmpCase{24, 32, kImageRowsBottomUp}, BmpCase{32, 32, 0}, BmpCase{32, 24, kImageRowsBottomUp}}) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " from " << c.pixel_depth);
    // Palette depths get flat stripes, as few colours as the palette can hold. The deeper formats
    // store each pixel, so they get the picture that varies everywhere.
    Picture p =
        c.depth <= 8 ? MakeStripes(13, 6, c.pixel_depth, c.depth == 1 ? 2 : 4) : MakePicture(13, 6, c.pixel_depth);
    std::string path = TempFile("every.bmp");
    ASSERT_EQ(Encode(path, p, kImageFormatBmp, c.row_order, c.depth), 1);
    std::vector<uint8_t> file = ReadFile(path);
    ASSERT_GE(file.size(), 54u);
    // Header offsets: 2 is the file size, 10 the start of the pixels, 28 the bits per pixel. The
    // 54 bytes asked for above are the 14-byte file header and the 40-byte info header.
    EXPECT_EQ(Le16(&file[28]), c.depth);
    EXPECT_EQ(Le32(&file[2]), file.size());
    Readback r = ReadBack(path);
    ASSERT_EQ(r.ok, 1);
    ASSERT_EQ(r.width, 13);
    ASSERT_EQ(r.height, 6);
    for (int32_t y = 0; y < 6; y++) {
      int32_t memory_row = c.row_order ? 5 - y : y;
      for (int32_t x = 0; x < 13; x++) {
        const uint8_t* in = p.Pixel(x, memory_row);
        // Three bytes per pixel for each case, the 32-bit files included, so what is read back
        // holds no alpha. That is checked in the file itself further down.
        const uint8_t* out = &r.pixels[static_cast<size_t>((y * 13 + x) * 3)];
        for (int ch = 0; ch < 3; ch++) {
          int want = in[ch];
          // A 24-bit file has no place for alpha, so 32-bit pixels are laid over white. Pixel 0 of
          // memory row 0 has blue 0 and alpha 1, which gives (-255 + 65025) / 255 = 254.
          if (c.pixel_depth == 32 && c.depth == 24) want = (in[3] * (in[ch] - 255) + 65025) / 255;
          EXPECT_NEAR(out[ch], want, c.depth <= 8 ? 2 : 0) << x << "," << y;
        }
      }
    }
    if (c.depth == 32) {
      // The alpha bytes are in the file (B, G, R, A per pixel, bottom row first).
      uint32_t offset = Le32(&file[10]);
      // The file begins with the lowest picture row. That is memory row 0 of a bottom-up source
      // and memory row 5 of a top-down one.
      int32_t bottom = c.row_order ? 0 : 5;
      // Pixels from a 24-bit source have no alpha of their own and are written as opaque.
      EXPECT_EQ(file[offset + 3], c.pixel_depth == 32 ? p.Pixel(0, bottom)[3] : 255);
    }
    if (CODEC_IDENTIFY) {
      std::string out = TempFile("identify.txt");
      // Has a reader from outside the project judge the header. The quotes keep a temporary path
      // with spaces in one piece.
      std::string command = "identify -format '%w %h' '" + path + "' > '" + out + "' 2>/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0);
      std::vector<uint8_t> text = ReadFile(out);
      EXPECT_EQ(std::string(text.begin(), text.end()), "13 6");
      std::remove(out.c_str());
    }
    std::remove(path.c_str());
  }
}

}  // namespace
