// The allocation functions of the process, counting usable bytes around
// glibc's own entry points.
#include "heap_meter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// The counters are updated independently with relaxed ordering, since no other data is published
// through them.
struct Meter {
  std::atomic<size_t> current{0};
  std::atomic<size_t> peak{0};
  std::atomic<size_t> base{0};
};
// Constant-initialised, so allocations made before any dynamic initialiser runs already find valid
// counters.
Meter g_meter;

// Counts the usable size rather than the requested one, so Released can later subtract the same
// amount from the block alone. Null adds nothing.
void* Held(void* block) {
  if (!block) return block;
  // fetch_add returns the total before the addition, so the size is added once more: 100 held plus
  // a 24-byte block gives 124.
  size_t now =
      g_meter.current.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) + malloc_usable_size(block);
  size_t peak = g_meter.peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends as soon as another thread has stored a value
  // at least as high.
  while (now > peak && !g_meter.peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return block;
}

void Released(void* block) {
  if (block) g_meter.current.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
}

}  // namespace

size_t HeapMeterCurrent() { return g_meter.current.load(std::memory_order_relaxed); }

void HeapMeterReset() {
  size_t now = HeapMeterCurrent();
  g_meter.base.store(now, std::memory_order_relaxed);
  g_meter.peak.store(now, std::memory_order_relaxed);
}

size_t HeapMeterPeakExtra() {
  size_t peak = g_meter.peak.load(std::memory_order_relaxed), base = g_meter.base.load(std::memory_order_relaxed);
  // Guards the unsigned subtraction against wrapping.
  return peak > base ? peak - base : 0;
}

extern "C" {

void* malloc(size_t size) { return Held(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) { return Held(__libc_calloc(count, size)); }
void free(void* block) {
  // The size has to be read while the block still exists.
  Released(block);
  __libc_free(block);
}
void* realloc(void* block, size_t size) {
  size_t old = block ? malloc_usable_size(block) : 0;
  void* grown = __libc_realloc(block, size);
  // A failed reallocation leaves the block as it was; a zero size frees it.
  if (!grown && size != 0) return nullptr;
  // The old size comes off before the new one goes on, so the peak excludes their sum: 1000 held,
  // growing 100 to 150, gives 900, then 1050.
  g_meter.current.fetch_sub(old, std::memory_order_relaxed);
  return Held(grown);
}
void* reallocarray(void* block, size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, count * size);
}
void* memalign(size_t alignment, size_t size) { return Held(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return Held(__libc_memalign(alignment, size)); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  // A power of two shares no bit with its predecessor: 16 & 15 is 0, but 24 & 23 is 16 and is
  // refused.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = Held(__libc_memalign(alignment, size));
  if (!block && size != 0) return ENOMEM;
  *out = block;
  return 0;
}
void* valloc(size_t size) { return Held(__libc_memalign(4096, size)); }
// Rounds up to whole 4096-byte pages: 1 becomes 4096 and 4097 becomes 8192.
void* pvalloc(size_t size) { return Held(__libc_memalign(4096, (size + 4095) & ~static_cast<size_t>(4095))); }

}  // extern "C"
