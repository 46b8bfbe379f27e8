#include "drawing/fill_area.h"

#include <emmintrin.h>

#include <cstring>

#include "core/block_allocator.h"
#include "core/heap.h"
#include "drawing/pixel_apply.h"

namespace {

// A seed in progress: its run on row y and where its scan of the row above
// (dir 0) or below (dir 1) has got to.
struct Frame {
  int32_t y, left, right;
  int32_t dir;     // 0 row above, 1 row below
  int32_t col;     // next column to look at
  int32_t flag;    // the previous column did not belong
  int32_t resume;  // a nested seed started at col - 1 has finished
  int32_t from;    // the run that seeded this one: -1 on the row above, 1 below, 0 none
};

constexpr int32_t kLocalFrames = 64;
// Remaining scans longer than this are not checked before a nested seed.
constexpr int32_t kDropCheckLimit = 64;
// Rows ahead of a seed whose memory is asked for early.
constexpr int32_t kPrefetchRows = 8;

uint32_t ColorCode(uint32_t v) { return (v & 0xFF) << 16 | (v & 0xFF00) | ((v >> 16) & 0xFF); }

template <int kBpp>
uint32_t Code(const uint8_t* px) {
  if constexpr (kBpp == 4) {
    uint32_t v;
    std::memcpy(&v, px, 4);
    return v & 0x00FFFFFFu;  // little-endian: blue | green << 8 | red << 16
  } else {
    return px[0] | static_cast<uint32_t>(px[1]) << 8 | static_cast<uint32_t>(px[2]) << 16;
  }
}

template <int kBpp>
class Filler {
 public:
  Filler(PixelBufferContext* p, uint32_t t, bool same) : p_(p), t_(t), same_(same) {
    w_ = p->common.width, h_ = p->common.height;
    if constexpr (kBpp == 3) {
      uint8_t bytes[48];
      for (int i = 0; i < 48; i++) bytes[i] = static_cast<uint8_t>(t >> (8 * (i % 3)));
      for (int i = 0; i < 3; i++) pattern_[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    }
    // Copy and all-channels modes write one known colour, alpha only keeps
    // the colour: whether filled pixels still belong is known in advance.
    uint32_t ink = static_cast<uint32_t>(p->front_blue & 0xFF) | static_cast<uint32_t>(p->front_green & 0xFF) << 8 |
                   static_cast<uint32_t>(p->front_red & 0xFF) << 16;
    ink_ = ink | static_cast<uint32_t>(p->front_alpha & 0xFF) << 24;
    const PixelOp op = PixelCurrentOp(p);
    if (op == PixelOp::kCopy || op == PixelOp::kAll) {
      known_ = true;
      sticky_ = (ink == t_) == same_;
      ink_end_ = op == PixelOp::kAll ? 4 : 3;
    } else if (op == PixelOp::kAlpha || op == PixelOp::kNone) {
      known_ = sticky_ = true;
      ink_first_ = 3, ink_end_ = op == PixelOp::kAlpha ? 4 : 3;
    }
    for (int32_t i = ink_first_; i < ink_end_; i++) keep_ &= ~(0xFFu << (8 * i));
  }
  ~Filler() {
    if (frames_ != local_) MemoryFree(frames_);
    if (filled_) MemoryFree(filled_);
  }

  void Run(int32_t x, int32_t y) {
    if (!Start(x, y)) return;
    while (count_ > 0) {
      Frame& f = frames_[count_ - 1];
      if (f.right - f.left == 2 && f.dir == 0 && !f.resume) {
        if (!OnePixelRun()) return;
        continue;
      }
      int32_t ny = f.dir == 0 ? f.y - 1 : f.y + 1;
      if (ny < 0 || ny >= h_) {
        if (!NextDirection(f)) count_--;
        continue;
      }
      const uint8_t* row = Row(ny);
      if (f.resume) {
        f.flag = !Belongs(row + static_cast<intptr_t>(f.col - 1) * kBpp);
        f.resume = 0;
      }
      int32_t seed = -1;
      while (f.col < f.right) {
        if (!f.flag) {
          int32_t c = Find(row, f.col, f.right, false);
          f.col = c + 1;
          f.flag = 1;
          continue;
        }
        int32_t c = Find(row, f.col, f.right, true);
        if (c >= f.right) {
          f.col = f.right;
          break;
        }
        if (filled_) {
          if (Filled(ny, c)) {
            f.flag = !Belongs(row + static_cast<intptr_t>(c) * kBpp);
            f.col = c + 1;
            continue;
          }
        } else if (const FillSpan* s = Inside(ny, c)) {
          int32_t last = s->right - 1 < f.right - 1 ? s->right - 1 : f.right - 1;
          f.flag = !Belongs(row + static_cast<intptr_t>(last) * kBpp);
          f.col = last + 1;
          continue;
        }
        seed = c;
        break;
      }
      if (seed < 0) {
        if (!NextDirection(f)) count_--;
        continue;
      }
      f.col = seed + 1;
      f.resume = 1;
      Prefetch(ny + (ny - f.y) * kPrefetchRows, seed);
      if (NothingLeft(f)) count_--;  // the seed runs in the parent's place
      if (!Start(seed, ny, f.y - ny)) return;
    }
  }

 private:
  uint8_t* Row(int32_t y) const { return p_->buffer + static_cast<intptr_t>(h_ - 1 - y) * p_->pitch; }
  bool Belongs(const uint8_t* px) const { return (Code<kBpp>(px) == t_) == same_; }

  // First column in [col, end) that belongs (want) or does not, else end.
  // Kept inline in the scan: out of line (GCC's choice once the pixel
  // buffer's files were split) the 3-byte column serpentine ran 15% slower.
  [[gnu::always_inline]] int32_t Find(const uint8_t* row, int32_t col, int32_t end, bool want) const {
    const bool equal = want == same_;
    // Short runs end within a few pixels: no wide loads for them.
    for (int32_t probe = col + 2; col < end && col < probe; col++)
      if ((Code<kBpp>(row + static_cast<intptr_t>(col) * kBpp) == t_) == equal) return col;
    if constexpr (kBpp == 4) {
      const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
      const __m128i tv = _mm_set1_epi32(static_cast<int32_t>(t_));
      for (; col + 4 <= end; col += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + static_cast<intptr_t>(col) * 4));
        int bits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(v, mask), tv)));
        if (!equal) bits ^= 0xF;
        if (bits) return col + __builtin_ctz(static_cast<unsigned>(bits));
      }
    } else {
      // Sixteen pixels in three vectors: a pixel matches when its three bytes do.
      const __m128i* pat = pattern_;
      for (; col + 16 <= end; col += 16) {
        const auto* q = reinterpret_cast<const __m128i*>(row + static_cast<intptr_t>(col) * 3);
        uint64_t m = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(q), pat[0]))) |
                     static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(q + 1), pat[1]))) << 16 |
                     static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(q + 2), pat[2]))) << 32;
        uint64_t hit = m & (m >> 1) & (m >> 2);
        if (!equal) hit = ~hit;
        hit &= 0x249249249249ULL;  // bit 3i for pixel i
        if (hit) return col + __builtin_ctzll(hit) / 3;
      }
    }
    for (; col < end; col++)
      if ((Code<kBpp>(row + static_cast<intptr_t>(col) * kBpp) == t_) == equal) return col;
    return end;
  }

  // The recorded run of row y that has col strictly inside, or 0.
  const FillSpan* Inside(int32_t y, int32_t col) const {
    for (const FillSpan* s = p_->fill_rows[y]; s; s = s->next)
      if (s->left < col && col < s->right) return s;
    return nullptr;
  }

  // A new frame of a one-pixel run, handled as the general scan would: each
  // of its two scans looks at one pixel, and the pixel of the run that seeded
  // it is filled, so it seeds nothing. A seed it finds that makes another
  // one-pixel run is taken on at once: narrow corridors are all such runs.
  bool OnePixelRun() {
    const int32_t x = frames_[count_ - 1].left + 1;
    int32_t y = frames_[count_ - 1].y, from = frames_[count_ - 1].from;
    for (;;) {
      int32_t step = 1;
      if (from != -1 && y > 0 && Seeds(y - 1, x)) {
        Frame& f = frames_[count_ - 1];
        f.col = x + 1, f.resume = 1;
        if (from == 1 || y + 1 >= h_ || !Seeds(y + 1, x)) count_--;  // the seed runs in the parent's place
        step = -1;
      } else {
        count_--;  // nothing more above, and below at most the seed
        if (from == 1 || y + 1 >= h_ || !Seeds(y + 1, x)) return true;
      }
      y += step, from = -step;
      Prefetch(y + step * kPrefetchRows, x);
      if (!Start(x, y, from)) return false;
      const Frame& f = frames_[count_ - 1];
      if (f.right - f.left != 2) return true;  // a wider run: the general scan
    }
  }

  // Whether pixel (x, y) belongs and is in no recorded run.
  bool Seeds(int32_t y, int32_t x) const {
    if (!Belongs(Row(y) + static_cast<intptr_t>(x) * kBpp)) return false;
    return filled_ ? !Filled(y, x) : !Inside(y, x);
  }

  // Fills often go on in the same direction: the seed's row a few runs ahead
  // is asked for early.
  void Prefetch(int32_t y, int32_t x) const {
    if (y < 0 || y >= h_) return;
    _mm_prefetch(reinterpret_cast<const char*>(Row(y) + static_cast<intptr_t>(x) * kBpp), _MM_HINT_T0);
    if (filled_) {
      size_t i = static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x);
      _mm_prefetch(reinterpret_cast<const char*>(filled_ + (i >> 5)), _MM_HINT_T0);
    }
  }

  bool NextDirection(Frame& f) const {
    if (f.dir != 0) return false;
    f.dir = 1, f.col = f.left + 1, f.flag = 1, f.resume = 0;
    return true;
  }

  bool Filled(int32_t y, int32_t col) const {
    size_t i = static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(col);
    return filled_[i >> 5] >> (i & 31) & 1;
  }

  // Whether columns from .. end - 1 of row y hold a pixel that could start a
  // seed: one that belongs and is not in a recorded run (or may be, without
  // the bitmap).
  bool AnySeed(int32_t y, int32_t from, int32_t end) const {
    if (y < 0 || y >= h_ || from >= end) return false;
    const uint8_t* row = Row(y);
    for (int32_t c = Find(row, from, end, true); c < end; c = Find(row, c + 1, end, true))
      if (!filled_ || !Filled(y, c)) return true;
    return false;
  }

  // True when the rest of the frame's scans cannot start a seed. Pixels that
  // are not filled never change, so what cannot seed now never will.
  bool NothingLeft(const Frame& f) const {
    int32_t rest = f.right - f.col + (f.dir == 0 ? f.right - f.left - 1 : 0);
    if (rest > kDropCheckLimit) return false;
    if (AnySeed(f.dir == 0 ? f.y - 1 : f.y + 1, f.col, f.right)) return false;
    return f.dir != 0 || !AnySeed(f.y + 1, f.left + 1, f.right);
  }

  // Scans and fills the run through (x, y), records it and pushes its frame.
  // From names the row of the run that found (x, y), a pixel that belongs;
  // 0 for the first run, whose pixel need not belong.
  [[gnu::always_inline]] bool Start(int32_t x, int32_t y, int32_t from = 0) {
    uint8_t* row = Row(y);
    int32_t left = x - 1;
    while (left >= 0 && Belongs(row + static_cast<intptr_t>(left) * kBpp)) left--;
    int32_t right = Find(row, from ? x + 1 : x, w_, false);
    if (right - left == 2 && known_) {  // one pixel of a known colour, as the run would write it
      uint8_t* px = row + static_cast<intptr_t>(left + 1) * kBpp;
      if constexpr (kBpp == 4) {
        uint32_t v;
        std::memcpy(&v, px, 4);
        v = (v & keep_) | (ink_ & ~keep_);
        std::memcpy(px, &v, 4);
      } else if (ink_first_ == 0) {
        std::memcpy(px, &ink_, 3);
      }
    } else if (right - left > 1) {
      PixelBufferRunH(p_, left + 1, y, right - left - 1);
    }
    if (!known_ && !sticky_) sticky_ = Find(row, left + 1, right, true) < right;
    // Runs whose pixels no longer belong need no record: no scan can reach them.
    // The first run to record makes a bitmap of the recorded pixels, one bit
    // each, which bounds the memory; span records in the row lists stand in
    // for it when it cannot be had.
    if (sticky_) {
      if (!bitmap_tried_) {
        bitmap_tried_ = true;
        size_t bits = static_cast<size_t>(w_) * static_cast<size_t>(h_);
        filled_ = static_cast<uint32_t*>(MemoryAlloc((bits + 31) / 32 * sizeof(uint32_t)));
      }
      if (filled_) {
        size_t base = static_cast<size_t>(y) * static_cast<size_t>(w_);
        for (size_t i = base + static_cast<size_t>(left + 1); i < base + static_cast<size_t>(right); i++)
          filled_[i >> 5] |= 1u << (i & 31);
      } else {
        auto* s = static_cast<FillSpan*>(BlockAlloc(p_->fill_spans));
        if (!s) return false;
        s->next = p_->fill_rows[y], s->left = left, s->right = right;
        p_->fill_rows[y] = s;
      }
    }
    if (count_ == capacity_ && !Grow()) return false;
    frames_[count_++] = {y, left, right, 0, left + 1, 1, 0, from};
    return true;
  }

  bool Grow() {
    int32_t capacity = capacity_ * 2;
    size_t bytes = static_cast<size_t>(capacity) * sizeof(Frame);
    Frame* grown = static_cast<Frame*>(frames_ == local_ ? MemoryAllocRaw(bytes) : MemoryRealloc(frames_, bytes));
    if (!grown) return false;
    if (frames_ == local_) std::memcpy(grown, local_, sizeof(local_));
    frames_ = grown, capacity_ = capacity;
    return true;
  }

  PixelBufferContext* p_;
  __m128i pattern_[3];  // 3-byte pixels: the code's bytes over 16 pixels
  uint32_t t_;
  bool same_;
  int32_t w_ = 0, h_ = 0;
  bool known_ = false, sticky_ = false, bitmap_tried_ = false;
  uint32_t ink_ = 0;                     // the colour's bytes in memory order
  int32_t ink_first_ = 0, ink_end_ = 0;  // the bytes a known colour writes
  uint32_t keep_ = 0xFFFFFFFFu;          // the pixel bits it leaves
  uint32_t* filled_ = nullptr;           // pixels of the recorded runs, one bit each
  Frame local_[kLocalFrames];
  Frame* frames_ = local_;
  int32_t count_ = 0, capacity_ = kLocalFrames;
};

