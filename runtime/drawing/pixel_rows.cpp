#include "drawing/pixel_rows.h"

#include <immintrin.h>

#include <cstring>

#include "drawing/pixel_rows_limit.h"

namespace {

inline short S16(uint32_t v) { return static_cast<short>(static_cast<uint16_t>(v)); }

inline void Store4(uint8_t* px, uint32_t v) {
  px[0] = static_cast<uint8_t>(v);
  px[1] = static_cast<uint8_t>(v >> 8);
  px[2] = static_cast<uint8_t>(v >> 16);
  px[3] = static_cast<uint8_t>(v >> 24);
}

// --- 4-byte blend ---------------------------------------------------------
//
// Opaque destinations: the new byte is (d * I + K) / 255, and for x < 65535
// x / 255 is the high half of (x + 1) * 257.
//
// Other destinations: with X = 255 * A and D = I * Ad + X the new byte
// (d * I * Ad + K * 255) / D equals d + floor(t * X / D), t = c - d, c the
// colour's channel. The quotient t * X / D is a whole number or at least 1 / D
// away from one, so for W = ceil(X * 2^24 / D) the floor of t * W / 2^24
// (t >= 0) or of t * (W - 1) / 2^24 (t < 0) is exact: the error stays below
// 255 / 2^24 < 1 / D. When no t in -255 .. -1 makes the quotient whole, W
// serves t < 0 as well. One W per destination alpha and span: made for each
// alpha of a block that shares one, or for all 256 at the first block of
// mixed alphas, which then take theirs from the table.
//
// In 16-bit lanes W = h * 2^16 + l with l signed, and bits 8-15 of
// t * h + mulhi(t, l) are the floor modulo 256, which is all an 8-bit result
// needs. The alpha lane uses the same sum with c = 255 and W = ceil(A * 2^24
// / 255), giving Ad + (255 - Ad) * A / 255, which is (Ad * I + 255 * A) / 255;
// W = 0 keeps the alpha.

constexpr int32_t kBlock = 16;               // pixels per step: four vectors
constexpr int32_t kTableLeast = 8 * kBlock;  // pixels left that pay for a whole table
constexpr int32_t kStringStoreMin = 256;     // pixels from which a row fill uses the string store

// The weights of one colour alpha for every destination alpha, made as a row
// needs them.
struct Blend4Weights {
  enum : uint8_t { kMissing, kMade, kOneWeight, kTwoWeights };
  // h and l in the lanes blue, green, red, alpha: one 16-byte load each.
  struct Entry {
    int16_t high[4];
    int16_t low[4];
  };
  alignas(16) Entry entry[256];
  uint8_t state[256];
  bool all;  // every weight made
  uint32_t x, i;
  int16_t alpha_h, alpha_l;

  Blend4Weights(uint32_t a, uint32_t inverse, bool update_alpha) : all(false), x(255 * a), i(inverse) {
    const uint32_t wa = update_alpha ? ((a << 24) + 254) / 255 : 0;
    const int32_t ha = static_cast<int32_t>((wa + 32768) >> 16);
    alpha_h = static_cast<int16_t>(ha);
    alpha_l = static_cast<int16_t>(static_cast<int32_t>(wa) - ha * 65536);
    std::memset(state, kMissing, sizeof(state));
  }

  void Make(uint32_t ad) {
    // A double quotient is off the exact one by far less than the 1 / D
    // that separates a fraction from the next whole number.
    const uint32_t d = i * ad + x;
    const double q = static_cast<double>(x) * 16777216.0 / static_cast<double>(d);
    auto w = static_cast<uint32_t>(q);
    if (static_cast<double>(w) < q) w++;
    const int32_t h = static_cast<int32_t>((w + 32768) >> 16);
    const auto l = static_cast<int16_t>(static_cast<int32_t>(w) - h * 65536);
    Entry& e = entry[ad];
    e.high[0] = e.high[1] = e.high[2] = static_cast<int16_t>(h);
    e.high[3] = alpha_h;
    e.low[0] = e.low[1] = e.low[2] = l;
    e.low[3] = alpha_l;
    state[ad] = kMade;
  }

