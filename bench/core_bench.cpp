// Runtime core against its standard-library peers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/block_allocator.h"
#include "core/heap.h"
#include "core/object_registry.h"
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

template <typename Alloc, typename Free>
void EventQueuePattern(benchmark::State& state, Pattern pattern, Alloc alloc, Free release) {
  void* kept = alloc();
  static void* ring[1024];
  size_t head = 0;
  if (pattern == kQueue1024)
    for (auto& slot : ring) slot = alloc();
  for (auto _ : state) {
    switch (pattern) {
      case kLifoPairs:  // push and pop at once
        for (int i = 0; i < 1000; i++) {
          void* e = alloc();
          benchmark::DoNotOptimize(e);
          release(e);
        }
        break;
      case kQueue1024:  // the oldest of 1024 queued leaves as a new one arrives
        for (int i = 0; i < 1000; i++) {
          release(ring[head]);
          ring[head] = alloc();
          benchmark::DoNotOptimize(ring[head]);
          head = (head + 1) & 1023;
        }
        break;
      case kBursts1000:  // 1000 queued, then drained in order
        for (int i = 0; i < 1000; i++) {
          ring[i] = alloc();
          benchmark::DoNotOptimize(ring[i]);
        }
        for (int i = 0; i < 1000; i++) release(ring[i]);
        break;
    }
  }
  if (pattern == kQueue1024)
    for (auto& slot : ring) release(slot);
  release(kept);
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BlockAllocOurs(benchmark::State& state, Pattern pattern) {
  BlockAllocator* a = BlockAllocatorCreate(kElement, 16, 256, kBlockNoLock);
  EventQueuePattern(
      state, pattern, [a] { return BlockAlloc(a); }, [a](void* e) { BlockFree(a, e); });
  BlockAllocatorDestroy(a);
  RunClockStamp(state);
  state.counters["goal_ratio"] = 5.0;
}

void BlockAllocPeer(benchmark::State& state, Pattern pattern) {
  EventQueuePattern(
      state, pattern, [] { return std::malloc(kElement); }, [](void* e) { std::free(e); });
  RunClockStamp(state);
  state.SetLabel("glibc malloc/free");
}

BENCHMARK_CAPTURE(BlockAllocOurs, lifo, kLifoPairs)->Name("block_alloc_lifo_pairs/ours");
BENCHMARK_CAPTURE(BlockAllocPeer, lifo, kLifoPairs)->Name("block_alloc_lifo_pairs/peer");
BENCHMARK_CAPTURE(BlockAllocOurs, queue, kQueue1024)->Name("block_alloc_queue_1024/ours");
BENCHMARK_CAPTURE(BlockAllocPeer, queue, kQueue1024)->Name("block_alloc_queue_1024/peer");
BENCHMARK_CAPTURE(BlockAllocOurs, bursts, kBursts1000)->Name("block_alloc_bursts_1000/ours");
BENCHMARK_CAPTURE(BlockAllocPeer, bursts, kBursts1000)->Name("block_alloc_bursts_1000/peer");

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
