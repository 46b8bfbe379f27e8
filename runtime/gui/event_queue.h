// Per-thread event queue: events queued while messages are delivered and
// returned one at a time, oldest first.
//
// The queue lives in the thread memory; its elements come from a block
// allocator of the thread's own (no lock). An event that repeats the newest
// queued event is dropped, so a burst of identical events takes one entry.
// Every operation works on the calling thread's queue and does nothing (or
// returns 0) before EventQueueInit or when memory runs out.
//
// Start-up: RuntimeHeapCreate, then EventQueueInit; windows queue their
// events here, so it comes before WindowInit in the start-up order.
#pragma once

#include <cstdint>

#include "core/block_allocator.h"

// One queued event, from the queue's allocator.
struct QueuedEvent {
  QueuedEvent* next;  // the next newer event, 0 for the newest
  int32_t code;       // the event code; a 0 code would pop as an empty queue
  intptr_t object;    // the source: gadget, icon or window number, 0 for none
  intptr_t window;    // the runtime window's number, -1 for none
  int32_t type;       // the event's type; 0 for the window's own events
};

// A thread's queue.
struct EventQueue {
  BlockAllocator* allocator;  // the thread's own, unlocked; 0 when it could not be made
  QueuedEvent* head;          // oldest
  QueuedEvent* tail;          // newest
};

// Registers the queue as per-thread memory; runs once at start-up.
void EventQueueInit();
// The calling thread's queue, or 0.
EventQueue* EventQueueCurrent();

// Appends an event unless it repeats the newest one or its code is 0 (which
// Pop returns for an empty queue); an event that finds no memory is lost.
void EventQueuePush(int32_t code, intptr_t object, intptr_t window, int32_t type);
// Code of the oldest event (removed), 0 when the queue is empty. Out
// arguments may be null; they are left alone for an empty queue.
int32_t EventQueuePop(intptr_t* object, intptr_t* window, int32_t* type);
// Removes every event matching all four values; -1 matches anything.
void EventQueuePurge(int32_t code, intptr_t object, intptr_t window, int32_t type);
// Removes every event of a window.
void EventQueueRemoveWindow(intptr_t window);
