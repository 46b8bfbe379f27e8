#include "drawing/pixel_buffer.h"

#include <emmintrin.h>

#include "core/heap.h"
#include "drawing/fill_area.h"
#include "drawing/pixel_shapes.h"

namespace {

PixelBufferContext* Pb(DrawingContext* c) { return reinterpret_cast<PixelBufferContext*>(c); }

// Colour components: plain channels or channel * alpha, with alpha and 255 - alpha.
struct Ink {
  uint32_t r, g, b, a, i;
};

Ink MakeInk(uint32_t v, bool premultiply) {
  uint32_t a = v >> 24;
  uint32_t m = premultiply ? a : 1;
  return {(v & 0xFF) * m, ((v >> 8) & 0xFF) * m, ((v >> 16) & 0xFF) * m, a, 255 - a};
}

Ink FrontInk(const PixelBufferContext* p) {
  return {static_cast<uint32_t>(p->front_red), static_cast<uint32_t>(p->front_green),
          static_cast<uint32_t>(p->front_blue), static_cast<uint32_t>(p->front_alpha),
          static_cast<uint32_t>(p->front_inverse_alpha)};
}

// Exact x / 255 for x < 65536.
inline uint32_t Div255(uint32_t x) { return (x * 0x8081u) >> 23; }

// The per-pixel operations after the mode has been resolved.
enum class Op { kGeneric, kXor, kAll, kAlpha, kBlend4, kBlendKeep4, kBlend3, kCopy, kNone };

Op BasicOp(const PixelBufferContext* p) {
  int32_t m = p->mode_flags;
  bool four = p->bytes_per_pixel == 4;
  if (m & kPixelModeXor) return Op::kXor;
  if ((m & kPixelModeAllChannels) && four) return Op::kAll;
  if (m & kPixelModeAlphaOnly) return four ? Op::kAlpha : Op::kNone;
  if (m & (kPixelModeBlend | kPixelModeBlendKeepAlpha)) {
    if (!four) return Op::kBlend3;
    return (m & kPixelModeBlend) ? Op::kBlend4 : Op::kBlendKeep4;
  }
  return Op::kCopy;
}

Op CurrentOp(const PixelBufferContext* p) { return (p->gradient_on || p->custom_on) ? Op::kGeneric : BasicOp(p); }

// 4-byte blend of premultiplied components over the pixel.
inline void Blend4(uint8_t* px, const Ink& k, bool update_alpha) {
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
  if (update_alpha) px[3] = static_cast<uint8_t>(Div255(ad * k.i + k.a * 255));
}

inline void Blend3(uint8_t* px, const Ink& k) {
  px[0] = static_cast<uint8_t>(Div255(px[0] * k.i + k.b));
  px[1] = static_cast<uint8_t>(Div255(px[1] * k.i + k.g));
  px[2] = static_cast<uint8_t>(Div255(px[2] * k.i + k.r));
}

template <Op O>
inline void ApplyOp(uint8_t* px, const Ink& k) {
  if constexpr (O == Op::kXor) {
    px[0] ^= static_cast<uint8_t>(k.b);
    px[1] ^= static_cast<uint8_t>(k.g);
    px[2] ^= static_cast<uint8_t>(k.r);
  } else if constexpr (O == Op::kAll || O == Op::kCopy) {
    px[0] = static_cast<uint8_t>(k.b);
    px[1] = static_cast<uint8_t>(k.g);
    px[2] = static_cast<uint8_t>(k.r);
    if constexpr (O == Op::kAll) px[3] = static_cast<uint8_t>(k.a);
  } else if constexpr (O == Op::kAlpha) {
    px[3] = static_cast<uint8_t>(k.a);
  } else if constexpr (O == Op::kBlend4 || O == Op::kBlendKeep4) {
    Blend4(px, k, O == Op::kBlend4);
  } else if constexpr (O == Op::kBlend3) {
    Blend3(px, k);
  }
}

void ApplyBasic(Op op, uint8_t* px, const Ink& k) {
  switch (op) {
    case Op::kXor:
      return ApplyOp<Op::kXor>(px, k);
    case Op::kAll:
      return ApplyOp<Op::kAll>(px, k);
    case Op::kAlpha:
      return ApplyOp<Op::kAlpha>(px, k);
    case Op::kBlend4:
      return ApplyOp<Op::kBlend4>(px, k);
    case Op::kBlendKeep4:
      return ApplyOp<Op::kBlendKeep4>(px, k);
    case Op::kBlend3:
      return ApplyOp<Op::kBlend3>(px, k);
    case Op::kCopy:
      return ApplyOp<Op::kCopy>(px, k);
    default:
      return;
  }
}

// Gradient colour of (x, y): between back and front colour, or along the stops.
uint32_t Mix(uint32_t from, uint32_t to, float f) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float a = static_cast<float>((from >> shift) & 0xFF), b = static_cast<float>((to >> shift) & 0xFF);
    float v = f * b + (1.0f - f) * a;
    uint32_t n = v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<uint32_t>(v);
    out |= n << shift;
  }
  return out;
}