template <int kBpp>
void Fill(PixelBufferContext* p, int32_t x, int32_t y, int32_t border_color) {
  const uint8_t* start = PixelBufferAddress(p, x, y);
  bool same = border_color == -1;
  uint32_t t = same ? Code<kBpp>(start) : ColorCode(static_cast<uint32_t>(border_color));
  Filler<kBpp> filler(p, t, same);
  filler.Run(x, y);
}

}  // namespace

void PixelBufferFillArea(DrawingContext* c, int32_t x, int32_t y, int32_t border_color) {
  auto* p = reinterpret_cast<PixelBufferContext*>(c);
  if (x < 0 || y < 0 || x >= c->width || y >= c->height || !p->buffer) return;
  if (!p->fill_spans) p->fill_spans = BlockAllocatorCreate(sizeof(FillSpan), 128, 1024, kBlockNoLock);
  if (!p->fill_rows)
    p->fill_rows = static_cast<FillSpan**>(MemoryAlloc(static_cast<size_t>(c->height) * sizeof(FillSpan*)));
  if (p->fill_spans && p->fill_rows) {
    std::memset(p->fill_rows, 0, static_cast<size_t>(c->height) * sizeof(FillSpan*));
    if (p->bytes_per_pixel == 4)
      Fill<4>(p, x, y, border_color);
    else
      Fill<3>(p, x, y, border_color);
  }
  if (p->fill_spans) BlockAllocatorClear(p->fill_spans);
}