  // Makes the weights of ad and tells whether W serves t < 0 too: t * X / D
  // is whole for some t in 1 .. 255 when D / gcd(D, X) is at most 255.
  bool OneWeight(uint32_t ad) {
    if (state[ad] < kOneWeight) {
      if (state[ad] == kMissing) Make(ad);
      const uint32_t d = i * ad + x;
      uint32_t a = d, b = x;
      while (b != 0) {
        const uint32_t r = a % b;
        a = b, b = r;
      }
      state[ad] = d / a > 255 ? kOneWeight : kTwoWeights;
    }
    return state[ad] == kOneWeight;
  }

  void MakeAll() {
    if (all) return;
    for (uint32_t ad = 0; ad < 256; ad++)
      if (state[ad] == kMissing) Make(ad);
    all = true;
  }

  // The weights of two pixels, each in its four lanes.
  __m128i High(uint32_t a0, uint32_t a1) const { return Pair(entry[a0].high, entry[a1].high); }
  __m128i Low(uint32_t a0, uint32_t a1) const { return Pair(entry[a0].low, entry[a1].low); }
  static __m128i Pair(const int16_t* first, const int16_t* second) {
    const __m128 lanes = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)));
    return _mm_castps_si128(_mm_loadh_pi(lanes, reinterpret_cast<const __m64*>(second)));
  }
};

// The colour's values of a row, and the weights of its alpha.
struct Blend4Row {
  Blend4Weights w;
  __m128i offset;   // c - 255 in each pixel's lanes, 0 for alpha
  __m128i opaque;   // K + 1 per lane, 255 * A + 1 for alpha
  __m128i inverse;  // I

  Blend4Row(const PixelInk& k, bool update_alpha) : w(k.a, k.i, update_alpha) {
    const auto b = static_cast<int32_t>(k.b / k.a) - 255, g = static_cast<int32_t>(k.g / k.a) - 255,
               r = static_cast<int32_t>(k.r / k.a) - 255;
    offset = _mm_set_epi16(0, S16(r), S16(g), S16(b), 0, S16(r), S16(g), S16(b));
    const uint32_t ka = 255 * k.a + 1;
    opaque = _mm_set_epi16(S16(ka), S16(k.r + 1), S16(k.g + 1), S16(k.b + 1), S16(ka), S16(k.r + 1), S16(k.g + 1),
                           S16(k.b + 1));
    inverse = _mm_set1_epi16(S16(k.i));
  }
};

// How the destination alphas of a block lie.
enum class BlockAlphas : uint8_t {
  kOpaque,  // every alpha 255
  kShared,  // every alpha the first one, not 255
  kMixed,   // any other
};

// The alphas of the block at px, loaded into block: a BlockSse2 or a
// BlockAvx2, whose AllAlpha(a) tells whether every alpha is a and
// AllOpaque() whether every alpha is 255. The first and the last alpha tell
// most mixed blocks at once. (Tests that returned at once rather than nested
// ones left the AVX2 loop some 6% slower over shared alphas, its registers
// spent differently.)
template <typename Block>
[[gnu::always_inline]] inline BlockAlphas ClassifyBlock(const uint8_t* px, const Block& block) {
  const uint32_t ad = px[3];
  if (ad == px[4 * kBlock - 1]) {
    if (ad == 255) {
      if (block.AllOpaque()) return BlockAlphas::kOpaque;
    } else {
      if (block.AllAlpha(ad)) return BlockAlphas::kShared;
    }
  }
  return BlockAlphas::kMixed;
}

// --- 4-byte blend, SSE2 -----------------------------------------------------

// A block in four vectors.
struct BlockSse2 {
  __m128i v[4];

  bool AllOpaque() const {
    const __m128i amask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m128i both = _mm_and_si128(_mm_and_si128(v[0], v[1]), _mm_and_si128(v[2], v[3]));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(both, amask), amask)) == 0xFFFF;
  }
  bool AllAlpha(uint32_t ad) const {
    const __m128i amask = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m128i av = _mm_set1_epi32(static_cast<int32_t>(ad << 24));
    const __m128i diff = _mm_or_si128(_mm_or_si128(_mm_xor_si128(v[0], av), _mm_xor_si128(v[1], av)),
                                      _mm_or_si128(_mm_xor_si128(v[2], av), _mm_xor_si128(v[3], av)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(diff, amask), _mm_setzero_si128())) == 0xFFFF;
  }
};