uint32_t StopColor(const PixelGradientStop* s) {
  auto ch = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return ch(s->red) | ch(s->green) << 8 | ch(s->blue) << 16 | ch(s->alpha) << 24;
}

uint32_t GradientColor(PixelBufferContext* p, int32_t x, int32_t y) {
  float t = p->gradient ? p->gradient(&p->common, x, y) : 1.0f;
  if (!(t >= 0.0f)) t = 0.0f;  // also NaN
  if (t > 1.0f) t = 1.0f;
  uint32_t front = p->common.last_front_color, back = p->common.last_back_color;
  // The back colour stands before the first stop, the front colour after the last.
  float from_pos = 0.0f;
  uint32_t from = back;
  for (const PixelGradientStop* s = p->gradient_stops; s; s = s->next) {
    if (t <= s->position) {
      float span = s->position - from_pos;
      return span > 0.0f ? Mix(from, StopColor(s), (t - from_pos) / span) : StopColor(s);
    }
    from_pos = s->position;
    from = StopColor(s);
  }
  float span = 1.0f - from_pos;
  return span > 0.0f ? Mix(from, front, (t - from_pos) / span) : front;
}

uint32_t ReadColor(const uint8_t* px, int32_t bpp) {
  uint32_t a = bpp == 4 ? px[3] : 255u;
  return px[2] | static_cast<uint32_t>(px[1]) << 8 | static_cast<uint32_t>(px[0]) << 16 | a << 24;
}

// --- slots --------------------------------------------------------------

float GradientDefault(DrawingContext*, int32_t, int32_t) { return 1.0f; }
uint32_t CustomDefault(int32_t, int32_t, uint32_t, uint32_t target) { return target; }
uint8_t* BufferAddressSlot(DrawingContext* c) { return Pb(c)->buffer; }
int32_t BufferPitchSlot(DrawingContext* c) { return Pb(c)->pitch; }
int32_t BufferFormatSlot(DrawingContext* c) { return Pb(c)->pixel_format; }

template <Op O>
void PlotSlot(DrawingContext* c, int32_t x, int32_t y) {
  PixelBufferContext* p = Pb(c);
  ApplyOp<O>(PixelBufferAddress(p, x, y), FrontInk(p));
}

template <Op O>
void PlotColorSlot(DrawingContext* c, int32_t x, int32_t y, uint32_t v) {
  PixelBufferContext* p = Pb(c);
  constexpr bool kBlend = O == Op::kBlend4 || O == Op::kBlendKeep4 || O == Op::kBlend3;
  ApplyOp<O>(PixelBufferAddress(p, x, y), MakeInk(v, kBlend));
}

void PlotNothing(DrawingContext*, int32_t, int32_t) {}
void PlotColorNothing(DrawingContext*, int32_t, int32_t, uint32_t) {}

void PlotColorGeneric(DrawingContext* c, int32_t x, int32_t y, uint32_t v) {
  c->last_front_color = v;
  PixelBufferPlot(c, x, y);
}

uint32_t PointFull(DrawingContext* c, int32_t x, int32_t y) { return ReadColor(PixelBufferAddress(Pb(c), x, y), 4); }

uint32_t PointColor(DrawingContext* c, int32_t x, int32_t y) {
  const uint8_t* px = PixelBufferAddress(Pb(c), x, y);
  return px[2] | static_cast<uint32_t>(px[1]) << 8 | static_cast<uint32_t>(px[0]) << 16;
}

