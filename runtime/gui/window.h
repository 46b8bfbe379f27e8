// Numbered top-level windows, each with a window class of its own.
//
// WindowOpen takes an inner (client) size: the outer size is worked out so
// that the client area is exactly what was asked for. Flags: 1 centre on the
// screen, 2 centre on the parent (or the active window), 4 tool window, 8 do
// not make the window the current gadget list, 0x10000000 stay hidden; any
// other bit is a Win32 window style. A window without any style gets a
// caption. Every window gets a shortcut table in which Tab and Shift+Tab are
// the commands 64001 and 64002 (focus moves, see navigation.h). The records
// and their look-ups are in window_record.h, the module instance in
// vocabulary.h.
//
// Start-up: RuntimeHeapCreate, EventQueueInit, then WindowInit; before
// WindowInit WindowOpen fails with 0.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/platform.h"
#include "gui/vocabulary.h"
#include "gui/window_record.h"

constexpr uint32_t kWindowCentre = 1;           // centre on the screen (a larger window is cut to it)
constexpr uint32_t kWindowCentreOnParent = 2;   // centre on the parent, or else the active window
constexpr uint32_t kWindowTool = 4;             // tool window: caption, no minimise or maximise
constexpr uint32_t kWindowNoGadgetList = 8;     // leave the current gadget list as it is
constexpr uint32_t kWindowHidden = 0x10000000;  // do not show the window
// x or y of this value lets the system choose the position.
constexpr int32_t kWindowDefaultPosition = -65535;

// Start-up: the window registry, the per-thread event records, the default
// icon (resource 1 of the module instance) and arrow cursor; later calls do
// nothing.
void WindowInit();
// For a static number the window handle, for -1 the new window's number, 0
// on failure. A window open under the number is closed first.
intptr_t WindowOpen(intptr_t number, int32_t x, int32_t y, int32_t inner_width, int32_t inner_height,
                    const wchar16* title, uint32_t flags, HWND parent = nullptr);
// Destroys the window (its owner is activated first, and the messages sent
// meanwhile give no events), its class, its shortcut table and its queued
// events, and frees the number; nothing when the number names no window.
// A runtime window destroyed otherwise (an owned window with its owner, say)
// is closed at its last message the same way, but its class goes only at
// the next WindowOpen, WindowClose or WindowFreeAll, once nothing uses it.
void WindowClose(intptr_t number);
// Shutdown: closes every window, then frees all drop data still held.
void WindowFreeAll();
// Every runtime window class's procedure: WindowProcessMessage, else the
// default processing (of the frame, through the MDI client, when the window
// holds one).
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