// Two pixels in 16-bit lanes, as 255 - d, with their weights h and l.
template <bool kTwoWeights>
inline __m128i BlendLanesSse2(__m128i nd, __m128i offset, __m128i h, __m128i l) {
  const __m128i t = _mm_add_epi16(nd, offset);
  // t < 0 takes W - 1. Saturating: at l = -32768 the low product is a
  // multiple of 2^15, and its floor stays where it is.
  if (kTwoWeights) l = _mm_adds_epi16(l, _mm_cmplt_epi16(t, _mm_setzero_si128()));
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, h), _mm_mulhi_epi16(t, l)), 8);
}

template <bool kTwoWeights>
inline __m128i BlendVectorSse2(__m128i v, __m128i offset, __m128i h0, __m128i l0, __m128i h1, __m128i l1) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i nv = _mm_xor_si128(v, _mm_cmpeq_epi32(zero, zero));
  const __m128i lo = BlendLanesSse2<kTwoWeights>(_mm_unpacklo_epi8(nv, zero), offset, h0, l0);
  const __m128i hi = BlendLanesSse2<kTwoWeights>(_mm_unpackhi_epi8(nv, zero), offset, h1, l1);
  return _mm_add_epi8(v, _mm_packus_epi16(lo, hi));
}

inline __m128i OpaqueLanesSse2(__m128i d, __m128i inverse, __m128i opaque) {
  const __m128i y = _mm_add_epi16(_mm_mullo_epi16(d, inverse), opaque);
  return _mm_mulhi_epu16(y, _mm_set1_epi16(257));
}

inline __m128i OpaqueVectorSse2(__m128i v, const Blend4Row& s) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = OpaqueLanesSse2(_mm_unpacklo_epi8(v, zero), s.inverse, s.opaque);
  const __m128i hi = OpaqueLanesSse2(_mm_unpackhi_epi8(v, zero), s.inverse, s.opaque);
  return _mm_packus_epi16(lo, hi);
}

// Sixteen pixels that share the destination alpha ad, not 255.
template <bool kTwoWeights>
void Blend4SameSse2(const Blend4Row& s, __m128i* q, const __m128i* v, uint32_t ad) {
  const __m128i h = s.w.High(ad, ad), l = s.w.Low(ad, ad);
  for (int j = 0; j < 4; j++) _mm_storeu_si128(q + j, BlendVectorSse2<kTwoWeights>(v[j], s.offset, h, l, h, l));
}

// Whole blocks from px with the weights in s, which rows of the same ink
// share; returns the pixels blended.
int32_t Blend4BlocksSse2(uint8_t* px, int32_t n, Blend4Row& s, const PixelInk& k, bool update_alpha) {
  int32_t i = 0;
  for (; i + kBlock <= n; i += kBlock, px += 4 * kBlock) {
    auto* q = reinterpret_cast<__m128i*>(px);
    const BlockSse2 block = {
        {_mm_loadu_si128(q), _mm_loadu_si128(q + 1), _mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)}};
    const __m128i* v = block.v;
    const BlockAlphas alphas = ClassifyBlock(px, block);
    if (alphas == BlockAlphas::kOpaque) {
      for (int j = 0; j < 4; j++) _mm_storeu_si128(q + j, OpaqueVectorSse2(v[j], s));
      continue;
    }
    if (alphas == BlockAlphas::kShared) {
      const uint32_t ad = px[3];
      if (s.w.OneWeight(ad))
        Blend4SameSse2<false>(s, q, v, ad);
      else
        Blend4SameSse2<true>(s, q, v, ad);
      continue;
    }
    if (!s.w.all) {
      if (n - i < kTableLeast) {
        for (int32_t j = 0; j < kBlock; j++) PixelBlend4(px + 4 * j, k, update_alpha);
        continue;
      }
      s.w.MakeAll();
    }
    for (int j = 0; j < 4; j++) {
      const uint8_t* a = px + 16 * j + 3;
      _mm_storeu_si128(q + j, BlendVectorSse2<true>(v[j], s.offset, s.w.High(a[0], a[4]), s.w.Low(a[0], a[4]),
                                                    s.w.High(a[8], a[12]), s.w.Low(a[8], a[12])));
    }
  }
  return i;
}

// --- 4-byte blend, AVX2 -----------------------------------------------------
//
// The same arithmetic on eight pixels per vector. A 256-bit unpack works in
// each 128-bit half, so the low lanes of pixels 0-7 hold pixels 0, 1, 4, 5 and
// the high lanes 2, 3, 6, 7.

#define SB_AVX2 __attribute__((target("avx2")))

