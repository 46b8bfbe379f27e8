/*
 * Turns a picture into a palette of 2^depth colours and one palette index per pixel.
 * NeuQuantCreate does the work in a fixed order: Learn pulls the neurons towards sampled pixels,
 * Finish scales them to bytes, sorts them and fills green_index, and MapPixels looks up each pixel
 * through Nearest, which depends on that sorting and index. The functions that read colours and
 * rows afterwards change nothing in the quantizer. Row pointers from NeuQuantRow end with
 * NeuQuantFree.
 */
#include "image/neuquant.h"

#include <cstring>

#include "core/heap.h"

// Kohonen network quantizer after Dekker's NeuQuant (1994), with a fourth
// (alpha) component. Neurons hold B, G, R, A scaled by 2^kNetBias while
// learning; the finished network is sorted on green for the nearest-colour
// search.
namespace {

constexpr int32_t kCycles = 100;       // learning cycles
constexpr int32_t kNetBias = 4;        // bits of extra precision in the network
constexpr int32_t kIntBiasShift = 16;  // bias for fractions
constexpr int32_t kIntBias = 1 << kIntBiasShift;
constexpr int32_t kGammaShift = 10;
constexpr int32_t kBetaShift = 10;
constexpr int32_t kBeta = kIntBias >> kBetaShift;  // 1/1024 frequency decay
// Bias taken from the winner of a contest, 65536 here. Contest shifts it right by 12, so one win
// adds 16 to that neuron's biased distance, one step of an 8-bit component.
constexpr int32_t kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int32_t kRadiusBiasShift = 6;
constexpr int32_t kRadiusBias = 1 << kRadiusBiasShift;
constexpr int32_t kRadiusDecrease = 30;  // radius falls by 1/30 each cycle step
constexpr int32_t kAlphaBiasShift = 10;
constexpr int32_t kInitAlpha = 1 << kAlphaBiasShift;
constexpr int32_t kRadBiasShift = 8;
constexpr int32_t kRadBias = 1 << kRadBiasShift;
constexpr int32_t kAlphaRadBias = 1 << (kAlphaBiasShift + kRadBiasShift);
constexpr int32_t kSampleFactor = 10;  // learn from every 10th pixel of large pictures
constexpr int32_t kSamplesPerNeuron = 100;
constexpr int32_t kPrimes[4] = {499, 491, 487, 503};

}  // namespace

struct NeuQuant {
  int32_t count;
  int32_t width;
  int32_t height;
  int32_t network[256][4];  // B, G, R, A
  int32_t bias[256];
  int32_t frequency[256];
  // Strength of the pull by distance from the moved neuron. The widest radius, 256 / 8 = 32, fills
  // the table exactly.
  int32_t radius_power[32];
  int32_t green_index[256];
  uint8_t* indices;  // width x height, memory row order
};

