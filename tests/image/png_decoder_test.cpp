// PNG decoder against libpng's PNG suite and test images.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "codec_test_support.h"
#include "core/failure.h"
#include "image/bmp_decoder.h"
#include "image/image_decoder.h"
#include "image/png_decoder.h"

using namespace codec_test;

namespace {

const std::string kSuiteDir = CODEC_SUITE_DIR;

// The valid images of both suites (the damaged ones live in crashers/).
std::vector<std::string> SuiteFiles() {
  std::vector<std::string> files;
  for (const char* dir : {"/pngsuite", "/pngsuite/interlaced", "/testpngs"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kSuiteDir + dir, error)) {
      if (entry.path().extension() == ".png") files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Decoded {
  int32_t check = 0;
  int32_t decode = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  std::vector<uint8_t> pixels;  // rows of width x depth / 8 bytes
};

// The registry as the program sets it up: BMP first, then PNG.
void RegisterDecoders() {
  ImageDecoderInit();
  ImageDecoderRegister(BmpDecoderPlugin());
  ImageDecoderRegister(PngDecoderPlugin());
}

// Decodes into an exact-size buffer; the data is copied into an exact-size
// block so that a read past its end is caught.
Decoded Decode(const std::vector<uint8_t>& file, int32_t flags = 0) {
  Decoded d;
  std::vector<uint8_t> block(file);
  d.check = ImageDecoderCheck(block.data(), static_cast<int32_t>(block.size()));
  if (!d.check) return d;
  d.width = ImageDecoderWidth();
  d.height = ImageDecoderHeight();
  d.depth = ImageDecoderDepth();
  if (static_cast<int64_t>(d.width) * d.height > (1 << 24)) {
    ImageDecoderCleanup();
    return d;
  }
  int32_t pitch = d.width * d.depth / 8;
  d.pixels.assign(static_cast<size_t>(pitch) * d.height, 0);
  d.decode = ImageDecoderDecode(d.pixels.data(), pitch, flags);
  return d;
}

struct Header {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, color_type = 0;
  bool transparency = false;
};

Header ReadHeader(const std::vector<uint8_t>& file) {
  Header h;
  for (const PngChunk& c : PngChunks(file)) {
    if (c.type == "IHDR" && c.data.size() == 13) {
      h.width = Be32(&c.data[0]);
      h.height = Be32(&c.data[4]);
      h.bit_depth = c.data[8];
      h.color_type = c.data[9];
    }
    if (c.type == "tRNS") h.transparency = true;
  }
  return h;
}

int ExpectedDepth(const Header& h) {
  switch (h.color_type) {
    case 2:
      return 24;
    case 3:
      return h.transparency ? 32 : 24;
    case 0:
      return h.bit_depth < 8 && h.transparency ? 32 : 24;
    default:
      return 32;
  }
}

// libpng's simplified reader into B, G, R, A. The colour-space chunks are
// removed first and 16-bit data are taken as sRGB, so that it performs no
// gamma correction (the plugin performs none).
std::vector<uint8_t> Reference(const std::vector<uint8_t>& file, uint32_t* width, uint32_t* height) {
  std::vector<uint8_t> plain = PngWithout(file, {"gAMA", "sRGB", "iCCP", "cHRM"});
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, plain.data(), plain.size())) return {};
  image.format = PNG_FORMAT_BGRA;
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  *width = image.width;
  *height = image.height;
  return out;
}

TEST(PngDecoderSuite, MatchesLibpngSimplifiedReader) {
  RegisterDecoders();
  std::vector<std::string> files = SuiteFiles();
  ASSERT_GT(files.size(), 100u) << "suite not found in " << kSuiteDir;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> file = ReadFile(path);
    Header h = ReadHeader(file);
    Decoded d = Decode(file);
    ASSERT_EQ(d.check, 1);
    ASSERT_EQ(d.decode, 1);
    EXPECT_EQ(static_cast<uint32_t>(d.width), h.width);
    EXPECT_EQ(static_cast<uint32_t>(d.height), h.height);
    EXPECT_EQ(d.depth, ExpectedDepth(h)) << "colour type " << h.color_type << " bit depth " << h.bit_depth;

    // libpng's simplified reader mishandles 16-bit interlaced files (it reads
    // them differently from their plain twins), so those take the twin's.
    std::vector<uint8_t> source = file;
    std::string name = std::filesystem::path(path).filename().string();
    if (h.bit_depth == 16 && file[28] != 0) source = ReadFile(kSuiteDir + "/pngsuite/" + name.substr(1));
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> ref = Reference(source, &width, &height);
    ASSERT_FALSE(ref.empty());
    // 16-bit channels: the plugin cuts the low byte, libpng rounds.
    int tolerance = h.bit_depth == 16 ? 1 : 0;
    int bytes = d.depth / 8;
    int mismatches = 0;
    for (size_t i = 0; i < static_cast<size_t>(width) * height && mismatches < 5; i++) {
      for (int c = 0; c < bytes; c++) {
        int ours = d.pixels[i * bytes + c];
        int theirs = ref[i * 4 + c];
        if (std::abs(ours - theirs) > tolerance) {
          ADD_FAILURE() << "pixel " << i << " channel " << c << ": " << ours << " vs " << theirs;
          mismatches++;
        }
      }
    }
  }
}

