// Block allocator: fixed-size elements carved out of chunks.
//
// Allocation takes a slot from the first chunk with room; freeing puts the
// slot back on its chunk's free list, and a chunk whose slots are all back is
// freed at once. New chunks hold about a sixteenth of the slots already in
// use, in steps of 16, between the minimum and the maximum.
//
// A slot given back to a full chunk is held as the allocator's pending slot
// instead, its chunk left on the full list: the next allocation takes it, as
// it would take it from that chunk at the head of the available list, and
// the next slot given back to a full chunk first puts it on its chunk's free
// list, moving the chunk as before. A queue, which frees its oldest element
// (in a full chunk) and then allocates, so moves no chunk at all.
//
// Start-up: RuntimeHeapCreate first; the chunks come from the runtime heap.
#pragma once

#include <cstdint>

#include "core/platform.h"

// A chunk's header; its slots follow it, kBlockChunkHeader bytes from its start.
struct BlockChunk {
  BlockChunk* next;      // the next chunk on the same list (full or available)
  BlockChunk* previous;  // the previous chunk on that list, 0 for the head
  void* free_slots;      // head of the slots given back
  int32_t slot_count;    // slots in this chunk
  int32_t used;          // slots ever handed out from the never-used tail
  int32_t free_count;    // slots on the free list
};

struct BlockAllocator;

// The process-wide record of a shared allocator (kBlockShared): one per slot
// size and flags, on a list guarded by one lock.
struct BlockSharedEntry {
  BlockSharedEntry* next;      // the next entry of the list
  BlockSharedEntry* previous;  // the previous entry, 0 for the head
  BlockAllocator* allocator;   // the allocator every matching creation gets
  int32_t slot_size;           // bytes per slot, the slot header included
  int32_t flags;               // the creation flags, kBlockShared included
  int32_t reference_count;     // creations not yet destroyed
};

// An allocator made by BlockAllocatorCreate; the fields serve the inline
// paths below and are not for callers to change.
struct BlockAllocator {
  BlockChunk* full_chunks;         // chunks with no slot left
  BlockChunk* available_chunks;    // chunks with a slot to give; BlockAlloc takes from the head
  void** pending_slot;             // a slot given back to a full chunk, still counted in use; else 0
  BlockSharedEntry* shared_entry;  // the process-wide entry of a shared allocator, else 0
  int32_t total_slots;             // slots in all chunks, which sizes the next chunk
  int32_t slot_size;               // bytes per slot: header plus element, a multiple of a pointer's size
  int32_t minimum_chunk;           // fewest slots of a new chunk, at least 1
  int32_t maximum_chunk;           // most slots of a new chunk, at least minimum_chunk
  int32_t locked;                  // 1 when every operation takes lock (flags 0 or 1), else 0
  PlatformLock lock;               // initialised only when locked
};

// Flags: 0 or 1 lock every operation; 2 or 3 take no lock (one thread only);
// 4 shares one allocator per slot size and flags across the process.
constexpr int32_t kBlockNoLock = 2;
constexpr int32_t kBlockShared = 4;  // one allocator per slot size and flags

// Returns the allocator, or 0 when it cannot be allocated or element_size is
// outside 0 to 2^24 bytes. The chunk sizes are adjusted, not refused: the
// minimum to at least 1, the maximum to at least the minimum and at most 2^28
// bytes of slots. With kBlockShared an allocator of the same slot size and
// flags is returned again, with its first creation's chunk sizes; each
// creation needs its own BlockAllocatorDestroy.
BlockAllocator* BlockAllocatorCreate(int32_t element_size, int32_t minimum_chunk, int32_t maximum_chunk, int32_t flags);
// The general paths: locking, chunks made, moved between lists or freed.
// BlockAlloc's returns 0 for a null allocator or when memory runs out.
void* BlockAllocSlow(BlockAllocator* allocator);
// BlockFree's general path; a null allocator or element does nothing.
void BlockFreeSlow(BlockAllocator* allocator, void* element);

// A slot's header, in front of the element, holds a pointer.
constexpr int32_t kBlockSlotHeader = sizeof(void*);
// Bytes from a chunk's start to its first slot: sizeof(BlockChunk) rounded up
// to a multiple of a pointer's size.
constexpr size_t kBlockChunkHeader = (sizeof(BlockChunk) + sizeof(void*) - 1) & ~(sizeof(void*) - 1);

// Takes a chunk out of the list at *head; the chunk's own links are left as
// they were.
inline void BlockChunkUnlink(BlockChunk** head, BlockChunk* chunk) {
  if (chunk->previous)
    chunk->previous->next = chunk->next;
  else
    *head = chunk->next;
  if (chunk->next) chunk->next->previous = chunk->previous;
}

// Puts a chunk at the front of the list at *head.
inline void BlockChunkPush(BlockChunk** head, BlockChunk* chunk) {
  chunk->previous = nullptr;
  chunk->next = *head;
  if (*head) (*head)->previous = chunk;
  *head = chunk;
}

// A chunk with no slot to give; a pending slot still counts as in use.
inline bool BlockChunkFull(const BlockChunk* c) { return c->free_count == 0 && c->used >= c->slot_count; }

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
  if (BlockChunkFull(c)) {
    BlockChunkUnlink(&a->available_chunks, c);
    BlockChunkPush(&a->full_chunks, c);
  }
  *slot = c;
  return slot + 1;
}

// Puts a slot on its chunk's free list; the chunk stays on its list.
inline void BlockChunkPushSlot(BlockChunk* c, void** slot) {
  *slot = c->free_slots;
  c->free_slots = slot;
  c->free_count++;
}

// Puts a slot back on its chunk's free list, when the chunk does not empty; a
// chunk that was full moves to the head of the available list.
inline void BlockChunkGiveBack(BlockAllocator* a, BlockChunk* c, void** slot) {
  bool was_full = BlockChunkFull(c);
  BlockChunkPushSlot(c, slot);
  if (was_full) {
    BlockChunkUnlink(&a->full_chunks, c);
    BlockChunkPush(&a->available_chunks, c);
  }
}

// An element of undefined contents, or 0 when memory runs out. An unlocked
// allocator with a pending slot or an available chunk is served inline.
inline void* BlockAlloc(BlockAllocator* a) {
  if (!a || a->locked) return BlockAllocSlow(a);
  if (void** slot = a->pending_slot) {  // its header still names its chunk
    a->pending_slot = nullptr;
    return slot + 1;
  }
  BlockChunk* c = a->available_chunks;
  if (!c) return BlockAllocSlow(a);
  return BlockChunkTake(a, c);
}

// Gives an element back; a chunk whose slots are all back is freed at once.
inline void BlockFree(BlockAllocator* a, void* element) {
  if (!a || !element || a->locked) return BlockFreeSlow(a, element);
  void** slot = static_cast<void**>(element) - 1;
  auto* c = static_cast<BlockChunk*>(*slot);
  if (c->free_count + 1 == c->used) return BlockFreeSlow(a, element);  // the chunk empties
  if (!BlockChunkFull(c)) return BlockChunkPushSlot(c, slot);
  if (a->pending_slot) return BlockFreeSlow(a, element);
  a->pending_slot = slot;
}

// Frees every chunk at once; every element handed out becomes invalid.
void BlockAllocatorClear(BlockAllocator* allocator);
// Frees every chunk and the allocator; a null allocator does nothing. A shared
// allocator only loses a reference until its last creation is destroyed.
void BlockAllocatorDestroy(BlockAllocator* allocator);
