// Windows and event processing, driven through real input and messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/heap.h"
#include "gui/event.h"
#include "gui/event_queue.h"
#include "gui/gadget.h"
#include "gui/window.h"
#include "gui_test_support.h"

namespace {

constexpr uint32_t kDemoFlags = 0xC80001;  // caption, system menu, centred
constexpr uint32_t kSizable = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Closes whatever a test opened, even after a failed assertion, and then empties the queue so that
// late events do not reach the next test.
class WindowTest : public testing::Test {
 protected:
  void TearDown() override {
    WindowFreeAll();
    DrainEvents(50);
  }
};

TEST_F(WindowTest, DemoWindowIsCentredWithTheExactClientArea) {
  // The position 10, 10 has no effect, since the flags ask for centring. The size is that of the
  // client area, so the outer rectangle is larger and has to be measured before the centre can be
  // computed.
  auto handle = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 1040, 800, u"Sprite3DBlendingMode()", kDemoFlags));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(WindowHandle(1), handle);
  EXPECT_TRUE(IsWindowVisible(handle));
  EXPECT_EQ(TextOf(handle), L"Sprite3DBlendingMode()");
  RECT client, outer;
  GetClientRect(handle, &client);
  EXPECT_EQ(client.right, 1040);
  EXPECT_EQ(client.bottom, 800);
  GetWindowRect(handle, &outer);
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(outer.left, (sw - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, (sh - (outer.bottom - outer.top)) / 2);
  wchar_t class_name[64];
  GetClassNameW(handle, class_name, 64);
  EXPECT_STREQ(class_name, L"WindowClass_1");
  // The property holds the number plus one, here 1 + 1 = 2. GetPropW returns null for a missing
  // property, so a stored zero could not be told from none.
  EXPECT_EQ(GetPropW(handle, L"QZ_WindowID"), reinterpret_cast<HANDLE>(2));
  EXPECT_EQ(GadgetListUse(nullptr), handle);
  // Showing queued the first size, move and activation events.
  std::vector<SeenEvent> events = DrainEvents();
  EXPECT_TRUE(HasCode(events, kEventResized));
  EXPECT_TRUE(HasCode(events, kEventMoved));
  EXPECT_TRUE(HasCode(events, kEventActivated));
}

// Centring alone would give a negative corner: on a 1920 pixel screen an outer width of 2226
// starts at (1920 - 2226) / 2 = -153. Cutting the window to the screen makes it 0.
TEST_F(WindowTest, WindowLargerThanTheScreenIsCutToItAndStartsAtTheCorner) {
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  auto handle = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, sw + 300, sh + 300, u"big", kDemoFlags));
  ASSERT_NE(handle, nullptr);
  RECT outer;
  GetWindowRect(handle, &outer);
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
}

TEST_F(WindowTest, FlagsBecomeStyles) {
  // present and ex_present are bits that must all be set, absent bits that must all be clear. The
  // rows show that a caption comes even with flags 0, that 0x10000000, the value of WS_VISIBLE,
  // asks for a hidden window instead, and that flag 4 makes a tool window without the minimise,
  // maximise and maximised styles.
  struct Case {
    uint32_t flags;
    DWORD present;
    DWORD absent;
    DWORD ex_present;
    bool visible;
  } cases[] = {
      {0, WS_CAPTION, WS_SYSMENU | WS_THICKFRAME, 0, true},
      {0x10000000, WS_CAPTION, WS_SYSMENU, 0, false},
      {1, WS_CAPTION, WS_SYSMENU, 0, true},
      {4 | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_MAXIMIZE, WS_CAPTION | WS_SYSMENU,
       WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_MAXIMIZE, WS_EX_TOOLWINDOW, true},
      {kSizable | 0x10000000, kSizable, WS_VISIBLE, 0, false},
  };
  for (const Case& c : cases) {
    // Every case uses number 1, so each opening also closes the window of the case before. The
    // null title must come out as empty text.
    auto handle = reinterpret_cast<HWND>(WindowOpen(1, 20, 20, 200, 100, nullptr, c.flags));
    ASSERT_NE(handle, nullptr) << std::hex << c.flags;
    auto style = static_cast<DWORD>(GetWindowLongW(handle, GWL_STYLE));
    auto ex_style = static_cast<DWORD>(GetWindowLongW(handle, GWL_EXSTYLE));
    // Compared with the whole mask, because WS_CAPTION is two bits and a non-zero test would pass
    // with one of them.
    EXPECT_EQ(style & c.present, c.present) << std::hex << c.flags;
    EXPECT_EQ(style & c.absent, 0u) << std::hex << c.flags;
    EXPECT_EQ(ex_style & c.ex_present, c.ex_present) << std::hex << c.flags;
    EXPECT_EQ(IsWindowVisible(handle) != 0, c.visible) << std::hex << c.flags;
    RECT client;
    GetClientRect(handle, &client);
    // The client size has to be the requested one whatever frame the style brings.
    EXPECT_EQ(client.right, 200) << std::hex << c.flags;
    EXPECT_EQ(client.bottom, 100) << std::hex << c.flags;
    EXPECT_EQ(TextOf(handle), L"");
  }
}

