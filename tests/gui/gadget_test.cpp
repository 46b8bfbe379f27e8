// Button and spin gadgets in the demo's window, used through real clicks.
#include <gtest/gtest.h>

#include "gui/button.h"
#include "gui/event.h"
#include "gui/event_queue.h"
#include "gui/gadget.h"
#include "gui/spin.h"
#include "gui/window.h"
#include "gui_test_support.h"

namespace {

// Exercises a toggle button and a spin gadget in a real window through simulated mouse and
// keyboard input. Before each test, SetUp opens window 1, creates both gadgets in it, brings it to
// the front and empties the event queue; the window comes first because gadgets are placed in the
// current gadget list. Tests then click or type, collect the resulting events and compare them
// with the state of the gadgets and their native controls. TearDown frees the windows and drains
// the queue, which belongs to the thread and would otherwise carry events into the next test.
class DemoGadgetsTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = reinterpret_cast<HWND>(WindowOpen(1, 10, 10, 1040, 800, u"Sprite3DBlendingMode()", 0xC80001));
    ASSERT_NE(window_, nullptr);
    button_ = reinterpret_cast<HWND>(GadgetCreateButton(2, 930, 765, 50, 30, u"Alpha", 0x1003));
    edit_ = reinterpret_cast<HWND>(GadgetCreateSpin(1, 985, 765, 50, 30, 0, 15, 2));
    ASSERT_NE(button_, nullptr);
    ASSERT_NE(edit_, nullptr);
    // Starting value for the tests: one step up from here reads 6, well inside the range 0 to 15.
    GadgetSetState(1, 5);
    // Creating a spin returns only the edit field, so the arrows have to be fetched from the
    // gadget's record.
    updown_ = GadgetRecordOf(1)->second_control;
    ASSERT_NE(updown_, nullptr);
    ASSERT_TRUE(BringToFront(window_));
    DrainEvents();
  }
  void TearDown() override {
    WindowFreeAll();
    DrainEvents(50);
  }

  // One click at a client point of the control, which must be what lies under
  // it; the gadget events from the first one until all is quiet again.
  std::vector<SeenEvent> Click(HWND control, int x, int y, intptr_t state_of) {
    POINT p = ScreenPoint(control, x, y);
    // Input goes to whatever window lies under the pointer, so a covering window would swallow the
    // click. EXPECT is used because ASSERT cannot return from a function with a result.
    EXPECT_EQ(WindowFromPoint(p), control) << InputState(window_, &p);
    ClickAt(p.x, p.y);
    std::vector<SeenEvent> events = WaitEvents([](auto& e) { return HasCode(e, kEventGadget); }, 5000, state_of);
    // The wait can end at the first gadget event, while one click on an arrow gives two. Draining
    // afterwards picks up the later ones.
    std::vector<SeenEvent> rest = DrainEvents(300, state_of);
    events.insert(events.end(), rest.begin(), rest.end());
    events = OnlyCodes(events, {kEventGadget});
    EXPECT_FALSE(events.empty()) << "the click gave no gadget event; " << InputState(window_, &p);
    return events;
  }

  HWND window_ = nullptr, button_ = nullptr, edit_ = nullptr, updown_ = nullptr;
};

