/*
 * Hands out records by number and turns a number back into its record, choosing between a table of
 * pointers and a linked list of separately allocated records. Lookup and release first classify
 * the number: below static_only_below one comparison settles it, and from there on the hash set of
 * live addresses is asked before the number is used as a pointer. The table, list, set and
 * threshold describe one state, so they change together under the registry's lock. An enumeration
 * keeps that lock from its start until the call that returns null.
 */
#include "core/object_registry.h"

#include <cstring>

#include "core/failure.h"
#include "core/heap.h"

// --- simple list ---------------------------------------------------------
static constexpr size_t kNodeSize = (sizeof(SimpleListNode) + 7) & ~size_t(7);

SimpleListNode* SimpleListNodeOf(void* payload) {
  return reinterpret_cast<SimpleListNode*>(static_cast<char*>(payload) - kNodeSize);
}
void* SimpleListPayload(SimpleListNode* node) { return reinterpret_cast<char*>(node) + kNodeSize; }

void* SimpleListAdd(SimpleListNode** head, int32_t size) {
  // A negative size would become a huge size_t in the cast below.
  if (size < 0) return nullptr;
  auto* node = static_cast<SimpleListNode*>(MemoryAlloc(kNodeSize + static_cast<size_t>(size)));
  if (!node) return nullptr;
  node->next = *head;
  node->previous = nullptr;
  if (*head) (*head)->previous = node;
  *head = node;
  return SimpleListPayload(node);
}

void SimpleListRemove(SimpleListNode** head, void* payload) {
  if (!payload) return;
  SimpleListNode* node = SimpleListNodeOf(payload);
  // The head has no previous node to relink, so the list pointer itself moves on; the payload must
  // belong to this very list.
  if (node == *head) {
    *head = node->next;
    if (*head) (*head)->previous = nullptr;
  } else {
    if (node->previous) node->previous->next = node->next;
    if (node->next) node->next->previous = node->previous;
  }
  MemoryFree(node);
}

// --- live dynamic numbers ------------------------------------------------
static uint32_t Slot(intptr_t key, int32_t capacity) {
  // Record addresses share their low bits through alignment, so the slot comes from the upper half
  // of the product. The mask works as a modulo only because the capacity is a power of two.
  auto h = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(h >> 32) & static_cast<uint32_t>(capacity - 1);
}

static bool DynamicContains(const ObjectRegistry* r, intptr_t key) {
  if (!r->dynamic_set || key == 0) return false;
  // The probe ends even for an absent key because the set is at most half full, so an empty entry
  // always turns up.
  for (uint32_t i = Slot(key, r->dynamic_set_capacity);; i = (i + 1) & (r->dynamic_set_capacity - 1)) {
    if (r->dynamic_set[i] == key) return true;
    if (r->dynamic_set[i] == 0) return false;
  }
}

static void DynamicInsertRaw(intptr_t* set, int32_t capacity, intptr_t key) {
  uint32_t i = Slot(key, capacity);
  while (set[i]) i = (i + 1) & static_cast<uint32_t>(capacity - 1);
  set[i] = key;
}

static bool DynamicInsert(ObjectRegistry* r, intptr_t key) {
  // Growth comes before the set would pass half full: the first key makes 16 entries, and with 8
  // keys in 16 the ninth gives 18 > 16 and doubles to 32. Keys are placed again because their
  // slots depend on the capacity. If memory runs out, the old set is still whole.
  if ((r->dynamic_count + 1) * 2 > r->dynamic_set_capacity) {
    int32_t capacity = r->dynamic_set_capacity ? r->dynamic_set_capacity * 2 : 16;
    if (capacity > (1 << 28)) return false;
    auto* set = static_cast<intptr_t*>(MemoryAlloc(sizeof(intptr_t) * static_cast<size_t>(capacity)));
    if (!set) return false;
    for (int32_t i = 0; i < r->dynamic_set_capacity; i++)
      if (r->dynamic_set[i]) DynamicInsertRaw(set, capacity, r->dynamic_set[i]);
    MemoryFree(r->dynamic_set);
    r->dynamic_set = set;
    r->dynamic_set_capacity = capacity;
  }
  DynamicInsertRaw(r->dynamic_set, r->dynamic_set_capacity, key);
  r->dynamic_count++;
  return true;
}

