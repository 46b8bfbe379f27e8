// Row kernels of the pixel-buffer backend: n > 0 consecutive pixels of a row
// through one basic operation, sixteen or four pixels at a time with SSE2, the
// 4-byte blend with AVX2 where the processor has it, and over mixed alphas
// with AVX-512 byte lookups where it has those (chosen once, at start). Each
// leaves every pixel exactly as the per-pixel operation would.
//
// Start-up: none; plain computation on the pixel memory.
#pragma once

#include <cstdint>

// Colour components: the plain channels, or channel * alpha in the blends;
// alpha and 255 - alpha.
struct PixelInk {
  uint32_t r;  // red, times alpha in the blends
  uint32_t g;  // green, likewise
  uint32_t b;  // blue, likewise
  uint32_t a;  // alpha
  uint32_t i;  // 255 - alpha
};

// Exact x / 255 for x < 65536.
inline uint32_t PixelDiv255(uint32_t x) { return (x * 0x8081u) >> 23; }

// The 4-byte blend of premultiplied components over one pixel.
inline void PixelBlend4(uint8_t* px, const PixelInk& k, bool update_alpha) {
  if (k.a == 0) return;
  uint32_t ad = px[3];
  if (ad == 0) {
    px[0] = static_cast<uint8_t>(k.b / k.a);
    px[1] = static_cast<uint8_t>(k.g / k.a);
    px[2] = static_cast<uint8_t>(k.r / k.a);
  } else {
    uint32_t m = k.i * ad;
    uint32_t d = m + k.a * 255;
    px[0] = static_cast<uint8_t>((px[0] * m + k.b * 255) / d);
    px[1] = static_cast<uint8_t>((px[1] * m + k.g * 255) / d);
    px[2] = static_cast<uint8_t>((px[2] * m + k.r * 255) / d);
  }
  if (update_alpha) px[3] = static_cast<uint8_t>(PixelDiv255(ad * k.i + k.a * 255));
}

// The 3-byte blend of premultiplied components over one pixel.
inline void PixelBlend3(uint8_t* px, const PixelInk& k) {
  px[0] = static_cast<uint8_t>(PixelDiv255(px[0] * k.i + k.b));
  px[1] = static_cast<uint8_t>(PixelDiv255(px[1] * k.i + k.g));
  px[2] = static_cast<uint8_t>(PixelDiv255(px[2] * k.i + k.r));
}

// 4-byte pixels: out = ((in & keep) | set) ^ flip.
void PixelRowMask4(uint8_t* px, int32_t n, uint32_t keep, uint32_t set, uint32_t flip);
// 4-byte pixels := value.
void PixelRowFill4(uint8_t* px, int32_t n, uint32_t value);
// 3-byte pixels := the low three bytes of rgb.
void PixelRowFill3(uint8_t* px, int32_t n, uint32_t rgb);
// The kernels' paths, narrowest first; each processor takes its widest.
constexpr int32_t kPixelRowsSse2 = 0;    // every x86 processor
constexpr int32_t kPixelRowsAvx2 = 1;    // 256-bit vectors
constexpr int32_t kPixelRowsAvx512 = 2;  // AVX-512BW and VBMI: the 4-byte blend's weights looked up in registers
// The path the kernels take now: the processor's widest within the limit.
int32_t PixelRowsPath();

// PixelBlend4 along the row; nothing when k.a is 0.
void PixelRowBlend4(uint8_t* px, int32_t n, const PixelInk& k, bool update_alpha);
// PixelRowBlend4 on rows rows of n pixels, each pitch bytes after the one
// before (pitch may be negative). The same bytes as one call per row, but
// the weights of the ink are made once for all of them.
void PixelRowsBlend4(uint8_t* px, intptr_t pitch, int32_t n, int32_t rows, const PixelInk& k, bool update_alpha);
// PixelBlend3 along the row.
void PixelRowBlend3(uint8_t* px, int32_t n, const PixelInk& k);