TEST_F(DemoGadgetsTest, ControlsCarryTheirNumbersAndSitWhereAsked) {
  EXPECT_EQ(GetWindowLongW(button_, GWL_ID), 2);
  EXPECT_EQ(GetPropW(button_, L"QZ_ID"), reinterpret_cast<HANDLE>(2));
  EXPECT_EQ(GetWindowLongW(edit_, GWL_ID), 1);
  EXPECT_EQ(GetPropW(edit_, L"QZ_ID"), reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(GetWindowLongW(updown_, GWL_ID), 1);
  EXPECT_EQ(GetPropW(updown_, L"QZ_ID"), reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(GetParent(button_), window_);
  EXPECT_EQ(GetParent(edit_), window_);
  // The spin's 50 pixels are shared by its two controls: the edit field covers 985 to 1020 and the
  // arrows the last 15, from 1020 to 1035.
  struct Case {
    HWND control;
    RECT rect;  // client coordinates of the window
  } cases[] = {{button_, {930, 765, 980, 795}}, {edit_, {985, 765, 1020, 795}}, {updown_, {1020, 765, 1035, 795}}};
  for (const Case& c : cases) {
    RECT r;
    GetWindowRect(c.control, &r);
    // A RECT is laid out as two POINTs, so both corners are converted from screen to client
    // coordinates in one call.
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
  }
  EXPECT_EQ(TextOf(button_), L"Alpha");
  EXPECT_EQ(TextOf(edit_), L"5");
  EXPECT_EQ(GadgetGetState(1), 5);
  // The width of the whole spin, 35 for the edit field plus 15 for the arrows, not that of the
  // edit field alone.
  EXPECT_EQ(GadgetWidth(1), 50);
  EXPECT_EQ(GadgetGetAttribute(1, 1), 0);
  EXPECT_EQ(GadgetGetAttribute(1, 2), 15);
  EXPECT_EQ(GadgetGetAttribute(1, 3), 0);
  EXPECT_EQ(GadgetGetState(2), 0);
}

TEST_F(DemoGadgetsTest, ButtonToggleGivesGadgetEventsOfTypeZero) {
  // The two clicks build on each other: the first presses the button and the second releases it.
  for (int32_t expected : {1, 0}) {
    std::vector<SeenEvent> events = Click(button_, 25, 15, 2);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].object, 2);
    EXPECT_EQ(events[0].type, 0);
    EXPECT_EQ(events[0].window, 1);
    EXPECT_EQ(events[0].state, expected);
  }
  // Any non-zero value presses it; setting gives no event.
  GadgetSetState(2, 7);
  EXPECT_EQ(GadgetGetState(2), 1);
  GadgetSetState(2, 0);
  EXPECT_EQ(GadgetGetState(2), 0);
  EXPECT_FALSE(HasCode(DrainEvents(), kEventGadget));
}

TEST_F(DemoGadgetsTest, SpinArrowGivesTheTextEventThenTheArrowEvent) {
  RECT r;
  GetClientRect(updown_, &r);
  // The upper half of the control steps up and the lower half steps down, so the clicks go to a
  // quarter and three quarters of the height; with 30 pixels that is y = 7 and y = 22. The second
  // case starts from the 6 left by the first and returns to 5.
  struct Case {
    int y;
    int32_t type;
    int32_t value;
  } cases[] = {{r.bottom / 4, 1, 6}, {r.bottom * 3 / 4, -1, 5}};
  for (const Case& c : cases) {
    std::vector<SeenEvent> events = Click(updown_, r.right / 2, c.y, 1);
    ASSERT_EQ(events.size(), 2u) << c.type;
    EXPECT_EQ(events[0].object, 1);
    EXPECT_EQ(events[0].type, EN_CHANGE);
    // The new value can already be read at the text event, before the arrow event arrives.
    EXPECT_EQ(events[0].state, c.value);
    EXPECT_EQ(events[1].object, 1);
    EXPECT_EQ(events[1].type, c.type);
    EXPECT_EQ(events[1].window, 1);  // the window the gadget sits in
    EXPECT_EQ(events[1].state, c.value);
    EXPECT_EQ(TextOf(edit_), std::to_wstring(c.value));
  }
}

