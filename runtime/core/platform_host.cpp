// Platform layer on POSIX, for the native build of the plain-computation modules.
//
// Heaps are tracked lists of malloc blocks so that destroying a heap frees
// what is left in it, with a front end that keeps freed small blocks for the
// next request of their size, as the Win32 heap's does; the C library makes
// and resizes blocks outside the heap's lock, which guards the lists. Thread
// handles and semaphores are small objects signalled under one process-wide
// mutex; a thread's handle is signalled by a thread-local destructor when the
// thread ends.
#include "core/platform.h"

#include <pthread.h>
#include <sanitizer/asan_interface.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/failure.h"

// --- heaps -----------------------------------------------------------------
namespace {
struct HostHeap;
struct BlockHeader {
  HostHeap* heap;
  BlockHeader* next;
  BlockHeader* prev;
  size_t size;
  max_align_t pad[1];
};
// The front end, standing in for the Win32 heap's: freed blocks below 2 KiB
// are kept by size, in steps of kSpareStep, up to kSpareBytes in all, and
// handed out again to the next request of their step. glibc caches only a few
// freed blocks of each size and sends the rest through bins it consolidates,
// which made each burst of block-allocator chunks (sixteen events and up)
// cost a third of the burst.
constexpr size_t kSpareStep = 16;
constexpr size_t kSpareSizes = 128;        // blocks up to 2 KiB
constexpr size_t kSpareBytes = 64 * 1024;  // kept per heap at most
struct HostHeap {
  std::mutex lock;
  BlockHeader* blocks = nullptr;         // blocks handed out
  BlockHeader* spare[kSpareSizes] = {};  // kept blocks, by step, linked by next
  size_t spare_bytes = 0;                // bytes of kept blocks' payloads
};
constexpr size_t kHeader = offsetof(BlockHeader, pad);

// A block's step, kSpareSizes for blocks the front end does not keep.
size_t SpareStep(size_t size) {
  size_t step = (size + kSpareStep - 1) / kSpareStep;
  return step < kSpareSizes ? step : kSpareSizes;
}
// The payload bytes given to a block of that size.
size_t Capacity(size_t size) {
  size_t step = SpareStep(size);
  return step < kSpareSizes ? step * kSpareStep : size;
}

BlockHeader* HeaderOf(void* block) { return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - kHeader); }
void* PayloadOf(BlockHeader* h) { return reinterpret_cast<char*>(h) + kHeader; }

void Link(HostHeap* heap, BlockHeader* h) {
  h->heap = heap;
  h->prev = nullptr;
  h->next = heap->blocks;
  if (heap->blocks) heap->blocks->prev = h;
  heap->blocks = h;
}
void Unlink(HostHeap* heap, BlockHeader* h) {
  if (h->prev)
    h->prev->next = h->next;
  else
    heap->blocks = h->next;
  if (h->next) h->next->prev = h->prev;
}
}  // namespace

void* PlatformHeapCreate() { return new (std::nothrow) HostHeap; }

void PlatformHeapDestroy(void* heap) {
  auto* h = static_cast<HostHeap*>(heap);
  if (!h) return;
  PlatformHeapCompact(h);
  for (BlockHeader* b = h->blocks; b;) {
    BlockHeader* next = b->next;
    std::free(b);
    b = next;
  }
  delete h;
}

void PlatformHeapCompact(void* heap) {
  auto* h = static_cast<HostHeap*>(heap);
  if (!h) return;
  std::lock_guard<std::mutex> guard(h->lock);
  for (BlockHeader*& list : h->spare) {
    while (BlockHeader* b = list) {
      list = b->next;
      std::free(b);
    }
  }
  h->spare_bytes = 0;
}

void* PlatformHeapAlloc(void* heap, size_t size, int zero) {
  auto* h = static_cast<HostHeap*>(heap);
  if (!h || size > (SIZE_MAX >> 2)) return nullptr;
  const size_t step = SpareStep(size);
  if (step < kSpareSizes) {
    BlockHeader* b = nullptr;
    {
      std::lock_guard<std::mutex> guard(h->lock);
      if ((b = h->spare[step])) {
        h->spare[step] = b->next;
        h->spare_bytes -= step * kSpareStep;
        b->size = size;
        Link(h, b);
      }
    }
    if (b) {
      ASAN_UNPOISON_MEMORY_REGION(PayloadOf(b), step * kSpareStep);
      if (zero) std::memset(PayloadOf(b), 0, size);
      return PayloadOf(b);
    }
  }
  // A new block is allocated outside the lock.
  const size_t bytes = kHeader + Capacity(size);
  auto* b = static_cast<BlockHeader*>(zero ? std::calloc(1, bytes) : std::malloc(bytes));
  if (!b) return nullptr;
  b->size = size;
  std::lock_guard<std::mutex> guard(h->lock);
  Link(h, b);
  return PayloadOf(b);
}