// A block in two vectors.
struct BlockAvx2 {
  __m256i v[2];

  SB_AVX2 bool AllOpaque() const {
    const __m256i amask = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m256i both = _mm256_and_si256(v[0], v[1]);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(both, amask), amask)) == kAllLanes;
  }
  SB_AVX2 bool AllAlpha(uint32_t ad) const {
    const __m256i amask = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m256i av = _mm256_set1_epi32(static_cast<int32_t>(ad << 24));
    const __m256i diff = _mm256_or_si256(_mm256_xor_si256(v[0], av), _mm256_xor_si256(v[1], av));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(diff, amask), _mm256_setzero_si256())) == kAllLanes;
  }

  static constexpr int kAllLanes = -1;  // movemask of a whole vector
};

SB_AVX2 inline __m256i BroadcastAvx2(__m128i both_halves) { return _mm256_broadcastsi128_si256(both_halves); }

// Here t is taken as c - d, with c = 255 in the alpha lane.
template <bool kTwoWeights>
SB_AVX2 inline __m256i BlendLanesAvx2(__m256i d, __m256i c, __m256i h, __m256i l) {
  const __m256i t = _mm256_sub_epi16(c, d);
  if (kTwoWeights) l = _mm256_adds_epi16(l, _mm256_cmpgt_epi16(_mm256_setzero_si256(), t));
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, h), _mm256_mulhi_epi16(t, l)), 8);
}

template <bool kTwoWeights>
SB_AVX2 inline __m256i BlendVectorAvx2(__m256i v, __m256i c, __m256i h0, __m256i l0, __m256i h1, __m256i l1) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = BlendLanesAvx2<kTwoWeights>(_mm256_unpacklo_epi8(v, zero), c, h0, l0);
  const __m256i hi = BlendLanesAvx2<kTwoWeights>(_mm256_unpackhi_epi8(v, zero), c, h1, l1);
  return _mm256_add_epi8(v, _mm256_packus_epi16(lo, hi));
}

SB_AVX2 inline __m256i OpaqueVectorAvx2(__m256i v, __m256i inverse, __m256i opaque) {
  const __m256i zero = _mm256_setzero_si256(), div = _mm256_set1_epi16(257);
  const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), inverse), opaque);
  const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), inverse), opaque);
  return _mm256_packus_epi16(_mm256_mulhi_epu16(lo, div), _mm256_mulhi_epu16(hi, div));
}

// The entries of a0 and a1 in the two halves.
SB_AVX2 inline __m256i EntriesAvx2(const Blend4Weights::Entry* e, uint32_t a0, uint32_t a1) {
  const __m128i first = _mm_load_si128(reinterpret_cast<const __m128i*>(e + a0));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(first),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(e + a1)), 1);
}

// Eight pixels of mixed alphas, a pointing at the first one's alpha. (A
// gather of the weights by alpha took three times as long.)
SB_AVX2 inline __m256i BlendMixedAvx2(__m256i v, const Blend4Weights::Entry* e, __m256i c, const uint8_t* a) {
  const __m256i e04 = EntriesAvx2(e, a[0], a[16]), e15 = EntriesAvx2(e, a[4], a[20]);
  const __m256i e26 = EntriesAvx2(e, a[8], a[24]), e37 = EntriesAvx2(e, a[12], a[28]);
  return BlendVectorAvx2<true>(v, c, _mm256_unpacklo_epi64(e04, e15), _mm256_unpackhi_epi64(e04, e15),
                               _mm256_unpacklo_epi64(e26, e37), _mm256_unpackhi_epi64(e26, e37));
}

template <bool kTwoWeights>
SB_AVX2 inline void Blend4SameAvx2(__m256i* q, __m256i v0, __m256i v1, __m256i c, const Blend4Weights::Entry& e) {
  int64_t high, low;
  std::memcpy(&high, e.high, sizeof(high));
  std::memcpy(&low, e.low, sizeof(low));
  const __m256i h = _mm256_set1_epi64x(high), l = _mm256_set1_epi64x(low);
  _mm256_storeu_si256(q, BlendVectorAvx2<kTwoWeights>(v0, c, h, l, h, l));
  _mm256_storeu_si256(q + 1, BlendVectorAvx2<kTwoWeights>(v1, c, h, l, h, l));
}