TEST_F(DemoGadgetsTest, SpinStopsAtItsMaximumAndOwnChangesGiveNoEvent) {
  GadgetSetState(1, 15);
  EXPECT_FALSE(HasCode(DrainEvents(), kEventGadget));
  EXPECT_EQ(TextOf(edit_), L"15");
  RECT r;
  GetClientRect(updown_, &r);
  POINT p = ScreenPoint(updown_, r.right / 2, r.bottom / 4);
  // Click would fail if no gadget event came, so the bare click is used here; only the unchanged
  // value is checked.
  ClickAt(p.x, p.y);
  DrainEvents(300);
  EXPECT_EQ(GadgetGetState(1), 15);
  EXPECT_EQ(TextOf(edit_), L"15");
  // Setting the text through the kind flushes its notifications.
  GadgetSetText(1, u"9");
  EXPECT_EQ(GadgetGetState(1), 9);
  EXPECT_FALSE(HasCode(DrainEvents(), kEventGadget));
  GadgetSetAttribute(1, 2, 20);
  EXPECT_EQ(GadgetGetAttribute(1, 2), 20);
  // Attribute 1 is the lower bound and 2 the upper. Setting one must keep the other, so 20 is read
  // again afterwards.
  GadgetSetAttribute(1, 1, 3);
  EXPECT_EQ(GadgetGetAttribute(1, 1), 3);
  EXPECT_EQ(GadgetGetAttribute(1, 2), 20);
}

TEST_F(DemoGadgetsTest, SpinWithoutFlag2LeavesTheTextAndStillQueuesArrowEvents) {
  auto edit = reinterpret_cast<HWND>(GadgetCreateSpin(3, 100, 765, 60, 30, 0, 15, 0));
  ASSERT_NE(edit, nullptr);
  // Text that is not a number shows at once if the arrows write to the field.
  SetWindowTextW(edit, L"abc");
  DrainEvents();
  HWND updown = GadgetRecordOf(3)->second_control;
  RECT r;
  GetClientRect(updown, &r);
  std::vector<SeenEvent> events = Click(updown, r.right / 2, r.bottom / 4, -1);
  // The click also focuses the edit field (type EN_SETFOCUS); one arrow event follows.
  std::vector<SeenEvent> arrows;
  for (const SeenEvent& e : events) {
    EXPECT_EQ(e.object, 3);
    if (e.type == 1) arrows.push_back(e);
  }
  EXPECT_EQ(arrows.size(), 1u);
  EXPECT_EQ(events.back().type, 1);
  EXPECT_EQ(TextOf(edit), L"abc");
}

TEST_F(DemoGadgetsTest, TypingANumberChangesTheState) {
  POINT p = ScreenPoint(edit_, 10, 10);
  ClickAt(p.x, p.y);
  // Focus changes only once the click's messages are handled, so the wait is for the focus itself
  // and not for an event.
  WaitEvents([&](auto&) { return GetFocus() == edit_; });
  DrainEvents();
  ASSERT_EQ(GetFocus(), edit_) << InputState(edit_, &p);
  // Selects the whole text so that the first digit replaces the 5 instead of being inserted beside
  // it.
  SendMessageW(edit_, EM_SETSEL, 0, -1);
  PressKey('1');
  PressKey('2');
  std::vector<SeenEvent> events = WaitEvents([&](auto&) { return TextOf(edit_) == L"12"; }, 5000, 1);
  std::vector<SeenEvent> rest = DrainEvents(300, 1);
  events.insert(events.end(), rest.begin(), rest.end());
  EXPECT_EQ(TextOf(edit_), L"12");
  EXPECT_EQ(GadgetGetState(1), 12);
  ASSERT_FALSE(events.empty());
  // Each digit may give its own event, with the value passing through 1, so only the last one must
  // show 12.
  EXPECT_EQ(events.back().state, 12);
}

