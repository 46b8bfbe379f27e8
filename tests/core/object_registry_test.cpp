#include "core/object_registry.h"

#include <gtest/gtest.h>

#include "core/heap.h"
#include "registry_test_heap.h"

#include <set>
#include <vector>

namespace {

struct Record {
  // Has to stay the first field, because the registry reads a record's start to decide whether the
  // object exists.
  int32_t handle;  // non-zero while the object exists
  int32_t value;
};

// The kind whose free callback the registry calls; it records what it freed.
ObjectRegistry* g_registry = nullptr;
std::vector<intptr_t> g_freed;

void FreeRecord(intptr_t number) {
  // An absent number is not logged, so g_freed lists real frees and a second free of the same
  // object leaves no entry.
  if (!ObjectRegistryGet(g_registry, number)) return;
  g_freed.push_back(number);
  // The callback itself has to release the number; the registry relies on it when a number is
  // reused and in ObjectRegistryFreeAll.
  ObjectRegistryRelease(g_registry, number);
}

Record* Create(intptr_t number, int32_t value) {
  auto* r = static_cast<Record*>(ObjectRegistryAllocate(g_registry, number));
  if (!r) return nullptr;
  r->value = value;
  // Set last: until then ObjectRegistryGet treats the object as absent, so a half-filled record
  // cannot be looked up.
  r->handle = 1;
  return r;
}

std::vector<intptr_t> Enumerate() {
  std::vector<intptr_t> numbers;
  intptr_t n = 0;
  // Rewinds the position kept inside the registry, so two walks over one registry cannot be
  // interleaved.
  ObjectRegistryEnumerateStart(g_registry);
  while (ObjectRegistryEnumerateNext(g_registry, &n)) numbers.push_back(n);
  return numbers;
}

class Registry : public testing::Test {
 protected:
  void SetUp() override {
    g_registry = ObjectRegistryCreate(sizeof(Record), 16, FreeRecord);
    // The log is global and would otherwise carry over the frees of an earlier test.
    g_freed.clear();
    ASSERT_NE(g_registry, nullptr);
  }
};

TEST_F(Registry, GrowsByNumberPlusStep) {
  ASSERT_NE(Create(3, 30), nullptr);
  EXPECT_EQ(g_registry->capacity, 16);
  ASSERT_NE(Create(100, 1000), nullptr);
  // The new capacity is the number plus the step: 100 + 16 = 116.
  EXPECT_EQ(g_registry->capacity, 116);
  for (int i = 16; i < 116; i++) {
    // Entries gained by growth must be null, except the one just filled; stale contents would be
    // taken for records.
    if (i == 100) continue;
    EXPECT_EQ(g_registry->table[i], nullptr) << i;
  }
  // Records do not move when the table grows.
  EXPECT_EQ(static_cast<Record*>(ObjectRegistryGet(g_registry, 3))->value, 30);
  EXPECT_EQ(static_cast<Record*>(ObjectRegistryGet(g_registry, 100))->value, 1000);
}

TEST_F(Registry, ReusingANumberFreesTheOldObjectAndKeepsTheRecord) {
  Record* first = Create(5, 1);
  // Number 5 is live, so the callback runs for it first. The same memory is then handed out again,
  // cleared to zero.
  Record* second = static_cast<Record*>(ObjectRegistryAllocate(g_registry, 5));
  EXPECT_EQ(first, second);
  EXPECT_EQ(g_freed, std::vector<intptr_t>{5});
  EXPECT_EQ(second->handle, 0);
  EXPECT_EQ(second->value, 0);
  // Still being created: absent until its first field is set.
  EXPECT_EQ(ObjectRegistryGet(g_registry, 5), nullptr);
  second->handle = 7;
  EXPECT_EQ(ObjectRegistryGet(g_registry, 5), second);
}

TEST_F(Registry, ReleasedTableRecordIsAbsentAndSkipped) {
  Create(1, 1);
  Create(2, 2);
  ObjectRegistryRelease(g_registry, 1);
  EXPECT_EQ(ObjectRegistryGet(g_registry, 1), nullptr);
  // Releasing empties the object but leaves its memory in the table for the next use of that
  // number.
  EXPECT_NE(g_registry->table[1], nullptr);
  EXPECT_EQ(Enumerate(), std::vector<intptr_t>{2});
}

TEST_F(Registry, EnumeratesStaticAscendingThenDynamicOldestFirst) {
  // Passing -1 asks for a dynamic record, whose address then serves as its number.
  Record* older = Create(-1, 10);
  Record* newer = Create(-1, 11);
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, older);
  // 9 is created before 0, so the expected order proves that static numbers are sorted and not
  // listed by age.
  Create(9, 9);
  Create(0, 0);
  auto o = reinterpret_cast<intptr_t>(older), n = reinterpret_cast<intptr_t>(newer);
  EXPECT_EQ(Enumerate(), (std::vector<intptr_t>{0, 9, o, n}));
  EXPECT_EQ(ObjectRegistryGet(g_registry, o), older);
  ObjectRegistryRelease(g_registry, o);
  EXPECT_EQ(Enumerate(), (std::vector<intptr_t>{0, 9, n}));
}