namespace {

// Pixel i of the picture (row-major over memory rows) as B, G, R, A.
struct PixelSource {
  const uint8_t* pixels;
  int32_t width;
  int32_t pitch;
  int32_t bytes;  // 3 or 4
  void Get(int64_t i, int32_t out[4]) const {
    const uint8_t* p = pixels + (i / width) * pitch + (i % width) * bytes;
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = bytes == 4 ? p[3] : 255;
  }
};

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// Finds the closest neuron and, with the frequency bias, the neuron to move.
int32_t Contest(NeuQuant* q, const int32_t v[4]) {
  int32_t best_distance = 0x7FFFFFFF;
  int32_t best_bias_distance = 0x7FFFFFFF;
  int32_t best = -1;
  int32_t best_bias = -1;
  for (int32_t i = 0; i < q->count; i++) {
    const int32_t* n = q->network[i];
    int32_t distance = Abs(n[0] - v[0]) + Abs(n[1] - v[1]) + Abs(n[2] - v[2]) + Abs(n[3] - v[3]);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
    // Neurons that seldom win gain bias and look closer than they are, which draws unused ones in.
    // The bias has 16 fraction bits and the network 4, hence the shift by 12.
    int32_t bias_distance = distance - (q->bias[i] >> (kIntBiasShift - kNetBias));
    if (bias_distance < best_bias_distance) {
      best_bias_distance = bias_distance;
      best_bias = i;
    }
    int32_t beta_frequency = q->frequency[i] >> kBetaShift;
    q->frequency[i] -= beta_frequency;
    q->bias[i] += beta_frequency << kGammaShift;
  }
  // The plain nearest neuron pays for the win, though the neuron returned for moving may be
  // another.
  q->frequency[best] += kBeta;
  q->bias[best] -= kBetaGamma;
  return best_bias;
}

// Moves one neuron alpha/1024 of the way to the sample. An alpha of 1024 lands exactly on it; at
// 512 a component of 100 with a sample of 40 becomes 100 - 30 = 70.
void AlterSingle(NeuQuant* q, int32_t alpha, int32_t i, const int32_t v[4]) {
  for (int c = 0; c < 4; c++) q->network[i][c] -= (alpha * (q->network[i][c] - v[c])) / kInitAlpha;
}

// Moves the neighbours within radius towards the sample, less with distance.
void AlterNeighbours(NeuQuant* q, int32_t radius, int32_t i, const int32_t v[4]) {
  // Both limits are exclusive, so at most radius - 1 neurons move on each side and m stays within
  // the entries SetRadiusPower filled. m starts at 1 because AlterSingle has already moved the
  // neuron at distance 0.
  int32_t low = i - radius < -1 ? -1 : i - radius;
  int32_t high = i + radius > q->count ? q->count : i + radius;
  int32_t j = i + 1;
  int32_t k = i - 1;
  int32_t m = 1;
  while (j < high || k > low) {
    int32_t a = q->radius_power[m++];
    if (j < high) {
      // The product fits 32 bits: at most 1024 * 256 times a difference of 255 * 16 = 4080, about
      // 1.07 billion.
      for (int c = 0; c < 4; c++) q->network[j][c] -= (a * (q->network[j][c] - v[c])) / kAlphaRadBias;
      j++;
    }
    if (k > low) {
      for (int c = 0; c < 4; c++) q->network[k][c] -= (a * (q->network[k][c] - v[c])) / kAlphaRadBias;
      k--;
    }
  }
}

// The pull falls with the square of the distance: for radius 32, entry 16 is alpha * (768 * 256 /
// 1024) = alpha * 192, three quarters of the full 256. Radius 0 skips the loop and so the
// division.
void SetRadiusPower(NeuQuant* q, int32_t radius, int32_t alpha) {
  for (int32_t i = 0; i < radius; i++) {
    q->radius_power[i] = alpha * (((radius * radius - i * i) * kRadBias) / (radius * radius));
  }
}

void Learn(NeuQuant* q, const PixelSource& source, int64_t total) {
  // Small pictures are sampled completely, and more than once when they
  // hold fewer than kSamplesPerNeuron pixels per palette entry.
  int64_t least = int64_t{kSamplesPerNeuron} * q->count;
  // With 256 colours least is 25600. A picture of 640 x 480 has 307200 pixels, over the limit of
  // 256000, so 30720 samples are taken; one of 100 x 100 also gets 25600 samples and is walked
  // about two and a half times.
  int32_t factor = total >= least * kSampleFactor ? kSampleFactor : 1;
  int32_t alpha_decrease = 30 + (factor - 1) / 3;
  int64_t samples = total / factor < least ? least : total / factor;
  int64_t delta = samples / kCycles;
  if (delta == 0) delta = 1;
  int32_t alpha = kInitAlpha;
  int32_t radius = (q->count >> 3) * kRadiusBias;
  int32_t rad = radius >> kRadiusBiasShift;
  if (rad <= 1) rad = 0;
  SetRadiusPower(q, rad, alpha);
  // A prime step that does not divide total reaches every pixel once before any repeats, and
  // spreads the samples over the picture. For 998 pixels 499 is refused and 491 taken.
  int64_t step = kPrimes[3];
  for (int32_t prime : kPrimes) {
    if (total % prime != 0) {
      step = prime;
      break;
    }
  }
  int64_t position = 0;
  for (int64_t i = 1; i <= samples; i++) {
    int32_t v[4];
    source.Get(position, v);
    for (int c = 0; c < 4; c++) v[c] <<= kNetBias;
    int32_t j = Contest(q, v);
    AlterSingle(q, alpha, j, v);
    if (rad) AlterNeighbours(q, rad, j, v);
    position = (position + step) % total;
    // About every hundredth of the samples, the pull weakens and the neighbourhood narrows. The
    // power table depends on both values, so it is rebuilt with them.
    if (i % delta == 0) {
      alpha -= alpha / alpha_decrease;
      radius -= radius / kRadiusDecrease;
      rad = radius >> kRadiusBiasShift;
      if (rad <= 1) rad = 0;
      SetRadiusPower(q, rad, alpha);
    }
  }
}

// Back to 8 bits per component, then sorted on green with an index of where
// each green value's search starts.
void Finish(NeuQuant* q) {
  for (int32_t i = 0; i < q->count; i++) {
    for (int c = 0; c < 4; c++) {
      // Adds half a unit before dropping the 4 extra bits: 2056, or 128.5, becomes 2064 >> 4 =
      // 129.
      int32_t v = (q->network[i][c] + (1 << (kNetBias - 1))) >> kNetBias;
      q->network[i][c] = v < 0 ? 0 : v > 255 ? 255 : v;
    }
  }
  int32_t previous = 0;
  int32_t start = 0;
  int32_t last = q->count - 1;
  for (int32_t i = 0; i < q->count; i++) {
    int32_t smallest = i;
    for (int32_t j = i + 1; j < q->count; j++) {
      if (q->network[j][1] < q->network[smallest][1]) smallest = j;
    }
    if (smallest != i) {
      int32_t swap[4];
      std::memcpy(swap, q->network[i], sizeof(swap));
      std::memcpy(q->network[i], q->network[smallest], sizeof(swap));
      std::memcpy(q->network[smallest], swap, sizeof(swap));
    }
    int32_t green = q->network[i][1];
    if (green != previous) {
      // A green value that has entries starts in the middle of their run, a value between two runs
      // at the upper one. Greens 10, 10, 10, 40 give green_index[10] = (0 + 3) >> 1 = 1, and 3 for
      // 11 to 39.
      q->green_index[previous] = (start + i) >> 1;
      for (int32_t j = previous + 1; j < green; j++) q->green_index[j] = i;
      previous = green;
      start = i;
    }
  }
  q->green_index[previous] = (start + last) >> 1;
  for (int32_t j = previous + 1; j < 256; j++) q->green_index[j] = last;
}

// Nearest palette entry, searching outwards from the entries of equal green.
int32_t Nearest(const NeuQuant* q, const int32_t v[4]) {
  int32_t best_distance = 0x7FFFFFFF;
  int32_t best = 0;
  // The green value is an array index and must lie in 0..255; MapPixels clamps after adding errors
  // for this reason.
  int32_t i = q->green_index[v[1]];
  int32_t j = i - 1;
  while (i < q->count || j >= 0) {
    if (i < q->count) {
      const int32_t* n = q->network[i];
      int32_t distance = n[1] - v[1];
      // The green difference alone is a lower bound of the full distance, and it does not shrink
      // further along the sorted entries, so this direction can stop here.
      if (distance >= best_distance) {
        i = q->count;
      } else {
        distance = Abs(distance) + Abs(n[0] - v[0]);
        if (distance < best_distance) distance += Abs(n[2] - v[2]) + Abs(n[3] - v[3]);
        if (distance < best_distance) {
          best_distance = distance;
          best = i;
        }
        i++;
      }
    }
    if (j >= 0) {
      const int32_t* n = q->network[j];
      int32_t distance = v[1] - n[1];
      if (distance >= best_distance) {
        j = -1;
      } else {
        distance = Abs(distance) + Abs(n[0] - v[0]);
        if (distance < best_distance) distance += Abs(n[2] - v[2]) + Abs(n[3] - v[3]);
        if (distance < best_distance) {
          best_distance = distance;
          best = j;
        }
        j--;
      }
    }
  }
  return best;
}

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Maps every pixel; with diffusion each row's error spreads right (7/16) and
// into the next row (3/16, 5/16, 1/16).
bool MapPixels(NeuQuant* q, const PixelSource& source, bool diffuse) {
  int32_t width = q->width;
  int32_t* errors = nullptr;
  if (diffuse) {
    // Two rows of error cells, four components each, with a spare cell at either end. Pixel x uses
    // cell x + 1, so error spread past the left or right edge lands in a spare cell without a
    // test.
    errors = static_cast<int32_t*>(MemoryAlloc(sizeof(int32_t) * 4 * 2 * (static_cast<size_t>(width) + 2)));
    if (!errors) return false;
  }
  int32_t* current = errors;
  int32_t* next = errors ? errors + 4 * (width + 2) : nullptr;
  for (int32_t y = 0; y < q->height; y++) {
    uint8_t* out = q->indices + static_cast<int64_t>(y) * width;
    for (int32_t x = 0; x < width; x++) {
      int32_t v[4];
      source.Get(static_cast<int64_t>(y) * width + x, v);
      if (!diffuse) {
        out[x] = static_cast<uint8_t>(Nearest(q, v));
        continue;
      }
      int32_t* e = current + 4 * (x + 1);
      // Errors are kept in sixteenths and rounded here. An error of 10 puts 70 to the right and
      // 30, 50 and 10 below, which round to 4, 2, 3 and 1, again 10 in all.
      for (int c = 0; c < 4; c++) v[c] = Clamp255(v[c] + (e[c] >= 0 ? e[c] + 8 : e[c] - 8) / 16);
      int32_t index = Nearest(q, v);
      out[x] = static_cast<uint8_t>(index);
      for (int c = 0; c < 4; c++) {
        int32_t error = v[c] - q->network[index][c];
        current[4 * (x + 2) + c] += error * 7;
        next[4 * x + c] += error * 3;
        next[4 * (x + 1) + c] += error * 5;
        next[4 * (x + 2) + c] += error;
      }
    }
    if (diffuse) {
      int32_t* swap = current;
      current = next;
      next = swap;
      // The row just used becomes the next one and must be cleared, because errors are added to
      // what it holds.
      std::memset(next, 0, sizeof(int32_t) * 4 * (static_cast<size_t>(width) + 2));
    }
  }
  MemoryFree(errors);
  return true;
}

}  // namespace

