// Helpers of the window tests: event collection and real input.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SeenEvent {
  int32_t code;
  intptr_t object;
  int32_t type;
  intptr_t window;
  int32_t state;  // a gadget state read when the event came back, if asked for
};

// Calls WindowWaitEvent until stop() holds for the events so far or the
// time runs out; every non-zero result is kept.
std::vector<SeenEvent> WaitEvents(const std::function<bool(const std::vector<SeenEvent>&)>& stop,
                                  int32_t timeout_ms = 5000, intptr_t state_of_gadget = -1);
// Every event until nothing comes for quiet_ms.
std::vector<SeenEvent> DrainEvents(int32_t quiet_ms = 150, intptr_t state_of_gadget = -1);
// The events with one of the codes, in order.
std::vector<SeenEvent> OnlyCodes(const std::vector<SeenEvent>& events, std::initializer_list<int32_t> codes);
bool HasCode(const std::vector<SeenEvent>& events, int32_t code);

// Makes the window the foreground and active window, then drains the events
// of the activation; false if it does not become so.
bool BringToFront(HWND window);
// Where input would go now, for failure messages: the foreground, active and
// focus windows next to the one expected, and the window under a point if given.
std::string InputState(HWND expected, const POINT* point = nullptr);
// A left click at a screen position through SendInput.
void ClickAt(int x, int y);
void MoveMouseTo(int x, int y);
// A key press (and release) through SendInput, with Shift held if asked.
void PressKey(WORD key, bool shift = false);
// The screen position of a client point of a window.
POINT ScreenPoint(HWND window, int x, int y);
// The window's text as UTF-8-free wide text.
std::wstring TextOf(HWND window);