// --- runs ---------------------------------------------------------------

template <Op O>
void RunScalar(uint8_t* px, int32_t n, intptr_t step, const Ink& k) {
  for (int32_t i = 0; i < n; i++, px += step) ApplyOp<O>(px, k);
}

// Four pixels at a time: out = ((in & keep) | set) ^ flip.
void RowMask4(uint8_t* px, int32_t n, uint32_t keep, uint32_t set, uint32_t flip) {
  const __m128i k = _mm_set1_epi32(static_cast<int32_t>(keep));
  const __m128i s = _mm_set1_epi32(static_cast<int32_t>(set));
  const __m128i f = _mm_set1_epi32(static_cast<int32_t>(flip));
  int32_t i = 0;
  for (; i + 4 <= n; i += 4, px += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
    v = _mm_xor_si128(_mm_or_si128(_mm_and_si128(v, k), s), f);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px), v);
  }
  for (; i < n; i++, px += 4) {
    uint32_t v = static_cast<uint32_t>(px[0]) | static_cast<uint32_t>(px[1]) << 8 | static_cast<uint32_t>(px[2]) << 16 |
                 static_cast<uint32_t>(px[3]) << 24;
    v = ((v & keep) | set) ^ flip;
    px[0] = static_cast<uint8_t>(v);
    px[1] = static_cast<uint8_t>(v >> 8);
    px[2] = static_cast<uint8_t>(v >> 16);
    px[3] = static_cast<uint8_t>(v >> 24);
  }
}

void RowFill4(uint8_t* px, int32_t n, uint32_t value) {
  const __m128i s = _mm_set1_epi32(static_cast<int32_t>(value));
  int32_t i = 0;
  // Align the stores to 16 bytes when the row allows it.
  while (i < n && (reinterpret_cast<uintptr_t>(px) & 15) != 0) {
    px[0] = static_cast<uint8_t>(value);
    px[1] = static_cast<uint8_t>(value >> 8);
    px[2] = static_cast<uint8_t>(value >> 16);
    px[3] = static_cast<uint8_t>(value >> 24);
    i++, px += 4;
  }
  for (; i + 32 <= n; i += 32, px += 128) {
    auto* q = reinterpret_cast<__m128i*>(px);
    for (int j = 0; j < 8; j++) _mm_store_si128(q + j, s);
  }
  for (; i + 4 <= n; i += 4, px += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(px), s);
  for (; i < n; i++, px += 4) {
    px[0] = static_cast<uint8_t>(value);
    px[1] = static_cast<uint8_t>(value >> 8);
    px[2] = static_cast<uint8_t>(value >> 16);
    px[3] = static_cast<uint8_t>(value >> 24);
  }
}

// 4-byte blend of a span. Opaque destinations reduce to (d * I + K) / 255.
// Other destination alphas use, per channel, q = min(c, d) + (e * W >> 24)
// with e = |c - d| and W = ceil(X * 2^24 / D), X = 255A when c >= d, else
// I * Ad: exact because e * D < 2^24. Runs of sixteen pixels that share one
// alpha go through vector kernels; other pixels one at a time.
struct Blend4Span {
  Ink k;
  bool update_alpha;
  uint32_t plain[3];  // the colour's blue, green, red
  // Multipliers per destination alpha, made on first use.
  uint32_t known[8];
  uint32_t w[256][2];
  uint32_t alpha[256];
};

inline short S16(uint32_t v) { return static_cast<short>(static_cast<uint16_t>(v)); }

const uint32_t* Blend4Entry(Blend4Span& s, uint32_t ad) {
  if (!(s.known[ad >> 5] >> (ad & 31) & 1)) {
    uint32_t m = s.k.i * ad, big = 255 * s.k.a, d = m + big;
    s.w[ad][0] = static_cast<uint32_t>(((static_cast<uint64_t>(big) << 24) + d - 1) / d);
    s.w[ad][1] = static_cast<uint32_t>(((static_cast<uint64_t>(m) << 24) + d - 1) / d);
    s.alpha[ad] = s.update_alpha ? Div255(d) : ad;
    s.known[ad >> 5] |= 1u << (ad & 31);
  }
  return s.w[ad];
}

