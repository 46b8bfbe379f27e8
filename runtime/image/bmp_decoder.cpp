#include "image/bmp_decoder.h"

#include <cstring>

#include "core/failure.h"

namespace {

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3 };

// One colour channel of a bit-field pixel.
struct BmpChannel {
  uint32_t mask;
  // Position of the mask's lowest set bit, with the count of set bits in the next field: mask
  // 0x07E0 gives shift 5 and bits 6.
  int32_t shift;
  int32_t bits;
};

// The header fields after validation against the data.
struct BmpLayout {
  int32_t width;
  int32_t height;  // rows, always positive
  int32_t top_down;
  int32_t bits;
  uint32_t compression;
  int64_t pixel_offset;
  int64_t row_bytes;  // uncompressed rows
  int32_t palette_count;
  uint8_t palette[256][3];  // B, G, R; entries past the file's palette stay black
  BmpChannel channel[3];    // B, G, R
};

uint32_t Read16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
// Built byte by byte as little-endian, so the fields may lie at unaligned addresses.
uint32_t Read32(const uint8_t* p) { return Read16(p) | Read16(p + 2) << 16; }

// A contiguous mask (or 0) within the pixel's bits.
bool ChannelFromMask(uint32_t mask, int32_t bits, BmpChannel* channel) {
  *channel = {mask, 0, 0};
  if (mask == 0) return true;
  // Shifting a 32-bit value by 32 is undefined, hence the test of bits first. A mask reaching
  // beyond a 16-bit pixel is refused.
  if (bits < 32 && (mask >> bits) != 0) return false;
  while (!((mask >> channel->shift) & 1)) channel->shift++;
  uint32_t run = mask >> channel->shift;
  while (channel->bits < 32 && ((run >> channel->bits) & 1)) channel->bits++;
  // Bits left above the run mean the mask has a gap: 0x0F0F gives a run of 4 with 0xF0 remaining,
  // and is refused.
  return channel->bits == 32 || (run >> channel->bits) == 0;
}

uint8_t ChannelValue(const BmpChannel& channel, uint32_t pixel) {
  if (channel.bits == 0) return 0;
  uint32_t value = (pixel & channel.mask) >> channel.shift;
  // Wide channels keep their top eight bits: 1023 in a 10-bit channel becomes 1023 >> 2 = 255.
  if (channel.bits >= 8) return static_cast<uint8_t>(value >> (channel.bits - 8));
  uint32_t max = (1u << channel.bits) - 1;
  // Scales to 0-255 with rounding: in a 5-bit channel 16 gives (4080 + 15) / 31 = 132, and 31
  // gives 255.
  return static_cast<uint8_t>((value * 255 + max / 2) / max);
}

// Why a BMP was refused.
enum BmpRefusal { kBmpNotBmp, kBmpTruncated, kBmpTooLarge, kBmpUnsupported };

bool Refuse(BmpRefusal* why, BmpRefusal reason) {
  if (why) *why = reason;
  return false;
}