// --- 4-byte blend over mixed alphas, AVX-512 --------------------------------
//
// Where the processor has AVX-512BW and VBMI, blocks of mixed alphas take
// their weights from byte tables held in registers (vpermi2b: 128 entries
// from two registers, the alpha's top bit choosing between two such) instead
// of one table entry loaded per pixel, which left the AVX2 path at about
// pixman's speed. The channels are taken as even (blue, red) and odd (green,
// alpha) bytes of each pixel, so neither unpacking nor packing is needed.
// The 32-bit build has eight vector registers, so there the sixteen table
// registers are partly reloaded from the stack each step.

#define SB_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))

// The h and l of every destination alpha as four byte tables: the low and
// high bytes of h, then of l. Made from the weights once all are made.
struct Blend4ByteTables {
  alignas(64) uint8_t bytes[4][256];
  int16_t c[3];              // the colour's blue, green and red
  int16_t alpha_h, alpha_l;  // the alpha lane's weight

  void Make(const Blend4Weights& w, const PixelInk& k) {
    for (int32_t a = 0; a < 256; a++) {
      const auto h = static_cast<uint16_t>(w.entry[a].high[0]), l = static_cast<uint16_t>(w.entry[a].low[0]);
      bytes[0][a] = static_cast<uint8_t>(h), bytes[1][a] = static_cast<uint8_t>(h >> 8);
      bytes[2][a] = static_cast<uint8_t>(l), bytes[3][a] = static_cast<uint8_t>(l >> 8);
    }
    c[0] = static_cast<int16_t>(k.b / k.a), c[1] = static_cast<int16_t>(k.g / k.a);
    c[2] = static_cast<int16_t>(k.r / k.a);
    alpha_h = w.alpha_h, alpha_l = w.alpha_l;
  }
};