void Blend4One(Blend4Span& s, uint8_t* q) {
  uint32_t ad = q[3];
  if (ad == 255) {
    q[0] = static_cast<uint8_t>(Div255(q[0] * s.k.i + s.k.b));
    q[1] = static_cast<uint8_t>(Div255(q[1] * s.k.i + s.k.g));
    q[2] = static_cast<uint8_t>(Div255(q[2] * s.k.i + s.k.r));
    return;
  }
  const uint32_t* w = Blend4Entry(s, ad);
  for (int c = 0; c < 3; c++) {  // without branches: the sign of c - d is random
    uint32_t d = q[c], ch = s.plain[c];
    uint32_t lo = d < ch ? d : ch, hi = d < ch ? ch : d;
    q[c] = static_cast<uint8_t>(lo + ((hi - lo) * w[d > ch] >> 24));
  }
  q[3] = static_cast<uint8_t>(s.alpha[ad]);
}

inline bool SameAlpha(__m128i v0, __m128i v1, __m128i v2, __m128i v3, __m128i av) {
  const __m128i amask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  __m128i diff = _mm_or_si128(_mm_or_si128(_mm_xor_si128(v0, av), _mm_xor_si128(v1, av)),
                              _mm_or_si128(_mm_xor_si128(v2, av), _mm_xor_si128(v3, av)));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(diff, amask), _mm_setzero_si128())) == 0xFFFF;
}

// Blocks of sixteen opaque pixels from px; returns the pixels blended.
int32_t Blend4Opaque(const Blend4Span& s, uint8_t* px, int32_t n) {
  const uint32_t a = s.k.a;
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const __m128i kop = _mm_set_epi16(S16(255 * a), S16(s.k.r), S16(s.k.g), S16(s.k.b), S16(255 * a), S16(s.k.r),
                                    S16(s.k.g), S16(s.k.b));  // the alpha lanes come out 255
  const __m128i iv = _mm_set1_epi16(S16(s.k.i));
  const __m128i div = _mm_set1_epi16(S16(0x8081));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16, px += 64) {
    auto* q = reinterpret_cast<__m128i*>(px);
    __m128i v[4] = {_mm_loadu_si128(q), _mm_loadu_si128(q + 1), _mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)};
    __m128i all = _mm_and_si128(_mm_and_si128(v[0], v[1]), _mm_and_si128(v[2], v[3]));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, opaque), opaque)) != 0xFFFF) break;
    for (int j = 0; j < 4; j++) {
      __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v[j], zero), iv), kop);
      __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v[j], zero), iv), kop);
      lo = _mm_srli_epi16(_mm_mulhi_epu16(lo, div), 7);
      hi = _mm_srli_epi16(_mm_mulhi_epu16(hi, div), 7);
      _mm_storeu_si128(q + j, _mm_packus_epi16(lo, hi));
    }
  }
  return i;
}

