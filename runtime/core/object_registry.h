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
// is reported as absent and never dereferenced.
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
SimpleListNode* SimpleListNodeOf(void* payload);
void* SimpleListPayload(SimpleListNode* node);

typedef void (*ObjectFreeCallback)(intptr_t number);

struct ObjectRegistry {
  int32_t element_size;
  int32_t growth_step;
  int32_t capacity;
  void** table;
  SimpleListNode* dynamic_list;
  ObjectFreeCallback free_callback;
  int32_t enumeration_position;
  SimpleListNode* enumeration_cursor;
  PlatformLock lock;
  // Open-addressed set of live dynamic record addresses.
  intptr_t* dynamic_set;
  int32_t dynamic_set_capacity;
  int32_t dynamic_count;
};

// Largest static number a registry accepts; larger ones fail to allocate.
constexpr intptr_t kObjectStaticLimit = 1 << 24;

// Returns the new registry, or 0 when memory runs out or the sizes are bad.
ObjectRegistry* ObjectRegistryCreate(int32_t element_size, int32_t growth_step, ObjectFreeCallback free_callback);
// Returns the cleared record for a static number or -1 (whose address is then
// the object's number), or 0 when the table cannot grow, a record cannot be
// allocated, or the number is neither -1 nor a static number.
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
void ObjectRegistryFreeAll(ObjectRegistry* registry);