// Removal by backward shift keeps every probe chain unbroken.
static void DynamicErase(ObjectRegistry* r, intptr_t key) {
  // The key must be in the set, or the search below would never end; ObjectRegistryRelease calls
  // this only after KindOf found the number dynamic, under the same lock.
  uint32_t mask = static_cast<uint32_t>(r->dynamic_set_capacity - 1);
  uint32_t i = Slot(key, r->dynamic_set_capacity);
  while (r->dynamic_set[i] != key) i = (i + 1) & mask;
  for (uint32_t j = (i + 1) & mask; r->dynamic_set[j]; j = (j + 1) & mask) {
    // With 16 entries, a hole at 15 and a key at 1: home 15 means its probe would stop at the
    // hole, so it moves; home 0 lies after the hole, so it stays.
    uint32_t home = Slot(r->dynamic_set[j], r->dynamic_set_capacity);
    // Move j's key into the hole at i unless its home lies cyclically in (i, j].
    bool stays = (i <= j) ? (i < home && home <= j) : (i < home || home <= j);
    if (!stays) {
      r->dynamic_set[i] = r->dynamic_set[j];
      i = j;
    }
  }
  r->dynamic_set[i] = 0;
  r->dynamic_count--;
}

// --- registry ------------------------------------------------------------
enum class NumberKind { kNone, kStatic, kDynamic };

// At and above static_only_below a live dynamic address wins over the table.
// Kept out of line so that the static get stays one comparison.
[[gnu::noinline]] static NumberKind KindAbove(const ObjectRegistry* r, intptr_t number) {
  // The set is asked first because a table that has grown past a live dynamic address also covers
  // that number.
  if (DynamicContains(r, number)) return NumberKind::kDynamic;
  bool in_table = static_cast<uintptr_t>(number) < static_cast<uintptr_t>(r->capacity);
  return in_table ? NumberKind::kStatic : NumberKind::kNone;
}

// Below static_only_below no dynamic record lies.
static inline NumberKind KindOf(const ObjectRegistry* r, intptr_t number) {
  if (static_cast<uintptr_t>(number) < r->static_only_below) [[likely]]
    return NumberKind::kStatic;
  return KindAbove(r, number);
}

// Must run after each change of capacity or lowest_dynamic. With capacity 4096 and a lowest
// address of 3000 the result is 3000, so 3500 goes through the set; with a lowest address of 9000
// it is 4096.
static void UpdateStaticOnlyBelow(ObjectRegistry* r) {
  auto capacity = static_cast<uintptr_t>(r->capacity);
  bool dynamic_below = r->lowest_dynamic != 0 && r->lowest_dynamic < capacity;
  r->static_only_below = dynamic_below ? r->lowest_dynamic : capacity;
}

ObjectRegistry* ObjectRegistryCreate(int32_t element_size, int32_t growth_step, ObjectFreeCallback free_callback) {
  // The first four bytes of a record tell whether its object exists, hence the smallest size; the
  // bound on the step keeps Grow's sum within int32_t.
  if (element_size < 4 || growth_step < 1 || growth_step > kObjectStaticLimit) return nullptr;
  auto* r = static_cast<ObjectRegistry*>(MemoryAlloc(sizeof(ObjectRegistry)));
  if (!r) return nullptr;
  r->element_size = element_size;
  r->free_callback = free_callback;
  r->growth_step = growth_step;
  r->capacity = growth_step;
  r->table = static_cast<void**>(MemoryAlloc(sizeof(void*) * static_cast<size_t>(growth_step)));
  if (!r->table) {
    MemoryFree(r);
    return nullptr;
  }
  UpdateStaticOnlyBelow(r);
  PlatformLockInit(&r->lock);
  return r;
}