// Blocks of sixteen pixels of destination alpha ad (not 255); returns the pixels blended.
int32_t Blend4Alpha(Blend4Span& s, uint8_t* px, int32_t n, uint32_t ad) {
  const uint32_t* w = Blend4Entry(s, ad);
  const __m128i zero = _mm_setzero_si128();
  const __m128i rgbmask = _mm_set1_epi32(0x00FFFFFF);
  const __m128i av = _mm_set1_epi32(static_cast<int32_t>(ad << 24));
  const __m128i aout = _mm_set1_epi32(static_cast<int32_t>(s.alpha[ad] << 24));
  const __m128i chv = _mm_set1_epi32(static_cast<int32_t>(s.plain[0] | s.plain[1] << 8 | s.plain[2] << 16));
  const __m128i wmh = _mm_set1_epi16(S16(w[1] >> 16)), wml = _mm_set1_epi16(S16(w[1] & 0xFFFF));
  const __m128i dh = _mm_xor_si128(wmh, _mm_set1_epi16(S16(w[0] >> 16)));
  const __m128i dl = _mm_xor_si128(wml, _mm_set1_epi16(S16(w[0] & 0xFFFF)));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16, px += 64) {
    auto* q = reinterpret_cast<__m128i*>(px);
    __m128i v[4] = {_mm_loadu_si128(q), _mm_loadu_si128(q + 1), _mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)};
    if (!SameAlpha(v[0], v[1], v[2], v[3], av)) break;
    for (int j = 0; j < 4; j++) {
      __m128i mn = _mm_min_epu8(chv, v[j]);
      __m128i e = _mm_sub_epi8(_mm_max_epu8(chv, v[j]), mn);
      __m128i ge = _mm_cmpeq_epi8(mn, v[j]);  // c >= d
      __m128i glo = _mm_unpacklo_epi8(ge, ge), ghi = _mm_unpackhi_epi8(ge, ge);
      __m128i elo = _mm_unpacklo_epi8(e, zero), ehi = _mm_unpackhi_epi8(e, zero);
      __m128i hlo = _mm_xor_si128(wmh, _mm_and_si128(dh, glo)), hhi = _mm_xor_si128(wmh, _mm_and_si128(dh, ghi));
      __m128i llo = _mm_xor_si128(wml, _mm_and_si128(dl, glo)), lhi = _mm_xor_si128(wml, _mm_and_si128(dl, ghi));
      __m128i tlo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(elo, hlo), _mm_mulhi_epu16(elo, llo)), 8);
      __m128i thi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(ehi, hhi), _mm_mulhi_epu16(ehi, lhi)), 8);
      __m128i r = _mm_add_epi8(mn, _mm_packus_epi16(tlo, thi));
      _mm_storeu_si128(q + j, _mm_or_si128(_mm_and_si128(r, rgbmask), aout));
    }
  }
  return i;
}

void RowBlend4(uint8_t* px, int32_t n, const Ink& k, bool update_alpha) {
  if (k.a == 0) return;
  Blend4Span s;
  s.k = k;
  s.update_alpha = update_alpha;
  s.plain[0] = k.b / k.a, s.plain[1] = k.g / k.a, s.plain[2] = k.r / k.a;
  for (uint32_t& bits : s.known) bits = 0;
  int32_t i = 0;
  while (i < n) {
    int32_t done = 0;
    if (n - i >= 16) {
      uint32_t ad = px[3];
      done = ad == 255 ? Blend4Opaque(s, px, n - i) : Blend4Alpha(s, px, n - i, ad);
    }
    if (done == 0) {
      // A block of mixed alphas, or the tail.
      int32_t m = n - i < 16 ? n - i : 16;
      for (int32_t j = 0; j < m; j++) Blend4One(s, px + 4 * j);
      done = m;
    }
    i += done, px += 4 * static_cast<intptr_t>(done);
  }
}

// 3-byte copy: every byte is written, sixteen pixels per three stores.
void RowFill3(uint8_t* px, int32_t n, uint32_t rgb) {
  const auto b0 = static_cast<uint8_t>(rgb), b1 = static_cast<uint8_t>(rgb >> 8), b2 = static_cast<uint8_t>(rgb >> 16);
  int32_t i = 0;
  if (n >= 16) {
    uint8_t bytes[48];
    for (int j = 0; j < 48; j += 3) bytes[j] = b0, bytes[j + 1] = b1, bytes[j + 2] = b2;
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
    const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 32));
    for (; i + 16 <= n; i += 16, px += 48) {
      auto* q = reinterpret_cast<__m128i*>(px);
      _mm_storeu_si128(q, p0);
      _mm_storeu_si128(q + 1, p1);
      _mm_storeu_si128(q + 2, p2);
    }
  }
  for (; i < n; i++, px += 3) px[0] = b0, px[1] = b1, px[2] = b2;
}

