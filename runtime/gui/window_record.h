// The records of open runtime windows: numbered in the window registry, and
// found from a window handle through the window's number property.
//
// Start-up: WindowInit makes the registry (window.h).
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/object_registry.h"

// An open window's record in the window registry.
struct WindowRecord {
  HWND window;              // 0 once closed
  ACCEL* shortcut_entries;  // runtime-heap array of the shortcut table's entries
  HACCEL shortcut_table;    // made from the entries; WindowWaitEvent translates with it while the window is active
  int32_t shortcut_count;   // entries in shortcut_entries
  int32_t minimised_or_maximised;  // kept by the message processing
};

// Creates the registry unless it exists; close frees a window's record.
void WindowRegistryCreate(ObjectFreeCallback close);
// The window registry, or 0 before WindowInit.
ObjectRegistry* WindowRegistry();
// The record of an open window, or 0.
WindowRecord* WindowRecordOf(intptr_t number);
// The handle of an open window, or 0.
HWND WindowHandle(intptr_t number);
// The number of the runtime window a window belongs to (itself or its
// nearest ancestor marked as one), -1 if none; *found receives that window.
intptr_t WindowNumberOf(HWND window, HWND* found);
