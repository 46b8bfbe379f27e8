// Event processing: Win32 messages turned into event codes.
//
// WindowWaitEvent returns a queued event, or takes one message, delivers it
// and returns the event code set during the delivery, or else the message's
// own number. Codes: 3 moved, 5 resized, 15 background erased, 16 close
// asked for, 13100 gadget, 13101 menu or shortcut, 13102 notification-area
// icon, 13104 activated, 13105/13106 drop, 13107 minimised, 13108 maximised,
// 13109 restored, 13110 timer.
#pragma once

#include <windows.h>

#include <cstdint>

#include "gui/vocabulary.h"

// Pending drop data: a runtime-heap record whose first field may own one
// further runtime-heap block.
struct DropData {
  void* inner;
};

// Drop data registered and not yet delivered, at most.
constexpr int32_t kDropSetCapacity = 64;

// Per thread; working fields describe the event being produced, published
// ones the last event returned.
struct WindowEventMemory {
  intptr_t object;
  intptr_t window;
  int32_t type;
  int32_t code;
  WPARAM wparam;
  LPARAM lparam;
  intptr_t published_object;
  intptr_t published_window;
  int32_t published_type;
  int32_t published_code;
  WPARAM published_wparam;
  LPARAM published_lparam;
  DropData* pending_drop;
};

// Registration of the per-thread records (called by WindowInit).
void WindowEventMemoryRegister();
void WindowSizingStateRegister();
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
void WindowEventSetControlHandler(WindowControlHandler handler);
// Clears the working event code (the current call then returns no event of
// its own for what was delivered so far).
void WindowEventClearCode();

// Time-out in milliseconds: -1 waits without limit, 0 does not wait.
int32_t WindowWaitEvent(int32_t timeout);
int32_t WindowPollEvent();
intptr_t EventSourceGadget();
int32_t EventType();
// The window number of the last event returned.
intptr_t EventWindow();
LRESULT WindowProcessMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Always the not-handled marker: sizing is left to the system's modal loop.
LRESULT WindowSizingHook(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