void* PlatformHeapRealloc(void* heap, void* block, size_t size, int zero) {
  if (!block) return PlatformHeapAlloc(heap, size, zero);
  auto* h = static_cast<HostHeap*>(heap);
  if (size > (SIZE_MAX >> 2)) return nullptr;
  BlockHeader* old = HeaderOf(block);
  const size_t old_size = old->size;
  // The block is reallocated outside the lock, off the heap's list: only its
  // caller reaches it meanwhile.
  {
    std::lock_guard<std::mutex> guard(h->lock);
    Unlink(h, old);
  }
  auto* b = static_cast<BlockHeader*>(std::realloc(old, kHeader + Capacity(size)));
  if (b) {
    if (zero && size > old_size) std::memset(reinterpret_cast<char*>(PayloadOf(b)) + old_size, 0, size - old_size);
    b->size = size;
  }
  std::lock_guard<std::mutex> guard(h->lock);
  Link(h, b ? b : old);
  return b ? PayloadOf(b) : nullptr;
}

void PlatformHeapFree(void* heap, void* block) {
  if (!block) return;
  auto* h = static_cast<HostHeap*>(heap);
  BlockHeader* b = HeaderOf(block);
  {
    std::lock_guard<std::mutex> guard(h->lock);
    Unlink(h, b);
    const size_t step = SpareStep(b->size);
    const size_t bytes = step * kSpareStep;
    if (step < kSpareSizes && h->spare_bytes + bytes <= kSpareBytes) {
      b->next = h->spare[step];
      h->spare[step] = b;
      h->spare_bytes += bytes;
      // A kept block's payload stays out of reach, as a freed one would.
      ASAN_POISON_MEMORY_REGION(PayloadOf(b), bytes);
      return;
    }
  }
  std::free(b);
}

// --- thread-local slots ------------------------------------------------------
// A fixed array of per-thread values: reading a slot is one thread-relative
// load, where a pthread key costs a library call.
namespace {
constexpr int32_t kTlsSlots = 128;
std::atomic<int32_t> g_tls_next{0};
thread_local void* t_tls[kTlsSlots];
}  // namespace

int32_t PlatformTlsAlloc() {
  int32_t slot = g_tls_next++;
  if (slot >= kTlsSlots) return -1;
  return slot;
}
void* PlatformTlsGet(int32_t slot) { return slot >= 0 && slot < kTlsSlots ? t_tls[slot] : nullptr; }
void PlatformTlsSet(int32_t slot, void* value) {
  if (slot >= 0 && slot < kTlsSlots) t_tls[slot] = value;
}

// --- locks -------------------------------------------------------------------
static_assert(sizeof(pthread_mutex_t) <= sizeof(PlatformLock::storage));
namespace {
pthread_mutex_t* M(PlatformLock* lock) { return reinterpret_cast<pthread_mutex_t*>(lock->storage); }
}  // namespace

void PlatformLockInit(PlatformLock* lock) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(M(lock), &attr);
  pthread_mutexattr_destroy(&attr);
}
void PlatformLockEnter(PlatformLock* lock) { pthread_mutex_lock(M(lock)); }
void PlatformLockLeave(PlatformLock* lock) { pthread_mutex_unlock(M(lock)); }
void PlatformLockDelete(PlatformLock* lock) { pthread_mutex_destroy(M(lock)); }

