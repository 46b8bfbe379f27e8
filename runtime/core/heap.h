// The runtime heap: the private heap every runtime allocation comes from.
//
// The program creates it first and destroys it last; what is still allocated
// from it then goes with it.
//
// Start-up: RuntimeHeapCreate is the program's first runtime call, before any
// module's init, and RuntimeHeapDestroy its last, after every module's
// shutdown.
#pragma once

#include <cstddef>

// Creates the runtime heap (a growable private heap). Does nothing when it exists.
void RuntimeHeapCreate();
// Destroys the runtime heap and everything still allocated from it.
void RuntimeHeapDestroy();
// The runtime heap, or 0 before RuntimeHeapCreate and after RuntimeHeapDestroy.
void* RuntimeHeap();

// Zero-filled allocation; 0 when memory runs out or there is no heap.
void* MemoryAlloc(size_t size);
// Allocation whose contents are undefined; 0 as for MemoryAlloc.
void* MemoryAllocRaw(size_t size);
// Reallocation keeping the contents and zero-filling the grown bytes; 0 on
// failure, the old block then still valid. A null block allocates.
void* MemoryRealloc(void* block, size_t size);
// Frees a block of the runtime heap; a null block, or no heap, does nothing.
void MemoryFree(void* block);