// Reads and checks every header field; false for anything the decode could
// not convert, with the reason in *why (when why is not 0).
bool ParseBmp(const uint8_t* data, int32_t length, BmpLayout* layout, BmpRefusal* why = nullptr) {
  if (!data || length < 2 || Read16(data) != 0x4D42) return Refuse(why, kBmpNotBmp);
  if (length < 26) return Refuse(why, kBmpTruncated);
  if (Read16(data + 6) != 0 || Read16(data + 8) != 0) return Refuse(why, kBmpNotBmp);
  std::memset(layout, 0, sizeof(*layout));
  uint32_t header_size = Read32(data + 14);
  int64_t height = 0;
  int32_t entry_size = 4;
  uint32_t colors_used = 0;
  if (header_size == 12) {
    // OS/2 core header: 16-bit sides, bottom-up, uncompressed, 3-byte palette.
    layout->width = static_cast<int32_t>(Read16(data + 18));
    height = Read16(data + 20);
    if (Read16(data + 22) != 1) return Refuse(why, kBmpUnsupported);
    layout->bits = static_cast<int32_t>(Read16(data + 24));
    entry_size = 3;
  } else if (header_size == 40 || header_size == 52 || header_size == 56 || header_size == 108 || header_size == 124) {
    if (length < 54) return Refuse(why, kBmpTruncated);
    layout->width = static_cast<int32_t>(Read32(data + 18));
    height = static_cast<int32_t>(Read32(data + 22));
    if (Read16(data + 26) != 1) return Refuse(why, kBmpUnsupported);
    layout->bits = static_cast<int32_t>(Read16(data + 28));
    layout->compression = Read32(data + 30);
    colors_used = Read32(data + 46);
  } else {
    return Refuse(why, kBmpUnsupported);
  }
  if (length < 14 + static_cast<int64_t>(header_size)) return Refuse(why, kBmpTruncated);
  if (height < 0) {
    layout->top_down = 1;
    height = -height;
  }
  if (layout->width <= 0 || height <= 0 || height > 0x7FFFFFFF) return Refuse(why, kBmpUnsupported);
  layout->height = static_cast<int32_t>(height);
  if (static_cast<int64_t>(layout->width) * layout->height > kImageDecoderMaxPixels) return Refuse(why, kBmpTooLarge);

  // Bit depth and compression must agree; RLE files are always bottom-up.
  int32_t bits = layout->bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Refuse(why, kBmpUnsupported);
  switch (layout->compression) {
    case kBiRgb:
      break;
    case kBiRle8:
      if (bits != 8 || layout->top_down) return Refuse(why, kBmpUnsupported);
      break;
    case kBiRle4:
      if (bits != 4 || layout->top_down) return Refuse(why, kBmpUnsupported);
      break;
    case kBiBitfields:
      if (bits != 16 && bits != 32) return Refuse(why, kBmpUnsupported);
      break;
    default:
      return Refuse(why, kBmpUnsupported);
  }
  if (header_size == 12 && bits != 1 && bits != 4 && bits != 8 && bits != 24) return Refuse(why, kBmpUnsupported);

  // Bit masks follow the 40-byte header or are part of the larger ones.
  int64_t table = 14 + static_cast<int64_t>(header_size);
  if (layout->compression == kBiBitfields) {
    if (length < 54 + 12) return Refuse(why, kBmpTruncated);
    for (int i = 0; i < 3; i++) {
      // Masks are stored R, G, B; channels are kept B, G, R.
      if (!ChannelFromMask(Read32(data + 54 + 4 * (2 - i)), bits, &layout->channel[i]))
        return Refuse(why, kBmpUnsupported);
    }
    if (header_size == 40) table += 12;
  } else if (bits == 16) {
    layout->channel[0] = {0x001F, 0, 5};
    layout->channel[1] = {0x03E0, 5, 5};
    layout->channel[2] = {0x7C00, 10, 5};
  }

  // Palette: colours used (or 2^bits), as many as the data hold up to that.
  if (bits <= 8) {
    int64_t count = 1 << bits;
    if (colors_used != 0 && colors_used < count) count = colors_used;
    if (table + count * entry_size > length) return Refuse(why, kBmpTruncated);
    layout->palette_count = static_cast<int32_t>(count);
    for (int32_t i = 0; i < layout->palette_count; i++) {
      std::memcpy(layout->palette[i], data + table + static_cast<int64_t>(i) * entry_size, 3);
    }
  }

  // Pixel data must lie inside the block; uncompressed rows must all fit.
  layout->pixel_offset = Read32(data + 10);
  if (layout->pixel_offset < 14 + static_cast<int64_t>(header_size)) return Refuse(why, kBmpUnsupported);
  if (layout->pixel_offset > length) return Refuse(why, kBmpTruncated);
  layout->row_bytes = (static_cast<int64_t>(layout->width) * bits + 31) / 32 * 4;
  if (layout->compression == kBiRgb || layout->compression == kBiBitfields) {
    if (layout->pixel_offset + layout->row_bytes * layout->height > length) return Refuse(why, kBmpTruncated);
  }
  return true;
}

// Destination row of file row r (file rows run bottom-up unless top-down).
uint8_t* DestinationRow(const BmpLayout& layout, uint8_t* buffer, int32_t pitch, int32_t flags, int32_t r) {
  int32_t top_index = layout.top_down ? r : layout.height - 1 - r;
  // Two bottom-up orders cancel out. With height 3, row 0 of a bottom-up file has top index 2; it
  // goes to memory row 0 with the flag and to row 2 without it.
  int32_t memory_row = (flags & kImageRowsBottomUp) ? layout.height - 1 - top_index : top_index;
  return buffer + static_cast<int64_t>(memory_row) * pitch;
}

void ConvertRow(const BmpLayout& layout, const uint8_t* source, uint8_t* out) {
  int32_t width = layout.width;
  switch (layout.bits) {
    case 1:
    case 4:
    case 8: {
      int32_t bits = layout.bits;
      int32_t per_byte = 8 / bits;
      uint32_t mask = (1u << bits) - 1;
      for (int32_t x = 0; x < width; x++) {
        uint32_t byte = source[x / per_byte];
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        uint32_t index = (byte >> (8 - bits * (x % per_byte + 1))) & mask;
        std::memcpy(out + 3 * x, layout.palette[index], 3);
      }
      break;
    }
    case 24:
      std::memcpy(out, source, static_cast<size_t>(width) * 3);
      break;
    case 16:
    case 32: {
      int32_t size = layout.bits / 8;
      // ParseBmp sets no channel masks for this format, so ChannelValue would return black; the
      // first three bytes already are B, G, R.
      bool plain32 = layout.bits == 32 && layout.compression == kBiRgb;
      for (int32_t x = 0; x < width; x++) {
        const uint8_t* p = source + x * size;
        if (plain32) {
          std::memcpy(out + 3 * x, p, 3);
          continue;
        }
        uint32_t pixel = size == 2 ? Read16(p) : Read32(p);
        for (int i = 0; i < 3; i++) out[3 * x + i] = ChannelValue(layout.channel[i], pixel);
      }
      break;
    }
  }
}

