#include "gui/window.h"

#include "core/failure.h"
#include "core/heap.h"
#include "core/string_stack.h"
#include "gui/event.h"
#include "gui/event_queue.h"
#include "gui/gadget.h"

namespace {

struct WindowModule {
  HICON default_icon = nullptr;
  HCURSOR default_cursor = nullptr;
  // Numbers of windows destroyed without WindowClose whose classes are still
  // registered: a class can go only once its window is wholly gone.
  intptr_t* leftover_classes = nullptr;
  int32_t leftover_count = 0;
  int32_t leftover_capacity = 0;
};

WindowModule windows;

}  // namespace

static const wchar_t* W(const wchar16* text) { return reinterpret_cast<const wchar_t*>(text); }

void WindowInit() {
  if (WindowRegistry()) return;
  WindowRegistryCreate(WindowClose);
  WindowEventMemoryRegister();
  windows.default_icon = LoadIconW(WindowInstance(), MAKEINTRESOURCEW(1));
  windows.default_cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  WindowSizingStateRegister();
}

static void ClassName(wchar16* name, intptr_t number) { FormatWide(name, u"WindowClass_%d", static_cast<int>(number)); }

static void RegisterWindowClass(const wchar16* name) {
  WNDCLASSEXW c = {};
  c.cbSize = sizeof(c);
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = WindowProcedure;
  c.hInstance = WindowInstance();
  c.hIcon = windows.default_icon;
  c.hCursor = windows.default_cursor;
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
  c.lpszClassName = W(name);
  RegisterClassExW(&c);
}

// Unregisters the number's class; false while a window of it still exists
// (one in the middle of being destroyed).
static bool ClassGone(intptr_t number) {
  wchar16 class_name[40];
  ClassName(class_name, number);
  return UnregisterClassW(W(class_name), WindowInstance()) || GetLastError() != ERROR_CLASS_HAS_WINDOWS;
}

// A class still in use waits for the next WindowOpen, WindowClose or
// WindowFreeAll; without room in the list it stays registered (the number's
// next WindowOpen reuses it).
static void KeepLeftoverClass(intptr_t number) {
  for (int32_t i = 0; i < windows.leftover_count; i++)
    if (windows.leftover_classes[i] == number) return;
  if (windows.leftover_count == windows.leftover_capacity) {
    int32_t capacity = windows.leftover_capacity ? windows.leftover_capacity * 2 : 4;
    auto* grown = static_cast<intptr_t*>(MemoryRealloc(windows.leftover_classes, capacity * sizeof(intptr_t)));
    if (!grown) return;
    windows.leftover_classes = grown;
    windows.leftover_capacity = capacity;
  }
  windows.leftover_classes[windows.leftover_count++] = number;
}

static void UnregisterLeftoverClasses() {
  int32_t kept = 0;
  for (int32_t i = 0; i < windows.leftover_count; i++) {
    intptr_t number = windows.leftover_classes[i];
    if (!ClassGone(number)) windows.leftover_classes[kept++] = number;
  }
  windows.leftover_count = kept;
  if (kept) return;
  MemoryFree(windows.leftover_classes);
  windows.leftover_classes = nullptr;
  windows.leftover_capacity = 0;
}