TEST_F(WindowTest, PositionIsChosenByTheSystemOrByCentring) {
  // Flag 8 keeps the gadget list where it was.
  auto first = reinterpret_cast<HWND>(WindowOpen(1, 30, 40, 500, 400, u"first", WS_CAPTION));
  ASSERT_NE(first, nullptr);
  RECT r;
  GetWindowRect(first, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  // An x of -65535 leaves the choice to the system, and the given y of 40 is then dropped as well.
  auto chosen = reinterpret_cast<HWND>(WindowOpen(2, -65535, 40, 200, 100, u"chosen", WS_CAPTION | 8));
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(GadgetListUse(nullptr), first);
  GetWindowRect(chosen, &r);
  EXPECT_NE(r.top, 40);  // CW_USEDEFAULT replaced both coordinates
  EXPECT_GT(r.left, -1000);
  // Centring on the parent.
  auto child = reinterpret_cast<HWND>(WindowOpen(3, 0, 0, 300, 200, u"child", WS_CAPTION | 2, first));
  ASSERT_NE(child, nullptr);
  RECT parent_rect, child_rect;
  GetWindowRect(first, &parent_rect);
  GetWindowRect(child, &child_rect);
  EXPECT_EQ(child_rect.left,
            parent_rect.left + ((parent_rect.right - parent_rect.left) - (child_rect.right - child_rect.left)) / 2);
  EXPECT_EQ(child_rect.top,
            parent_rect.top + ((parent_rect.bottom - parent_rect.top) - (child_rect.bottom - child_rect.top)) / 2);
}

TEST_F(WindowTest, ReusingANumberClosesTheOldWindowAndDropsItsEvents) {
  auto old_handle = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 300, 200, u"old", kDemoFlags));
  ASSERT_NE(old_handle, nullptr);
  // The old window's events are still queued; the new one is hidden and queues none.
  auto new_handle = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 300, 200, u"new", kDemoFlags | 0x10000000));
  ASSERT_NE(new_handle, nullptr);
  EXPECT_FALSE(IsWindow(old_handle));
  EXPECT_EQ(WindowHandle(1), new_handle);
  // The new window has the same number but queued nothing, so an event for window 1 here could
  // only be a leftover of the old one.
  for (const SeenEvent& e : DrainEvents()) EXPECT_NE(e.window, 1) << e.code;
  WindowClose(1);
  EXPECT_FALSE(IsWindow(new_handle));
  EXPECT_EQ(WindowHandle(1), nullptr);
  // The class went with the window.
  WNDCLASSEXW c = {sizeof(c)};
  // Class names are built from the window number, so a class left registered would still be found
  // under this name.
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), L"WindowClass_1", &c));
}

