/*
 * Keeps the one registry of window records and serves look-ups both ways: from number to record
 * through the registry, and from handle to number through a window property.
 */
#include "gui/window_record.h"

#include "gui/vocabulary.h"

namespace {

struct WindowRecordModule {
  ObjectRegistry* windows = nullptr;
};

WindowRecordModule records;

}  // namespace

void WindowRegistryCreate(ObjectFreeCallback close) {
  if (!records.windows) records.windows = ObjectRegistryCreate(sizeof(WindowRecord), 16, close);
}

ObjectRegistry* WindowRegistry() { return records.windows; }

WindowRecord* WindowRecordOf(intptr_t number) {
  return static_cast<WindowRecord*>(ObjectRegistryGet(records.windows, number));
}

HWND WindowHandle(intptr_t number) {
  WindowRecord* r = WindowRecordOf(number);
  return r ? r->window : nullptr;
}

intptr_t WindowNumberOf(HWND window, HWND* found) {
  for (HWND w = window; w; w = GetParent(w)) {
    auto id = reinterpret_cast<intptr_t>(GetPropW(w, kPropertyWindowNumber));
    // The property holds number + 1, so window 0 stores 1 and stays distinct from a missing
    // property, which reads as 0.
    if (id) {
      if (found) *found = w;
      return id - 1;
    }
  }
  if (found) *found = nullptr;
  return -1;
}