TEST_F(Registry, NumbersThatNameNothingAreAbsent) {
  Record* live = Create(-1, 1);
  auto live_number = reinterpret_cast<intptr_t>(live);
  ObjectRegistryRelease(g_registry, live_number);
  // Its first field is non-zero, so a lookup that merely followed the address would take it for a
  // live object. Dynamic numbers have to be checked against the registry's own set.
  Record local{1, 1};
  // The cases are negative numbers, the first index past the 16-entry table, one far beyond it, a
  // released dynamic record and an address the registry did not give out.
  const intptr_t cases[] = {-1, -2, INTPTR_MIN, 16, 1000000, live_number, reinterpret_cast<intptr_t>(&local)};
  for (intptr_t number : cases) {
    EXPECT_EQ(ObjectRegistryGet(g_registry, number), nullptr) << number;
    ObjectRegistryRelease(g_registry, number);  // must not touch anything
  }
  EXPECT_EQ(local.handle, 1);
}

// A creation that fails half-way, under either kind of number, leaves the
// registry as it found it: nothing listed, the number free.
TEST_F(Registry, AbandonedCreationLeavesNothingBehind) {
  Create(3, 3);
  // Number 3 is in use: allocating it frees the old object first, so abandoning the new one leaves
  // the list empty and does not bring the old one back.
  for (intptr_t number : {intptr_t{3}, intptr_t{-1}, intptr_t{5}}) {
    auto* r = static_cast<Record*>(ObjectRegistryAllocate(g_registry, number));
    ASSERT_NE(r, nullptr) << number;
    r->handle = 1;  // half made
    EXPECT_EQ(ObjectRegistryAbandon(g_registry, number, r), 0) << number;
    EXPECT_EQ(Enumerate(), std::vector<intptr_t>{}) << number;
    if (number != -1) {
      EXPECT_EQ(ObjectRegistryGet(g_registry, number), nullptr) << number;
    }
  }
  EXPECT_EQ(g_registry->dynamic_count, 0);
}

// Dynamic records inside the table's range. On 32-bit Windows records may
// lie at low addresses, inside the table once a high static number has
// stretched it over them; the host's never do. So these tests take their
// dynamic records from memory mapped below 16 MiB (registry_test_heap.h),
// and fail where none is free: the cases must occur on every build.
class RegistryTable : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LowArenaMap(kObjectStaticLimit, 1 << 16))
        << "no free memory below 16 MiB: the records cannot lie in the table's range";
  }
  void TearDown() override {
    if (registry_) {
      // Registries are never destroyed; these are taken apart by hand.
      PlatformLockDelete(&registry_->lock);
      MemoryFree(registry_->dynamic_set);
      for (intptr_t i = 0; i < registry_->capacity; i++) MemoryFree(registry_->table[i]);
      MemoryFree(registry_->table);
      MemoryFree(registry_);
    }
    LowArenaUnmap();
  }
  ObjectRegistry* Create(int32_t step) {
    registry_ = ObjectRegistryCreate(sizeof(Record), step, nullptr);
    return registry_;
  }
  // A live object of number -1 whose record comes from below 16 MiB.
  Record* CreateLowDynamic(int32_t value) {
    LowArenaUse(true);
    auto* record = static_cast<Record*>(ObjectRegistryAllocate(registry_, -1));
    LowArenaUse(false);
    if (record) *record = {1, value};
    return record;
  }
  Record* CreateStatic(intptr_t number, int32_t value) {
    auto* record = static_cast<Record*>(ObjectRegistryAllocate(registry_, number));
    if (record) *record = {1, value};
    return record;
  }
  ObjectRegistry* registry_ = nullptr;
};