// Destroying an owner makes the system destroy the windows it owns, without a WindowClose for
// them. The runtime must still drop their records, classes and queued events.
TEST_F(WindowTest, OwnedWindowsDestroyedWithTheirOwnerAreClosed) {
  auto owner = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 300, 200, u"owner", kDemoFlags | kWindowHidden));
  ASSERT_NE(owner, nullptr);
  auto owned = reinterpret_cast<HWND>(WindowOpen(2, 10, 10, 200, 100, u"owned", WS_CAPTION, owner));
  // With -1 the runtime picks the number and returns that number, not a handle, so the handle has
  // to be looked up with WindowHandle.
  intptr_t dynamic = WindowOpen(-1, 10, 10, 200, 100, u"dynamic", WS_CAPTION, owner);
  ASSERT_NE(owned, nullptr);
  ASSERT_NE(dynamic, 0);
  HWND dynamic_handle = WindowHandle(dynamic);
  ASSERT_EQ(GetWindow(owned, GW_OWNER), owner);
  ASSERT_EQ(GetWindow(dynamic_handle, GW_OWNER), owner);
  // Queued events of both stay behind unless the windows are closed.
  SendMessageW(owned, WM_CLOSE, 0, 0);
  SendMessageW(dynamic_handle, WM_CLOSE, 0, 0);

  // The owner alone is closed; everything checked below follows from that one call.
  WindowClose(1);
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_FALSE(IsWindow(dynamic_handle));
  EXPECT_EQ(WindowHandle(2), nullptr);
  EXPECT_EQ(WindowHandle(dynamic), nullptr);
  wchar_t dynamic_class[40];
  wsprintfW(dynamic_class, L"WindowClass_%d", static_cast<int>(dynamic));
  for (const wchar_t* name : {L"WindowClass_2", static_cast<const wchar_t*>(dynamic_class)}) {
    WNDCLASSEXW c = {};
    c.cbSize = sizeof(c);
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), name, &c)) << name;
  }
  for (const SeenEvent& e : DrainEvents()) EXPECT_TRUE(e.window != 2 && e.window != dynamic) << e.code;
}

TEST_F(WindowTest, DynamicNumbersAndNumbersThatNameNothing) {
  intptr_t number = WindowOpen(-1, 10, 10, 100, 100, u"dynamic", WS_CAPTION);
  ASSERT_NE(number, 0);
  // Chosen numbers lie above 65536, well away from the small ones that tests pass themselves.
  EXPECT_GT(number, 1 << 16);
  HWND handle = WindowHandle(number);
  ASSERT_NE(handle, nullptr);
  wchar_t class_name[64], expected[64];
  GetClassNameW(handle, class_name, 64);
  wsprintfW(expected, L"WindowClass_%d", static_cast<int>(number));
  EXPECT_STREQ(class_name, expected);
  EXPECT_EQ(GetPropW(handle, L"QZ_WindowID"), reinterpret_cast<HANDLE>(number + 1));
  WindowClose(number);
  EXPECT_FALSE(IsWindow(handle));
  // WindowFreeAll closes dynamic windows too.
  intptr_t other = WindowOpen(-1, 10, 10, 100, 100, u"other", WS_CAPTION);
  HWND other_handle = WindowHandle(other);
  ASSERT_NE(other_handle, nullptr);
  WindowFreeAll();
  EXPECT_FALSE(IsWindow(other_handle));
  EXPECT_EQ(WindowHandle(other), nullptr);
  // One number that was valid and is closed now, one never opened, one negative and one very
  // large. Lookup must give null for them, and closing them must do nothing harmful.
  for (intptr_t bad : {number, intptr_t(5), intptr_t(-7), intptr_t(1) << 30}) {
    EXPECT_EQ(WindowHandle(bad), nullptr);
    WindowClose(bad);
  }
  // Numbers that cannot name a window, and sizes that make no sense, fail cleanly.
  EXPECT_EQ(WindowOpen(-7, 0, 0, 100, 100, u"bad", WS_CAPTION), 0);
  EXPECT_EQ(WindowOpen(intptr_t(1) << 30, 0, 0, 100, 100, u"bad", WS_CAPTION), 0);
  // Either outcome is accepted here: the point is that the call returns, and a window that did
  // come into being is closed again.
  intptr_t odd = WindowOpen(3, 0, 0, -50, -2000000000, u"odd", WS_CAPTION | 0x10000000);
  if (odd) WindowClose(3);
}

