/*
 * Keeps the one heap handle that the allocation functions share; while it is null, allocations
 * return null and frees do nothing.
 */
#include "core/heap.h"

#include "core/platform.h"

static void* g_heap = nullptr;

void RuntimeHeapCreate() {
  if (!g_heap) g_heap = PlatformHeapCreate();
}

void RuntimeHeapDestroy() {
  if (g_heap) PlatformHeapDestroy(g_heap);
  // Resets the handle so that late frees do nothing and RuntimeHeapCreate can make a new heap.
  g_heap = nullptr;
}

void* RuntimeHeap() { return g_heap; }

void* MemoryAlloc(size_t size) { return g_heap ? PlatformHeapAlloc(g_heap, size, 1) : nullptr; }
void* MemoryAllocRaw(size_t size) { return g_heap ? PlatformHeapAlloc(g_heap, size, 0) : nullptr; }
void* MemoryRealloc(void* block, size_t size) { return g_heap ? PlatformHeapRealloc(g_heap, block, size, 1) : nullptr; }
void MemoryFree(void* block) {
  if (g_heap && block) PlatformHeapFree(g_heap, block);
}