// The table stretched to almost 2^25 entries (a growth step just below the
// limit): a dynamic record's address still names it and, below the limit, is
// refused as a static number while it lives; the static number just above it
// is an object of its own.
TEST_F(RegistryTable, DynamicAddressInsideTheTableStaysDynamic) {
  constexpr int32_t kStep = kObjectStaticLimit - 1;
  ObjectRegistry* r = Create(kStep);
  ASSERT_NE(r, nullptr);
  Record* dynamic = CreateLowDynamic(1);
  ASSERT_NE(dynamic, nullptr);
  auto address = reinterpret_cast<intptr_t>(dynamic);
  Record* last = CreateStatic(kObjectStaticLimit - 1, 2);
  ASSERT_NE(last, nullptr);
  ASSERT_GT(r->capacity, address);
  ASSERT_LT(address + 8, kObjectStaticLimit);
  EXPECT_EQ(ObjectRegistryGet(r, address), dynamic);
  Record* above = CreateStatic(address + 8, 3);
  ASSERT_NE(above, nullptr);
  EXPECT_EQ(ObjectRegistryAllocate(r, address), nullptr);
  EXPECT_EQ(ObjectRegistryGet(r, address), dynamic);
  EXPECT_EQ(ObjectRegistryGet(r, address + 8), above);
  ObjectRegistryRelease(r, address);
  EXPECT_EQ(r->dynamic_count, 0);
  EXPECT_EQ(ObjectRegistryGet(r, address), nullptr);
  EXPECT_EQ(ObjectRegistryGet(r, kObjectStaticLimit - 1), last);
}

// After a static number has stretched the table over the records' memory, a
// dynamic record still takes an address there whose table entry is empty; only
// an address whose entry holds a record is passed over.
TEST_F(RegistryTable, DynamicRecordInsideTheTableTakesAnAddressWithoutATableRecord) {
  ObjectRegistry* r = Create(16);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(CreateStatic(static_cast<intptr_t>(LowArenaEnd()), 1), nullptr);
  ASSERT_GT(static_cast<uintptr_t>(r->capacity), LowArenaEnd());
  Record* first = CreateLowDynamic(2);
  ASSERT_NE(first, nullptr) << "an address with an empty table entry refused";
  EXPECT_EQ(ObjectRegistryGet(r, reinterpret_cast<intptr_t>(first)), first);
  // The next record's address, the payload behind its list node, is a static
  // object's: the record goes elsewhere.
  const auto taken = static_cast<intptr_t>(LowArenaNext() + ((sizeof(SimpleListNode) + 7) & ~size_t(7)));
  Record* holder = CreateStatic(taken, 3);
  ASSERT_NE(holder, nullptr);
  Record* second = CreateLowDynamic(4);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(reinterpret_cast<intptr_t>(second), taken);
  EXPECT_EQ(ObjectRegistryGet(r, taken), holder);
  EXPECT_EQ(ObjectRegistryGet(r, reinterpret_cast<intptr_t>(second)), second);
  EXPECT_EQ(r->dynamic_count, 2);
}

// Two dynamic records, the lower made first, with the table stretched over
// both: each number names its record, the lower one too (below the lowest
// dynamic address every number is static).
TEST_F(RegistryTable, EveryDynamicRecordInsideTheTableIsFound) {
  ObjectRegistry* r = Create(16);
  ASSERT_NE(r, nullptr);
  Record* lower = CreateLowDynamic(1);
  Record* higher = CreateLowDynamic(2);
  ASSERT_TRUE(lower && higher);
  ASSERT_LT(lower, higher);
  ASSERT_NE(CreateStatic(static_cast<intptr_t>(LowArenaEnd()), 3), nullptr);
  for (Record* record : {lower, higher}) {
    auto number = reinterpret_cast<intptr_t>(record);
    ASSERT_GT(r->capacity, number);
    EXPECT_EQ(ObjectRegistryGet(r, number), record) << (record == lower ? "the lower" : "the higher");
  }
  ObjectRegistryRelease(r, reinterpret_cast<intptr_t>(lower));
  EXPECT_EQ(ObjectRegistryGet(r, reinterpret_cast<intptr_t>(lower)), nullptr);
  EXPECT_EQ(ObjectRegistryGet(r, reinterpret_cast<intptr_t>(higher)), higher);
  EXPECT_EQ(r->dynamic_count, 1);
}

TEST_F(Registry, AllocateRefusesNumbersItCannotHold) {
  // kObjectStaticLimit is itself the first number too large; -1 is left out because it requests a
  // dynamic record.
  const intptr_t cases[] = {-2, INTPTR_MIN, kObjectStaticLimit, INTPTR_MAX};
  for (intptr_t number : cases) EXPECT_EQ(ObjectRegistryAllocate(g_registry, number), nullptr) << number;
  // The refusal comes before any growth, so a huge number cannot enlarge the table.
  EXPECT_EQ(g_registry->capacity, 16);
}

