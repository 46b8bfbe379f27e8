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
// The general paths: locking, chunks made, moved between lists or freed.
void* BlockAllocSlow(BlockAllocator* allocator);
void BlockFreeSlow(BlockAllocator* allocator, void* element);

// A slot's header, in front of the element, holds a pointer.
constexpr int32_t kBlockSlotHeader = sizeof(void*);
constexpr size_t kBlockChunkHeader = (sizeof(BlockChunk) + sizeof(void*) - 1) & ~(sizeof(void*) - 1);

inline void BlockChunkUnlink(BlockChunk** head, BlockChunk* chunk) {
  if (chunk->previous)
    chunk->previous->next = chunk->next;
  else
    *head = chunk->next;
  if (chunk->next) chunk->next->previous = chunk->previous;
}

inline void BlockChunkPush(BlockChunk** head, BlockChunk* chunk) {
  chunk->previous = nullptr;
  chunk->next = *head;
  if (*head) (*head)->previous = chunk;
  *head = chunk;
}

// Takes a slot from an available chunk (a free one first, else the next
// never-used one); a chunk left with no slot moves to the full list.
inline void* BlockChunkTake(BlockAllocator* a, BlockChunk* c) {
  void** slot;
  if (c->free_count > 0) {
    slot = static_cast<void**>(c->free_slots);
    c->free_slots = *slot;
    c->free_count--;
  } else {
    slot = reinterpret_cast<void**>(reinterpret_cast<char*>(c) + kBlockChunkHeader +
                                    static_cast<size_t>(c->used++) * static_cast<size_t>(a->slot_size));
  }
  if (c->free_count == 0 && c->used >= c->slot_count) {
    BlockChunkUnlink(&a->available_chunks, c);
    BlockChunkPush(&a->full_chunks, c);
  }
  *slot = c;
  return slot + 1;
}

// Puts a slot back on its chunk's free list, when the chunk does not empty; a
// chunk that was full moves to the head of the available list.
inline void BlockChunkGiveBack(BlockAllocator* a, BlockChunk* c, void** slot) {
  bool was_full = c->free_count == 0 && c->used >= c->slot_count;
  *slot = c->free_slots;
  c->free_slots = slot;
  c->free_count++;
  if (was_full) {
    BlockChunkUnlink(&a->full_chunks, c);
    BlockChunkPush(&a->available_chunks, c);
  }
}

// An element of undefined contents, or 0 when memory runs out. An unlocked
// allocator with an available chunk is served inline.
inline void* BlockAlloc(BlockAllocator* a) {
  BlockChunk* c = a ? a->available_chunks : nullptr;
  if (!c || a->locked) return BlockAllocSlow(a);
  return BlockChunkTake(a, c);
}

// Gives an element back; a chunk whose slots are all back is freed at once.
inline void BlockFree(BlockAllocator* a, void* element) {
  if (!a || !element || a->locked) return BlockFreeSlow(a, element);
  void** slot = static_cast<void**>(element) - 1;
  auto* c = static_cast<BlockChunk*>(*slot);
  if (c->free_count + 1 == c->used) return BlockFreeSlow(a, element);  // the chunk empties
  BlockChunkGiveBack(a, c, slot);
}

// Frees every chunk at once; every element handed out becomes invalid.
void BlockAllocatorClear(BlockAllocator* allocator);
void BlockAllocatorDestroy(BlockAllocator* allocator);
