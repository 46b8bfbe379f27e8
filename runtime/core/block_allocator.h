// Block allocator: fixed-size elements carved out of chunks.
//
// Allocation takes a slot from the first chunk with room; freeing puts the
// slot back on its chunk's free list, and a chunk whose slots are all back is
// freed at once. New chunks hold about a sixteenth of the slots already in
// use, in steps of 16, between the minimum and the maximum.
#pragma once

#include <cstdint>

#include "core/platform.h"

struct BlockChunk {
  BlockChunk* next;
  BlockChunk* previous;
  void* free_slots;    // head of the slots given back
  int32_t slot_count;  // slots in this chunk
  int32_t used;        // slots ever handed out from the never-used tail
  int32_t free_count;  // slots on the free list
};

struct BlockAllocator;

struct BlockSharedEntry {
  BlockSharedEntry* next;
  BlockSharedEntry* previous;
  BlockAllocator* allocator;
  int32_t slot_size;
  int32_t flags;
  int32_t reference_count;
};

struct BlockAllocator {
  BlockChunk* full_chunks;
  BlockChunk* available_chunks;
  BlockSharedEntry* shared_entry;
  int32_t total_slots;
  int32_t slot_size;
  int32_t minimum_chunk;
  int32_t maximum_chunk;
  int32_t locked;
  PlatformLock lock;
};

// Flags: 0 or 1 lock every operation; 2 or 3 take no lock (one thread only);
// 4 shares one allocator per slot size and flags across the process.
constexpr int32_t kBlockNoLock = 2;
constexpr int32_t kBlockShared = 4;

// Returns the allocator, or 0 when it cannot be allocated or the sizes are bad.
BlockAllocator* BlockAllocatorCreate(int32_t element_size, int32_t minimum_chunk, int32_t maximum_chunk, int32_t flags);
// An element of undefined contents, or 0 when memory runs out.
void* BlockAlloc(BlockAllocator* allocator);
void BlockFree(BlockAllocator* allocator, void* element);
// Frees every chunk at once; every element handed out becomes invalid.
void BlockAllocatorClear(BlockAllocator* allocator);
void BlockAllocatorDestroy(BlockAllocator* allocator);
