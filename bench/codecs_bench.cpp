// PNG decoding and encoding through the codec registries against the same
// work done directly with libpng: a 1024 x 1024 RGBA picture.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/heap.h"
#include "image/bmp_decoder.h"
#include "image/image_decoder.h"
#include "image/image_encoder.h"
#include "image/png_decoder.h"
#include "image/png_encoder.h"
#include "run_clock.h"

namespace {

// Times writing and reading one generated picture as PNG, through the codec registries and
// directly with libpng. Shared builds a single Fixture on first use; it makes the picture,
// registers the codecs, encodes the picture to a temporary file and loads that file into memory.
// Both decoding cases read those bytes from memory, while both encoding cases rewrite the file on
// disk in each iteration. The loaded bytes stay as they are, so the cases can run in any order.
constexpr int kSide = 1024;
constexpr int kPitch = kSide * 4;

// A picture with gradients, edges and some noise, B, G, R, A, bottom-up.
std::vector<uint8_t> MakePicture() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kPitch) * kSide);
  // The fixed seed gives the same picture, and so the same compression work, in each run.
  uint32_t noise = 12345;
  for (int y = 0; y < kSide; y++) {
    for (int x = 0; x < kSide; x++) {
      noise = noise * 1103515245 + 12345;
      uint8_t* p = &pixels[static_cast<size_t>(y) * kPitch + x * 4];
      // The noise adds 0 to 7, so the sum can pass 255 and wrap in the cast: x = 1020 with noise 7
      // gives 262, stored as 6.
      p[0] = static_cast<uint8_t>(x / 4 + ((noise >> 16) & 7));
      p[1] = static_cast<uint8_t>(y / 4);
      // Checks of 64 pixels: (64, 0) gives 200, (64, 64) gives 40.
      p[2] = static_cast<uint8_t>(((x / 64 + y / 64) & 1) ? 200 : 40);
      // The left half is opaque; the right half runs from 64 at (512, 0) to 255 at (1023, 1023).
      p[3] = static_cast<uint8_t>(x < 512 ? 255 : (x + y) / 8);
    }
  }
  return pixels;
}

struct Fixture {
  std::vector<uint8_t> pixels = MakePicture();
  // Named after the process: two benchmark runs at once must not write each
  // other's file while the other decodes it.
  std::string path =
      (std::filesystem::temp_directory_path() / ("bench_codecs." + std::to_string(getpid()) + ".png")).string();
  // Must stay declared after path, since members are initialised in declaration order. Each byte
  // becomes one 16-bit unit, which keeps an ASCII path intact.
  std::u16string name = std::u16string(path.begin(), path.end());
  std::vector<uint8_t> file;
  Fixture() {
    RuntimeHeapCreate();
    ImageDecoderInit();
    BmpDecoderRegister();
    PngEncoderRegister();
    PngDecoderRegister();
    ImageEncoderEncode(name.c_str(), pixels.data(), kImageFormatPng, kSide, kSide, kPitch, 32, kImageRowsBottomUp, 7,
                       32);
    FILE* f = std::fopen(path.c_str(), "rb");
    // If the file cannot be opened or read in full, the vector ends up empty, and the first read
    // in DecodePeer then fails through ReadMemory.
    if (f) {
      std::fseek(f, 0, SEEK_END);
      file.resize(static_cast<size_t>(std::ftell(f)));
      std::fseek(f, 0, SEEK_SET);
      if (std::fread(file.data(), 1, file.size(), f) != file.size()) file.clear();
      std::fclose(f);
    }
  }
  ~Fixture() { std::remove(path.c_str()); }
};
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// --- decoding -------------------------------------------------------------------

void DecodeOurs(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<uint8_t> buffer(static_cast<size_t>(kPitch) * kSide);
  for (auto _ : state) {
    // Decode is passed no file data: it works on what Check was given, so Check comes first and is
    // part of the timed work.
    if (!ImageDecoderCheck(f.file.data(), static_cast<int32_t>(f.file.size()))) state.SkipWithError("check failed");
    if (!ImageDecoderDecode(buffer.data(), ImageDecoderWidth() * 4, 0)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  RunClockStamp(state);
  // Peer time over our time: 0.97 lets our side take up to about 1.03 times as long as libpng.
  state.counters["goal_ratio"] = 0.97;
}

struct MemoryReader {
  const uint8_t* position;
  const uint8_t* end;
};

// libpng counts on exactly length bytes when this returns, so a short supply has to leave through
// png_error, which jumps back to the setjmp in DecodePeer.
void ReadMemory(png_structp png, png_bytep out, size_t length) {
  MemoryReader* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > static_cast<size_t>(r->end - r->position)) png_error(png, "short");
  std::memcpy(out, r->position, length);
  r->position += length;
}

void DecodePeer(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<uint8_t> buffer(static_cast<size_t>(kPitch) * kSide);
  for (auto _ : state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader = {f.file.data(), f.file.data() + f.file.size()};
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      state.SkipWithError("libpng failed");
      break;
    }
    png_set_read_fn(png, &reader, ReadMemory);
    png_read_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < kSide; y++) png_read_row(png, &buffer[static_cast<size_t>(y) * kPitch], nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(buffer.data());
  }
  RunClockStamp(state);
  state.SetLabel("libpng");
}

// --- encoding -------------------------------------------------------------------

void EncodeOurs(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    if (!ImageEncoderEncode(f.name.c_str(), f.pixels.data(), kImageFormatPng, kSide, kSide, kPitch, 32,
                            kImageRowsBottomUp, 7, 32)) {
      state.SkipWithError("encode failed");
    }
  }
  RunClockStamp(state);
  state.counters["goal_ratio"] = 0.97;
}

void EncodePeer(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    FILE* file = std::fopen(f.path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      std::fclose(file);
      state.SkipWithError("libpng failed");
      break;
    }
    png_init_io(png, file);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_bgr(png);
    png_write_info(png, info);
    // Memory holds the bottom row first but PNG stores the top row first, so writing starts at row
    // 1023, byte offset 4190208.
    for (int y = kSide - 1; y >= 0; y--) png_write_row(png, &f.pixels[static_cast<size_t>(y) * kPitch]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
  }
  RunClockStamp(state);
  state.SetLabel("libpng");
}

}  // namespace

BENCHMARK(DecodeOurs)->Name("png_decode_1024_rgba/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DecodePeer)->Name("png_decode_1024_rgba/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeOurs)->Name("png_encode_1024_rgba/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(EncodePeer)->Name("png_encode_1024_rgba/peer")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
