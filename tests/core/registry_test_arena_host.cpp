// The low arena's memory on the host: every megabyte from the first, where
// nothing else is mapped.
#include <sys/mman.h>

#include "registry_test_heap.h"

void* LowArenaMapBelow(uintptr_t limit, size_t bytes) {
  for (uintptr_t at = uintptr_t(1) << 20; at + bytes <= limit; at += uintptr_t(1) << 20) {
    void* p = mmap(reinterpret_cast<void*>(at), bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) continue;
    if (p == reinterpret_cast<void*>(at)) return p;
    munmap(p, bytes);  // a kernel that takes the address as a hint only
  }
  return nullptr;
}

void LowArenaUnmapAt(void* base, size_t bytes) { munmap(base, bytes); }