// A dynamic record at an address whose table entry holds a record would give
// two objects one number.
static bool NamesATableRecord(const ObjectRegistry* r, void* record) {
  auto n = reinterpret_cast<uintptr_t>(record);
  return n < static_cast<uintptr_t>(r->capacity) && r->table[n];
}

// Such records are held, so that the heap gives other addresses, and freed
// once a fitting one is found.
static constexpr int32_t kHeldRecordLimit = 4;

// Up to four unfit records stay allocated while another is tried; a fifth unfit one ends the
// attempt with null. A record that cannot enter the set is freed too, since its number could never
// be looked up.
static void* AllocateDynamic(ObjectRegistry* r) {
  void* held[kHeldRecordLimit];
  int32_t held_count = 0;
  void* record = SimpleListAdd(&r->dynamic_list, r->element_size);
  while (record && NamesATableRecord(r, record)) {
    if (held_count == kHeldRecordLimit) {
      SimpleListRemove(&r->dynamic_list, record);
      record = nullptr;
      break;
    }
    held[held_count++] = record;
    record = SimpleListAdd(&r->dynamic_list, r->element_size);
  }
  for (int32_t i = 0; i < held_count; i++) SimpleListRemove(&r->dynamic_list, held[i]);
  if (!record) return nullptr;
  if (!DynamicInsert(r, reinterpret_cast<intptr_t>(record))) {
    SimpleListRemove(&r->dynamic_list, record);
    return nullptr;
  }
  auto address = reinterpret_cast<uintptr_t>(record);
  // Releases never raise this bound again, which costs some lookups a set search but never
  // misjudges a number.
  if (r->lowest_dynamic == 0 || address < r->lowest_dynamic) r->lowest_dynamic = address;
  UpdateStaticOnlyBelow(r);
  return record;
}

static bool Grow(ObjectRegistry* r, intptr_t number) {
  // With a step of 16, number 40 gives 56 entries. The new ones are zeroed by MemoryRealloc and so
  // read as never allocated.
  auto capacity = static_cast<int32_t>(number + r->growth_step);
  void* table = MemoryRealloc(r->table, sizeof(void*) * static_cast<size_t>(capacity));
  if (!table) return false;
  r->table = static_cast<void**>(table);
  r->capacity = capacity;
  UpdateStaticOnlyBelow(r);
  return true;
}

// A refusal says why: the module not started, a number no object can have,
// or memory.
void* ObjectRegistryAllocate(ObjectRegistry* r, intptr_t number) {
  if (!r) {
    RuntimeFail("object %ld: its module is not started (its Init comes first)", static_cast<long>(number));
    return nullptr;
  }
  PlatformLockEnter(&r->lock);
  void* record = nullptr;
  bool valid = number == -1 || (number >= 0 && number < kObjectStaticLimit && !DynamicContains(r, number));
  if (number == -1) {
    record = AllocateDynamic(r);
  } else if (valid && (number < r->capacity || Grow(r, number))) {
    // The callback runs for any record the entry holds, even one already cleared, so it must cope
    // with a number whose object is gone. The record pointer stays good if the callback grows the
    // table, as only the pointer array moves.
    record = r->table[number];
    if (record) {
      // The free callback clears the record through ObjectRegistryRelease.
      if (r->free_callback) r->free_callback(number);
      std::memset(record, 0, static_cast<size_t>(r->element_size));
    } else {
      record = MemoryAlloc(static_cast<size_t>(r->element_size));
      r->table[number] = record;
    }
  }
  PlatformLockLeave(&r->lock);
  if (!valid)
    RuntimeFail("object number %ld is neither -1 nor one of 0 to %ld, nor free of a dynamic object's address",
                static_cast<long>(number), static_cast<long>(kObjectStaticLimit - 1));
  else if (!record)
    RuntimeFail("out of memory for object %ld", static_cast<long>(number));
  return record;
}