TEST_F(DemoGadgetsTest, DisablingTheEditFieldDisablesItsArrowsAndHidingHidesBoth) {
  EnableWindow(edit_, FALSE);
  EXPECT_FALSE(IsWindowEnabled(updown_));
  EnableWindow(edit_, TRUE);
  EXPECT_TRUE(IsWindowEnabled(updown_));
  GadgetHide(1, 1);
  EXPECT_FALSE(IsWindowVisible(edit_));
  EXPECT_FALSE(IsWindowVisible(updown_));
  GadgetHide(1, 0);
  EXPECT_TRUE(IsWindowVisible(edit_));
  EXPECT_TRUE(IsWindowVisible(updown_));
  // -65535 leaves a value as it is: only the top moves to 700, while left stays 985 and the width
  // 50.
  GadgetResize(1, -65535, 700, -65535, -65535);
  RECT r;
  GetWindowRect(edit_, &r);
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 985);
  EXPECT_EQ(r.top, 700);
  EXPECT_EQ(GadgetWidth(1), 50);
}

TEST_F(DemoGadgetsTest, DestroyingAGadgetPurgesOnlyItsEvents) {
  EventQueuePush(kEventGadget, 2, 1, 0);
  EventQueuePush(kEventGadget, 1, 1, 0x300);
  EventQueuePush(kEventClose, 1, 1, 0);
  EventQueuePush(kEventGadget, 2, 1, 1);
  EventQueuePush(kEventMoved, 2, 1, 0);  // a window event whose object happens to be 2
  GadgetFree(2);
  EXPECT_FALSE(IsWindow(button_));
  EXPECT_EQ(GadgetRecordOf(2), nullptr);
  // Repainting where the button was adds erase events (and WM_PAINT, also 15).
  std::vector<SeenEvent> events = OnlyCodes(DrainEvents(), {kEventGadget, kEventClose, kEventMoved});
  // Of the five events pushed, the two gadget events of number 2 are gone. The moved event with
  // object 2 stays, because the purge matches the code as well as the object.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].code, kEventGadget);
  EXPECT_EQ(events[0].object, 1);
  EXPECT_EQ(events[1].code, kEventClose);
  EXPECT_EQ(events[2].code, kEventMoved);
  GadgetFree(2);  // nothing left to free
  GadgetFree(999);
}

TEST_F(DemoGadgetsTest, ReusingAGadgetNumberReplacesTheControl) {
  // An event still waiting for the old button must not be taken for one of its successor.
  EventQueuePush(kEventGadget, 2, 1, 0);
  auto second = reinterpret_cast<HWND>(GadgetCreateButton(2, 10, 765, 50, 30, nullptr, 0));
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(IsWindow(button_));
  EXPECT_EQ(GadgetRecordOf(2)->control, second);
  EXPECT_EQ(GetWindowLongW(second, GWL_ID), 2);
  EXPECT_FALSE(HasCode(DrainEvents(), kEventGadget));
  // A dynamic gadget's number is its record's address.
  intptr_t number = GadgetCreateSpin(-1, 200, 765, 50, 30, 0, 3, 2);
  ASSERT_NE(number, 0);
  GadgetRecord* r = GadgetRecordOf(number);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(reinterpret_cast<intptr_t>(r), number);
  // The number is a pointer here, so it is read at full pointer width.
  EXPECT_EQ(GetWindowLongPtrW(r->control, GWLP_ID), number);
  GadgetSetState(number, 9);
  EXPECT_EQ(GadgetGetState(number), 3);  // clamped to the range
  GadgetFree(number);
  EXPECT_EQ(GadgetRecordOf(number), nullptr);
  EXPECT_EQ(GadgetGetState(number), 0);
  // Numbers that cannot name a gadget leave no control behind.
  EXPECT_EQ(GadgetCreateButton(-5, 0, 0, 10, 10, u"bad", 0), 0);
  EXPECT_EQ(GadgetCreateSpin(intptr_t(1) << 30, 0, 0, 10, 10, 0, 1, 0), 0);
  // Looks for a control that was created before its number was refused and then left in the
  // window.
  EXPECT_EQ(FindWindowExW(window_, nullptr, L"Button", L"bad"), nullptr);
  GadgetSetState(-5, 1);
  EXPECT_EQ(GadgetGetState(-5), 0);
  EXPECT_EQ(GadgetGetColor(77, 1), kGadgetDefaultColor);
}