// --- atomics -----------------------------------------------------------------
int32_t PlatformCompareExchange(volatile int32_t* target, int32_t value, int32_t comparand) {
  return __sync_val_compare_and_swap(target, comparand, value);
}
void PlatformAtomicStore(volatile int32_t* target, int32_t value) { __atomic_store_n(target, value, __ATOMIC_SEQ_CST); }
int32_t PlatformAtomicLoad(volatile int32_t* target) { return __atomic_load_n(target, __ATOMIC_SEQ_CST); }
void PlatformYield() { sched_yield(); }
void PlatformSleep(uint32_t milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

// The host has no system one-time initialisation: the caller's protocol runs.
int PlatformInitOnce(void*, void (*)()) { return 0; }

// --- waitable objects ----------------------------------------------------------
namespace {
std::mutex g_wait_lock;
std::condition_variable g_wait_signal;

struct Waitable {
  bool semaphore;
  int count;  // semaphore count, or 1 once the thread has ended
  int refs;   // a thread handle is shared by its thread and the holder
};

void Drop(Waitable* w) {
  if (--w->refs == 0) delete w;
}

// Signals the calling thread's handles when the thread ends.
struct ThreadEndSignal {
  std::vector<Waitable*> handles;
  ~ThreadEndSignal() {
    std::lock_guard<std::mutex> guard(g_wait_lock);
    for (Waitable* w : handles) {
      w->count = 1;
      Drop(w);
    }
    g_wait_signal.notify_all();
  }
};
thread_local ThreadEndSignal t_end_signal;
std::atomic<uint32_t> g_next_thread_id{1};
thread_local uint32_t t_thread_id = 0;
}  // namespace

PlatformHandle PlatformDuplicateCurrentThread() {
  auto* w = new (std::nothrow) Waitable{false, 0, 2};
  if (!w) return nullptr;
  std::lock_guard<std::mutex> guard(g_wait_lock);
  t_end_signal.handles.push_back(w);
  return w;
}

uint32_t PlatformCurrentThreadId() {
  if (!t_thread_id) t_thread_id = g_next_thread_id++;
  return t_thread_id;
}

PlatformHandle PlatformSemaphoreCreate() { return new (std::nothrow) Waitable{true, 0, 1}; }

void PlatformSemaphoreRelease(PlatformHandle semaphore) {
  std::lock_guard<std::mutex> guard(g_wait_lock);
  auto* w = static_cast<Waitable*>(semaphore);
  if (w->count < 1) w->count++;
  g_wait_signal.notify_all();
}

void PlatformHandleClose(PlatformHandle handle) {
  if (!handle) return;
  std::lock_guard<std::mutex> guard(g_wait_lock);
  Drop(static_cast<Waitable*>(handle));
}

uint32_t PlatformWaitAny(uint32_t count, const PlatformHandle* handles) {
  std::unique_lock<std::mutex> guard(g_wait_lock);
  for (;;) {
    for (uint32_t i = 0; i < count; i++) {
      auto* w = static_cast<Waitable*>(handles[i]);
      if (w->count > 0) {
        if (w->semaphore) w->count--;
        return i;
      }
    }
    g_wait_signal.wait(guard);
  }
}

namespace {
struct ThreadStart {
  void (*entry)(void*);
  void* arg;
};
void* ThreadTrampoline(void* p) {
  ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  start.entry(start.arg);
  return nullptr;
}
}  // namespace

int PlatformThreadStart(void (*entry)(void*), void* arg, uint32_t stack_size) {
  auto* start = new (std::nothrow) ThreadStart{entry, arg};
  if (!start) return 0;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The host's minimum stack is larger than a Windows watchdog's 4096 bytes.
  size_t stack = stack_size < 65536 ? 65536 : stack_size;
  pthread_attr_setstacksize(&attr, stack);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, ThreadTrampoline, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return 0;
  }
  return 1;
}

// --- files -----------------------------------------------------------------------
namespace {
std::string Utf8(const wchar16* s) {
  std::string out;
  for (; s && *s; s++) {
    uint32_t c = *s;
    if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
      s++;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}
}  // namespace

uint32_t PlatformTempPath(uint32_t capacity, wchar16* buffer) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir && *dir ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  if (path.size() + 1 > capacity) return static_cast<uint32_t>(path.size() + 1);
  for (size_t i = 0; i < path.size(); i++) buffer[i] = static_cast<unsigned char>(path[i]);
  buffer[path.size()] = 0;
  return static_cast<uint32_t>(path.size());
}

int32_t PlatformLongPath(const wchar16* path, wchar16* buffer, uint32_t capacity) {
  uint32_t n = 0;
  while (path[n]) n++;
  if (n >= capacity) return static_cast<int32_t>(n + 1);
  for (uint32_t i = 0; i <= n; i++) buffer[i] = path[i];
  return static_cast<int32_t>(n);
}

void* PlatformFileOpen(const wchar16* name, const char* mode) {
  FILE* file = std::fopen(Utf8(name).c_str(), mode);
  if (!file) RuntimeFailFileOpen(name, mode);
  return file;
}
size_t PlatformFileRead(void* file, void* buffer, size_t size) {
  return std::fread(buffer, 1, size, static_cast<FILE*>(file));
}
size_t PlatformFileWrite(void* file, const void* buffer, size_t size) {
  return std::fwrite(buffer, 1, size, static_cast<FILE*>(file));
}
int64_t PlatformFileSize(void* file) {
  FILE* f = static_cast<FILE*>(file);
  long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return size;
}
int PlatformFileFlush(void* file) { return std::fflush(static_cast<FILE*>(file)) == 0 ? 1 : 0; }
int PlatformFileClose(void* file) { return !file || std::fclose(static_cast<FILE*>(file)) == 0 ? 1 : 0; }
int PlatformFileDelete(const wchar16* name) { return unlink(Utf8(name).c_str()) == 0 ? 1 : 0; }
void* PlatformFileStream(void* file) { return file; }

// --- formatting ------------------------------------------------------------------
int PlatformFormatWide(wchar16* destination, size_t count, const wchar16* format, va_list values) {
  // The host's wchar_t is 32 bits: widen the format, format, then narrow back.
  std::wstring wide_format;
  for (const wchar16* p = format; *p; p++) wide_format += static_cast<wchar_t>(*p);
  size_t cap = count > 4096 ? 4096 : count;
  std::wstring out(cap + 1, L'\0');
  int n = std::vswprintf(out.data(), cap + 1, wide_format.c_str(), values);
  if (n < 0) return -1;
  for (int i = 0; i < n; i++) destination[i] = static_cast<wchar16>(out[static_cast<size_t>(i)]);
  if (static_cast<size_t>(n) < count) destination[n] = 0;
  return n;
}
