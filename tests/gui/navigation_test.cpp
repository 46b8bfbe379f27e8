// Tab and Shift+Tab between the demo's controls, pressed through SendInput.
#include <gtest/gtest.h>

#include "gui/button.h"
#include "gui/event.h"
#include "gui/gadget.h"
#include "gui/navigation.h"
#include "gui/spin.h"
#include "gui/window.h"
#include "gui_test_support.h"

namespace {

// Every test starts with window 1 in front, no focus, and two tab stops in creation order: button
// 2, then the edit field of spin 1. Controls a test adds come after these.
class NavigationTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 1040, 800, u"tabs", 0xC80001));
    ASSERT_NE(window_, nullptr);
    button_ = reinterpret_cast<HWND>(GadgetCreateButton(2, 930, 765, 50, 30, u"Alpha", 0x1003));
    edit_ = reinterpret_cast<HWND>(GadgetCreateSpin(1, 985, 765, 50, 30, 0, 15, 2));
    ASSERT_TRUE(BringToFront(window_));
    // Activation may have put the focus on a control; clearing it gives the tests one known
    // starting point.
    SetFocus(nullptr);
    DrainEvents();
  }
  void TearDown() override {
    WindowFreeAll();
    DrainEvents(50);
  }

  // One press, which reaches the window only while it is in front; the events
  // until the focus has moved and all is quiet again.
  std::vector<SeenEvent> Press(bool shift) {
    // Taken before the press, because the wait below ends as soon as the focus differs from it.
    HWND before = GetFocus();
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(GetForegroundWindow(), window_) << InputState(window_);
    PressKey(VK_TAB, shift);
    std::vector<SeenEvent> events = WaitEvents([&](auto&) { return GetFocus() != before; });
    EXPECT_NE(GetFocus(), before) << "the press moved no focus; " << InputState(window_);
    std::vector<SeenEvent> rest = DrainEvents();
    events.insert(events.end(), rest.begin(), rest.end());
    return events;
  }

  HWND window_ = nullptr, button_ = nullptr, edit_ = nullptr;
};

TEST_F(NavigationTest, TabCyclesThroughTheTabStopsAndWrapsAround) {
  ASSERT_EQ(GetFocus(), nullptr);
  Press(false);
  EXPECT_EQ(GetFocus(), button_);
  // The edit field's focus notification arrives in the same call as the move.
  DWORD start = GetTickCount();
  // Press() would drain further events after the move, and the accessors checked below would no
  // longer describe the focus notification. So the loop stops on the very call that moved the
  // focus and keeps its code.
  PressKey(VK_TAB);
  int32_t code = 0;
  while (GetFocus() != edit_ && GetTickCount() - start < 2000) code = WindowWaitEvent(20);
  ASSERT_EQ(GetFocus(), edit_);
  EXPECT_EQ(code, kEventGadget);
  EXPECT_EQ(EventSourceGadget(), 1);
  EXPECT_EQ(EventType(), EN_SETFOCUS);
  DrainEvents();
  Press(false);
  EXPECT_EQ(GetFocus(), button_);
}

TEST_F(NavigationTest, ShiftTabGoesBackwardAndWrapsAround) {
  Press(true);  // no focus: the last tab stop
  EXPECT_EQ(GetFocus(), edit_);
  Press(true);
  EXPECT_EQ(GetFocus(), button_);
  Press(true);
  EXPECT_EQ(GetFocus(), edit_);
}

// The tab order is button, edit, third, fourth. With edit disabled and third hidden, one Tab must
// go from button straight to fourth, and one Shift+Tab straight back.
TEST_F(NavigationTest, DisabledAndHiddenControlsAreSkipped) {
  auto third = reinterpret_cast<HWND>(GadgetCreateButton(3, 10, 765, 50, 30, u"third", 0));
  auto fourth = reinterpret_cast<HWND>(GadgetCreateButton(4, 70, 765, 50, 30, u"fourth", 0));
  ASSERT_NE(fourth, nullptr);
  EnableWindow(edit_, FALSE);
  ShowWindow(third, SW_HIDE);
  SetFocus(button_);
  DrainEvents();
  Press(false);
  EXPECT_EQ(GetFocus(), fourth);
  Press(true);
  EXPECT_EQ(GetFocus(), button_);
}

TEST_F(NavigationTest, AnAddressFieldCountsAsOneControl) {
  HWND address = CreateWindowExW(0, L"SysIPAddress32", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 765, 150, 25,
                                 window_, nullptr, nullptr, nullptr);
  ASSERT_NE(address, nullptr);
  auto after = reinterpret_cast<HWND>(GadgetCreateButton(3, 200, 765, 50, 30, u"after", 0));
  // The address control holds its own child fields; the focus goes into one of them, so the search
  // has to start from a grandchild of the window.
  HWND inner = GetWindow(address, GW_CHILD);
  ASSERT_NE(inner, nullptr);
  SetFocus(inner);
  DrainEvents();
  // From inside the field, Tab leaves it for the next tab stop after it.
  Press(false);
  EXPECT_EQ(GetFocus(), after);
}

TEST_F(NavigationTest, ActivationGivesTheFocusBackToTheControlThatHadIt) {
  SetFocus(edit_);
  DrainEvents();
  auto other = reinterpret_cast<HWND>(WindowOpen(5, 10, 10, 200, 100, u"other", WS_CAPTION | 8));
  ASSERT_TRUE(BringToFront(other));
  // While another window is active, the control to return to is kept as a property on the window
  // that lost activation.
  EXPECT_EQ(GetPropW(window_, L"QZ_Focus"), edit_);
  SetForegroundWindow(window_);
  std::vector<SeenEvent> events = WaitEvents([](auto& e) {
    for (const SeenEvent& x : e)
      if (x.code == kEventActivated && x.window == 1) return true;
    return false;
  });
  EXPECT_EQ(GetFocus(), edit_);
  EXPECT_FALSE(OnlyCodes(events, {kEventActivated}).empty());
}

// With the property on the focused control, WindowShortcutTable yields no table, so Tab is not
// translated and arrives as a plain WM_KEYDOWN.
TEST_F(NavigationTest, ControlMarkedAsHotkeyKeepsTheTabKey) {
  SetPropW(edit_, L"QZ_Hotkey", reinterpret_cast<HANDLE>(1));
  SetFocus(edit_);
  DrainEvents();
  EXPECT_EQ(WindowShortcutTable(window_), nullptr);
  // Press() would fail here, as it expects the focus to move.
  PressKey(VK_TAB);
  std::vector<SeenEvent> events = WaitEvents([](auto& e) { return HasCode(e, WM_KEYDOWN); });
  std::vector<SeenEvent> rest = DrainEvents(300);
  events.insert(events.end(), rest.begin(), rest.end());
  EXPECT_EQ(GetFocus(), edit_);
  EXPECT_TRUE(HasCode(events, WM_KEYDOWN));
  RemovePropW(edit_, L"QZ_Hotkey");
  // The answer follows the property at the time of the call: once it is removed, the window's own
  // table is back.
  EXPECT_EQ(WindowShortcutTable(window_), WindowRecordOf(1)->shortcut_table);
  EXPECT_EQ(WindowShortcutTable(nullptr), nullptr);
  EXPECT_EQ(WindowShortcutTable(edit_), nullptr);  // not a runtime window itself
}

}  // namespace