// Run-length data: runs, absolute runs, end of line, end of picture and
// position deltas. Pixels a run or delta skips stay black; runs past the
// right edge are clipped.
int32_t DecodeRle(const BmpLayout& layout, const uint8_t* data, int32_t length, uint8_t* buffer, int32_t pitch,
                  int32_t flags) {
  int32_t width = layout.width;
  int32_t height = layout.height;
  bool four = layout.compression == kBiRle4;
  int64_t pos = layout.pixel_offset;
  int32_t x = 0;
  int32_t y = 0;  // file row, bottom first
  auto put = [&](uint32_t index) {
    if (x < width && y < height)
      std::memcpy(DestinationRow(layout, buffer, pitch, flags, y) + 3 * x, layout.palette[index], 3);
    // Stopping at the width makes the rest of an overlong run harmless; it does not wrap to the
    // next row.
    if (x < width) x++;
  };
  for (int32_t r = 0; r < height; r++)
    std::memset(DestinationRow(layout, buffer, pitch, flags, r), 0, static_cast<size_t>(width) * 3);
  // Filling the last row does not end the loop; an end of line, an end of picture or a delta past
  // the top does. Data that stop before that return 0, with the rows decoded so far left in the
  // buffer.
  while (y < height) {
    if (pos + 2 > length) return 0;
    uint32_t count = data[pos];
    uint32_t value = data[pos + 1];
    pos += 2;
    if (count > 0) {
      // A 4-bit run alternates the two halves of its byte, high half first: count 5 with 0x12
      // writes 1, 2, 1, 2, 1.
      for (uint32_t i = 0; i < count; i++) put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
    } else if (value == 0) {
      x = 0;
      y++;
    } else if (value == 1) {
      return 1;
    } else if (value == 2) {
      if (pos + 2 > length) return 0;
      int32_t dx = data[pos];
      y += data[pos + 1];
      pos += 2;
      // The clamp keeps x within the row; a delta that moves y past the last row ends the loop
      // with success.
      x = x + dx < width ? x + dx : width;
    } else {
      int64_t bytes = four ? (value + 1) / 2 : value;
      // Absolute runs are padded to an even length: 5 pixels of 4 bits take 3 bytes and occupy 4.
      bytes += bytes & 1;
      if (pos + bytes > length) return 0;
      for (uint32_t i = 0; i < value; i++) {
        uint32_t byte = data[pos + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? byte & 15 : byte >> 4) : byte);
      }
      pos += bytes;
    }
  }
  return 1;
}

// A "BM" file this decoder refuses says why; other data are not its to judge.
int32_t BmpCheck(ImageDecoderState* state) {
  BmpLayout layout;
  BmpRefusal why = kBmpNotBmp;
  if (!ParseBmp(state->data, state->length, &layout, &why)) {
    if (why == kBmpNotBmp) return 0;
    state->recognised = 1;
    if (why == kBmpTruncated)
      return RuntimeFail("BMP data truncated: %d bytes do not hold the headers, colour table and rows they describe",
                         state->length);
    if (why == kBmpTooLarge)
      return RuntimeFail("BMP picture of %d x %d pixels is larger than the limit of %lld pixels", layout.width,
                         layout.height, static_cast<long long>(kImageDecoderMaxPixels));
    return RuntimeFail("BMP data with a header, bit depth or compression this decoder does not read");
  }
  state->width = layout.width;
  state->height = layout.height;
  state->depth = 24;
  state->bmp.data = state->data;
  return 1;
}

int32_t BmpDecode(ImageDecoderState* state, void* buffer, int32_t pitch, int32_t flags) {
  BmpLayout layout;
  if (!ParseBmp(state->bmp.data, state->length, &layout)) return 0;
  // The product is taken in 64 bits so a large width cannot wrap. Bottom-up output is requested
  // through the flag, not through a negative pitch.
  if (pitch < 0 || pitch < static_cast<int64_t>(layout.width) * 3) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (layout.compression == kBiRle8 || layout.compression == kBiRle4) {
    return DecodeRle(layout, state->bmp.data, state->length, out, pitch, flags);
  }
  const uint8_t* rows = state->bmp.data + layout.pixel_offset;
  for (int32_t r = 0; r < layout.height; r++) {
    ConvertRow(layout, rows + r * layout.row_bytes, DestinationRow(layout, out, pitch, flags, r));
  }
  return 1;
}

// Checking and decoding allocate nothing, so there is nothing to release.
void BmpCleanup(ImageDecoderState*) {}

const ImageDecoderPlugin g_bmp_plugin = {BmpCheck, BmpDecode, BmpCleanup};
bool g_bmp_registered;

}  // namespace

const ImageDecoderPlugin* BmpDecoderPlugin() { return &g_bmp_plugin; }

void BmpDecoderRegister() {
  if (g_bmp_registered) return;
  // The flag is set only on success, so a failed registration can be tried again.
  g_bmp_registered = ImageDecoderRegister(&g_bmp_plugin) != 0;
}