// Styles from the flags; returns the style and sets the extended style.
static DWORD StyleOf(uint32_t flags, DWORD* ex_style) {
  if ((flags & ~(kWindowCentre | kWindowCentreOnParent | kWindowHidden)) == 0) flags |= WS_CAPTION;
  flags &= ~kWindowHidden;
  *ex_style = 0;
  if (flags & kWindowTool) {
    flags &= ~static_cast<uint32_t>(WS_MINIMIZE | WS_MAXIMIZE | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    flags |= WS_CAPTION;
    *ex_style = WS_EX_TOOLWINDOW;
  }
  return flags & ~7u;
}

static void Position(uint32_t flags, HWND parent, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  if ((*x == kWindowDefaultPosition || *y == kWindowDefaultPosition) &&
      !(flags & (kWindowCentre | kWindowCentreOnParent))) {
    *x = *y = CW_USEDEFAULT;
  } else if (flags & kWindowCentre) {
    int32_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (*width > sw) *width = sw;
    if (*height > sh) *height = sh;
    *x = (sw - *width) / 2;
    *y = (sh - *height) / 2;
  } else if (flags & kWindowCentreOnParent) {
    HWND reference = parent ? parent : GetActiveWindow();
    RECT r;
    if (reference && GetWindowRect(reference, &r)) {
      *x = r.left + ((r.right - r.left) - *width) / 2;
      *y = r.top + ((r.bottom - r.top) - *height) / 2;
      if (*x < 0) *x = 0;
      if (*y < 0) *y = 0;
    }
  }
}

static bool MakeShortcuts(WindowRecord* r) {
  r->shortcut_entries = static_cast<ACCEL*>(MemoryAlloc(2 * sizeof(ACCEL)));
  if (!r->shortcut_entries) return false;
  r->shortcut_count = 2;
  r->shortcut_entries[0] = {FVIRTKEY | FNOINVERT, VK_TAB, kCommandTabForward};
  r->shortcut_entries[1] = {FVIRTKEY | FNOINVERT | FSHIFT, VK_TAB, kCommandTabBackward};
  r->shortcut_table = CreateAcceleratorTableW(r->shortcut_entries, r->shortcut_count);
  return r->shortcut_table != nullptr;
}

intptr_t WindowOpen(intptr_t number, int32_t x, int32_t y, int32_t inner_width, int32_t inner_height,
                    const wchar16* title, uint32_t flags, HWND parent) {
  UnregisterLeftoverClasses();
  auto* r = static_cast<WindowRecord*>(ObjectRegistryAllocate(WindowRegistry(), number));
  if (!r) return 0;
  bool dynamic = number == -1;
  if (dynamic) number = reinterpret_cast<intptr_t>(r);
  wchar16 class_name[40];
  ClassName(class_name, number);
  RegisterWindowClass(class_name);
  if (!title) title = u"";

  // Styles, then the outer size that gives exactly the inner size.
  bool no_gadget_list = flags & kWindowNoGadgetList;
  flags &= ~kWindowNoGadgetList;
  bool hidden = flags & kWindowHidden;
  DWORD ex_style;
  DWORD style = StyleOf(flags, &ex_style);
  RECT outer = {0, 0, inner_width, inner_height};
  AdjustWindowRectEx(&outer, style, FALSE, ex_style);
  int32_t width = outer.right - outer.left, height = outer.bottom - outer.top;
  Position(flags, parent, &x, &y, &width, &height);

  HWND w = CreateWindowExW(ex_style, W(class_name), W(title), style, x, y, width, height, parent, nullptr,
                           WindowInstance(), nullptr);
  if (!w) {
    RuntimeFail("WindowOpen: CreateWindowExW failed (error %lu)", GetLastError());
    UnregisterClassW(W(class_name), WindowInstance());
    return ObjectRegistryAbandon(WindowRegistry(), dynamic ? -1 : number, r);
  }
  r->window = w;
  SetPropW(w, kPropertyWindowNumber, reinterpret_cast<HANDLE>(number + 1));

  // Showing sends the first size, move and activation messages.
  if (!hidden)
    ShowWindow(w, (style & WS_MAXIMIZE) ? SW_MAXIMIZE : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
  r->minimised_or_maximised = (style & (WS_MINIMIZE | WS_MAXIMIZE)) ? 1 : 0;
  if (!MakeShortcuts(r)) {
    RuntimeFail("WindowOpen: the window's Tab shortcuts could not be made (error %lu)", GetLastError());
    WindowClose(number);
    return 0;
  }
  if (!no_gadget_list) GadgetListUse(w);
  return dynamic ? number : reinterpret_cast<intptr_t>(w);
}

// Without the mark, the messages sent during destruction produce no events.
static void Unmark(HWND window) {
  RemovePropW(window, kPropertyWindowNumber);
  if (RemovePropW(window, kPropertyDropAccept)) RevokeDragDrop(window);
}

// What a window leaves once destroyed: its class, shortcuts, events, number.
static void Forget(intptr_t number, WindowRecord* r) {
  if (!ClassGone(number)) KeepLeftoverClass(number);
  MemoryFree(r->shortcut_entries);
  if (r->shortcut_table) DestroyAcceleratorTable(r->shortcut_table);
  EventQueueRemoveWindow(number);
  ObjectRegistryRelease(WindowRegistry(), number);
}

void WindowClose(intptr_t number) {
  WindowRecord* r = WindowRecordOf(number);
  if (!r) return;
  HWND w = r->window;
  HWND owner = GetWindow(w, GW_OWNER);
  if (owner) SetActiveWindow(owner);
  Unmark(w);
  DestroyWindow(w);
  Forget(number, r);
  // The windows it owned went with it.
  UnregisterLeftoverClasses();
}

// A runtime window destroyed by anything but WindowClose (with its owner or
// parent, say) still carries its number at its last message.
static void ForgetDestroyed(HWND window) {
  intptr_t number = reinterpret_cast<intptr_t>(GetPropW(window, kPropertyWindowNumber)) - 1;
  WindowRecord* r = number == -1 ? nullptr : WindowRecordOf(number);
  if (!r || r->window != window) return;
  Unmark(window);
  Forget(number, r);
}

void WindowFreeAll() {
  ObjectRegistryFreeAll(WindowRegistry());
  UnregisterLeftoverClasses();
  WindowEventReleaseDrop();
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = WindowProcessMessage(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) ForgetDestroyed(window);
  auto mdi_client = static_cast<HWND>(GetPropW(window, kPropertyMdiClient));
  SetLastError(0);
  if (result != kNotHandled) return result;
  if (mdi_client) return DefFrameProcW(window, mdi_client, message, wparam, lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}
