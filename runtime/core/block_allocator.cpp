#include "core/block_allocator.h"

#include "core/heap.h"
#include "core/thread_memory.h"

// A slot is a header followed by the element: while handed out the header
// holds the owning chunk, while free the next free slot.
static constexpr int32_t kSlotHeader = kBlockSlotHeader;
static constexpr size_t kChunkHeader = kBlockChunkHeader;

static void** Slot(BlockChunk* chunk, int32_t index, int32_t slot_size) {
  return reinterpret_cast<void**>(reinterpret_cast<char*>(chunk) + kChunkHeader +
                                  static_cast<size_t>(index) * static_cast<size_t>(slot_size));
}

// Expects sizes already clamped by BlockAllocatorCreate. MemoryAlloc zero-fills, which is what
// leaves both chunk lists, total_slots and shared_entry empty.
static BlockAllocator* CreatePlain(int32_t slot_size, int32_t minimum, int32_t maximum, int32_t flags) {
  auto* a = static_cast<BlockAllocator*>(MemoryAlloc(sizeof(BlockAllocator)));
  if (!a) return nullptr;
  a->slot_size = slot_size;
  a->minimum_chunk = minimum;
  a->maximum_chunk = maximum;
  a->locked = (flags & 3) < 2 ? 1 : 0;
  if (a->locked) PlatformLockInit(&a->lock);
  return a;
}

// --- the process-wide list of shared allocators -------------------------------
static int32_t g_shared_once = 0;
static PlatformLock g_shared_lock;
static BlockSharedEntry* g_shared_list = nullptr;

static void SharedListInit() {
  PlatformLockInit(&g_shared_lock);
  g_shared_list = nullptr;
}

BlockAllocator* BlockAllocatorCreate(int32_t element_size, int32_t minimum, int32_t maximum, int32_t flags) {
  if (element_size < 0 || element_size > (1 << 24)) return nullptr;
  // Adds the header and rounds up to a multiple of it: with 8-byte pointers 12 bytes become (12 +
  // 15) & ~7 = 24, and elements of 9 to 16 bytes share that slot size.
  int32_t slot_size = (element_size + kSlotHeader + kSlotHeader - 1) & ~(kSlotHeader - 1);
  // A chunk holds at least one slot and never more than fits a sane block.
  if (minimum < 1) minimum = 1;
  if (maximum < minimum) maximum = minimum;
  int32_t cap = (1 << 28) / slot_size;
  if (maximum > cap) maximum = cap < 1 ? 1 : cap;
  // Comes last because the cap may have pulled the maximum below the minimum.
  if (minimum > maximum) minimum = maximum;
  if (!(flags & kBlockShared)) return CreatePlain(slot_size, minimum, maximum, flags);

  CallOnce(&g_shared_once, SharedListInit);
  PlatformLockEnter(&g_shared_lock);
  BlockAllocator* result = nullptr;
  for (BlockSharedEntry* e = g_shared_list; e; e = e->next) {
    if (e->slot_size == slot_size && e->flags == flags) {
      e->reference_count++;
      result = e->allocator;
      break;
    }
  }
  if (!result) {
    BlockAllocator* a = CreatePlain(slot_size, minimum, maximum, flags & ~kBlockShared);
    auto* e = static_cast<BlockSharedEntry*>(MemoryAlloc(sizeof(BlockSharedEntry)));
    if (a && e) {
      *e = {g_shared_list, nullptr, a, slot_size, flags, 1};
      if (g_shared_list) g_shared_list->previous = e;
      g_shared_list = e;
      a->shared_entry = e;
      result = a;
    } else {
      // shared_entry is still null here, so the destroy takes its plain path and does not enter
      // g_shared_lock again.
      if (a) BlockAllocatorDestroy(a);
      MemoryFree(e);
    }
  }
  PlatformLockLeave(&g_shared_lock);
  return result;
}

