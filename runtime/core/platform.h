// Platform layer: the kernel services the plain-computation modules use.
//
// Two implementations exist: platform_windows.cpp (KERNEL32, the product) and
// platform_host.cpp (POSIX, for native tests, fuzzers and benchmarks). No
// other file of the runtime's plain-computation modules may test the target.
//
// Start-up: none; every call works at once.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// --- private heaps -------------------------------------------------------
// A growable private heap (HeapCreate(0, 4096, 0) on Windows).
void* PlatformHeapCreate();
// Destroys a heap and every block still allocated from it.
void PlatformHeapDestroy(void* heap);
// Allocation from a heap; zero != 0 zero-fills the block. Returns 0 on failure.
void* PlatformHeapAlloc(void* heap, size_t size, int zero);
// Reallocation keeping the contents; with zero != 0 the grown bytes are zeroed.
// Returns 0 on failure (the old block then stays valid).
void* PlatformHeapRealloc(void* heap, void* block, size_t size, int zero);
// Frees a block of that heap; a null block does nothing.
void PlatformHeapFree(void* heap, void* block);
// Gives the free blocks a heap keeps for later requests back to the system
// (HeapCompact on Windows); a null heap does nothing.
void PlatformHeapCompact(void* heap);

// --- thread-local slots --------------------------------------------------
// Returns the slot index, or -1 when no slot is left.
int32_t PlatformTlsAlloc();
// The calling thread's value in a slot: 0 until the thread sets one, and for
// a negative slot.
void* PlatformTlsGet(int32_t slot);
// Sets the calling thread's value in a slot; a negative slot does nothing.
void PlatformTlsSet(int32_t slot, void* value);

// --- recursive locks -----------------------------------------------------
// Storage large enough for a CRITICAL_SECTION or a recursive pthread mutex.
struct PlatformLock {
  alignas(8) unsigned char storage[64];  // the system's lock object, opaque
};
// Makes a lock ready for use.
void PlatformLockInit(PlatformLock* lock);
// Waits until the calling thread holds the lock; the thread holding it enters
// again at once and must leave as often as it entered.
void PlatformLockEnter(PlatformLock* lock);
// Gives up one entry of the calling thread, which holds the lock.
void PlatformLockLeave(PlatformLock* lock);
// Releases the system's resources of a lock no thread holds; it needs
// PlatformLockInit before another use.
void PlatformLockDelete(PlatformLock* lock);

// --- atomics, yielding, once-only ---------------------------------------
// Atomically: if *target == comparand then *target = value. Returns the old value.
int32_t PlatformCompareExchange(volatile int32_t* target, int32_t value, int32_t comparand);
// Atomically stores value in *target, with a full memory barrier.
void PlatformAtomicStore(volatile int32_t* target, int32_t value);
// Atomically reads *target, with a full memory barrier.
int32_t PlatformAtomicLoad(volatile int32_t* target);
// Gives the rest of the calling thread's time slice to other ready threads.
void PlatformYield();
// Suspends the calling thread for at least the given time.
void PlatformSleep(uint32_t milliseconds);
// Runs init once for the guard through the system's one-time initialisation
// (InitOnceExecuteOnce, found at run time). Returns 0 when the system has no
// such service; the caller then uses its own compare-exchange protocol.
int PlatformInitOnce(void* guard, void (*init)());

// --- threads and waiting (the thread-exit watchdogs) --------------------
typedef void* PlatformHandle;
// A handle to the calling thread that becomes signalled when it ends, or 0.
PlatformHandle PlatformDuplicateCurrentThread();
// The calling thread's non-zero identifier, unique among running threads (the
// system may give it to a later thread once this one has ended).
uint32_t PlatformCurrentThreadId();
// A semaphore with initial count 0 and maximum 1, or 0.
PlatformHandle PlatformSemaphoreCreate();
// Raises a semaphore's count to 1, so that a PlatformWaitAny on it returns
// (taking the count back to 0); a count already at 1 stays 1.
void PlatformSemaphoreRelease(PlatformHandle semaphore);
// Closes a thread or semaphore handle; a null handle does nothing.
void PlatformHandleClose(PlatformHandle handle);
// Waits without time-out until one of count handles is signalled. Returns
// its index, 0x80 + index for an abandoned one, or another value on failure.
uint32_t PlatformWaitAny(uint32_t count, const PlatformHandle* handles);
// Starts a detached thread running entry(arg) with the given stack size.
// Returns 0 on failure.
int PlatformThreadStart(void (*entry)(void*), void* arg, uint32_t stack_size);

// --- files and the temporary directory ----------------------------------
// UTF-16 text. wchar16 is the unit of every runtime string.
typedef char16_t wchar16;
// Writes the temporary directory (ending in a separator) into buffer of
// capacity characters and returns its length. A result >= capacity is the
// capacity needed, as GetTempPathW reports it; 0 is a failure.
uint32_t PlatformTempPath(uint32_t capacity, wchar16* buffer);
// Writes the long form of path into buffer of capacity characters (the
// buffers may be the same); returns its length, the capacity needed when the
// buffer is too small, 0 on failure, or -1 when the system has no such
// conversion (GetLongPathNameW, found at run time).
int32_t PlatformLongPath(const wchar16* path, wchar16* buffer, uint32_t capacity);
// Opens a file by UTF-16 name with a C mode ("rb", "wb"); 0 on failure.
void* PlatformFileOpen(const wchar16* name, const char* mode);
// Reads up to size bytes into buffer; returns the bytes read, fewer than size
// at the end of the file or on an error.
size_t PlatformFileRead(void* file, void* buffer, size_t size);
// Writes size bytes from buffer; returns the bytes written, fewer on an error.
size_t PlatformFileWrite(void* file, const void* buffer, size_t size);
// Size in bytes, or -1.
int64_t PlatformFileSize(void* file);
// Writes what the C library still buffers for a file to the system; 1 on
// success, 0 when that write fails (a full disk shows here or at the close).
int PlatformFileFlush(void* file);
// Closes a file from PlatformFileOpen, writing what is still buffered first;
// 1 on success, 0 when that write or the close fails (the file is closed
// all the same). A null file does nothing and gives 1.
int PlatformFileClose(void* file);
// Deletes a file by UTF-16 name; 1 on success, 0 on failure.
int PlatformFileDelete(const wchar16* name);
// The C stream behind a file, for libraries that write through stdio.
void* PlatformFileStream(void* file);

// --- formatting ----------------------------------------------------------
// _vsnwprintf of the system's runtime library with its count; wide text.
int PlatformFormatWide(wchar16* destination, size_t count, const wchar16* format, va_list values);