TEST_F(WindowTest, CloseBoxGivesEvent16AndTheWindowStays) {
  auto handle = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 400, 300, u"close me", kDemoFlags));
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(BringToFront(handle));
  RECT outer, client;
  GetWindowRect(handle, &outer);
  GetClientRect(handle, &client);
  POINT client_origin = ScreenPoint(handle, 0, 0);
  // The close box sits at the right end of the caption, above the client area.
  int caption_middle = (outer.top + client_origin.y) / 2;
  // The left border's width stands in for the right one. With outer.right 410, a border of 3 and a
  // button width of 36, x is 410 - 3 - 18 - 1 = 388, the middle of the close box.
  int frame = client_origin.x - outer.left;
  int x = outer.right - frame - GetSystemMetrics(SM_CXSIZE) / 2 - 1;
  // The window itself confirms the computed point, so a theme with another caption layout fails
  // here and not as a missing event later.
  ASSERT_EQ(SendMessageW(handle, WM_NCHITTEST, 0, MAKELPARAM(x, caption_middle)), HTCLOSE);
  POINT box = {x, caption_middle};
  // A window lying on top would receive the click instead.
  ASSERT_EQ(WindowFromPoint(box), handle) << InputState(handle, &box);
  ClickAt(x, caption_middle);
  std::vector<SeenEvent> events = WaitEvents([](auto& e) { return HasCode(e, kEventClose); });
  // The wait ends at the first close event; draining on lets a duplicate show up in the count
  // below.
  std::vector<SeenEvent> rest = DrainEvents();
  events.insert(events.end(), rest.begin(), rest.end());
  std::vector<SeenEvent> closes = OnlyCodes(events, {kEventClose});
  ASSERT_EQ(closes.size(), 1u) << InputState(handle, &box);
  EXPECT_EQ(closes[0].object, 1);
  EXPECT_EQ(closes[0].window, 1);
  // The event is just a report: the window lives on until the program calls WindowClose.
  EXPECT_TRUE(IsWindow(handle));
  EXPECT_EQ(WindowHandle(1), handle);
}

TEST_F(WindowTest, MovingTheWindowGivesEvent3) {
  auto handle = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 200, 100, u"move", WS_CAPTION));
  DrainEvents();
  // Opening events were drained before, and SWP_NOSIZE keeps a resize out, so exactly one move
  // event is due.
  SetWindowPos(handle, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  std::vector<SeenEvent> moves = OnlyCodes(DrainEvents(), {kEventMoved});
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].object, 1);
  EXPECT_EQ(moves[0].window, 1);
}

TEST_F(WindowTest, MaximiseRestoreAndMinimiseSequences) {
  auto handle = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 300, 200, u"sizable", kSizable));
  ASSERT_NE(handle, nullptr);
  DrainEvents();
  const std::initializer_list<int32_t> sizing = {kEventMinimised, kEventMaximised, kEventRestored, kEventResized};
  // Applies one show command, pumps until all is quiet and returns the sizing codes in order of
  // arrival. Move, activation and erase events are filtered out, as their number is not the
  // subject here.
  auto codes = [&](int show) {
    ShowWindow(handle, show);
    std::vector<int32_t> seen;
    for (const SeenEvent& e : OnlyCodes(DrainEvents(), sizing)) seen.push_back(e.code);
    return seen;
  };
  EXPECT_EQ(codes(SW_MAXIMIZE), (std::vector<int32_t>{kEventMaximised, kEventResized}));
  EXPECT_EQ(codes(SW_RESTORE), (std::vector<int32_t>{kEventRestored, kEventResized}));
  // Minimising reports no resize, unlike the other three changes; restoring from it reports one
  // again.
  EXPECT_EQ(codes(SW_MINIMIZE), (std::vector<int32_t>{kEventMinimised}));
  EXPECT_EQ(codes(SW_RESTORE), (std::vector<int32_t>{kEventRestored, kEventResized}));
  // A plain resize in the normal state is event 5 alone.
  SetWindowPos(handle, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  std::vector<int32_t> seen;
  for (const SeenEvent& e : OnlyCodes(DrainEvents(), sizing)) seen.push_back(e.code);
  EXPECT_EQ(seen, (std::vector<int32_t>{kEventResized}));
}