void RowBlend3(uint8_t* px, int32_t n, const Ink& k) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i iv = _mm_set1_epi16(static_cast<short>(k.i));
  const __m128i div = _mm_set1_epi16(static_cast<short>(static_cast<uint16_t>(0x8081)));
  // The components repeat every three bytes: three 16-byte phases of 8 + 8 lanes.
  uint16_t lanes[48];
  for (int j = 0; j < 48; j++) lanes[j] = static_cast<uint16_t>(j % 3 == 0 ? k.b : j % 3 == 1 ? k.g : k.r);
  __m128i kv[6];
  for (int j = 0; j < 6; j++) kv[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 8 * j));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    for (int j = 0; j < 3; j++, px += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
      __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), iv), kv[2 * j]);
      __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), iv), kv[2 * j + 1]);
      lo = _mm_srli_epi16(_mm_mulhi_epu16(lo, div), 7);
      hi = _mm_srli_epi16(_mm_mulhi_epu16(hi, div), 7);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(px), _mm_packus_epi16(lo, hi));
    }
  }
  RunScalar<Op::kBlend3>(px, n - i, 3, k);
}

}  // namespace

// --- runs ---------------------------------------------------------------

void PixelBufferRunH(PixelBufferContext* p, int32_t x, int32_t y, int32_t n) {
  uint8_t* px = PixelBufferAddress(p, x, y);
  const Ink k = FrontInk(p);
  const uint32_t rgb = (k.b & 0xFF) | (k.g & 0xFF) << 8 | (k.r & 0xFF) << 16;
  const bool four = p->bytes_per_pixel == 4;
  switch (CurrentOp(p)) {
    case Op::kGeneric:
      for (int32_t i = 0; i < n; i++) PixelBufferApply(&p->common, x + i, y, px + i * p->bytes_per_pixel);
      return;
    case Op::kXor:
      if (four) return RowMask4(px, n, 0xFFFFFFFFu, 0, rgb);
      return RunScalar<Op::kXor>(px, n, 3, k);
    case Op::kAll:
      return RowFill4(px, n, rgb | (k.a & 0xFF) << 24);
    case Op::kAlpha:
      return RowMask4(px, n, 0x00FFFFFFu, (k.a & 0xFF) << 24, 0);
    case Op::kBlend4:
      return RowBlend4(px, n, k, true);
    case Op::kBlendKeep4:
      return RowBlend4(px, n, k, false);
    case Op::kBlend3:
      return RowBlend3(px, n, k);
    case Op::kCopy:
      if (four) return RowMask4(px, n, 0xFF000000u, rgb, 0);
      return RowFill3(px, n, rgb);
    case Op::kNone:
      return;
  }
}

void PixelBufferRunV(PixelBufferContext* p, int32_t x, int32_t y, int32_t n) {
  uint8_t* px = PixelBufferAddress(p, x, y);
  const intptr_t step = -static_cast<intptr_t>(p->pitch);
  const Ink k = FrontInk(p);
  switch (CurrentOp(p)) {
    case Op::kGeneric:
      for (int32_t i = 0; i < n; i++) PixelBufferApply(&p->common, x, y + i, px + i * step);
      return;
    case Op::kXor:
      return RunScalar<Op::kXor>(px, n, step, k);
    case Op::kAll:
      return RunScalar<Op::kAll>(px, n, step, k);
    case Op::kAlpha:
      return RunScalar<Op::kAlpha>(px, n, step, k);
    case Op::kBlend4:
      return RunScalar<Op::kBlend4>(px, n, step, k);
    case Op::kBlendKeep4:
      return RunScalar<Op::kBlendKeep4>(px, n, step, k);
    case Op::kBlend3:
      return RunScalar<Op::kBlend3>(px, n, step, k);
    case Op::kCopy:
      return RunScalar<Op::kCopy>(px, n, step, k);
    case Op::kNone:
      return;
  }
}