// Two 16-bit values in each 32-bit lane.
SB_AVX512 inline __m512i WordsAvx512(int16_t low, int16_t high) {
  return _mm512_set1_epi32(
      static_cast<int32_t>(static_cast<uint16_t>(low) | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}

// One byte table of 256 entries at every byte's index.
SB_AVX512 inline __m512i LookAvx512(const __m512i* table, __m512i index, __mmask64 upper) {
  const __m512i lower_half = _mm512_permutex2var_epi8(table[0], index, table[1]);
  const __m512i upper_half = _mm512_permutex2var_epi8(table[2], index, table[3]);
  return _mm512_mask_blend_epi8(upper, lower_half, upper_half);
}

// Blends the block at px, which has mixed alphas, and the blocks after it
// until one whose first and last alpha agree or blocks have been done;
// returns the blocks blended.
SB_AVX512 int32_t Blend4MixedAvx512(uint8_t* px, int32_t blocks, const Blend4ByteTables& m) {
  __m512i table[4][4];
  for (int32_t t = 0; t < 4; t++)
    for (int32_t j = 0; j < 4; j++) table[t][j] = _mm512_load_si512(m.bytes[t] + 64 * j);
  // t = c - d in the even and the odd 16-bit lanes; c = 255 for alpha.
  const __m512i c_even = WordsAvx512(m.c[0], m.c[2]), c_odd = WordsAvx512(m.c[1], 255);
  const __m512i alpha_h = WordsAvx512(0, m.alpha_h), alpha_l = WordsAvx512(0, m.alpha_l);
  const __m512i each_alpha = _mm512_set4_epi32(0x0F0F0F0F, 0x0B0B0B0B, 0x07070707, 0x03030303);
  const __m512i low_bytes = _mm512_set1_epi16(0x00FF), high_bytes = _mm512_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m512i one = _mm512_set1_epi16(1);
  constexpr __mmask64 kOddBytes = 0xAAAAAAAAAAAAAAAAull;
  constexpr __mmask32 kOddWords = 0xAAAAAAAAu;
  constexpr uint8_t kOrWithAnd = 0xF8;  // ternary logic: a | (b & c)
  int32_t done = 0;
  do {
    const __m512i v = _mm512_loadu_si512(px);
    const __m512i index = _mm512_shuffle_epi8(v, each_alpha);  // every byte of a pixel: its alpha
    const __mmask64 upper = _mm512_movepi8_mask(index);
    // h and l of each pixel's alpha in both 16-bit lanes of its 32 bits, and
    // with the alpha lane's own in the odd lane.
    const __m512i h =
        _mm512_mask_blend_epi8(kOddBytes, LookAvx512(table[0], index, upper), LookAvx512(table[1], index, upper));
    const __m512i l =
        _mm512_mask_blend_epi8(kOddBytes, LookAvx512(table[2], index, upper), LookAvx512(table[3], index, upper));
    const __m512i h_odd = _mm512_mask_blend_epi16(kOddWords, h, alpha_h);
    const __m512i l_odd = _mm512_mask_blend_epi16(kOddWords, l, alpha_l);
    const __m512i t_even = _mm512_sub_epi16(c_even, _mm512_and_si512(v, low_bytes));
    const __m512i t_odd = _mm512_sub_epi16(c_odd, _mm512_srli_epi16(v, 8));
    // t < 0 takes W - 1, saturating as in BlendLanesAvx2.
    const __m512i l_even = _mm512_mask_subs_epi16(l, _mm512_movepi16_mask(t_even), l, one);
    const __m512i l_odd_t = _mm512_mask_subs_epi16(l_odd, _mm512_movepi16_mask(t_odd), l_odd, one);
    const __m512i sum_even = _mm512_add_epi16(_mm512_mullo_epi16(t_even, h), _mm512_mulhi_epi16(t_even, l_even));
    const __m512i sum_odd = _mm512_add_epi16(_mm512_mullo_epi16(t_odd, h_odd), _mm512_mulhi_epi16(t_odd, l_odd_t));
    // Bits 8-15 of each sum: the even lanes' into their low byte, the odd
    // lanes' kept in their high byte.
    const __m512i steps = _mm512_ternarylogic_epi32(_mm512_srli_epi16(sum_even, 8), sum_odd, high_bytes, kOrWithAnd);
    _mm512_storeu_si512(px, _mm512_add_epi8(v, steps));
    done++, px += 4 * kBlock;
  } while (done < blocks && px[3] != px[4 * kBlock - 1]);
  return done;
}

#undef SB_AVX512

// As Blend4BlocksSse2; the AVX-512 path's tables, when given, are made with
// the weights in s and shared with them.
SB_AVX2 int32_t Blend4BlocksAvx2(uint8_t* px, int32_t n, Blend4Row& s, const PixelInk& k, bool update_alpha,
                                 Blend4ByteTables* tables) {
  Blend4Weights& w = s.w;
  const __m256i c = _mm256_add_epi16(BroadcastAvx2(s.offset), _mm256_set1_epi16(255));
  const __m256i opaque = BroadcastAvx2(s.opaque), inverse = BroadcastAvx2(s.inverse);
  // Held apart from w: the stores through px could be to anything.
  const Blend4Weights::Entry* entries = w.entry;
  bool all = w.all;
  const int32_t blocks_end = n - kBlock;
  int32_t i = 0;
  for (; i <= blocks_end; i += kBlock, px += 4 * kBlock) {
    auto* q = reinterpret_cast<__m256i*>(px);
    const BlockAvx2 block = {{_mm256_loadu_si256(q), _mm256_loadu_si256(q + 1)}};
    const __m256i v0 = block.v[0], v1 = block.v[1];
    const BlockAlphas alphas = ClassifyBlock(px, block);
    if (alphas == BlockAlphas::kOpaque) {
      _mm256_storeu_si256(q, OpaqueVectorAvx2(v0, inverse, opaque));
      _mm256_storeu_si256(q + 1, OpaqueVectorAvx2(v1, inverse, opaque));
      continue;
    }
    if (alphas == BlockAlphas::kShared) {
      const uint32_t ad = px[3];
      if (w.OneWeight(ad))
        Blend4SameAvx2<false>(q, v0, v1, c, entries[ad]);
      else
        Blend4SameAvx2<true>(q, v0, v1, c, entries[ad]);
      continue;
    }
    if (!all) {
      if (n - i < kTableLeast) {
        for (int32_t j = 0; j < kBlock; j++) PixelBlend4(px + 4 * j, k, update_alpha);
        continue;
      }
      w.MakeAll();
      all = true;
      if (tables) tables->Make(w, k);
    }
    if (tables) {
      const int32_t more = Blend4MixedAvx512(px, (n - i) / kBlock, *tables) - 1;
      i += more * kBlock, px += 4 * kBlock * more;
      continue;
    }
    _mm256_storeu_si256(q, BlendMixedAvx2(v0, entries, c, px + 3));
    _mm256_storeu_si256(q + 1, BlendMixedAvx2(v1, entries, c, px + 35));
    // A mixed block is mostly followed by another: the next one is taken as
    // mixed without looking.
    if (i + kBlock <= blocks_end) {
      i += kBlock, px += 4 * kBlock, q += 2;
      _mm256_storeu_si256(q, BlendMixedAvx2(_mm256_loadu_si256(q), entries, c, px + 3));
      _mm256_storeu_si256(q + 1, BlendMixedAvx2(_mm256_loadu_si256(q + 1), entries, c, px + 35));
    }
  }
  return i;
}

#undef SB_AVX2

// The widest path the processor has runs, unless a test sets a narrower
// limit.
struct RowsState {
  int32_t best;   // the processor's widest path
  int32_t limit;  // the widest path a test allows
};

int32_t BestPath() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) return kPixelRowsAvx512;
  return __builtin_cpu_supports("avx2") ? kPixelRowsAvx2 : kPixelRowsSse2;
}

