// The DirectInput keyboard on Wine, fed with keys injected by SendInput into
// the screen's foreground window.
#include "screen/keyboard.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <climits>

#include "screen/multimedia.h"
#include "screen_fixture.h"

namespace {

constexpr int32_t kEscape = 1;

void SendKey(WORD vk, WORD scan, bool up) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = scan;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof(input));
}

// Polls (pumping messages) until the key reads as wanted or a second passed.
int32_t PollUntil(int32_t key, int32_t wanted) {
  int32_t value = -2;
  for (int i = 0; i < 100; i++) {
    screen_test::PumpMessages();
    if (KeyboardPoll()) {
      value = KeyboardKeyDown(key);
      if (value == wanted) break;
    }
    Sleep(10);
  }
  return value;
}

class KeyboardTest : public screen_test::ScreenTest {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(KeyboardInit(), 1); }
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_EQ(Open(), 1);
    screen_test::PumpMessages();
  }
};

TEST_F(KeyboardTest, EveryKeyReadsUpBeforeTheFirstPoll) {
  for (int32_t key : {-1, 0, 1, 30, 255}) EXPECT_EQ(KeyboardKeyDown(key), 0) << key;
}

TEST_F(KeyboardTest, EscapeHeldReads128AndAnyKeyReads1) {
  ASSERT_EQ(PollUntil(kEscape, 0), 0);
  EXPECT_EQ(KeyboardKeyDown(-1), 0);

  SendKey(VK_ESCAPE, 1, false);
  EXPECT_EQ(PollUntil(kEscape, 128), 128);
  EXPECT_EQ(KeyboardKeyDown(-1), 1);
  EXPECT_EQ(KeyboardKeyDown(2), 0);
  // Codes that name no key read 0 whatever is held.
  for (int32_t key : {256, 1000, -2, INT_MIN, INT_MAX}) EXPECT_EQ(KeyboardKeyDown(key), 0) << key;

  SendKey(VK_ESCAPE, 1, true);
  EXPECT_EQ(PollUntil(kEscape, 0), 0);
  EXPECT_EQ(KeyboardKeyDown(-1), 0);
}

TEST_F(KeyboardTest, AnyKeySeesOtherKeys) {
  SendKey('A', 30, false);
  EXPECT_EQ(PollUntil(30, 128), 128);
  EXPECT_EQ(KeyboardKeyDown(-1), 1);
  EXPECT_EQ(KeyboardKeyDown(kEscape), 0);
  SendKey('A', 30, true);
  EXPECT_EQ(PollUntil(-1, 0), 0);
}

TEST_F(KeyboardTest, SecondInitMakesNoSecondDeviceAndEndBalancesUsers) {
  int32_t users = MultimediaInputUsers();
  int32_t again = KeyboardInit();
  EXPECT_NE(again, 0);
  EXPECT_NE(again, 1);                       // not made now
  EXPECT_EQ(MultimediaInputUsers(), users);  // the started keyboard's use only
  EXPECT_EQ(PollUntil(kEscape, 0), 0);
  // End releases the device and the keyboard's one use: polls then fail and
  // keys read up.
  KeyboardEnd();
  EXPECT_EQ(MultimediaInputUsers(), users - 1);
  EXPECT_EQ(KeyboardPoll(), 0);
  EXPECT_EQ(KeyboardKeyDown(-1), 0);
  KeyboardEnd();  // not started again: nothing
  EXPECT_EQ(MultimediaInputUsers(), users - 1);
  // A keyboard can be made again.
  EXPECT_EQ(KeyboardInit(), 1);
  EXPECT_EQ(PollUntil(kEscape, 0), 0);
}

}  // namespace