TEST_F(WindowTest, RepeatedEraseIsQueuedOnce) {
  auto handle = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 200, 100, u"erase", WS_CAPTION));
  DrainEvents();
  HDC dc = GetDC(handle);
  // Both messages are sent without pumping in between, so the first event is still queued when the
  // second message arrives. WM_ERASEBKGND carries the device context in wParam.
  SendMessageW(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  SendMessageW(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(handle, dc);
  std::vector<SeenEvent> events = DrainEvents();
  std::vector<SeenEvent> erases = OnlyCodes(events, {kEventErased});
  ASSERT_EQ(erases.size(), 1u);
  EXPECT_EQ(erases[0].window, 1);
  EXPECT_EQ(erases[0].object, 0);
}

TEST_F(WindowTest, MouseMoveReturnsItsMessageNumberAndIdlePollReturnsZero) {
  auto handle = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 300, 200, u"mouse", kDemoFlags));
  ASSERT_TRUE(BringToFront(handle));
  DrainEvents();
  // Nothing pending: 0 at once, and the last event's object is kept.
  EventQueuePush(kEventGadget, 42, 1, 0);
  ASSERT_EQ(WindowPollEvent(), kEventGadget);
  EXPECT_EQ(WindowPollEvent(), 0);
  EXPECT_EQ(EventSourceGadget(), 42);
  EXPECT_EQ(WindowWaitEvent(30), 0);
  // Waiting without limit returns the next message that produced no event.
  PostMessageW(handle, WM_USER + 5, 1, 2);
  // A message that yields no event is returned as its own number, with type -1. The source gadget
  // stays that of the last real event.
  EXPECT_EQ(WindowWaitEvent(-1), static_cast<int32_t>(WM_USER + 5));
  EXPECT_EQ(EventType(), -1);
  EXPECT_EQ(EventSourceGadget(), 42);
  std::vector<SeenEvent> events;
  // The target shifts by 5 pixels per step, because a cursor that is already there may produce no
  // move message. Twenty steps of 500 ms bound the wait to about 10 seconds.
  for (int step = 0; step < 20 && !HasCode(events, WM_MOUSEMOVE); step++) {
    POINT p = ScreenPoint(handle, 100 + step * 5, 100);
    MoveMouseTo(p.x, p.y);
    std::vector<SeenEvent> more = WaitEvents([](auto& e) { return HasCode(e, WM_MOUSEMOVE); }, 500);
    events.insert(events.end(), more.begin(), more.end());
  }
  ASSERT_TRUE(HasCode(events, WM_MOUSEMOVE));
  for (const SeenEvent& e : events) {
    if (e.code == WM_MOUSEMOVE) {
      EXPECT_EQ(e.type, -1);
    }
  }
}

