// Object registry: numbered objects of one kind, and the simple list.
//
// A static number (0, 1, 2 ...) indexes a table of record pointers; the
// dynamic number -1 allocates a record outside the table whose address
// becomes the object's number. A record's first 32-bit field is non-zero
// exactly while its object exists. Table records, once allocated, stay
// allocated and are reused; reusing a number frees the old object first
// through the kind's free callback.
//
// Dynamic numbers are checked against the set of live dynamic records, so a
// number that names nothing (a stale or invented address, a negative number)
// is reported as absent and never dereferenced. A record may lie at an
// address below the static limit; the two kinds still never share a number: a
// static number that is a live dynamic address is refused, and a dynamic
// record never takes an address whose table entry holds a record.
//
// Start-up: RuntimeHeapCreate first; registries and records come from the
// runtime heap.
#pragma once

#include <cstdint>

#include "core/platform.h"

// A node of a doubly linked list of heap blocks; the payload follows it.
struct SimpleListNode {
  SimpleListNode* next;      // the node added before this one
  SimpleListNode* previous;  // the node added after this one, 0 for the head
};

// Adds a zero-filled payload of size bytes in front of the list; returns the
// payload's address, or 0 when memory runs out (the list is then unchanged).
void* SimpleListAdd(SimpleListNode** head, int32_t size);
// Unlinks and frees the node of a payload returned by SimpleListAdd.
void SimpleListRemove(SimpleListNode** head, void* payload);
// The node in front of a payload returned by SimpleListAdd.
SimpleListNode* SimpleListNodeOf(void* payload);
// The payload behind a node: the address SimpleListAdd returned for it.
void* SimpleListPayload(SimpleListNode* node);

// A kind's free callback: frees the object of that number and releases its
// record through ObjectRegistryRelease. Called with the registry's lock held;
// the lock is recursive, so the callback may use the registry.
typedef void (*ObjectFreeCallback)(intptr_t number);

// A registry made by ObjectRegistryCreate; the fields belong to the functions
// below.
struct ObjectRegistry {
  int32_t element_size;                // bytes per record, at least 4
  int32_t growth_step;                 // table entries added beyond a number that does not fit
  int32_t capacity;                    // table entries: static numbers below it index the table
  void** table;                        // record pointers by static number, 0 where none was allocated
  SimpleListNode* dynamic_list;        // the dynamic records, newest at the head
  ObjectFreeCallback free_callback;    // the kind's free callback, or null
  int32_t enumeration_position;        // the next table index an enumeration visits
  SimpleListNode* enumeration_cursor;  // the next dynamic node an enumeration visits, or 0
  PlatformLock lock;                   // taken by every operation, held through an enumeration
  // Open-addressed set of live dynamic record addresses.
  intptr_t* dynamic_set;         // the addresses, 0 in empty entries; null until the first dynamic record
  int32_t dynamic_set_capacity;  // entries in dynamic_set: 0, or a power of two from 16
  int32_t dynamic_count;         // addresses in dynamic_set, at most half its capacity
  uintptr_t lowest_dynamic;      // the lowest dynamic record address ever made, 0 before the first
  uintptr_t static_only_below;   // numbers below it are static: the capacity or lowest_dynamic, the lower
};

// Largest static number a registry accepts; larger ones fail to allocate.
constexpr intptr_t kObjectStaticLimit = 1 << 24;

// Returns the new registry, or 0 when memory runs out or the sizes are bad.
ObjectRegistry* ObjectRegistryCreate(int32_t element_size, int32_t growth_step, ObjectFreeCallback free_callback);
// Returns the cleared record for a static number or -1 (whose address is then
// the object's number), or 0 when the table cannot grow, a record cannot be
// allocated, or the number is neither -1 nor a static number (a live
// dynamic object's number is none).
void* ObjectRegistryAllocate(ObjectRegistry* registry, intptr_t number);
// The record of an existing object, or 0.
void* ObjectRegistryGet(ObjectRegistry* registry, intptr_t number);
// Clears a table record (kept for reuse) or frees a dynamic one.
void ObjectRegistryRelease(ObjectRegistry* registry, intptr_t number);
// Gives back the record of a creation that failed after
// ObjectRegistryAllocate(registry, number): the record itself when number was
// -1, the cleared table record otherwise, so the number stays free and no
// record is left behind. Returns 0, the failed creation's result.
intptr_t ObjectRegistryAbandon(ObjectRegistry* registry, intptr_t number, void* record);
// Takes the lock until ObjectRegistryEnumerateNext returns 0: enumerate to the end.
void ObjectRegistryEnumerateStart(ObjectRegistry* registry);
// Static numbers ascending, then dynamic objects oldest first. The returned
// object may be freed before the next call.
void* ObjectRegistryEnumerateNext(ObjectRegistry* registry, intptr_t* number);
// Calls the free callback for every existing object, in enumeration order;
// without a free callback it does nothing. The registry itself stays usable.
void ObjectRegistryFreeAll(ObjectRegistry* registry);
