// Platform layer on KERNEL32 and the system's runtime library.
#include "core/platform.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "core/failure.h"

// Maps each platform call onto KERNEL32 or the C runtime, mostly as a thin wrapper that converts
// types and turns the system's failure values into those the callers expect. Heaps, slots, locks
// and handles are the system's own objects, so this layer keeps no state between calls. Two
// services are looked up by name at run time, so a system without them still loads the program and
// the caller gets a fallback result. Starting a thread passes a small heap block from the creator
// to the new thread, which frees it.
static_assert(sizeof(CRITICAL_SECTION) <= sizeof(PlatformLock::storage));
// Equal unit sizes let W() reinterpret pointers without converting, and character counts mean the
// same on both sides.
static_assert(sizeof(wchar_t) == sizeof(wchar16));

static const wchar_t* W(const wchar16* s) { return reinterpret_cast<const wchar_t*>(s); }
static wchar_t* W(wchar16* s) { return reinterpret_cast<wchar_t*>(s); }

// Without HEAP_NO_SERIALIZE the heap does its own locking, so threads can share it; a maximum size
// of 0 makes it growable.
void* PlatformHeapCreate() { return HeapCreate(0, 4096, 0); }
void PlatformHeapDestroy(void* heap) { HeapDestroy(heap); }

void* PlatformHeapAlloc(void* heap, size_t size, int zero) {
  return HeapAlloc(heap, zero ? HEAP_ZERO_MEMORY : 0, size);
}

void* PlatformHeapRealloc(void* heap, void* block, size_t size, int zero) {
  // HeapReAlloc needs an existing block, so a first request is sent to the allocator.
  if (!block) return PlatformHeapAlloc(heap, size, zero);
  return HeapReAlloc(heap, zero ? HEAP_ZERO_MEMORY : 0, block, size);
}

void PlatformHeapFree(void* heap, void* block) {
  if (block) HeapFree(heap, 0, block);
}

void PlatformHeapCompact(void* heap) {
  if (heap) HeapCompact(heap, 0);
}

int32_t PlatformTlsAlloc() {
  DWORD slot = TlsAlloc();
  return slot == TLS_OUT_OF_INDEXES ? -1 : static_cast<int32_t>(slot);
}
void* PlatformTlsGet(int32_t slot) { return slot < 0 ? nullptr : TlsGetValue(static_cast<DWORD>(slot)); }
void PlatformTlsSet(int32_t slot, void* value) {
  if (slot >= 0) TlsSetValue(static_cast<DWORD>(slot), value);
}

static CRITICAL_SECTION* CS(PlatformLock* lock) { return reinterpret_cast<CRITICAL_SECTION*>(lock->storage); }
void PlatformLockInit(PlatformLock* lock) { InitializeCriticalSection(CS(lock)); }
void PlatformLockEnter(PlatformLock* lock) { EnterCriticalSection(CS(lock)); }
void PlatformLockLeave(PlatformLock* lock) { LeaveCriticalSection(CS(lock)); }
void PlatformLockDelete(PlatformLock* lock) { DeleteCriticalSection(CS(lock)); }

int32_t PlatformCompareExchange(volatile int32_t* target, int32_t value, int32_t comparand) {
  return InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(target), value, comparand);
}
void PlatformAtomicStore(volatile int32_t* target, int32_t value) {
  InterlockedExchange(reinterpret_cast<volatile LONG*>(target), value);
}
int32_t PlatformAtomicLoad(volatile int32_t* target) {
  // Exchanging 0 for 0 never changes the value: a target of 5 fails the comparison and 5 is
  // returned, while a target of 0 is rewritten as 0. The memory must still be writable.
  return InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(target), 0, 0);
}
void PlatformYield() { Sleep(0); }
void PlatformSleep(uint32_t milliseconds) { Sleep(milliseconds); }

typedef BOOL(WINAPI* InitOnceFn)(void*, BOOL(CALLBACK*)(void*, void*, void**), void*, void**);

// Adapts a plain function to the system's callback form: init travels as the parameter, and TRUE
// marks the guard as completed.
static BOOL CALLBACK RunInit(void*, void* parameter, void**) {
  reinterpret_cast<void (*)()>(parameter)();
  return TRUE;
}

int PlatformInitOnce(void* guard, void (*init)()) {
  HMODULE kernel = LoadLibraryA("Kernel32.dll");
  if (!kernel) return 0;
  auto execute = reinterpret_cast<InitOnceFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "InitOnceExecuteOnce")));
  if (execute) execute(guard, RunInit, reinterpret_cast<void*>(init), nullptr);
  FreeLibrary(kernel);
  // After FreeLibrary the pointer is only tested for null, not called.
  return execute ? 1 : 0;
}