void* ObjectRegistryGet(ObjectRegistry* r, intptr_t number) {
  if (!r) return nullptr;
  PlatformLockEnter(&r->lock);
  void* record = nullptr;
  // A number of neither kind leaves record null, so a stale address is not read.
  NumberKind kind = KindOf(r, number);
  if (kind == NumberKind::kStatic)
    record = r->table[number];
  else if (kind == NumberKind::kDynamic)
    record = reinterpret_cast<void*>(number);
  PlatformLockLeave(&r->lock);
  if (record && *static_cast<volatile int32_t*>(record) == 0) return nullptr;
  return record;
}

void ObjectRegistryRelease(ObjectRegistry* r, intptr_t number) {
  if (!r) return;
  PlatformLockEnter(&r->lock);
  NumberKind kind = KindOf(r, number);
  if (kind == NumberKind::kStatic) {
    // The entry keeps its pointer, so the next allocation of this number reuses the block.
    if (r->table[number]) std::memset(r->table[number], 0, static_cast<size_t>(r->element_size));
  } else if (kind == NumberKind::kDynamic) {
    auto* record = reinterpret_cast<void*>(number);
    // An enumeration in progress must not keep a cursor on a freed node.
    if (r->enumeration_cursor == SimpleListNodeOf(record)) r->enumeration_cursor = r->enumeration_cursor->previous;
    DynamicErase(r, number);
    SimpleListRemove(&r->dynamic_list, record);
  }
  PlatformLockLeave(&r->lock);
}

intptr_t ObjectRegistryAbandon(ObjectRegistry* r, intptr_t number, void* record) {
  // Releasing -1 itself would match nothing and leave the record on the list.
  ObjectRegistryRelease(r, number == -1 ? reinterpret_cast<intptr_t>(record) : number);
  return 0;
}

void ObjectRegistryEnumerateStart(ObjectRegistry* r) {
  if (!r) return;
  PlatformLockEnter(&r->lock);
  // Position and cursor exist once per registry, so a walk must not start inside another one.
  r->enumeration_position = 0;
  // New nodes go in at the head, so the walk starts at the tail and follows previous.
  SimpleListNode* node = r->dynamic_list;
  while (node && node->next) node = node->next;
  r->enumeration_cursor = node;
}

void* ObjectRegistryEnumerateNext(ObjectRegistry* r, intptr_t* number) {
  if (!r) return nullptr;
  while (r->enumeration_position >= 0 && r->enumeration_position < r->capacity) {
    // The position advances before the record is returned, and capacity is read anew each round,
    // so the caller may free the object or grow the table between calls.
    int32_t index = r->enumeration_position++;
    void* record = r->table[index];
    if (record && *static_cast<int32_t*>(record) != 0) {
      if (number) *number = index;
      return record;
    }
  }
  while (SimpleListNode* node = r->enumeration_cursor) {
    // Stepping on first lets the caller free the returned node; if it frees the next one instead,
    // ObjectRegistryRelease moves the cursor.
    r->enumeration_cursor = node->previous;
    void* record = SimpleListPayload(node);
    if (*static_cast<int32_t*>(record) == 0) continue;  // still being created
    if (number) *number = reinterpret_cast<intptr_t>(record);
    return record;
  }
  // Balances the entry made by ObjectRegistryEnumerateStart, so another call after null needs a
  // new start first.
  PlatformLockLeave(&r->lock);
  return nullptr;
}

void ObjectRegistryFreeAll(ObjectRegistry* r) {
  // Without a callback it returns before the lock is taken; otherwise the loop runs to null, which
  // gives the lock back.
  if (!r || !r->free_callback) return;
  ObjectRegistryEnumerateStart(r);
  intptr_t number = 0;
  while (ObjectRegistryEnumerateNext(r, &number)) r->free_callback(number);
}
