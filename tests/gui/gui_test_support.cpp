/*
 * Pumps the runtime's event loop on the calling thread and feeds it real mouse and keyboard input.
 * The collectors call WindowWaitEvent in short slices and copy the source, type and window right
 * after it, because those accessors take no argument and describe the latest event. The input
 * functions merely inject through SendInput, so a test has to pump afterwards to see an effect.
 * BringToFront joins both halves: it asks for activation, pumps until that holds, then discards
 * the events it caused.
 */
#include "gui_test_support.h"

#include <cstdio>
#include <string>

#include "gui/event.h"
#include "gui/gadget.h"

std::vector<SeenEvent> WaitEvents(const std::function<bool(const std::vector<SeenEvent>&)>& stop, int32_t timeout_ms,
                                  intptr_t state_of_gadget) {
  std::vector<SeenEvent> events;
  DWORD start = GetTickCount();
  // stop() is asked before the first wait, so a condition that already holds takes no event. The
  // unsigned difference survives a tick wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
  while (!stop(events) && static_cast<int32_t>(GetTickCount() - start) < timeout_ms) {
    int32_t code = WindowWaitEvent(20);
    if (!code) continue;
    events.push_back({code, EventSourceGadget(), EventType(), EventWindow(),
                      state_of_gadget != -1 ? GadgetGetState(state_of_gadget) : 0});
  }
  return events;
}

std::vector<SeenEvent> DrainEvents(int32_t quiet_ms, intptr_t state_of_gadget) {
  std::vector<SeenEvent> events;
  DWORD last = GetTickCount();
  while (static_cast<int32_t>(GetTickCount() - last) < quiet_ms) {
    int32_t code = WindowWaitEvent(10);
    if (!code) continue;
    events.push_back({code, EventSourceGadget(), EventType(), EventWindow(),
                      state_of_gadget != -1 ? GadgetGetState(state_of_gadget) : 0});
    // The quiet period starts again with each event, so a timer that fires faster than quiet_ms
    // must be killed before draining.
    last = GetTickCount();
  }
  return events;
}

std::vector<SeenEvent> OnlyCodes(const std::vector<SeenEvent>& events, std::initializer_list<int32_t> codes) {
  std::vector<SeenEvent> kept;
  for (const SeenEvent& e : events)
    for (int32_t c : codes)
      if (e.code == c) kept.push_back(e);
  return kept;
}

bool HasCode(const std::vector<SeenEvent>& events, int32_t code) {
  for (const SeenEvent& e : events)
    if (e.code == code) return true;
  return false;
}

bool BringToFront(HWND window) {
  // A window of this thread is active when the call returns; one of another
  // thread becomes so once that thread has handled the activation.
  auto in_front = [window] { return GetForegroundWindow() == window && GetActiveWindow() == window; };
  if (!SetForegroundWindow(window)) return false;
  // A timeout returns just like success, hence the second in_front() check below.
  WaitEvents([&](auto&) { return in_front(); }, 2000);
  if (!in_front()) return false;
  DrainEvents(20);
  return true;
}

std::string InputState(HWND expected, const POINT* point) {
  char text[200];
  int n = std::snprintf(text, sizeof text, "expected %p; foreground %p, active %p, focus %p",
                        static_cast<void*>(expected), static_cast<void*>(GetForegroundWindow()),
                        static_cast<void*>(GetActiveWindow()), static_cast<void*>(GetFocus()));
  // snprintf returns the length it wanted to write, so n must be checked before it serves as an
  // offset.
  if (point && n > 0 && static_cast<size_t>(n) < sizeof text)
    std::snprintf(text + n, sizeof text - n, "; under (%ld, %ld): %p", point->x, point->y,
                  static_cast<void*>(WindowFromPoint(*point)));
  return text;
}

static void SendMouse(DWORD flags, int x, int y) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  // Absolute positions divide the screen into 65536 steps; half the width is added to round to the
  // nearest. At width 1920, x = 200 gives 6827, where truncation would give 6826, or pixel 199.98.
  input.mi.dx = (x * 65536 + GetSystemMetrics(SM_CXSCREEN) / 2) / GetSystemMetrics(SM_CXSCREEN);
  input.mi.dy = (y * 65536 + GetSystemMetrics(SM_CYSCREEN) / 2) / GetSystemMetrics(SM_CYSCREEN);
  input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  SendInput(1, &input, sizeof(input));
}

void MoveMouseTo(int x, int y) { SendMouse(0, x, y); }

void ClickAt(int x, int y) {
  SendMouse(0, x, y);
  SendMouse(MOUSEEVENTF_LEFTDOWN, x, y);
  SendMouse(MOUSEEVENTF_LEFTUP, x, y);
}

void PressKey(WORD key, bool shift) {
  INPUT inputs[4] = {};
  int n = 0;
  auto add = [&](WORD vk, DWORD flags) {
    inputs[n].type = INPUT_KEYBOARD;
    inputs[n].ki.wVk = vk;
    inputs[n].ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    inputs[n].ki.dwFlags = flags;
    n++;
  };
  // Shift goes down first and up last, so it encloses the key; with it, all four slots are used.
  if (shift) add(VK_SHIFT, 0);
  add(key, 0);
  add(key, KEYEVENTF_KEYUP);
  if (shift) add(VK_SHIFT, KEYEVENTF_KEYUP);
  SendInput(static_cast<UINT>(n), inputs, sizeof(INPUT));
}

POINT ScreenPoint(HWND window, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(window, &p);
  return p;
}

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}
