// Helpers shared by the codec tests: files, PNG chunks, little-endian bytes.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../run_folder.h"
#include "core/platform.h"

namespace codec_test {

// Reads through the stream buffer, so whitespace and line ends arrive as they are on disk. A path
// that can't be opened gives an empty vector, the same as a file of no bytes; FileExists tells the
// two apart.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path) { return std::ifstream(path, std::ios::binary).good(); }

// Widens each char to one UTF-16 unit without decoding UTF-8, so the text has to be ASCII.
inline std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// This process's own folder in the temporary directory.
inline const std::filesystem::path& RunDirectory() { return test_files::RunFolder(); }

// A fresh path in this process's folder.
inline std::string TempFile(const std::string& name) {
  EXPECT_FALSE(RunDirectory().empty()) << "no folder of its own in the temporary directory";
  std::string path = (RunDirectory() / name).string();
  // A name may be used again within a run; with the leftover gone, a later FileExists speaks only
  // of what was written since.
  std::remove(path.c_str());
  return path;
}

// A PNG of 0xAARRGGBB pixels, top row first, with or without its alpha.
inline std::vector<uint8_t> Png(int32_t width, int32_t height, const std::vector<uint32_t>& pixels, bool alpha) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  std::vector<uint8_t> rows;
  for (uint32_t p : pixels) {
    // libpng's BGR layouts want blue first in memory, so the pixel goes out from its low byte up:
    // 0x80FF0000 becomes 00 00 FF, then 80 when alpha is kept.
    rows.insert(rows.end(), {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16)});
    if (alpha) rows.push_back(static_cast<uint8_t>(p >> 24));
  }
  png_alloc_size_t size = 0;
  // With no buffer this call just reports the size needed. Row stride 0 means rows without
  // padding, which is how they were packed above.
  png_image_write_to_memory(&image, nullptr, &size, 0, rows.data(), 0, nullptr);
  std::vector<uint8_t> file(size);
  EXPECT_NE(png_image_write_to_memory(&image, file.data(), &size, 0, rows.data(), 0, nullptr), 0);
  // The second call stores the size it really wrote, so the buffer is cut to it.
  file.resize(size);
  return file;
}

inline uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Takes the low 16 bits of x and drops the rest, which lets PutLe32 pass its value unmasked:
// 0x12345678 gives 78 56, then 34 12.
inline void PutLe16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void PutLe32(std::vector<uint8_t>& v, uint32_t x) {
  PutLe16(v, x);
  PutLe16(v, x >> 16);
}

struct PngChunk {
  std::string type;
  std::vector<uint8_t> data;
};

// The chunks of a PNG file (empty when the signature or a length is wrong).
inline std::vector<PngChunk> PngChunks(const std::vector<uint8_t>& file) {
  static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  std::vector<PngChunk> chunks;
  if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return chunks;
  size_t pos = 8;
  // A chunk is 4 length bytes, 4 type bytes, the data and a 4-byte check sum, so 12 bytes must
  // remain before a header can be read. The check sum is stepped over, not verified.
  while (pos + 12 <= file.size()) {
    uint32_t length = Be32(&file[pos]);
    if (pos + 12 + length > file.size()) return {};
    PngChunk chunk;
    chunk.type.assign(reinterpret_cast<const char*>(&file[pos + 4]), 4);
    chunk.data.assign(file.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                      file.begin() + static_cast<std::ptrdiff_t>(pos + 8 + length));
    chunks.push_back(chunk);
    pos += 12 + length;
  }
  return chunks;
}

// The concatenated IDAT data inflated (expected_size bytes), or empty.
inline std::vector<uint8_t> PngImageData(const std::vector<PngChunk>& chunks, size_t expected_size) {
  std::vector<uint8_t> compressed;
  for (const PngChunk& c : chunks) {
    if (c.type == "IDAT") compressed.insert(compressed.end(), c.data.begin(), c.data.end());
  }
  // The spare byte exposes data that is too long: one extra byte comes back as expected_size + 1,
  // and anything longer makes uncompress fail and gives an empty result. Either way a caller that
  // compares sizes notices.
  std::vector<uint8_t> raw(expected_size + 1);
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK) return {};
  raw.resize(size);
  return raw;
}

// The same file without the chunks named in drop.
inline std::vector<uint8_t> PngWithout(const std::vector<uint8_t>& file, const std::vector<std::string>& drop) {
  // The signature is copied without a look, so the file must hold at least 8 bytes.
  std::vector<uint8_t> out(file.begin(), file.begin() + 8);
  size_t pos = 8;
  while (pos + 12 <= file.size()) {
    uint32_t length = Be32(&file[pos]);
    std::string type(reinterpret_cast<const char*>(&file[pos + 4]), 4);
    size_t end = pos + 12 + length;
    // A chunk that claims to run past the end stops the copy, and it and whatever follows are left
    // out.
    if (end > file.size()) break;
    bool keep = true;
    for (const std::string& d : drop) keep = keep && d != type;
    if (keep)
      out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(pos),
                 file.begin() + static_cast<std::ptrdiff_t>(end));
    pos = end;
  }
  return out;
}

}  // namespace codec_test