TEST_F(WindowTest, PrivateAndCommandMessagesBecomeEvents) {
  auto handle = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 200, 100, u"messages", WS_CAPTION));
  // Controls that are no gadgets; -10000 marks one that counts as a menu.
  auto control = [&](intptr_t id) {
    // For a child window the menu argument carries the control's id, which is how -10000 and 33
    // get attached.
    return reinterpret_cast<LPARAM>(CreateWindowExW(0, L"Button", L"c", WS_CHILD, 0, 0, 10, 10, handle,
                                                    reinterpret_cast<HMENU>(id), nullptr, nullptr));
  };
  LPARAM menu_like = control(-10000), plain = control(33);
  ASSERT_TRUE(menu_like && plain);
  DrainEvents();
  // The low word of a command's wParam becomes the object. The high word becomes the type only if
  // lParam names a control: MAKEWPARAM(500, 1) without one gives type -1, MAKEWPARAM(55, 7) with
  // one gives 7. For the tray icon, the mouse message in lParam selects the type, 1 for right
  // button down and 2 for a left double click.
  struct Case {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    int32_t code;
    intptr_t object;
    int32_t type;
  } cases[] = {
      {WM_COMMAND, MAKEWPARAM(77, 0), 0, kEventMenu, 77, -1},       // a menu command
      {WM_COMMAND, MAKEWPARAM(500, 1), 0, kEventMenu, 500, -1},     // a shortcut other than Tab
      {kMessageTrayIcon, 9, WM_RBUTTONDOWN, kEventTrayIcon, 9, 1},  // queued
      {kMessageTrayIcon, 9, WM_LBUTTONDBLCLK, kEventTrayIcon, 9, 2},
      {kMessageGadgetDrop, 7, 0, kEventGadgetDrop, 7, -1},
      {WM_COMMAND, MAKEWPARAM(55, 7), menu_like, kEventMenu, 55, 7},
      {WM_COMMAND, MAKEWPARAM(33, 0x300), plain, kEventGadget, 33, 0x300},
  };
  for (const Case& c : cases) {
    // Posted and drained case by case, so the single event found belongs to this row even where
    // rows share a code.
    PostMessageW(handle, c.message, c.wparam, c.lparam);
    std::vector<SeenEvent> events = OnlyCodes(DrainEvents(), {c.code});
    ASSERT_EQ(events.size(), 1u) << c.message;
    EXPECT_EQ(events[0].object, c.object) << c.message;
    EXPECT_EQ(events[0].type, c.type) << c.message;
    EXPECT_EQ(events[0].window, 1) << c.message;
  }
  SetTimer(handle, 42, 10, nullptr);
  std::vector<SeenEvent> timers = WaitEvents([](auto& e) { return HasCode(e, kEventTimer); });
  // Killed before the checks, so a failing assertion leaves no timer running into the drain of
  // TearDown.
  KillTimer(handle, 42);
  ASSERT_TRUE(HasCode(timers, kEventTimer));
  EXPECT_EQ(OnlyCodes(timers, {kEventTimer})[0].object, 42);
}

TEST_F(WindowTest, ToolWindowsMayBeMadeOnePixelNarrow) {
  auto tool = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 200, 100, u"tool", 4));
  auto plain = reinterpret_cast<HWND>(WindowOpen(2, 10, 10, 200, 100, u"plain", WS_CAPTION));
  MINMAXINFO info = {};
  info.ptMinTrackSize.x = 100;
  // Sent directly, so the handler fills the structure before the call returns. The 100 is a
  // marker: a tool window overwrites it with 1, an ordinary one leaves it as it is.
  SendMessageW(tool, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 1);
  info.ptMinTrackSize.x = 100;
  SendMessageW(plain, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 100);
}

// Whether the runtime heap has a block in use at the address, of at least
// size bytes (sizes that no other allocation here uses tell a block from a
// later one at its address).
bool InUse(const void* block, size_t size) {
  HANDLE heap = RuntimeHeap();
  // A zeroed entry tells HeapWalk to start at the first block; each later call continues from what
  // the entry then holds.
  PROCESS_HEAP_ENTRY entry = {};
  bool found = false;
  // The lock keeps other threads from changing the heap during the walk. The loop runs to the end
  // even after a match, and nothing in it may return early and skip the unlock.
  HeapLock(heap);
  while (HeapWalk(heap, &entry))
    found = found || ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) && entry.lpData == block && entry.cbData >= size);
  HeapUnlock(heap);
  return found;
}

// A drop message's event, reported whatever the data.
void ExpectDropEvent(HWND handle, UINT message, LPARAM data) {
  PostMessageW(handle, message, 9, data);
  // wParam 9 is checked as the object for the gadget message alone; the window message is checked
  // for its window number.
  int32_t code = message == kMessageWindowDrop ? kEventWindowDrop : kEventGadgetDrop;
  std::vector<SeenEvent> drops = OnlyCodes(DrainEvents(), {code});
  ASSERT_EQ(drops.size(), 1u) << message << " " << data;
  EXPECT_EQ(drops[0].window, 1);
  if (message == kMessageGadgetDrop) {
    EXPECT_EQ(drops[0].object, 9);
  }
}

