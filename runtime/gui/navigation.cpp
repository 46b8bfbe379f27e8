/*
 * Decides whether shortcuts apply to the focused control and moves the focus between tab stops.
 * WindowTabNavigate has StartOf pick the starting control and the window to search, then lets an
 * enumeration callback set the focus; a Navigation on the stack carries the state between
 * callbacks and passes.
 */
#include "gui/navigation.h"

#include <richedit.h>

#include <cwchar>

#include "gui/vocabulary.h"
#include "gui/window_record.h"

static bool KeyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

HACCEL WindowShortcutTable(HWND active) {
  if (HWND focus = GetFocus()) {
    // A writable rich edit field takes a plain Tab itself.
    if (KeyDown(VK_TAB) && !KeyDown(VK_CONTROL) && !KeyDown(VK_SHIFT) && !KeyDown(VK_MENU)) {
      // Five characters leave room for four and the terminator, so "RichEdit20W" is cut to "Rich".
      wchar_t name[5] = {};
      GetClassNameW(focus, name, 5);
      if (std::wcscmp(name, L"Rich") == 0 && !(SendMessageW(focus, EM_GETOPTIONS, 0, 0) & ECO_READONLY)) return nullptr;
    }
    if (GetPropW(focus, kPropertyHotkey)) return nullptr;
  }
  if (!active || !GetPropW(active, kPropertyWindowNumber)) return nullptr;
  WindowRecord* r = WindowRecordOf(WindowNumberOf(active, nullptr));
  return r ? r->shortcut_table : nullptr;
}

struct Navigation {
  HWND current;    // where the move starts, or 0
  HWND candidate;  // backward: the last tab stop before current
  bool found;      // forward: current has been passed
  bool done;       // backward: the focus has been set
};

static bool IsTabStop(HWND w) {
  return IsWindowEnabled(w) && IsWindowVisible(w) && (GetWindowLongW(w, GWL_STYLE) & WS_TABSTOP);
}

// With stops A, B, C and the focus on B, B sets found and C gets the focus. From C the pass ends
// with found still set, so a second pass gives A the focus.
static BOOL CALLBACK Forward(HWND w, LPARAM data) {
  auto* n = reinterpret_cast<Navigation*>(data);
  if (!IsTabStop(w)) return TRUE;
  if (n->found || !n->current) {
    n->found = false;
    SetFocus(w);
    return FALSE;
  }
  if (w == n->current) n->found = true;
  return TRUE;
}

// From C, the candidate is B. From A there is none yet, so the pass runs on, and the caller
// focuses the last candidate, C.
static BOOL CALLBACK Backward(HWND w, LPARAM data) {
  auto* n = reinterpret_cast<Navigation*>(data);
  if (!IsTabStop(w)) return TRUE;
  if (w == n->current && n->candidate) {
    SetFocus(n->candidate);
    n->done = true;
    return FALSE;
  }
  n->candidate = w;
  return TRUE;
}

// The control a move starts from: some composite controls count as one.
static HWND StartOf(HWND* top, HWND focus) {
  if (!focus || !IsChild(*top, focus)) return nullptr;
  HWND current = focus;
  for (HWND w = focus; w && w != *top; w = GetParent(w)) {
    wchar_t name[51] = {};
    GetClassNameW(w, name, 51);
    // Narrows the search to this MDI child, so Tab does not leave it.
    if (std::wcscmp(name, L"MDI_ChildClass") == 0) {
      *top = w;
      if (w == focus) current = nullptr;
      break;
    }
    if (std::wcscmp(name, L"ComboBoxEx32") == 0 && (GetWindowLongW(w, GWL_STYLE) & 1)) current = w;
    // The focus is in one of the address fields, but the move starts from the whole control.
    if (std::wcscmp(name, L"SysIPAddress32") == 0) current = w;
  }
  return current;
}

void WindowTabNavigate(int32_t backward) {
  HWND top = GetActiveWindow();
  if (!top) return;
  Navigation n = {};
  n.current = StartOf(&top, GetFocus());
  if (!backward) {
    EnumChildWindows(top, Forward, reinterpret_cast<LPARAM>(&n));
    if (n.found) EnumChildWindows(top, Forward, reinterpret_cast<LPARAM>(&n));
  } else {
    EnumChildWindows(top, Backward, reinterpret_cast<LPARAM>(&n));
    if (!n.done && n.candidate) SetFocus(n.candidate);
  }
}