PlatformHandle PlatformDuplicateCurrentThread() {
  HANDLE real = nullptr;
  // GetCurrentThread gives a pseudo-handle that means whichever thread uses it, so a real handle
  // is needed for another thread to wait on. SYNCHRONIZE is the only right that waiting takes.
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real, SYNCHRONIZE, FALSE, 0))
    return nullptr;
  return real;
}
uint32_t PlatformCurrentThreadId() { return GetCurrentThreadId(); }
PlatformHandle PlatformSemaphoreCreate() { return CreateSemaphoreW(nullptr, 0, 1, nullptr); }
// With a maximum of 1, a release at count 1 fails and leaves the count unchanged.
void PlatformSemaphoreRelease(PlatformHandle semaphore) { ReleaseSemaphore(semaphore, 1, nullptr); }
void PlatformHandleClose(PlatformHandle handle) {
  if (handle) CloseHandle(handle);
}

uint32_t PlatformWaitAny(uint32_t count, const PlatformHandle* handles) {
  return WaitForMultipleObjects(count, const_cast<HANDLE*>(handles), FALSE, INFINITE);
}

namespace {
struct ThreadStart {
  void (*entry)(void*);
  void* arg;
};
}  // namespace

static DWORD WINAPI ThreadTrampoline(void* p) {
  // The block is copied and freed before entry runs, so nothing is left to release even if entry
  // ends the thread itself.
  ThreadStart start = *static_cast<ThreadStart*>(p);
  HeapFree(GetProcessHeap(), 0, p);
  start.entry(start.arg);
  return 0;
}

int PlatformThreadStart(void (*entry)(void*), void* arg, uint32_t stack_size) {
  auto* start = static_cast<ThreadStart*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ThreadStart)));
  if (!start) return 0;
  start->entry = entry;
  start->arg = arg;
  HANDLE thread = CreateThread(nullptr, stack_size, ThreadTrampoline, start, 0, nullptr);
  if (!thread) {
    // No thread exists to take over the block, so the creator frees it here.
    HeapFree(GetProcessHeap(), 0, start);
    return 0;
  }
  // Closing the handle does not stop the thread; it only gives up the creator's reference.
  CloseHandle(thread);
  return 1;
}

uint32_t PlatformTempPath(uint32_t capacity, wchar16* buffer) { return GetTempPathW(capacity, W(buffer)); }

typedef DWORD(WINAPI* LongPathFn)(LPCWSTR, LPWSTR, DWORD);

int32_t PlatformLongPath(const wchar16* path, wchar16* buffer, uint32_t capacity) {
  HMODULE kernel = LoadLibraryW(L"Kernel32.DLL");
  if (!kernel) return -1;
  auto convert = reinterpret_cast<LongPathFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetLongPathNameW")));
  // -1 means the function is absent, whereas 0 is the conversion's own failure.
  int32_t n = convert ? static_cast<int32_t>(convert(W(path), W(buffer), capacity)) : -1;
  FreeLibrary(kernel);
  return n;
}

void* PlatformFileOpen(const wchar16* name, const char* mode) {
  wchar_t wmode[8] = {};
  for (int i = 0; i < 7 && mode[i]; i++) wmode[i] = static_cast<wchar_t>(mode[i]);
  FILE* file = _wfopen(W(name), wmode);
  if (!file) RuntimeFailFileOpen(name, mode);
  return file;
}
size_t PlatformFileRead(void* file, void* buffer, size_t size) {
  return fread(buffer, 1, size, static_cast<FILE*>(file));
}
size_t PlatformFileWrite(void* file, const void* buffer, size_t size) {
  return fwrite(buffer, 1, size, static_cast<FILE*>(file));
}
int64_t PlatformFileSize(void* file) {
  FILE* f = static_cast<FILE*>(file);
  long long here = _ftelli64(f);
  if (here < 0 || _fseeki64(f, 0, SEEK_END) != 0) return -1;
  long long size = _ftelli64(f);
  _fseeki64(f, here, SEEK_SET);
  return size;
}
int PlatformFileFlush(void* file) { return fflush(static_cast<FILE*>(file)) == 0 ? 1 : 0; }
int PlatformFileClose(void* file) { return !file || fclose(static_cast<FILE*>(file)) == 0 ? 1 : 0; }
int PlatformFileDelete(const wchar16* name) { return DeleteFileW(W(name)) ? 1 : 0; }
void* PlatformFileStream(void* file) { return file; }

int PlatformFormatWide(wchar16* destination, size_t count, const wchar16* format, va_list values) {
  // Text that does not fit gives a negative result, and text of exactly count characters is stored
  // without a terminator.
  return _vsnwprintf(W(destination), count, W(format), values);
}