NeuQuant* NeuQuantCreate(const void* pixels, int32_t width, int32_t height, int32_t pitch, int32_t pixel_depth,
                         int32_t depth, int32_t flags) {
  if (!pixels || width <= 0 || height <= 0 || depth < 1 || depth > 8) return nullptr;
  if (pixel_depth != 24 && pixel_depth != 32) return nullptr;
  int32_t bytes = pixel_depth / 8;
  if (pitch < static_cast<int64_t>(width) * bytes) return nullptr;
  NeuQuant* q = static_cast<NeuQuant*>(MemoryAlloc(sizeof(NeuQuant)));
  if (!q) return nullptr;
  q->count = 1 << depth;
  q->width = width;
  q->height = height;
  q->indices = static_cast<uint8_t*>(MemoryAllocRaw(static_cast<size_t>(width) * static_cast<size_t>(height)));
  if (!q->indices) {
    MemoryFree(q);
    return nullptr;
  }
  // The network starts as an opaque grey ramp with equal frequencies.
  for (int32_t i = 0; i < q->count; i++) {
    for (int c = 0; c < 3; c++) q->network[i][c] = (i << (kNetBias + 8)) / q->count;
    q->network[i][3] = 255 << kNetBias;
    q->frequency[i] = kIntBias / q->count;
  }
  PixelSource source = {static_cast<const uint8_t*>(pixels), width, pitch, bytes};
  Learn(q, source, static_cast<int64_t>(width) * height);
  Finish(q);
  if (!MapPixels(q, source, (flags & 0x100) != 0)) {
    NeuQuantFree(q);
    return nullptr;
  }
  return q;
}