// RGB and 8- or 16-bit grey files with a transparency chunk decode at depth
// 24 exactly as without the chunk: the transparent colour is delivered as
// its stored colour, with no alpha.
TEST(PngDecoderSuite, TransparencyChunkGivesRgbAndDeepGreyNoAlpha) {
  RegisterDecoders();
  int files = 0;
  for (const std::string& path : SuiteFiles()) {
    std::vector<uint8_t> file = ReadFile(path);
    Header h = ReadHeader(file);
    if (!h.transparency || !(h.color_type == 2 || (h.color_type == 0 && h.bit_depth >= 8))) continue;
    SCOPED_TRACE(path);
    Decoded with = Decode(file);
    Decoded without = Decode(PngWithout(file, {"tRNS"}));
    ASSERT_EQ(with.decode, 1);
    ASSERT_EQ(without.decode, 1);
    EXPECT_EQ(with.depth, 24);
    EXPECT_TRUE(with.pixels == without.pixels);

    // The chunk holds one 16-bit sample per channel (R, G, B or grey); an
    // 8-bit file uses its low byte, a 16-bit one decodes to its high byte.
    std::vector<uint8_t> key;
    for (const PngChunk& c : PngChunks(file)) {
      if (c.type != "tRNS") continue;
      for (size_t i = 0; i + 1 < c.data.size(); i += 2) key.push_back(c.data[i + (h.bit_depth == 16 ? 0 : 1)]);
    }
    ASSERT_TRUE(key.size() == 1 || key.size() == 3);
    if (key.size() == 1) key.assign(3, key[0]);
    int keyed = 0;
    for (size_t i = 0; i + 2 < with.pixels.size(); i += 3) {
      keyed += with.pixels[i] == key[2] && with.pixels[i + 1] == key[1] && with.pixels[i + 2] == key[0];
    }
    EXPECT_GT(keyed, 0);
    files++;
  }
  EXPECT_GE(files, 16);
}

// Every interlaced image equals its plain twin (pngsuite's i*.png).
TEST(PngDecoderSuite, InterlacedEqualsPlain) {
  RegisterDecoders();
  int pairs = 0;
  for (const std::string& path : SuiteFiles()) {
    std::string name = std::filesystem::path(path).filename().string();
    if (name[0] != 'i') continue;
    std::string dir = std::filesystem::path(path).parent_path().string();
    std::string plain = kSuiteDir + "/pngsuite/" + name.substr(1);
    if (!FileExists(plain)) continue;
    SCOPED_TRACE(name);
    std::vector<uint8_t> interlaced_file = ReadFile(path);
    if (interlaced_file.size() < 29 || interlaced_file[28] == 0) continue;  // a few twins are not interlaced
    Decoded a = Decode(interlaced_file, kImageRowsBottomUp);
    Decoded b = Decode(ReadFile(plain), kImageRowsBottomUp);
    ASSERT_EQ(a.decode, 1);
    ASSERT_EQ(b.decode, 1);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_TRUE(a.pixels == b.pixels);
    pairs++;
  }
  EXPECT_GE(pairs, 20);
}

TEST(PngDecoderSuite, CrashersFailCleanly) {
  RegisterDecoders();
  int files = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kSuiteDir + "/testpngs/crashers", error)) {
    SCOPED_TRACE(entry.path().string());
    Decoded d = Decode(ReadFile(entry.path().string()));
    // libpng skips empty ancillary chunks; everything else is refused.
    if (entry.path().filename() == "empty_ancillary_chunks.png") {
      EXPECT_TRUE(d.check && d.decode);
    } else {
      EXPECT_FALSE(d.check && d.decode);
    }
    files++;
  }
  EXPECT_GE(files, 20);
}

// Flags 2 puts the top row into the buffer's last row; 24 and 32 bits.
TEST(PngDecoder, BottomUpMirrorsRows) {
  RegisterDecoders();
  for (const char* name : {"basn2c08.png", "basn6a08.png", "basn3p04.png"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> file = ReadFile(kSuiteDir + "/pngsuite/" + name);
    Decoded top = Decode(file, 0);
    Decoded bottom = Decode(file, kImageRowsBottomUp);
    ASSERT_EQ(top.decode, 1);
    ASSERT_EQ(bottom.decode, 1);
    size_t pitch = static_cast<size_t>(top.width) * top.depth / 8;
    for (int32_t y = 0; y < top.height; y++) {
      EXPECT_TRUE(std::equal(top.pixels.begin() + static_cast<std::ptrdiff_t>(y * pitch),
                             top.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * pitch),
                             bottom.pixels.begin() + static_cast<std::ptrdiff_t>((top.height - 1 - y) * pitch)));
    }
  }
}

