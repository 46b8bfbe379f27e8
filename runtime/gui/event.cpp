/*
 * Carries each window message from the thread's message queue to an event code and its details.
 * WindowWaitEvent empties the event queue first, then takes one message and dispatches it;
 * WindowProcessMessage, running inside that dispatch, either sets the working code in the thread's
 * record, which the same call returns, or pushes an event that a later call pops. The source, type
 * and window are then copied to published fields, which the query functions read. Drop blocks take
 * a separate path: registered in a locked set shared by all threads, claimed on delivery, and
 * freed at the next wait.
 */
#include "gui/event.h"

#include "core/heap.h"
#include "core/platform.h"
#include "core/thread_memory.h"
#include "gui/event_queue.h"
#include "gui/navigation.h"
#include "gui/window_record.h"

// Sizing with mouse capture would keep its state here; sizing is left to
// the system's modal loop, so nothing is kept yet.
struct SizingState {
  HWND window;
  int32_t active;
};

namespace {

struct EventModule {
  int32_t event_memory_offset = -1;
  int32_t sizing_offset = -1;
  // Drop data registered by its producer and not yet delivered. Any process
  // may post the drop messages, so a posted address is trusted only when it
  // is found here.
  PlatformLock drop_lock;
  // Set once the lock is initialised; the functions that use the set test it before they enter the
  // lock.
  int32_t drop_lock_ready;
  DropData* drops[kDropSetCapacity];
  int32_t drop_count;
  WindowControlHandler control_handler;
};

EventModule events;

// Removes a registered block from the set: true when it was there.
bool ClaimDrop(DropData* drop) {
  if (!drop || !events.drop_lock_ready) return false;
  bool found = false;
  PlatformLockEnter(&events.drop_lock);
  for (int32_t i = 0; i < events.drop_count; i++) {
    if (events.drops[i] != drop) continue;
    // The last entry fills the gap, so order is not kept: with three blocks, removing index 0
    // moves index 2 there and leaves a count of 2.
    events.drops[i] = events.drops[--events.drop_count];
    found = true;
    break;
  }
  PlatformLockLeave(&events.drop_lock);
  return found;
}

}  // namespace

// Only claimed blocks get here.
static void FreeDrop(DropData* drop) {
  if (!drop) return;
  // The inner block goes first, because its address is read from the record.
  MemoryFree(drop->inner);
  MemoryFree(drop);
}

int32_t WindowEventRegisterDrop(DropData* drop) {
  if (!drop || !events.drop_lock_ready) return 0;
  int32_t registered = 0;
  PlatformLockEnter(&events.drop_lock);
  bool known = false;
  // A block must be in the set only once: a claim removes one entry, and a second would let the
  // same address be claimed and freed again.
  for (int32_t i = 0; i < events.drop_count; i++) known = known || events.drops[i] == drop;
  if (!known && events.drop_count < kDropSetCapacity) {
    events.drops[events.drop_count++] = drop;
    registered = 1;
  }
  PlatformLockLeave(&events.drop_lock);
  return registered;
}

// Runs when a thread's record ends and frees only that thread's pending block; blocks still in the
// shared set stay there.
static void EventMemoryEnd(void* record) {
  auto* m = static_cast<WindowEventMemory*>(record);
  FreeDrop(m->pending_drop);
  m->pending_drop = nullptr;
}

void WindowEventMemoryRegister() {
  if (events.event_memory_offset >= 0) return;
  events.event_memory_offset = ThreadMemoryRegister(sizeof(WindowEventMemory), nullptr, EventMemoryEnd);
  PlatformLockInit(&events.drop_lock);
  events.drop_lock_ready = 1;
}

void WindowSizingStateRegister() {
  if (events.sizing_offset < 0) events.sizing_offset = ThreadMemoryRegister(sizeof(SizingState), nullptr, nullptr);
}

WindowEventMemory* WindowEventMemoryGet() {
  if (events.event_memory_offset < 0) return nullptr;
  return static_cast<WindowEventMemory*>(ThreadMemoryGet(events.event_memory_offset));
}

void WindowEventReleaseDrop() {
  if (WindowEventMemory* m = WindowEventMemoryGet()) {
    FreeDrop(m->pending_drop);
    m->pending_drop = nullptr;
  }
  // With every window closed, the messages of blocks still registered can no
  // longer arrive.
  if (!events.drop_lock_ready) return;
  // Draining under the lock keeps a delivery on another thread from claiming a block while it is
  // being freed.
  PlatformLockEnter(&events.drop_lock);
  while (events.drop_count > 0) FreeDrop(events.drops[--events.drop_count]);
  PlatformLockLeave(&events.drop_lock);
}

void WindowEventSetControlHandler(WindowControlHandler handler) { events.control_handler = handler; }

static LRESULT DispatchToGadget(HWND control, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!events.control_handler) return kNotHandled;
  return events.control_handler(control, window, message, wparam, lparam);
}

void WindowEventClearCode() {
  if (WindowEventMemory* m = WindowEventMemoryGet()) m->code = 0;
}

