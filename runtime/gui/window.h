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
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/platform.h"
#include "gui/vocabulary.h"
#include "gui/window_record.h"

constexpr uint32_t kWindowCentre = 1;
constexpr uint32_t kWindowCentreOnParent = 2;
constexpr uint32_t kWindowTool = 4;
constexpr uint32_t kWindowNoGadgetList = 8;
constexpr uint32_t kWindowHidden = 0x10000000;
// x or y of this value lets the system choose the position.
constexpr int32_t kWindowDefaultPosition = -65535;

void WindowInit();
// For a static number the window handle, for -1 the new window's number, 0
// on failure. A window open under the number is closed first.
intptr_t WindowOpen(intptr_t number, int32_t x, int32_t y, int32_t inner_width, int32_t inner_height,
                    const wchar16* title, uint32_t flags, HWND parent = nullptr);
void WindowClose(intptr_t number);
void WindowFreeAll();
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