TEST_F(WindowTest, DropDataThatIsNotOursIsNotFreed) {
  auto handle = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 200, 100, u"drop", WS_CAPTION));
  DrainEvents();
  // Live runtime-heap blocks of other kinds: the window's own record, and a
  // block laid out as drop data whose first field holds another live block.
  WindowRecord* record = WindowRecordOf(1);
  ASSERT_NE(record, nullptr);
  constexpr size_t kOuter = 1111, kInner = 2222;
  auto* outer = static_cast<uint8_t*>(MemoryAlloc(kOuter));
  auto* inner = static_cast<uint8_t*>(MemoryAlloc(kInner));
  ASSERT_TRUE(outer && inner);
  std::memset(outer, 0x5A, kOuter);
  std::memset(inner, 0xA5, kInner);
  // If the outer block were mistaken for drop data, freeing it would take the inner block along,
  // so both are watched.
  std::memcpy(outer, &inner, sizeof inner);
  static int not_heap = 0;
  // After the real blocks come a static address outside the heap, arbitrary numbers and null.
  // Seven values under two messages make 14 deliveries, each of which must still give its event.
  const LPARAM values[] = {reinterpret_cast<LPARAM>(record),
                           reinterpret_cast<LPARAM>(outer),
                           reinterpret_cast<LPARAM>(&not_heap),
                           0x12345678,
                           1,
                           -1,
                           0};
  for (UINT message : {kMessageWindowDrop, kMessageGadgetDrop})
    for (LPARAM value : values) ExpectDropEvent(handle, message, value);
  // None of the values was accepted, so nothing is waiting to be freed.
  EXPECT_EQ(WindowEventMemoryGet()->pending_drop, nullptr);

  // The record and both blocks must be untouched: still in use, with their fill patterns intact at
  // the start and at the end.
  EXPECT_EQ(WindowRecordOf(1), record);
  EXPECT_EQ(record->window, handle);
  EXPECT_TRUE(InUse(outer, kOuter));
  EXPECT_TRUE(InUse(inner, kInner));
  EXPECT_EQ(std::memcmp(outer, &inner, sizeof inner), 0);
  EXPECT_EQ(outer[kOuter - 1], 0x5A);
  EXPECT_EQ(inner[0], 0xA5);
  EXPECT_EQ(inner[kInner - 1], 0xA5);
  EXPECT_TRUE(HeapValidate(RuntimeHeap(), 0, nullptr));
  MemoryFree(inner);
  MemoryFree(outer);
}