// Takes one message: 0 when none came within the time-out.
static bool TakeMessage(MSG* msg, int32_t timeout) {
  if (timeout < 0) {
    GetMessageW(msg, nullptr, 0, 0);
    return true;
  }
  // The peek comes before the wait because MsgWaitForMultipleObjects does not wake for input that
  // was already in the queue and seen by an earlier peek.
  if (PeekMessageW(msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) return true;
  if (timeout == 0) return false;
  DWORD r = MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(timeout), QS_ALLINPUT | QS_ALLPOSTMESSAGE);
  if (r == WAIT_TIMEOUT) return false;
  // The wake may have been for a sent message, which the peek delivers without handing one back;
  // the result is then false.
  return PeekMessageW(msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD) != 0;
}

int32_t WindowWaitEvent(int32_t timeout) {
  WindowEventMemory* m = WindowEventMemoryGet();
  if (!m) return 0;
  // Drop data therefore stays valid only until the next call on this thread, even one that returns
  // 0.
  FreeDrop(m->pending_drop);
  m->pending_drop = nullptr;
  m->type = -1;
  m->code = 0;

  // Events pushed by earlier deliveries go out before any new message is taken. An empty queue
  // leaves the three fields alone, so the type stays -1.
  int32_t code = EventQueuePop(&m->object, &m->window, &m->type);
  if (code) {
    m->wparam = 0;
    m->lparam = 0;
  } else {
    MSG msg;
    // Returning before the copy below leaves the published fields describing the previous event.
    if (!TakeMessage(&msg, timeout)) return 0;
    // Keyboard shortcuts of the active window first (Tab navigation).
    HWND active = GetActiveWindow();
    HACCEL table = WindowShortcutTable(active);
    // A translated shortcut has already reached the window procedure as WM_COMMAND when this
    // returns; dispatching the key as well would process it twice.
    if (!table || !TranslateAcceleratorW(active, table, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // A code set during delivery wins over the message number: a timer message returns
    // kEventTimer, while a plain WM_MOUSEMOVE returns 512.
    if (m->code) {
      code = m->code;
      m->code = 0;
    } else {
      code = static_cast<int32_t>(msg.message);
      m->wparam = msg.wParam;
      m->lparam = msg.lParam;
    }
  }
  // The copies stay steady while messages sent between two waits overwrite the working fields.
  m->published_object = m->object;
  m->published_window = m->window;
  m->published_type = m->type;
  m->published_code = code;
  m->published_wparam = m->wparam;
  m->published_lparam = m->lparam;
  return code;
}

int32_t WindowPollEvent() { return WindowWaitEvent(0); }

intptr_t EventSourceGadget() {
  WindowEventMemory* m = WindowEventMemoryGet();
  return m ? m->published_object : 0;
}

int32_t EventType() {
  WindowEventMemory* m = WindowEventMemoryGet();
  return m ? m->published_type : 0;
}

intptr_t EventWindow() {
  WindowEventMemory* m = WindowEventMemoryGet();
  return m ? m->published_window : 0;
}

LRESULT WindowSizingHook(HWND, UINT, WPARAM, LPARAM) { return kNotHandled; }

static BOOL CALLBACK SendSysColorChange(HWND child, LPARAM) {
  SendMessageW(child, WM_SYSCOLORCHANGE, 0, 0);
  return TRUE;
}

// SIZE_RESTORED also arrives for ordinary resizing, so the record's flag tells a real restore
// apart. Maximising queues maximised then resized, restoring queues restored then resized, a drag
// queues only resized, and minimising queues no resize at all.
static LRESULT ProcessSize(WindowRecord* r, intptr_t number, WPARAM wparam) {
  switch (wparam) {
    case SIZE_MINIMIZED:
      r->minimised_or_maximised = 1;
      EventQueuePush(kEventMinimised, 0, number, 0);
      return 0;
    case SIZE_MAXIMIZED:
      r->minimised_or_maximised = 1;
      EventQueuePush(kEventMaximised, 0, number, 0);
      break;
    case SIZE_RESTORED:
      if (r->minimised_or_maximised) {
        r->minimised_or_maximised = 0;
        EventQueuePush(kEventRestored, 0, number, 0);
      }
      break;
  }
  EventQueuePush(kEventResized, 0, number, 0);
  return 0;
}

static LRESULT ProcessCommand(WindowEventMemory* m, HWND window, WPARAM wparam, LPARAM lparam) {
  auto control = reinterpret_cast<HWND>(lparam);
  if (DispatchToGadget(control, window, WM_COMMAND, wparam, lparam) != kNotHandled) return 0;
  if (control) {
    // The number is read from the control, since the low word of wparam holds only 16 bits: gadget
    // 70000 would arrive there as 4464.
    auto id = static_cast<intptr_t>(GetWindowLongPtrW(control, GWLP_ID));
    m->type = HIWORD(wparam);
    if (id == kMenuControlId) {
      m->object = LOWORD(wparam);
      m->code = kEventMenu;
    } else {
      m->object = id;
      m->code = kEventGadget;
    }
    return 0;
  }
  WORD command = LOWORD(wparam);
  // Without a control, a nonzero high word marks a shortcut and zero a menu choice, so a menu item
  // numbered like a Tab command is still reported as a menu event.
  if (HIWORD(wparam) != 0 && command == kCommandTabForward) {
    WindowTabNavigate(0);
  } else if (HIWORD(wparam) != 0 && command == kCommandTabBackward) {
    WindowTabNavigate(1);
  } else {
    m->object = command;
    m->code = kEventMenu;
  }
  return 0;
}

static LRESULT ProcessActivate(HWND window, intptr_t number, WPARAM wparam) {
  if (LOWORD(wparam) != WA_INACTIVE) {
    auto focus = static_cast<HWND>(GetPropW(window, kPropertyFocus));
    // The saved handle may belong to a control destroyed since, hence the IsChild test before the
    // focus is given back.
    if (focus && IsChild(window, focus)) SetFocus(focus);
    EventQueuePush(kEventActivated, 0, number, 0);
  } else {
    SetPropW(window, kPropertyFocus, GetFocus());
  }
  return 1;
}

static LRESULT ProcessTrayIcon(HWND window, intptr_t number, WPARAM wparam, LPARAM lparam) {
  int32_t type = -1;
  switch (lparam) {
    case WM_LBUTTONDOWN:
      type = 0;
      break;
    case WM_RBUTTONDOWN:
      type = 1;
      break;
    case WM_LBUTTONDBLCLK:
      type = 2;
      break;
    case WM_RBUTTONDBLCLK:
      type = 3;
      break;
  }
  // Other mouse messages over the icon, such as moves, leave the type at -1 and queue nothing.
  if (type >= 0) EventQueuePush(kEventTrayIcon, static_cast<intptr_t>(wparam), number, type);
  PostMessageW(window, WM_NULL, 0, 0);
  return 0;
}

// A block that is not registered (another kind of block, one delivered
// before, any other value) is left alone.
static void TakeDrop(WindowEventMemory* m, LPARAM lparam) {
  auto* drop = reinterpret_cast<DropData*>(lparam);
  // An earlier block still pending is freed first, so two drops delivered within one wait do not
  // leak the first. The new address is only compared with the set and not read until it is
  // claimed.
  FreeDrop(m->pending_drop);
  m->pending_drop = ClaimDrop(drop) ? drop : nullptr;
}

LRESULT WindowProcessMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT hooked = WindowSizingHook(window, message, wparam, lparam);
  if (hooked != kNotHandled) return hooked;
  WindowEventMemory* m = WindowEventMemoryGet();
  if (!m) return kNotHandled;
  HWND runtime_window;
  intptr_t number = WindowNumberOf(window, &runtime_window);
  WindowRecord* r = number != -1 ? WindowRecordOf(number) : nullptr;
  m->window = number;

  switch (message) {
    case WM_MOVE:
    case WM_CLOSE:
      // WM_MOVE and WM_CLOSE are 3 and 16, the event codes themselves. Returning 0 for WM_CLOSE
      // keeps the default processing from destroying the window; the program decides after it sees
      // the event.
      if (r && r->window == window) EventQueuePush(static_cast<int32_t>(message), number, number, 0);
      return 0;
    case WM_SIZE:
      if (!r || runtime_window != window) return 1;
      return ProcessSize(r, number, wparam);
    case WM_ACTIVATE:
      return ProcessActivate(window, number, wparam);
    case WM_ERASEBKGND:
      EventQueuePush(kEventErased, 0, number, 0);
      return kNotHandled;
    case WM_SYSCOLORCHANGE:
      // The system sends this message to top-level windows only, so it is passed on to the child
      // controls here.
      if (r) EnumChildWindows(window, SendSysColorChange, 0);
      return kNotHandled;
    case WM_GETMINMAXINFO:
      if (!r) return kNotHandled;
      if (lparam && (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
        reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize.x = 1;
      return 0;
    case WM_NOTIFY:
      if (!lparam) return kNotHandled;
      return DispatchToGadget(reinterpret_cast<NMHDR*>(lparam)->hwndFrom, window, message, wparam, lparam);
    case WM_NCDESTROY:
      // A window's properties have to be removed before it is gone, and this is the last message
      // it receives.
      RemovePropW(window, kPropertyFocus);
      return 1;
    case WM_COMMAND:
      return ProcessCommand(m, window, wparam, lparam);
    case WM_TIMER:
      if (!r) return kNotHandled;
      m->code = kEventTimer;
      m->object = static_cast<intptr_t>(wparam);
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case kMessageGadgetPrivate:
      // These messages carry the control's handle in lparam; for the window's own scroll bars it
      // is null.
      return DispatchToGadget(reinterpret_cast<HWND>(lparam), window, message, wparam, lparam);
    case kMessageTrayIcon:
      return ProcessTrayIcon(window, number, wparam, lparam);
    case kMessageWindowDrop:
      m->code = kEventWindowDrop;
      TakeDrop(m, lparam);
      return 0;
    case kMessageGadgetDrop:
      m->code = kEventGadgetDrop;
      m->object = static_cast<intptr_t>(wparam);
      TakeDrop(m, lparam);
      return 0;
  }
  return kNotHandled;
}
