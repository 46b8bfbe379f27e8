// Runtime core against its standard-library peers, and the block allocator
// against mimalloc and glibc's allocator. The allocator cases also report the
// bytes each side takes for the elements.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <mimalloc.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "core/block_allocator.h"
#include "core/heap.h"
#include "core/object_registry.h"
#include "core/platform.h"
#include "core/string_stack.h"
#include "run_clock.h"

namespace {

constexpr int kElement = 24;

struct Runtime {
  Runtime() {
    RuntimeHeapCreate();
    StringStackInit();
  }
};
Runtime g_runtime;

// --- block allocator in the event queue's patterns ---------------------------
// As in the event queue, one element is taken first and kept for the run.
enum Pattern { kLifoPairs, kQueue1024, kBursts1000 };

constexpr int kQueued = 1024;  // elements of the queue pattern
constexpr int kRound = 1000;   // elements taken per round

// Runs the pattern through the timed loop, then one more round untimed in
// which held() is read where the pattern holds the most: the peak of what
// the allocator took for the elements (counter extra_bytes).
template <typename Alloc, typename Free, typename Held>
void EventQueuePattern(benchmark::State& state, Pattern pattern, Alloc alloc, Free release, Held held) {
  void* kept = alloc();
  void* ring[kQueued] = {};
  size_t head = 0;
  size_t peak = held();
  if (pattern == kQueue1024) {
    for (auto& slot : ring) slot = alloc();
    peak = std::max(peak, held());
  }
  // Metered or not is a type, so that the timed rounds carry no test of it.
  // The elements are shown to the compiler as read only: GCC lost the stores
  // into the ring behind DoNotOptimize's read-write form, and the elements
  // were then never given back.
  auto round = [&](auto metered) {
    switch (pattern) {
      case kLifoPairs:  // push and pop at once
        for (int i = 0; i < kRound; i++) {
          void* e = alloc();
          benchmark::DoNotOptimize(std::as_const(e));
          release(e);
        }
        break;
      case kQueue1024:  // the oldest of 1024 queued leaves as a new one arrives
        for (int i = 0; i < kRound; i++) {
          release(ring[head]);
          ring[head] = alloc();
          benchmark::DoNotOptimize(std::as_const(ring[head]));
          head = (head + 1) & (kQueued - 1);
        }
        break;
      case kBursts1000:  // 1000 queued, then drained in order
        for (int i = 0; i < kRound; i++) {
          ring[i] = alloc();
          benchmark::DoNotOptimize(std::as_const(ring[i]));
        }
        if constexpr (metered) peak = std::max(peak, held());
        for (int i = 0; i < kRound; i++) release(ring[i]);
        break;
    }
    if constexpr (metered) peak = std::max(peak, held());
  };
  for (auto _ : state) round(std::false_type());
  round(std::true_type());
  if (pattern == kQueue1024)
    for (auto& slot : ring) release(slot);
  release(kept);
  state.SetItemsProcessed(state.iterations() * kRound);
  if (pattern != kLifoPairs) state.counters["extra_bytes"] = static_cast<double>(peak);
}

// Bytes of glibc's heap in use beyond those at the start, its chunk headers
// included (the runtime heap sits on malloc in host builds).
struct HeapHeld {
  size_t base = mallinfo2().uordblks;
  size_t operator()() const {
    const size_t now = mallinfo2().uordblks;
    return now > base ? now - base : 0;
  }
};

// Ours against each peer, with the least peer time / our time wanted.
void BlockAllocOurs(benchmark::State& state, Pattern pattern, double goal) {
  // Blocks the runtime heap kept from earlier cases would be taken again
  // without showing in the count.
  PlatformHeapCompact(RuntimeHeap());
  HeapHeld held;
  BlockAllocator* a = BlockAllocatorCreate(kElement, 16, 256, kBlockNoLock);
  EventQueuePattern(
      state, pattern, [a] { return BlockAlloc(a); }, [a](void* e) { BlockFree(a, e); }, held);
  BlockAllocatorDestroy(a);
  RunClockStamp(state);
  state.counters["goal_ratio"] = goal;
}

void BlockAllocGlibc(benchmark::State& state, Pattern pattern) {
  EventQueuePattern(
      state, pattern, [] { return std::malloc(kElement); }, [](void* e) { std::free(e); }, HeapHeld());
  RunClockStamp(state);
  state.SetLabel("glibc");
}

// mimalloc's entry points, from the library loaded with its symbols kept to
// itself.
struct Mimalloc {
  mi_heap_t* (*heap_new)();
  void (*heap_delete)(mi_heap_t*);
  void* (*heap_malloc)(mi_heap_t*, size_t);
  void (*free)(void*);
  bool (*heap_visit_blocks)(const mi_heap_t*, bool, mi_block_visit_fun*, void*);
};

template <typename Function>
bool Find(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  return *function != nullptr;
}

const Mimalloc* LoadMimalloc() {
  static Mimalloc m;
  static const bool loaded = [] {
    void* library = dlopen(SB_MIMALLOC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return library && Find(library, "mi_heap_new", &m.heap_new) && Find(library, "mi_heap_delete", &m.heap_delete) &&
           Find(library, "mi_heap_malloc", &m.heap_malloc) && Find(library, "mi_free", &m.free) &&
           Find(library, "mi_heap_visit_blocks", &m.heap_visit_blocks);
  }();
  return loaded ? &m : nullptr;
}

// The bytes of a heap's pages that mimalloc has made into blocks, in use or
// free.
bool AddArea(const mi_heap_t*, const mi_heap_area_t* area, void*, size_t, void* total) {
  *static_cast<size_t*>(total) += area->committed;
  return true;
}

// On a heap of its own, which holds nothing else.
void BlockAllocMimalloc(benchmark::State& state, Pattern pattern) {
  const Mimalloc* m = LoadMimalloc();
  mi_heap_t* heap = m ? m->heap_new() : nullptr;
  if (!heap) {
    state.SkipWithError("cannot load " SB_MIMALLOC_LIBRARY);
    return;
  }
  EventQueuePattern(
      state, pattern, [m, heap] { return m->heap_malloc(heap, kElement); }, [m](void* e) { m->free(e); },
      [m, heap] {
        size_t total = 0;
        m->heap_visit_blocks(heap, false, AddArea, &total);
        return total;
      });
  m->heap_delete(heap);
  RunClockStamp(state);
  state.SetLabel("mimalloc");
}

BENCHMARK_CAPTURE(BlockAllocOurs, lifo, kLifoPairs, 1.0)->Name("block_alloc_lifo_pairs/ours");
BENCHMARK_CAPTURE(BlockAllocMimalloc, lifo, kLifoPairs)->Name("block_alloc_lifo_pairs/peer");
BENCHMARK_CAPTURE(BlockAllocOurs, queue, kQueue1024, 1.0)->Name("block_alloc_queue_1024/ours");
BENCHMARK_CAPTURE(BlockAllocMimalloc, queue, kQueue1024)->Name("block_alloc_queue_1024/peer");
BENCHMARK_CAPTURE(BlockAllocOurs, bursts, kBursts1000, 1.0)->Name("block_alloc_bursts_1000/ours");
BENCHMARK_CAPTURE(BlockAllocMimalloc, bursts, kBursts1000)->Name("block_alloc_bursts_1000/peer");
BENCHMARK_CAPTURE(BlockAllocOurs, lifo_glibc, kLifoPairs, 1.0)->Name("block_alloc_lifo_pairs_glibc/ours");
BENCHMARK_CAPTURE(BlockAllocGlibc, lifo, kLifoPairs)->Name("block_alloc_lifo_pairs_glibc/peer");
BENCHMARK_CAPTURE(BlockAllocOurs, queue_glibc, kQueue1024, 1.0)->Name("block_alloc_queue_1024_glibc/ours");
BENCHMARK_CAPTURE(BlockAllocGlibc, queue, kQueue1024)->Name("block_alloc_queue_1024_glibc/peer");
BENCHMARK_CAPTURE(BlockAllocOurs, bursts_glibc, kBursts1000, 1.0)->Name("block_alloc_bursts_1000_glibc/ours");
BENCHMARK_CAPTURE(BlockAllocGlibc, bursts, kBursts1000)->Name("block_alloc_bursts_1000_glibc/peer");

// --- building a cell label -----------------------------------------------------
void LabelOurs(benchmark::State& state) {
  int64_t source = 5, destination = 0;
  for (auto _ : state) {
    int32_t saved = StringStackPosition();
    int32_t start = StringStackPosition();
    NumberToText(source, StringStackPosition());
    StringStackAppend(u" , ");
    NumberToText(destination, StringStackPosition());
    StringStackAdvance();
    const wchar16* label = reinterpret_cast<wchar16*>(reinterpret_cast<char*>(StringStackBase()) + start);
    benchmark::DoNotOptimize(label);
    benchmark::ClobberMemory();
    StringStackSetPosition(saved);
    destination = (destination + 1) & 15;
  }
  RunClockStamp(state);
  state.counters["goal_ratio"] = 10.0;
}

void LabelPeer(benchmark::State& state) {
  int64_t source = 5, destination = 0;
  for (auto _ : state) {
    std::wstring label = std::to_wstring(source) + L" , " + std::to_wstring(destination);
    benchmark::DoNotOptimize(label.data());
    benchmark::ClobberMemory();
    destination = (destination + 1) & 15;
  }
  RunClockStamp(state);
  state.SetLabel("std::wstring + std::to_wstring");
}

BENCHMARK(LabelOurs)->Name("label_build/ours");
BENCHMARK(LabelPeer)->Name("label_build/peer");

// --- static-number lookup --------------------------------------------------------
struct Record {
  int32_t handle;
  int32_t value;
};

void RegistryGetOurs(benchmark::State& state) {
  ObjectRegistry* r = ObjectRegistryCreate(sizeof(Record), 64, nullptr);
  for (int i = 0; i < 64; i++) static_cast<Record*>(ObjectRegistryAllocate(r, i))->handle = 1;
  intptr_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ObjectRegistryGet(r, n));
    n = (n + 1) & 63;
  }
  RunClockStamp(state);
  state.counters["goal_ratio"] = 1.0;
}

void RegistryGetPeer(benchmark::State& state) {
  std::unordered_map<intptr_t, Record*> map;
  std::recursive_mutex lock;
  static Record records[64];
  for (int i = 0; i < 64; i++) map[i] = &records[i];
  intptr_t n = 0;
  for (auto _ : state) {
    Record* found;
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      auto it = map.find(n);
      found = it == map.end() ? nullptr : it->second;
    }
    benchmark::DoNotOptimize(found);
    n = (n + 1) & 63;
  }
  RunClockStamp(state);
  state.SetLabel("std::unordered_map + std::recursive_mutex");
}

BENCHMARK(RegistryGetOurs)->Name("registry_get_static/ours");
BENCHMARK(RegistryGetPeer)->Name("registry_get_static/peer");

}  // namespace

BENCHMARK_MAIN();