namespace {

template <class Put>
void Midpoint(PixelBufferContext* p, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Put put) {
  const intptr_t bpp = p->bytes_per_pixel, pitch = p->pitch;
  int32_t adx = x2 > x1 ? x2 - x1 : x1 - x2, ady = y2 > y1 ? y2 - y1 : y1 - y2;
  if (ady <= adx) {
    if (x1 > x2) {
      int32_t t = x1;
      x1 = x2, x2 = t, t = y1, y1 = y2, y2 = t;
    }
    const int32_t ystep = y2 > y1 ? 1 : -1;
    const intptr_t astep = y2 > y1 ? -pitch : pitch;
    int32_t d = 2 * ady - adx, x = x1, y = y1;
    uint8_t* px = PixelBufferAddress(p, x, y);
    put(px, x, y);
    while (x < x2) {
      x++, px += bpp;
      if (d < 0) {
        d += 2 * ady;
      } else {
        y += ystep, px += astep;
        d += 2 * (ady - adx);
      }
      put(px, x, y);
    }
  } else {
    if (y1 > y2) {
      int32_t t = x1;
      x1 = x2, x2 = t, t = y1, y1 = y2, y2 = t;
    }
    const int32_t xstep = x2 > x1 ? 1 : -1;
    const intptr_t astep = x2 > x1 ? bpp : -bpp;
    int32_t d = 2 * adx - ady, x = x1, y = y1;
    uint8_t* px = PixelBufferAddress(p, x, y);
    put(px, x, y);
    while (y < y2) {
      y++, px -= pitch;
      if (d < 0) {
        d += 2 * adx;
      } else {
        x += xstep, px += astep;
        d += 2 * (adx - ady);
      }
      put(px, x, y);
    }
  }
}

template <Op O>
void LineOp(PixelBufferContext* p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const Ink k = FrontInk(p);
  Midpoint(p, x1, y1, x2, y2, [&k](uint8_t* px, int32_t, int32_t) { ApplyOp<O>(px, k); });
}

}  // namespace

void PixelBufferRunLine(PixelBufferContext* p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  switch (CurrentOp(p)) {
    case Op::kGeneric:
      return Midpoint(p, x1, y1, x2, y2,
                      [p](uint8_t* px, int32_t x, int32_t y) { PixelBufferApply(&p->common, x, y, px); });
    case Op::kXor:
      return LineOp<Op::kXor>(p, x1, y1, x2, y2);
    case Op::kAll:
      return LineOp<Op::kAll>(p, x1, y1, x2, y2);
    case Op::kAlpha:
      return LineOp<Op::kAlpha>(p, x1, y1, x2, y2);
    case Op::kBlend4:
      return LineOp<Op::kBlend4>(p, x1, y1, x2, y2);
    case Op::kBlendKeep4:
      return LineOp<Op::kBlendKeep4>(p, x1, y1, x2, y2);
    case Op::kBlend3:
      return LineOp<Op::kBlend3>(p, x1, y1, x2, y2);
    case Op::kCopy:
      return LineOp<Op::kCopy>(p, x1, y1, x2, y2);
    case Op::kNone:
      return;
  }
}

// --- preparation and modes ----------------------------------------------

void PixelBufferPrepare(DrawingContext* c, int32_t pixel_format) {
  PixelBufferContext* p = Pb(c);
  p->pixel_format = pixel_format | kPixelFormatBottomUp;
  p->mode_flags = 0;
  p->bytes_per_pixel = (pixel_format & 0x60) ? 4 : 3;
  c->front_color_value = 0xFFFFFFFFu;
  c->back_color_value = 0xFF000000u;
  c->last_front_color = 0;
  c->last_back_color = 0;
  c->front_color = PixelBufferSetFrontColor;
  c->back_color = PixelBufferSetBackColor;
  c->mode = PixelBufferSetMode;
  c->fill_area = PixelBufferFillArea;
  c->line = PixelBufferLine;
  c->box = PixelBufferBox;
  c->rounded_box = PixelBufferRoundedBox;
  c->ellipse = PixelBufferEllipse;
  c->buffer_address = BufferAddressSlot;
  c->buffer_pitch = BufferPitchSlot;
  c->buffer_format = BufferFormatSlot;
  p->gradient = GradientDefault;
  p->custom_filter = CustomDefault;
  PixelBufferSetMode(c, 0);
}

void PixelBufferCleanup(DrawingContext* c) {
  PixelBufferContext* p = Pb(c);
  if (p->fill_spans) BlockAllocatorDestroy(p->fill_spans);
  p->fill_spans = nullptr;
  if (p->fill_rows) MemoryFree(p->fill_rows);
  p->fill_rows = nullptr;
  while (PixelGradientStop* s = p->gradient_stops) {
    p->gradient_stops = s->next;
    MemoryFree(s);
  }
}