TEST(PngDecoder, RefusesShortOrForeignData) {
  RegisterDecoders();
  std::vector<uint8_t> file = ReadFile(kSuiteDir + "/pngsuite/basn2c08.png");
  std::vector<uint8_t> seven(file.begin(), file.begin() + 7);
  EXPECT_EQ(ImageDecoderCheck(seven.data(), 7), 0);
  std::vector<uint8_t> eight = {137, 80, 78, 71, 13, 10, 26, 11};
  EXPECT_EQ(ImageDecoderCheck(eight.data(), 8), 0);
  std::vector<uint8_t> signature(file.begin(), file.begin() + 8);
  EXPECT_EQ(ImageDecoderCheck(signature.data(), 8), 0);
}

// A PNG checked after a BMP on the same thread reports its own sizes.
TEST(PngDecoder, StateStartsOverAtEachCheck) {
  RegisterDecoders();
  std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                              0,   0,   0, 7, 0, 0, 0, 9, 0, 0, 0,  1, 0, 24, 0};
  bmp.resize(54 + 9 * 24, 0);
  ASSERT_EQ(ImageDecoderCheck(bmp.data(), static_cast<int32_t>(bmp.size())), 1);
  EXPECT_EQ(ImageDecoderWidth(), 7);
  EXPECT_EQ(ImageDecoderDepth(), 24);
  std::vector<uint8_t> png = ReadFile(kSuiteDir + "/pngsuite/basn6a08.png");
  ASSERT_EQ(ImageDecoderCheck(png.data(), static_cast<int32_t>(png.size())), 1);
  EXPECT_EQ(ImageDecoderWidth(), 32);
  EXPECT_EQ(ImageDecoderHeight(), 32);
  EXPECT_EQ(ImageDecoderDepth(), 32);
  ImageDecoderCleanup();
}

