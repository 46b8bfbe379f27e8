// Keyboard navigation: Tab and Shift+Tab move the focus between tab stops
// (enabled, visible descendants with WS_TABSTOP, in enumeration order).
#pragma once

#include <windows.h>

#include <cstdint>

// The shortcut table to translate the active window's messages with, or 0
// (a writable rich edit field with plain Tab, or a control marked
// "QZ_Hotkey", takes the keys itself).
HACCEL WindowShortcutTable(HWND active);
// 0 forward (Tab), non-zero backward (Shift+Tab); wraps around.
void WindowTabNavigate(int32_t backward);