static BlockChunk* NewChunk(BlockAllocator* a) {
  // A sixteenth, rounded down to a multiple of 16: 1000 slots give 62, then 48. Below 256 slots
  // the result is 0 and the minimum applies.
  int32_t n = (a->total_slots >> 4) & ~15;
  if (n < a->minimum_chunk)
    n = a->minimum_chunk;
  else if (n > a->maximum_chunk)
    n = a->maximum_chunk;
  auto bytes = [a](int32_t slots) {
    return kChunkHeader + static_cast<size_t>(slots) * static_cast<size_t>(a->slot_size);
  };
  auto* chunk = static_cast<BlockChunk*>(MemoryAllocRaw(bytes(n)));
  if (!chunk && n > 1) {
    n = 1;
    chunk = static_cast<BlockChunk*>(MemoryAllocRaw(bytes(1)));
  }
  if (!chunk) return nullptr;
  chunk->slot_count = n;
  // Slot 0 counts as handed out already, since BlockAllocSlow gives it to its caller; a one-slot
  // chunk is therefore full from the start.
  chunk->used = 1;
  chunk->free_count = 0;
  chunk->free_slots = nullptr;
  a->total_slots += n;
  BlockChunkPush(n > 1 ? &a->available_chunks : &a->full_chunks, chunk);
  return chunk;
}

void* BlockAllocSlow(BlockAllocator* a) {
  if (!a) return nullptr;
  if (a->locked) PlatformLockEnter(&a->lock);
  void* element = nullptr;
  if (void** pending = a->pending_slot) {
    a->pending_slot = nullptr;
    element = pending + 1;
  } else if (BlockChunk* chunk = a->available_chunks) {
    element = BlockChunkTake(a, chunk);
  } else if ((chunk = NewChunk(a))) {
    void** slot = Slot(chunk, 0, a->slot_size);
    *slot = chunk;
    element = slot + 1;
  }
  if (a->locked) PlatformLockLeave(&a->lock);
  return element;
}

void BlockFreeSlow(BlockAllocator* a, void* element) {
  if (!a || !element) return;
  if (a->locked) PlatformLockEnter(&a->lock);
  void** slot = static_cast<void**>(element) - 1;
  auto* chunk = static_cast<BlockChunk*>(*slot);
  // One pending slot at a time: the one before goes back to its chunk, which
  // may be this one and may then empty.
  if (void** pending = a->pending_slot; pending && BlockChunkFull(chunk)) {
    a->pending_slot = nullptr;
    BlockChunkGiveBack(a, static_cast<BlockChunk*>(*pending), pending);
  }
  if (chunk->free_count + 1 == chunk->used) {
    // Every slot handed out is back: the chunk goes, whichever list holds it.
    BlockChunkUnlink(BlockChunkFull(chunk) ? &a->full_chunks : &a->available_chunks, chunk);
    a->total_slots -= chunk->slot_count;
    MemoryFree(chunk);
  } else if (BlockChunkFull(chunk)) {
    a->pending_slot = slot;
  } else {
    BlockChunkPushSlot(chunk, slot);
  }
  if (a->locked) PlatformLockLeave(&a->lock);
}

static void FreeChunks(BlockChunk* chunk) {
  while (chunk) {
    BlockChunk* next = chunk->next;
    MemoryFree(chunk);
    chunk = next;
  }
}

void BlockAllocatorClear(BlockAllocator* a) {
  if (!a) return;
  if (a->locked) PlatformLockEnter(&a->lock);
  FreeChunks(a->available_chunks);
  FreeChunks(a->full_chunks);
  a->available_chunks = nullptr;
  a->full_chunks = nullptr;
  a->pending_slot = nullptr;
  a->total_slots = 0;
  if (a->locked) PlatformLockLeave(&a->lock);
}

void BlockAllocatorDestroy(BlockAllocator* a) {
  if (!a) return;
  if (BlockSharedEntry* e = a->shared_entry) {
    PlatformLockEnter(&g_shared_lock);
    if (--e->reference_count <= 0) {
      // Clearing the link sends the nested call down the plain path that frees the allocator. The
      // entry is a separate block, so e can still be unlinked afterwards.
      a->shared_entry = nullptr;
      BlockAllocatorDestroy(a);
      if (e->previous)
        e->previous->next = e->next;
      else
        g_shared_list = e->next;
      if (e->next) e->next->previous = e->previous;
      MemoryFree(e);
    }
    PlatformLockLeave(&g_shared_lock);
    return;
  }
  BlockAllocatorClear(a);
  if (a->locked) PlatformLockDelete(&a->lock);
  MemoryFree(a);
}