TEST_F(Registry, FreeAllCallsTheCallbackOncePerObject) {
  Create(0, 0);
  Create(4, 4);
  Record* d = Create(-1, 5);
  ObjectRegistryFreeAll(g_registry);
  // The callback order matches enumeration: static numbers ascending, then dynamic ones.
  EXPECT_EQ(g_freed, (std::vector<intptr_t>{0, 4, reinterpret_cast<intptr_t>(d)}));
  EXPECT_TRUE(Enumerate().empty());
}

TEST_F(Registry, FreeAllWithoutCallbackDoesNothing) {
  ObjectRegistry* r = ObjectRegistryCreate(sizeof(Record), 4, nullptr);
  auto* rec = static_cast<Record*>(ObjectRegistryAllocate(r, 1));
  rec->handle = 1;
  // Without a callback nobody would release the objects, so they stay as they are.
  ObjectRegistryFreeAll(r);
  EXPECT_EQ(ObjectRegistryGet(r, 1), rec);
}

TEST_F(Registry, FreeingDuringEnumerationReturnsEveryOtherObjectOnce) {
  std::set<intptr_t> all;
  // Seven static objects (0, 3, up to 18) leave gaps in the table and spill past its first 16
  // entries; five dynamic ones follow.
  for (int i = 0; i < 20; i += 3) {
    ASSERT_NE(Create(i, i), nullptr);
    all.insert(i);
  }
  for (int i = 0; i < 5; i++) all.insert(reinterpret_cast<intptr_t>(Create(-1, i)));
  // A multiset keeps repeats: comparing as sets finds missing objects, and comparing sizes finds
  // one returned twice.
  std::multiset<intptr_t> seen;
  intptr_t n = 0;
  ObjectRegistryEnumerateStart(g_registry);
  while (ObjectRegistryEnumerateNext(g_registry, &n)) {
    seen.insert(n);
    // Frees the object just returned, so the walk has to find its successor without reading the
    // released record.
    FreeRecord(n);
  }
  EXPECT_EQ(std::set<intptr_t>(seen.begin(), seen.end()), all);
  EXPECT_EQ(seen.size(), all.size());
  EXPECT_TRUE(Enumerate().empty());
}

TEST_F(Registry, ManyDynamicObjectsStayFindableThroughChurn) {
  std::vector<intptr_t> live;
  for (int round = 0; round < 2000; round++) {
    live.push_back(reinterpret_cast<intptr_t>(Create(-1, round)));
    if (round % 3 == 2) {
      // Releasing from the middle of the live list, every third round, leaves holes among older
      // and newer records: 2000 additions and 666 releases leave 1334.
      ObjectRegistryRelease(g_registry, live[live.size() / 2]);
      live.erase(live.begin() + static_cast<long>(live.size() / 2));
    }
  }
  // A lookup that broke off at a removed entry would lose records that are still live.
  for (intptr_t n : live) ASSERT_NE(ObjectRegistryGet(g_registry, n), nullptr);
  EXPECT_EQ(g_registry->dynamic_count, static_cast<int32_t>(live.size()));
}

TEST(SimpleList, AddsInFrontAndRemovesAnywhere) {
  SimpleListNode* head = nullptr;
  auto* a = static_cast<int*>(SimpleListAdd(&head, sizeof(int)));
  auto* b = static_cast<int*>(SimpleListAdd(&head, sizeof(int)));
  auto* c = static_cast<int*>(SimpleListAdd(&head, sizeof(int)));
  ASSERT_TRUE(a && b && c);
  // All three payloads must start at zero, or the combined bits would not be 0.
  EXPECT_EQ(*a | *b | *c, 0);
  // The newest node is the head, so the list reads c, b, a.
  EXPECT_EQ(SimpleListPayload(head), c);
  EXPECT_EQ(head->next, SimpleListNodeOf(b));
  EXPECT_EQ(SimpleListNodeOf(b)->previous, head);
  // Removal takes the payload's address, not the node's. The three removals cover a middle node,
  // the head with a successor, and the last one left.
  SimpleListRemove(&head, b);
  EXPECT_EQ(head->next, SimpleListNodeOf(a));
  EXPECT_EQ(SimpleListNodeOf(a)->previous, head);
  SimpleListRemove(&head, c);
  EXPECT_EQ(SimpleListPayload(head), a);
  EXPECT_EQ(head->previous, nullptr);
  SimpleListRemove(&head, a);
  EXPECT_EQ(head, nullptr);
}

}  // namespace
