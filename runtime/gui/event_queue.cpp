/*
 * Keeps a singly linked list of events for each thread, appended at the tail and taken from the
 * head. Both ends live in thread memory and the nodes come from the thread's own allocator, so no
 * lock is needed, but an event pushed on one thread is invisible to the others. Head and tail are
 * null together when the list is empty, a rule that push, pop and removal all maintain.
 */
#include "gui/event_queue.h"

#include "core/thread_memory.h"

namespace {

struct EventQueueModule {
  int32_t queue_offset = -1;
};

EventQueueModule queues;

}  // namespace

// A new thread's allocator keeps one element for good, so its first chunk
// is never freed while the thread lives.
static void QueueThreadInit(void* record) {
  auto* q = static_cast<EventQueue*>(record);
  q->allocator = BlockAllocatorCreate(sizeof(QueuedEvent), 16, 256, kBlockNoLock);
  if (q->allocator) BlockAlloc(q->allocator);
  q->head = q->tail = nullptr;
}

static void QueueThreadEnd(void* record) {
  auto* q = static_cast<EventQueue*>(record);
  BlockAllocatorDestroy(q->allocator);
  q->allocator = nullptr;
  q->head = q->tail = nullptr;
}

void EventQueueInit() {
  // A second registration would move the offset and cut threads off from the queues they already
  // have.
  if (queues.queue_offset >= 0) return;
  queues.queue_offset = ThreadMemoryRegister(sizeof(EventQueue), QueueThreadInit, QueueThreadEnd);
}

EventQueue* EventQueueCurrent() {
  if (queues.queue_offset < 0) return nullptr;
  return static_cast<EventQueue*>(ThreadMemoryGet(queues.queue_offset));
}

void EventQueuePush(int32_t code, intptr_t object, intptr_t window, int32_t type) {
  EventQueue* q = EventQueueCurrent();
  if (code == 0 || !q || !q->allocator) return;
  QueuedEvent* t = q->tail;
  // Only the newest entry is compared: A, A, B, A is stored as A, B, A.
  if (t && t->code == code && t->object == object && t->window == window && t->type == type) return;
  auto* e = static_cast<QueuedEvent*>(BlockAlloc(q->allocator));
  if (!e) return;  // out of memory: the event is lost
  *e = {nullptr, code, object, window, type};
  if (t)
    t->next = e;
  else
    q->head = e;
  q->tail = e;
}

int32_t EventQueuePop(intptr_t* object, intptr_t* window, int32_t* type) {
  EventQueue* q = EventQueueCurrent();
  if (!q || !q->head) return 0;
  QueuedEvent* e = q->head;
  q->head = e->next;
  // Without this the next push would link its event to the freed node.
  if (!q->head) q->tail = nullptr;
  if (object) *object = e->object;
  if (window) *window = e->window;
  if (type) *type = e->type;
  int32_t code = e->code;
  BlockFree(q->allocator, e);
  return code;
}

// Unlinks every event the predicate selects; the others keep their order.
template <typename Match>
static void RemoveWhere(Match match) {
  EventQueue* q = EventQueueCurrent();
  if (!q) return;
  QueuedEvent* previous = nullptr;
  QueuedEvent* e = q->head;
  while (e) {
    // The successor is read first, because a matching node is freed before the loop moves on.
    QueuedEvent* next = e->next;
    if (match(e)) {
      if (previous)
        previous->next = next;
      else
        q->head = next;
      // Removing the newest event makes the last kept one the tail, or null when none is left.
      if (q->tail == e) q->tail = previous;
      BlockFree(q->allocator, e);
    } else {
      previous = e;
    }
    e = next;
  }
}

void EventQueuePurge(int32_t code, intptr_t object, intptr_t window, int32_t type) {
  RemoveWhere([=](const QueuedEvent* e) {
    return (code == -1 || e->code == code) && (object == -1 || e->object == object) &&
           (window == -1 || e->window == window) && (type == -1 || e->type == type);
  });
}

void EventQueueRemoveWindow(intptr_t window) {
  RemoveWhere([=](const QueuedEvent* e) { return e->window == window; });
}
