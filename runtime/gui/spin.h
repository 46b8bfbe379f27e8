// Spin gadgets: an edit field with an up-down control at its right end,
// limited to a range. Flags: kSpinReadOnly, kSpinShowsValue. Each arrow click queues a 13100 event of type 1
// (up) or -1 (down); the edit field's notifications are 13100 events with
// the notification code as type. Attributes: 1 minimum, 2 maximum.
//
// Start-up: as gadget.h (RuntimeHeapCreate, EventQueueInit, WindowInit,
// GadgetInit), and an open window as the current gadget list.
#pragma once

#include <windows.h>

#include <cstdint>

// Spin flags.
constexpr uint32_t kSpinReadOnly = 1;    // the edit field is read-only
constexpr uint32_t kSpinShowsValue = 2;  // the up-down writes its value into the edit field

// For a static number the edit field, for -1 the new gadget's number, 0 on failure.
intptr_t GadgetCreateSpin(intptr_t number, int32_t x, int32_t y, int32_t width, int32_t height, int32_t minimum,
                          int32_t maximum, uint32_t flags);
// The procedure put in front of every spin's edit field: enabling or
// disabling the field does the same to its up-down.
LRESULT CALLBACK SpinEditProcedure(HWND edit, UINT message, WPARAM wparam, LPARAM lparam);