RowsState g_rows = {BestPath(), kPixelRowsAvx512};

}  // namespace

void PixelRowMask4(uint8_t* px, int32_t n, uint32_t keep, uint32_t set, uint32_t flip) {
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
    Store4(px, ((v & keep) | set) ^ flip);
  }
}

void PixelRowFill4(uint8_t* px, int32_t n, uint32_t value) {
  // Long rows by the string store, which current processors carry out a cache
  // line at a time without reading the line first: a 2048 x 2048 box took
  // 0.23 ms this way against 0.26 ms by the vector stores below. Short rows
  // would pay its start-up cost.
  if (n >= kStringStoreMin) {
    size_t count = static_cast<size_t>(n);
    asm volatile("rep stosl" : "+D"(px), "+c"(count) : "a"(value) : "memory");
    return;
  }
  const __m128i s = _mm_set1_epi32(static_cast<int32_t>(value));
  int32_t i = 0;
  // Align the stores to 16 bytes when the row allows it.
  while (i < n && (reinterpret_cast<uintptr_t>(px) & 15) != 0) Store4(px, value), i++, px += 4;
  for (; i + 32 <= n; i += 32, px += 128) {
    auto* q = reinterpret_cast<__m128i*>(px);
    for (int j = 0; j < 8; j++) _mm_store_si128(q + j, s);
  }
  for (; i + 4 <= n; i += 4, px += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(px), s);
  for (; i < n; i++, px += 4) Store4(px, value);
}

void PixelRowsLimit(int32_t path) { g_rows.limit = path; }

int32_t PixelRowsPath() { return g_rows.best < g_rows.limit ? g_rows.best : g_rows.limit; }

void PixelRowBlend4(uint8_t* px, int32_t n, const PixelInk& k, bool update_alpha) {
  PixelRowsBlend4(px, 0, n, 1, k, update_alpha);
}

void PixelRowsBlend4(uint8_t* px, intptr_t pitch, int32_t n, int32_t rows, const PixelInk& k, bool update_alpha) {
  if (k.a == 0 || n <= 0) return;
  if (n < kBlock) {
    for (int32_t r = 0; r < rows; r++, px += pitch)
      for (int32_t i = 0; i < n; i++) PixelBlend4(px + 4 * static_cast<intptr_t>(i), k, update_alpha);
    return;
  }
  const int32_t path = PixelRowsPath();
  // The weights depend on the ink alone: made once for all the rows, and
  // the AVX-512 path's tables with them.
  Blend4Row s(k, update_alpha);
  Blend4ByteTables tables;
  Blend4ByteTables* const avx512 = path >= kPixelRowsAvx512 ? &tables : nullptr;
  for (int32_t r = 0; r < rows; r++, px += pitch) {
    int32_t i = path >= kPixelRowsAvx2 ? Blend4BlocksAvx2(px, n, s, k, update_alpha, avx512)
                                       : Blend4BlocksSse2(px, n, s, k, update_alpha);
    for (; i < n; i++) PixelBlend4(px + 4 * static_cast<intptr_t>(i), k, update_alpha);
  }
}

// 3-byte copy: every byte is written, sixteen pixels per three stores.
void PixelRowFill3(uint8_t* px, int32_t n, uint32_t rgb) {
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

void PixelRowBlend3(uint8_t* px, int32_t n, const PixelInk& k) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i iv = _mm_set1_epi16(S16(k.i));
  const __m128i div = _mm_set1_epi16(S16(0x8081));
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
  for (; i < n; i++, px += 3) PixelBlend3(px, k);
}
