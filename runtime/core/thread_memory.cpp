/*
 * Gives each thread one memory block for the records that modules register, and runs cleanup once
 * a thread has ended. Registering grows the start-up thread's block and the shared layout; another
 * thread gets a block of that layout on its first ThreadMemoryGet, which also queues
 * ThreadMemoryRelease for its end. Watchdog threads wait on the handles of watched threads and run
 * the queued callbacks when one ends. The layout has no lock, so registration comes first; the
 * watchdog list is guarded by g_exit_lock.
 */
#include "core/thread_memory.h"

#include <cstring>

#include "core/heap.h"
#include "core/object_registry.h"
#include "core/platform.h"

// --- per-thread memory ------------------------------------------------------
namespace {
struct ThreadMemoryModule {
  int32_t slot = -1;
  int32_t total_size = 0;
  SimpleListNode* registrations = nullptr;
  // Set when ThreadMemoryGet makes a block: that block has the size of then,
  // so the layout is fixed from that moment.
  volatile int32_t layout_fixed = 0;
};
ThreadMemoryModule memory;
}  // namespace

static ThreadMemoryRegistration* Registration(SimpleListNode* node) {
  return static_cast<ThreadMemoryRegistration*>(SimpleListPayload(node));
}

int32_t ThreadMemoryRegister(int32_t size, ThreadMemoryCallback init, ThreadMemoryCallback end) {
  if (size < 0 || size > (1 << 24)) return -1;
  if (PlatformAtomicLoad(&memory.layout_fixed)) return -1;
  // Rounding keeps every offset a multiple of 4: records of 5 and 12 bytes get offsets 0 and 8 and
  // make total_size 20.
  size = (size + 3) & ~3;
  if (memory.total_size == 0 && memory.slot < 0) {
    memory.slot = PlatformTlsAlloc();
    if (memory.slot < 0) return -1;
  }
  // Only the registering thread's block grows: another thread would get a
  // block that lacks the earlier records.
  void* old_block = PlatformTlsGet(memory.slot);
  if (memory.total_size > 0 && !old_block) return -1;
  int32_t offset = memory.total_size;
  void* block = MemoryRealloc(old_block, static_cast<size_t>(offset + size));
  if (!block) return -1;
  PlatformTlsSet(memory.slot, block);
  memory.total_size = offset + size;
  if (init || end) {
    auto* reg =
        static_cast<ThreadMemoryRegistration*>(SimpleListAdd(&memory.registrations, sizeof(ThreadMemoryRegistration)));
    if (reg) *reg = {offset, init, end};
  }
  if (init) init(static_cast<char*>(block) + offset);
  return offset;
}

void* ThreadMemoryGet(int32_t offset) {
  if (memory.slot < 0) return nullptr;
  auto* block = static_cast<char*>(PlatformTlsGet(memory.slot));
  if (!block) {
    PlatformAtomicStore(&memory.layout_fixed, 1);
    block = static_cast<char*>(MemoryAlloc(static_cast<size_t>(memory.total_size ? memory.total_size : 4)));
    if (!block) return nullptr;
    // The slot is set before the init callbacks run, so one that calls ThreadMemoryGet finds this
    // block instead of making a second.
    PlatformTlsSet(memory.slot, block);
    for (SimpleListNode* n = memory.registrations; n; n = n->next)
      if (Registration(n)->init) Registration(n)->init(block + Registration(n)->offset);
    ThreadExitCallbackRegister(ThreadMemoryRelease, block);
  }
  return block + offset;
}

// Works from the block pointer and not from the thread-local slot, because on a watchdog thread
// the slot is that thread's own; end callbacks therefore have to use the record they are given.
void ThreadMemoryRelease(void* block) {
  if (!block) return;
  for (SimpleListNode* n = memory.registrations; n; n = n->next)
    if (Registration(n)->end) Registration(n)->end(static_cast<char*>(block) + Registration(n)->offset);
  MemoryFree(block);
}

int32_t ThreadMemoryTotalSize() { return memory.total_size; }

// --- once-only initialisation ------------------------------------------------
void CallOnce(int32_t* guard, void (*init)()) {
  if (PlatformInitOnce(guard, init)) return;
  // Without PlatformInitOnce the guard itself holds the state: 0 not started, 1 init running, 2
  // done. The thread that moves it from 0 to 1 runs init and the others wait for 2, so init must
  // not call CallOnce on the same guard.
  volatile int32_t* g = guard;
  int32_t was = PlatformCompareExchange(g, 1, 0);
  if (was == 0) {
    init();
    PlatformAtomicStore(g, 2);
    return;
  }
  while (PlatformAtomicLoad(g) != 2) PlatformYield();
}

// --- thread-exit callbacks ------------------------------------------------------
namespace {
struct ExitCallbackNode {
  ExitCallbackNode* next;
  ThreadExitCallback callback;
  void* data;
};

constexpr uint32_t kWaitHandles = 64;
constexpr uint32_t kWatchdogLimit = 63;  // its semaphore and 62 threads
constexpr uint32_t kWaitAbandoned = 0x80;
// A failed wait (a handle gone bad, the system short of resources) fails
// again at once: the watchdog waits this long before trying again.
constexpr uint32_t kFailedWaitPauseMs = 100;

// One watchdog thread and the threads it watches. The three arrays run in parallel: entries 1 to
// handle_count - 1 each describe one thread, without gaps, and entry 0 holds only the semaphore.
struct Watchdog {
  Watchdog* next;
  Watchdog* previous;
  PlatformHandle semaphore;
  uint32_t handle_count;  // including the semaphore
  PlatformHandle handles[kWaitHandles];
  uint32_t thread_ids[kWaitHandles];
  ExitCallbackNode* callbacks[kWaitHandles];
};
}  // namespace