// Rewrites the IHDR sides (with a correct CRC).
std::vector<uint8_t> WithSides(std::vector<uint8_t> file, uint32_t width, uint32_t height) {
  for (int i = 0; i < 4; i++) {
    file[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    file[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  uint32_t crc = static_cast<uint32_t>(crc32(0, &file[12], 17));
  for (int i = 0; i < 4; i++) file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return file;
}

TEST(PngDecoder, RefusesPicturesTooLargeToBuffer) {
  RegisterDecoders();
  std::vector<uint8_t> file = ReadFile(kSuiteDir + "/pngsuite/basn6a08.png");
  struct Sides {
    uint32_t width, height;
    int32_t accepted;
  };
  for (Sides s : {Sides{32, 32, 1}, Sides{16384, 16384, 1}, Sides{16385, 16384, 0}, Sides{999999, 999999, 0},
                  Sides{0x7FFFFFFF, 1, 0}, Sides{0, 32, 0}}) {
    std::vector<uint8_t> big = WithSides(file, s.width, s.height);
    EXPECT_EQ(ImageDecoderCheck(big.data(), static_cast<int32_t>(big.size())), s.accepted)
        << s.width << "x" << s.height;
    ImageDecoderCleanup();
  }
}

// Files cut at every byte: the check or the decode fails, never reading
// outside the block; a cut inside the image data fails the decode.
TEST(PngDecoder, CutFilesFailCleanly) {
  RegisterDecoders();
  for (const char* name : {"pngsuite/basn6a08.png", "pngsuite/interlaced/ibasn3p04.png", "pngsuite/ibasn0g16.png"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> file = ReadFile(kSuiteDir + "/" + name);
    ASSERT_FALSE(file.empty());
    size_t idat_end = 0;
    for (size_t pos = 8; pos + 8 <= file.size(); pos += 12 + Be32(&file[pos])) {
      if (std::memcmp(&file[pos + 4], "IDAT", 4) == 0) idat_end = pos + 8 + Be32(&file[pos]);
    }
    for (size_t n = 0; n < file.size(); n++) {
      Decoded d = Decode(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)));
      if (n < idat_end) {
        EXPECT_FALSE(d.check && d.decode) << "cut at " << n;
      }
    }
  }
}

// Recomputes the CRC of every chunk whose length still fits, so that damage
// reaches the chunk parsers instead of the CRC test.
void FixCrcs(std::vector<uint8_t>& file) {
  for (size_t pos = 8; pos + 12 <= file.size();) {
    uint32_t length = Be32(&file[pos]);
    if (length > file.size() - pos - 12) return;
    uint32_t crc = static_cast<uint32_t>(crc32(0, &file[pos + 4], length + 4));
    for (int i = 0; i < 4; i++) file[pos + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    pos += 12 + length;
  }
}

// Each byte flipped in turn, with stale and with fixed CRCs: any result, but
// no crash or stray access.
TEST(PngDecoder, FlippedBytesFailCleanly) {
  RegisterDecoders();
  for (const char* name : {"basn3p02.png", "basn4a16.png"}) {
    std::vector<uint8_t> file = ReadFile(kSuiteDir + "/pngsuite/" + name);
    ASSERT_FALSE(file.empty());
    for (size_t i = 0; i < file.size(); i++) {
      for (uint8_t mask : {0x01, 0x80, 0xFF}) {
        std::vector<uint8_t> damaged = file;
        damaged[i] ^= mask;
        Decode(damaged);
        FixCrcs(damaged);
        Decode(damaged);
      }
    }
  }
}

// Each thread has its own decoder state: threads decoding different files at
// once get the same pixels as one thread alone.
TEST(PngDecoder, ThreadsDecodeAtOnce) {
  RegisterDecoders();
  const std::vector<std::string> names = {"basn6a08.png", "basn2c16.png", "basn3p04.png", "ibasn0g08.png"};
  std::vector<std::vector<uint8_t>> files;
  std::vector<Decoded> alone;
  for (const std::string& name : names) {
    files.push_back(ReadFile(kSuiteDir + "/pngsuite/" + name));
    alone.push_back(Decode(files.back()));
    ASSERT_EQ(alone.back().decode, 1) << name;
  }
  std::vector<int> good(names.size(), 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < names.size(); t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; i++) {
        Decoded d = Decode(files[t]);
        good[t] += d.decode == 1 && d.pixels == alone[t].pixels;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < names.size(); t++) EXPECT_EQ(good[t], 20) << names[t];
}

// A 24-bit BMP of width x height whose rows are cut to keep bytes of pixels.
std::vector<uint8_t> Bmp24(int32_t width, int32_t height, size_t keep) {
  std::vector<uint8_t> file = {'B', 'M'};
  uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
  PutLe32(file, 54 + row * static_cast<uint32_t>(height));
  PutLe32(file, 0);
  PutLe32(file, 54);
  PutLe32(file, 40);
  PutLe32(file, static_cast<uint32_t>(width));
  PutLe32(file, static_cast<uint32_t>(height));
  PutLe16(file, 1);
  PutLe16(file, 24);
  file.resize(54, 0);
  file.resize(54 + keep, 0x7F);
  return file;
}

// Every refusal says why in the thread's failure text, each cause in words of
// its own, and nothing reaches stderr (libpng would print its errors there).
TEST(PngDecoder, RefusalsSayWhyAndPrintNothing) {
  RegisterDecoders();
  std::vector<uint8_t> png = ReadFile(kSuiteDir + "/pngsuite/basn6a08.png");
  ASSERT_FALSE(png.empty());
  std::vector<uint8_t> bad_crc = png;
  bad_crc[20] ^= 1;  // IHDR's height, its CRC left stale
  const std::string text = "This is text, not a picture.\n";
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* cause;  // in the failure text
  } cases[] = {
      {"no data", {}, "no picture data given"},
      {"text", std::vector<uint8_t>(text.begin(), text.end()), "not a picture any registered decoder reads"},
      {"PNG cut in its header", std::vector<uint8_t>(png.begin(), png.begin() + 20), "PNG data truncated"},
      {"PNG cut in its rows", std::vector<uint8_t>(png.begin(), png.end() - 40), "PNG data truncated"},
      {"PNG of 20000 x 20000", WithSides(png, 20000, 20000), "PNG picture of 20000 x 20000 pixels is larger than"},
      {"PNG with a damaged header", bad_crc, "PNG data refused by libpng: IHDR: CRC error"},
      {"BMP cut in its rows", Bmp24(8, 8, 40), "BMP data truncated"},
      {"BMP of 20000 x 20000", Bmp24(20000, 20000, 0), "BMP picture of 20000 x 20000 pixels is larger than"},
  };
  std::set<std::string> texts;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeFail("%s", "");
    testing::internal::CaptureStderr();
    Decoded d = Decode(c.data);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(d.check && d.decode);
    std::string failure = RuntimeLastFailure();
    EXPECT_NE(failure.find(c.cause), std::string::npos) << failure;
    EXPECT_EQ(printed, "");
    texts.insert(failure);
  }
  EXPECT_EQ(texts.size(), std::size(cases)) << "each case has a text of its own";
}

}  // namespace
