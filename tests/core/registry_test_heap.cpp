/*
 * Serves the memory functions from two sources: the platform heap, or a mapped arena that hands
 * out blocks by moving a pointer upwards. The on/off flag decides where new blocks come from,
 * while resizing and freeing look at the block's address. Blocks of both kinds can therefore be
 * alive together and outlast a switch of the flag.
 */
#include "registry_test_heap.h"

#include <cstring>

#include "core/heap.h"
#include "core/platform.h"

namespace {

void* g_heap = nullptr;

// Each arena block is preceded by its size, and blocks are 16-byte aligned.
constexpr size_t kLowHeader = 16;
char* g_low_begin = nullptr;
char* g_low_next = nullptr;
char* g_low_end = nullptr;
size_t g_low_bytes = 0;
bool g_low_on = false;

bool InLowArena(const void* block) {
  auto* p = static_cast<const char*>(block);
  return g_low_begin && p >= g_low_begin && p < g_low_end;
}

size_t LowSize(const void* block) {
  size_t size;
  std::memcpy(&size, static_cast<const char*>(block) - kLowHeader, sizeof size);
  return size;
}

// Fresh mapped memory is zero and never handed out twice: every block is zero-filled.
void* LowAlloc(size_t size) {
  size_t rounded = (size + 15) & ~size_t(15);
  // The first test also keeps the rounding above from wrapping, as size is then no larger than the
  // mapping. A request for 20 bytes rounds to 32 and takes 48 with its header.
  if (size > g_low_bytes || rounded + kLowHeader > static_cast<size_t>(g_low_end - g_low_next)) return nullptr;
  char* block = g_low_next + kLowHeader;
  std::memcpy(block - kLowHeader, &size, sizeof size);
  g_low_next = block + rounded;
  return block;
}

void* Allocate(size_t size, int zero) {
  if (g_low_on) return LowAlloc(size);
  return g_heap ? PlatformHeapAlloc(g_heap, size, zero) : nullptr;
}

}  // namespace

void RuntimeHeapCreate() {
  if (!g_heap) g_heap = PlatformHeapCreate();
}

void RuntimeHeapDestroy() {
  if (g_heap) PlatformHeapDestroy(g_heap);
  g_heap = nullptr;
}

void* RuntimeHeap() { return g_heap; }

void* MemoryAlloc(size_t size) { return Allocate(size, 1); }
void* MemoryAllocRaw(size_t size) { return Allocate(size, 0); }

void* MemoryRealloc(void* block, size_t size) {
  if (!block) return MemoryAlloc(size);
  // A platform block stays in the platform heap even while the arena is in use.
  if (!InLowArena(block)) return g_heap ? PlatformHeapRealloc(g_heap, block, size, 1) : nullptr;
  void* moved = MemoryAlloc(size);
  if (moved) {
    // The header holds the requested size, not the rounded one. On failure the old block stays
    // intact.
    size_t old_size = LowSize(block);
    std::memcpy(moved, block, old_size < size ? old_size : size);
  }
  return moved;
}

void MemoryFree(void* block) {
  if (g_heap && block && !InLowArena(block)) PlatformHeapFree(g_heap, block);
}

bool LowArenaMap(uintptr_t limit, size_t bytes) {
  LowArenaUnmap();
  void* base = LowArenaMapBelow(limit, bytes);
  if (!base) return false;
  g_low_begin = g_low_next = static_cast<char*>(base);
  g_low_end = g_low_begin + bytes;
  g_low_bytes = bytes;
  return true;
}

// Without a mapped arena the request to turn it on is ignored.
void LowArenaUse(bool on) { g_low_on = on && g_low_begin; }

uintptr_t LowArenaNext() { return reinterpret_cast<uintptr_t>(g_low_next + kLowHeader); }

uintptr_t LowArenaEnd() { return reinterpret_cast<uintptr_t>(g_low_end); }

void LowArenaUnmap() {
  g_low_on = false;
  if (!g_low_begin) return;
  LowArenaUnmapAt(g_low_begin, g_low_bytes);
  g_low_begin = g_low_next = g_low_end = nullptr;
  g_low_bytes = 0;
}