void PixelBufferSetFrontColor(DrawingContext* c, uint32_t color) {
  PixelBufferContext* p = Pb(c);
  Ink k = MakeInk(color, p->premultiply != 0);
  p->front_red = static_cast<int32_t>(k.r);
  p->front_green = static_cast<int32_t>(k.g);
  p->front_blue = static_cast<int32_t>(k.b);
  p->front_alpha = static_cast<int32_t>(k.a);
  p->front_inverse_alpha = static_cast<int32_t>(k.i);
}

void PixelBufferSetBackColor(DrawingContext* c, uint32_t color) {
  PixelBufferContext* p = Pb(c);
  Ink k = MakeInk(color, p->premultiply != 0);
  p->back_red = static_cast<int32_t>(k.r);
  p->back_green = static_cast<int32_t>(k.g);
  p->back_blue = static_cast<int32_t>(k.b);
  p->back_alpha = static_cast<int32_t>(k.a);
  p->back_inverse_alpha = static_cast<int32_t>(k.i);
}

void PixelBufferSetMode(DrawingContext* c, int32_t mode) {
  PixelBufferContext* p = Pb(c);
  if (mode & kPixelModeAllChannels) {
    mode &= ~(kPixelModeAlphaOnly | kPixelModeBlend | kPixelModeBlendKeepAlpha);
    if (p->bytes_per_pixel != 4) mode &= ~kPixelModeAllChannels;
  }
  p->mode_flags = mode;
  p->premultiply = ((mode & 0x30) != 0 && (mode & 0x1C2) == 0) ? 1 : 0;
  p->gradient_on = mode & kPixelModeGradient;
  p->custom_on = mode & kPixelModeCustom;

  // Plot and plot colour slots specialised for the mode.
  switch (CurrentOp(p)) {
    case Op::kGeneric:
      c->plot = PixelBufferPlot;
      c->plot_color = PlotColorGeneric;
      break;
#define SB_PLOT_CASE(op)               \
  case op:                             \
    c->plot = PlotSlot<op>;            \
    c->plot_color = PlotColorSlot<op>; \
    break;
      SB_PLOT_CASE(Op::kXor)
      SB_PLOT_CASE(Op::kAll)
      SB_PLOT_CASE(Op::kAlpha)
      SB_PLOT_CASE(Op::kBlend4)
      SB_PLOT_CASE(Op::kBlendKeep4)
      SB_PLOT_CASE(Op::kBlend3)
      SB_PLOT_CASE(Op::kCopy)
#undef SB_PLOT_CASE
    case Op::kNone:
      c->plot = PlotNothing;
      c->plot_color = PlotColorNothing;
      break;
  }
  c->point = (p->bytes_per_pixel == 4 && (mode & 0x1B8) != 0) ? PointFull : PointColor;
  PixelBufferSetFrontColor(c, c->last_front_color);
  PixelBufferSetBackColor(c, c->last_back_color);
}

// --- the per-pixel operation --------------------------------------------

void PixelBufferApply(DrawingContext* c, int32_t x, int32_t y, uint8_t* px) {
  PixelBufferContext* p = Pb(c);
  if (p->gradient_on || p->custom_on) {
    uint32_t color = p->gradient_on ? GradientColor(p, x, y) : c->last_front_color;
    if (p->custom_on) {
      uint32_t target = ReadColor(px, p->bytes_per_pixel);
      if (p->custom_filter) color = p->custom_filter(x, y, color, target);
      px[0] = static_cast<uint8_t>(color >> 16);
      px[1] = static_cast<uint8_t>(color >> 8);
      px[2] = static_cast<uint8_t>(color);
      if (p->bytes_per_pixel == 4) px[3] = static_cast<uint8_t>(color >> 24);
      return;
    }
    Ink k = MakeInk(color, (p->mode_flags & 0x30) != 0);
    p->front_alpha = static_cast<int32_t>(k.a);
    if (p->mode_flags & 0x30) p->front_inverse_alpha = static_cast<int32_t>(k.i);
    p->front_red = static_cast<int32_t>(k.r);
    p->front_green = static_cast<int32_t>(k.g);
    p->front_blue = static_cast<int32_t>(k.b);
  }
  ApplyBasic(BasicOp(p), px, FrontInk(p));
}

void PixelBufferPlot(DrawingContext* c, int32_t x, int32_t y) {
  PixelBufferApply(c, x, y, PixelBufferAddress(Pb(c), x, y));
}