static int32_t g_exit_once = 0;
static PlatformLock g_exit_lock;
static Watchdog* g_watchdogs = nullptr;
static int32_t g_watchdog_count = 0;

static void ExitRegistryInit() { PlatformLockInit(&g_exit_lock); }

static void RunCallbacks(ExitCallbackNode* node) {
  while (node) {
    ExitCallbackNode* next = node->next;
    node->callback(node->data);
    MemoryFree(node);
    node = next;
  }
}

static void WatchdogMain(void* arg) {
  auto* w = static_cast<Watchdog*>(arg);
  for (;;) {
    // The wait runs outside the lock on a copy, since registrations write to the arrays meanwhile.
    // They only append and this thread alone removes, so an index into the copy still names the
    // same entry afterwards.
    PlatformLockEnter(&g_exit_lock);
    uint32_t count = w->handle_count;
    PlatformHandle handles[kWaitHandles];
    std::memcpy(handles, w->handles, sizeof(PlatformHandle) * count);
    PlatformLockLeave(&g_exit_lock);

    uint32_t r = PlatformWaitAny(count, handles);
    // With a count of 3, a result of 2 is entry 2 and so is 0x82, while 5 fits neither range and
    // counts as a failed wait.
    bool signalled = r < count, abandoned = r >= kWaitAbandoned && r < kWaitAbandoned + count;
    if (!signalled && !abandoned) {
      PlatformSleep(kFailedWaitPauseMs);
      continue;
    }
    uint32_t i = signalled ? r : r - kWaitAbandoned;
    // The semaphore only means that a thread was added: go round and copy the longer list.
    if (i == 0) continue;

    PlatformLockEnter(&g_exit_lock);
    ExitCallbackNode* list = w->callbacks[i];
    PlatformHandleClose(w->handles[i]);
    for (uint32_t k = i; k + 1 < w->handle_count; k++) {
      w->handles[k] = w->handles[k + 1];
      w->thread_ids[k] = w->thread_ids[k + 1];
      w->callbacks[k] = w->callbacks[k + 1];
    }
    w->handle_count--;
    // With only the semaphore left the watchdog ends. It leaves the list under the lock, so no
    // registration can add a thread to it; retire is a local because w is freed here.
    bool retire = w->handle_count == 1;
    if (retire) {
      PlatformHandleClose(w->semaphore);
      if (w->previous)
        w->previous->next = w->next;
      else
        g_watchdogs = w->next;
      if (w->next) w->next->previous = w->previous;
      MemoryFree(w);
      g_watchdog_count--;
    }
    PlatformLockLeave(&g_exit_lock);
    RunCallbacks(list);
    if (retire) return;
  }
}

void ThreadExitCallbackRegister(ThreadExitCallback callback, void* data) {
  CallOnce(&g_exit_once, ExitRegistryInit);
  PlatformLockEnter(&g_exit_lock);
  uint32_t id = PlatformCurrentThreadId();
  auto* node = static_cast<ExitCallbackNode*>(MemoryAlloc(sizeof(ExitCallbackNode)));
  if (!node) {
    PlatformLockLeave(&g_exit_lock);
    return;
  }
  *node = {nullptr, callback, data};

  // A thread already watched gets the callback in front of its list.
  for (Watchdog* w = g_watchdogs; w; w = w->next) {
    for (uint32_t i = 1; i < w->handle_count; i++) {
      if (w->thread_ids[i] == id) {
        node->next = w->callbacks[i];
        w->callbacks[i] = node;
        PlatformLockLeave(&g_exit_lock);
        return;
      }
    }
  }

  PlatformHandle thread = PlatformDuplicateCurrentThread();
  if (!thread) {
    MemoryFree(node);
    PlatformLockLeave(&g_exit_lock);
    return;
  }
  for (Watchdog* w = g_watchdogs; w; w = w->next) {
    if (w->handle_count < kWatchdogLimit) {
      uint32_t i = w->handle_count++;
      w->handles[i] = thread;
      w->thread_ids[i] = id;
      w->callbacks[i] = node;
      // Wakes the watchdog, whose current wait does not include the new handle.
      PlatformSemaphoreRelease(w->semaphore);
      PlatformLockLeave(&g_exit_lock);
      return;
    }
  }

  auto* w = static_cast<Watchdog*>(MemoryAlloc(sizeof(Watchdog)));
  PlatformHandle semaphore = w ? PlatformSemaphoreCreate() : nullptr;
  if (w && semaphore) {
    w->semaphore = semaphore;
    w->handles[0] = semaphore;
    w->handles[1] = thread;
    w->thread_ids[1] = id;
    w->callbacks[1] = node;
    w->handle_count = 2;
    w->next = g_watchdogs;
    if (g_watchdogs) g_watchdogs->previous = w;
    g_watchdogs = w;
    g_watchdog_count++;
    // WatchdogMain starts by taking g_exit_lock, so it cannot read w before this function leaves
    // the lock.
    if (PlatformThreadStart(WatchdogMain, w, 4096)) {
      PlatformLockLeave(&g_exit_lock);
      return;
    }
    g_watchdogs = w->next;
    if (g_watchdogs) g_watchdogs->previous = nullptr;
    g_watchdog_count--;
  }
  PlatformHandleClose(semaphore);
  PlatformHandleClose(thread);
  MemoryFree(w);
  MemoryFree(node);
  PlatformLockLeave(&g_exit_lock);
}

int32_t ThreadExitWatchdogCount() {
  CallOnce(&g_exit_once, ExitRegistryInit);
  PlatformLockEnter(&g_exit_lock);
  int32_t n = g_watchdog_count;
  PlatformLockLeave(&g_exit_lock);
  return n;
}