TEST_F(WindowTest, RegisteredDropDataIsFreedOnceAfterItsDelivery) {
  auto handle = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 200, 100, u"drop", WS_CAPTION));
  DrainEvents();
  // Both sizes are odd ones and larger than needed, so that InUse can recognise these blocks by
  // size as well as by address.
  constexpr size_t kRecord = 1333, kInner = 2444;
  auto* drop = static_cast<DropData*>(MemoryAlloc(kRecord));
  ASSERT_NE(drop, nullptr);
  drop->inner = MemoryAlloc(kInner);
  void* inner = drop->inner;
  // Registration returns 1 if the block was taken and 0 if it was refused, as for null or a block
  // already in the set.
  EXPECT_EQ(WindowEventRegisterDrop(nullptr), 0);
  ASSERT_EQ(WindowEventRegisterDrop(drop), 1);
  EXPECT_EQ(WindowEventRegisterDrop(drop), 0);  // once only
  auto* second = static_cast<DropData*>(MemoryAlloc(kRecord));
  ASSERT_EQ(WindowEventRegisterDrop(second), 1);

  // Posted twice: the first delivery takes it, the second finds nothing.
  PostMessageW(handle, kMessageGadgetDrop, 4, reinterpret_cast<LPARAM>(drop));
  PostMessageW(handle, kMessageGadgetDrop, 4, reinterpret_cast<LPARAM>(drop));
  int drops = 0;
  DWORD start = GetTickCount();
  // Other events are passed over. The checks inside must come before the next WindowWaitEvent,
  // since that call frees the block just delivered.
  while (drops < 2 && GetTickCount() - start < 5000) {
    if (WindowWaitEvent(10) != kEventGadgetDrop) continue;
    EXPECT_EQ(EventSourceGadget(), 4);
    if (++drops == 1) {
      // Pending until the next call.
      EXPECT_EQ(WindowEventMemoryGet()->pending_drop, drop);
      EXPECT_TRUE(InUse(drop, kRecord));
      EXPECT_TRUE(InUse(inner, kInner));
    }
  }
  ASSERT_EQ(drops, 2);
  // The second delivery found the address no longer registered, so it set nothing pending, and the
  // call that brought it had already freed both blocks.
  EXPECT_EQ(WindowEventMemoryGet()->pending_drop, nullptr);
  EXPECT_FALSE(InUse(drop, kRecord));
  EXPECT_FALSE(InUse(inner, kInner));

  // Taking the first block out of the set kept the one registered after it.
  PostMessageW(handle, kMessageWindowDrop, 0, reinterpret_cast<LPARAM>(second));
  int32_t code = 0;
  // Stops on the call that returns the drop, while its block is still pending.
  for (start = GetTickCount(); code != kEventWindowDrop && GetTickCount() - start < 5000;) code = WindowWaitEvent(10);
  EXPECT_EQ(WindowEventMemoryGet()->pending_drop, second);
  // With no time to wait, this call serves just to release the pending block.
  WindowWaitEvent(0);
  EXPECT_FALSE(InUse(second, kRecord));

  // A block of the same size usually takes the freed address; posted there
  // again, the stale address is still not ours.
  auto* later = static_cast<uint8_t*>(MemoryAlloc(kRecord));
  ASSERT_NE(later, nullptr);
  std::printf("the heap %s the delivered block's address\n",
              later == reinterpret_cast<uint8_t*>(drop) ? "reused" : "did not reuse");
  std::memset(later, 0x3C, kRecord);
  // Both addresses are posted, so the check on the later block holds whether or not the heap gave
  // out the old address again.
  ExpectDropEvent(handle, kMessageWindowDrop, reinterpret_cast<LPARAM>(drop));
  ExpectDropEvent(handle, kMessageWindowDrop, reinterpret_cast<LPARAM>(later));
  EXPECT_TRUE(InUse(later, kRecord));
  EXPECT_EQ(later[0], 0x3C);
  EXPECT_EQ(later[kRecord - 1], 0x3C);
  EXPECT_TRUE(HeapValidate(RuntimeHeap(), 0, nullptr));
  MemoryFree(later);
}

// Registered blocks belong to the runtime until delivery or WindowFreeAll. A block refused because
// the set is full stays with the caller, so it must outlive the first WindowFreeAll and can be
// registered afterwards.
TEST_F(WindowTest, TheDropSetIsBoundedAndFreedWithTheWindows) {
  constexpr size_t kRecord = 1555;
  std::vector<DropData*> blocks;
  for (int32_t i = 0; i < kDropSetCapacity; i++) {
    blocks.push_back(static_cast<DropData*>(MemoryAlloc(kRecord)));
    ASSERT_EQ(WindowEventRegisterDrop(blocks.back()), 1) << i;
  }
  auto* refused = static_cast<DropData*>(MemoryAlloc(kRecord));
  EXPECT_EQ(WindowEventRegisterDrop(refused), 0);
  // Never delivered: WindowFreeAll takes them, and the set has room again.
  WindowFreeAll();
  for (DropData* block : blocks) EXPECT_FALSE(InUse(block, kRecord));
  EXPECT_TRUE(InUse(refused, kRecord));
  EXPECT_EQ(WindowEventRegisterDrop(refused), 1);
  WindowFreeAll();
  EXPECT_FALSE(InUse(refused, kRecord));
}

}  // namespace
