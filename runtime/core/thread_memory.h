// Per-thread module memory, once-only initialisation and thread-exit callbacks.
//
// Modules register a record at start-up and get its offset; every thread
// then has one zero-filled block holding all records, created on its first
// ThreadMemoryGet (init callbacks run, newest registration first) and
// released after the thread ends (end callbacks run in the same order, on a
// watchdog thread).
//
// Start-up: RuntimeHeapCreate first; the per-thread blocks come from the
// runtime heap.
#pragma once

#include <cstdint>

// An init or end callback, given the address of its record in one thread's
// block.
typedef void (*ThreadMemoryCallback)(void* record);

// The callbacks of one registered record.
struct ThreadMemoryRegistration {
  int32_t offset;             // the record's offset in every thread's block
  ThreadMemoryCallback init;  // run on the record of each new block, or null
  ThreadMemoryCallback end;   // run on the record when a block is released, or null
};

// Registers a record of size bytes (rounded up to 4) and returns its offset.
// Called during start-up, before a second thread uses per-thread memory; init
// runs at once on the calling thread's record. Returns -1 when memory runs
// out, no thread-local slot is left, size is outside 0 to 2^24, another
// thread already has its block, or the caller is not the thread that made
// the first registration.
int32_t ThreadMemoryRegister(int32_t size, ThreadMemoryCallback init, ThreadMemoryCallback end);
// The calling thread's record at offset, or 0 when its block cannot be made.
void* ThreadMemoryGet(int32_t offset);
// Runs the end callbacks for a thread's block and frees it.
void ThreadMemoryRelease(void* block);
// Bytes of all records registered so far: the size of a block made now.
int32_t ThreadMemoryTotalSize();

// Runs init exactly once for a guard that starts at 0.
void CallOnce(int32_t* guard, void (*init)());

// Called with the data given to ThreadExitCallbackRegister.
typedef void (*ThreadExitCallback)(void* data);
// Arranges for callback(data) to run once, on a watchdog thread, after the
// calling thread has ended; a thread's callbacks run newest first. Gives up
// silently when the thread cannot be watched.
void ThreadExitCallbackRegister(ThreadExitCallback callback, void* data);
// Number of watchdog threads now running.
int32_t ThreadExitWatchdogCount();
