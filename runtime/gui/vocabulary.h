// What the gui modules share: the not-handled marker, event codes, private
// messages and commands, the window properties that mark runtime windows and
// gadgets, and the module instance.
//
// Start-up: none. A program that sets an instance calls WindowSetInstance
// before WindowInit and GadgetInit, which use it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/platform.h"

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
constexpr UINT kMessageTrayIcon = 12501;       // wparam the icon, lparam the mouse message
constexpr UINT kMessageWindowDrop = 13105;     // lparam registered drop data (WindowEventRegisterDrop)
constexpr UINT kMessageGadgetDrop = 13106;     // wparam the gadget number, lparam registered drop data
constexpr UINT kMessageGadgetPrivate = 13120;  // lparam the control; handed to its gadget

// Commands of every window's shortcut table.
constexpr WORD kCommandTabForward = 64001;   // Tab: focus to the next tab stop
constexpr WORD kCommandTabBackward = 64002;  // Shift+Tab: focus to the previous tab stop

// The identifier of a control that is no gadget and whose notifications are
// menu events.
constexpr intptr_t kMenuControlId = -10000;

// Window properties. A runtime window carries its number + 1.
constexpr wchar_t kPropertyWindowNumber[] = L"QZ_WindowID";
// A gadget's controls carry the gadget number.
constexpr wchar_t kPropertyGadgetNumber[] = L"QZ_ID";
// Present while the window or control is registered as a drop target.
constexpr wchar_t kPropertyDropAccept[] = L"QZ_DropAccept";
// The MDI client of a window that holds one: default processing goes to it.
constexpr wchar_t kPropertyMdiClient[] = L"QZ_MDI_Gadget";
// The focus a window gets back when it is activated again.
constexpr wchar_t kPropertyFocus[] = L"QZ_Focus";
// Marks a control that takes the shortcut keys itself.
constexpr wchar_t kPropertyHotkey[] = L"QZ_Hotkey";
// The gadget list record's property: the instance handle's value follows.
constexpr wchar16 kPropertyGadgetListFormat[] = u"QZ_GadgetStack_%i";

// The module instance that classes and controls are registered and created
// with; the program's own (GetModuleHandleW) unless set before WindowInit.
void WindowSetInstance(HINSTANCE instance);
// The instance set by WindowSetInstance, else the program's own.
HINSTANCE WindowInstance();