void NeuQuantFree(NeuQuant* quantizer) {
  if (!quantizer) return;
  MemoryFree(quantizer->indices);
  MemoryFree(quantizer);
}

int32_t NeuQuantColorCount(const NeuQuant* quantizer) { return quantizer ? quantizer->count : 0; }

void NeuQuantColor(const NeuQuant* quantizer, int32_t index, uint8_t rgba[4]) {
  std::memset(rgba, 0, 4);
  if (!quantizer || index < 0 || index >= quantizer->count) return;
  const int32_t* n = quantizer->network[index];
  // The network keeps B, G, R, A, so the first and third components change places.
  rgba[0] = static_cast<uint8_t>(n[2]);
  rgba[1] = static_cast<uint8_t>(n[1]);
  rgba[2] = static_cast<uint8_t>(n[0]);
  rgba[3] = static_cast<uint8_t>(n[3]);
}

const uint8_t* NeuQuantRow(NeuQuant* quantizer, int32_t y) {
  if (!quantizer || y < 0 || y >= quantizer->height) return nullptr;
  return quantizer->indices + static_cast<int64_t>(y) * quantizer->width;
}

void NeuQuantPackRow(const uint8_t* indices, int32_t width, int32_t depth, uint8_t* packed) {
  if (depth >= 8) {
    std::memcpy(packed, indices, static_cast<size_t>(width));
    return;
  }
  // At depth 4, indices 10 and 3 are shifted by 4 and 0 and give 0xA3. Ten pixels at depth 1 take
  // (10 + 7) / 8 = 2 bytes, with the last six bits zero. An index of 2^depth or more would spill
  // into its neighbour's bits.
  int32_t per_byte = 8 / depth;
  std::memset(packed, 0, static_cast<size_t>((width + per_byte - 1) / per_byte));
  for (int32_t x = 0; x < width; x++) {
    packed[x / per_byte] |= static_cast<uint8_t>(indices[x] << (8 - depth * (x % per_byte + 1)));
  }
}
