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

// The result by which a message handler asks for the next or the default
// processing.
constexpr LRESULT kNotHandled = static_cast<LRESULT>(static_cast<int32_t>(0xD0D0D0D1u));

enum : int32_t {
  kEventNone = 0,
  kEventMoved = 3,
  kEventResized = 5,
  kEventErased = 15,
  kEventClose = 16,
  kEventGadget = 13100,
  kEventMenu = 13101,
  kEventTrayIcon = 13102,
  kEventActivated = 13104,
  kEventWindowDrop = 13105,
  kEventGadgetDrop = 13106,
  kEventMinimised = 13107,
  kEventMaximised = 13108,
  kEventRestored = 13109,
  kEventTimer = 13110,
};

// Private messages posted to runtime windows by other facilities.
constexpr UINT kMessageTrayIcon = 12501;
constexpr UINT kMessageWindowDrop = 13105;
constexpr UINT kMessageGadgetDrop = 13106;
constexpr UINT kMessageGadgetPrivate = 13120;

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
