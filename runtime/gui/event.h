// Event processing: Win32 messages turned into event codes.
//
// WindowWaitEvent returns a queued event, or takes one message, delivers it
// and returns the event code set during the delivery, or else the message's
// own number. Codes: 3 moved, 5 resized, 15 background erased, 16 close
// asked for, 13100 gadget, 13101 menu or shortcut, 13102 notification-area
// icon, 13104 activated, 13105/13106 drop, 13107 minimised, 13108 maximised,
// 13109 restored, 13110 timer.
//
// Start-up: RuntimeHeapCreate, EventQueueInit (window events are queued), then
// WindowInit, which registers this module's per-thread records; before
// WindowInit WindowWaitEvent returns 0.
#pragma once

#include <windows.h>

#include <cstdint>

#include "gui/vocabulary.h"

// Pending drop data: a runtime-heap record whose first field may own one
// further runtime-heap block.
struct DropData {
  void* inner;  // freed with the record; 0 for none
};

// Drop data registered and not yet delivered, at most.
constexpr int32_t kDropSetCapacity = 64;

// Per thread; working fields describe the event being produced, published
// ones the last event returned.
struct WindowEventMemory {
  intptr_t object;            // the source: gadget, menu item, timer or icon number; the window's for 3 and 16
  intptr_t window;            // number of the runtime window the message went to, -1 for none
  int32_t type;               // the event's type (such as a notification code), -1 when it has none
  int32_t code;               // the event code set during the delivery, 0 while none
  WPARAM wparam;              // of a message returned as its own number; 0 for a queued event
  LPARAM lparam;              // likewise
  intptr_t published_object;  // what EventSourceGadget returns
  intptr_t published_window;  // what EventWindow returns
  int32_t published_type;     // what EventType returns
  int32_t published_code;     // what the last WindowWaitEvent returned
  WPARAM published_wparam;    // the last event's wparam
  LPARAM published_lparam;    // the last event's lparam
  DropData* pending_drop;     // the last drop event's data, freed at the next WindowWaitEvent; or 0
};

// Registration of the per-thread records (called by WindowInit); each runs
// once, later calls do nothing. This one also readies the drop set.
void WindowEventMemoryRegister();
// The sizing record, which holds nothing yet: sizing is left to the system.
void WindowSizingStateRegister();
// The calling thread's record, or 0 before WindowEventMemoryRegister or when
// the thread's memory cannot be made.
WindowEventMemory* WindowEventMemoryGet();
// Frees the calling thread's pending drop data, if any, and every block
// registered and not yet delivered (WindowFreeAll: no window is left to
// receive them).
void WindowEventReleaseDrop();
// A producer of drop data registers the block before posting its address in
// message 13105 or 13106; from then on the block belongs to this module. The
// message's delivery takes it from the set and makes it the pending drop
// data, freed at the next WindowWaitEvent. A posted value that is not
// registered is never freed. 1 when registered; 0 (the caller keeps the
// block) when it is null, already registered, the set is full, or before
// WindowInit.
int32_t WindowEventRegisterDrop(DropData* drop);
// How a message about a control reaches the control's gadget; GadgetInit
// installs GadgetDispatchMessage. Without one such messages are not handled.
typedef LRESULT (*WindowControlHandler)(HWND control, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Replaces the handler (0 removes it); it returns kNotHandled for a message
// it leaves alone.
void WindowEventSetControlHandler(WindowControlHandler handler);
// Clears the working event code (the current call then returns no event of
// its own for what was delivered so far).
void WindowEventClearCode();

// Time-out in milliseconds: -1 waits without limit, 0 does not wait. 0 when
// no message came in time, or before WindowInit.
int32_t WindowWaitEvent(int32_t timeout);
// WindowWaitEvent without waiting.
int32_t WindowPollEvent();
// The source of the last event returned: the gadget number for 13100 and
// 13106, the menu item or command for 13101, the timer for 13110, the icon
// for 13102. 0 before WindowInit.
intptr_t EventSourceGadget();
// The type of the last event returned: -1 when it has none; for 13100 the
// control's notification code or the gadget's own type, for 13102 0 left
// click, 1 right click, 2 left and 3 right double click. 0 before WindowInit.
int32_t EventType();
// The window number of the last event returned.
intptr_t EventWindow();
// The runtime windows' message processing, which WindowProcedure calls:
// records or queues the message's event and dispatches control messages to
// the control handler. kNotHandled asks for the default processing.
LRESULT WindowProcessMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Always the not-handled marker: sizing is left to the system's modal loop.
LRESULT WindowSizingHook(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