TEST_F(DemoGadgetsTest, ClosingTheWindowFreesItsGadgets) {
  WindowClose(1);
  EXPECT_FALSE(IsWindow(button_));
  EXPECT_FALSE(IsWindow(edit_));
  EXPECT_FALSE(IsWindow(updown_));
  EXPECT_EQ(GadgetGetState(1), 0);
  EXPECT_EQ(GadgetGetState(2), 0);
  EXPECT_EQ(GadgetRecordOf(1), nullptr);
  EXPECT_EQ(GadgetRecordOf(2), nullptr);
  // No current gadget list any more: creation fails and leaves the number free.
  EXPECT_EQ(GadgetListUse(nullptr), nullptr);
  EXPECT_EQ(GadgetCreateButton(2, 0, 0, 10, 10, u"x", 0), 0);
  EXPECT_EQ(GadgetCreateSpin(1, 0, 0, 10, 10, 0, 1, 0), 0);
  EXPECT_EQ(GadgetRecordOf(2), nullptr);
}

TEST_F(DemoGadgetsTest, SharedBrushesAreSharedAndDeletedWithTheirLastUser) {
  ASSERT_NE(GadgetCreateSpin(3, 100, 765, 50, 30, 0, 15, 2), 0);
  // Counted after the third gadget exists, so that the difference comes from the colour changes
  // alone.
  int32_t before = SharedBrushCount();
  GadgetChangeColor(1, 2, 0x123456);
  GadgetChangeColor(3, 2, 0x123456);
  HBRUSH brush = GadgetRecordOf(1)->back_brush;
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(GadgetRecordOf(3)->back_brush, brush);
  EXPECT_EQ(SharedBrushCount(), before + 1);
  EXPECT_EQ(GadgetGetColor(1, 2), 0x123456u);
  EXPECT_EQ(GadgetGetColor(1, 1), kGadgetDefaultColor);
  // The edit field is painted with it.
  HDC dc = GetDC(edit_);
  // An edit control asks its parent for colours with this message; the answer is the brush, and
  // the text background is set in the device context.
  EXPECT_EQ(SendMessageW(window_, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit_)),
            reinterpret_cast<LRESULT>(brush));
  EXPECT_EQ(GetBkColor(dc), 0x123456u);
  ReleaseDC(edit_, dc);
  GadgetChangeColor(1, 2, kGadgetDefaultColor);
  // Gadget 3 still uses the brush, so giving up gadget 1's share must not delete it.
  EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
  GadgetFree(3);  // the last user
  // GetObjectType gives 0 for a handle that no longer names an object.
  EXPECT_EQ(GetObjectType(brush), 0u);
  EXPECT_EQ(SharedBrushCount(), before);
  SharedBrushRelease(brush);  // unknown now: ignored
  EXPECT_EQ(SharedBrushCount(), before);
}

TEST_F(DemoGadgetsTest, GadgetListsFollowTheWindowsOpened) {
  auto second = reinterpret_cast<HWND>(WindowOpen(4, 10, 10, 200, 100, u"second", WS_CAPTION));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GadgetListUse(nullptr), second);
  auto in_second = reinterpret_cast<HWND>(GadgetCreateButton(5, 0, 0, 20, 20, u"b", 0));
  EXPECT_EQ(GetParent(in_second), second);
  // Returns the list that was current before the switch; with nullptr it reports the current one
  // and changes nothing.
  EXPECT_EQ(GadgetListUse(window_), second);
  auto in_first = reinterpret_cast<HWND>(GadgetCreateButton(6, 0, 0, 20, 20, u"c", 0));
  EXPECT_EQ(GetParent(in_first), window_);
  EXPECT_EQ(GadgetListUse(nullptr), window_);
  WindowClose(4);
  EXPECT_EQ(GadgetRecordOf(5), nullptr);
  EXPECT_EQ(GadgetListUse(nullptr), window_);  // the closed one was not current
}

}  // namespace
