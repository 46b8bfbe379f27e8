// The DirectInput keyboard on Wine, fed with keys injected by SendInput into
// the screen's foreground window.
#include "screen/keyboard.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <climits>

#include "screen/multimedia.h"  // dinput.h, for the DIK_ codes
#include "screen_fixture.h"

namespace {

// Checks the keyboard functions by injecting key events into Windows and reading them back through
// the same polled state the program reads. The tests that press keys follow one path: SendKey
// queues an event, PollUntil pumps and polls until the change arrives, and further KeyboardKeyDown
// reads look at that last successful poll. The suite shares one started keyboard, so a test must
// release the keys it pressed and leave the keyboard started for the next. A separate table test
// compares the key constants with DirectInput's codes and needs no device.
constexpr int32_t kEscape = 1;

// Injects one event per call. A key sent with up false stays held for the whole system until a
// matching call with up true.
void SendKey(WORD vk, WORD scan, bool up, bool extended = false) {
  // Zeroing also clears the time field, which makes Windows stamp the event itself.
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = scan;
  // KEYEVENTF_SCANCODE is not set, so vk names the key to Windows, while scan and the extended
  // flag travel with the event.
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
  SendInput(1, &input, sizeof(input));
}

// Polls (pumping messages) until the key reads as wanted or a second passed.
int32_t PollUntil(int32_t key, int32_t wanted) {
  // No caller waits for -2, so if no poll succeeds the caller's comparison fails instead of
  // passing by chance.
  int32_t value = -2;
  // 100 rounds with a 10 ms sleep make the limit about a second. It is a little more in practice,
  // as pumping and polling take time too.
  for (int i = 0; i < 100; i++) {
    screen_test::PumpMessages();
    // A failed poll leaves value as it was and uses up one round, so a device that is not ready at
    // first gets more tries.
    if (KeyboardPoll()) {
      value = KeyboardKeyDown(key);
      if (value == wanted) break;
    }
    Sleep(10);
  }
  // On a timeout this is the last value read, which the caller's EXPECT then prints.
  return value;
}

// The keyboard is started once for the suite, but the screen is opened for every test, and its
// messages are pumped before the body runs.
class KeyboardTest : public screen_test::ScreenTest {
 protected:
  // Demands 1, the result for a device made by this very call, so the suite fails if a keyboard
  // was already started.
  static void SetUpTestSuite() { ASSERT_EQ(KeyboardInit(), 1); }
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_EQ(Open(), 1);
    screen_test::PumpMessages();
  }
};

// The body makes no poll. It reads the any-key query (-1), both ends of the code range (0 and 255)
// and two codes between them.
TEST_F(KeyboardTest, EveryKeyReadsUpBeforeTheFirstPoll) {
  for (int32_t key : {-1, 0, 1, 30, 255}) EXPECT_EQ(KeyboardKeyDown(key), 0) << key;
}

// 128 is 0x80, the bit DirectInput sets for a held key. One code returns that raw value, while the
// any-key query returns a plain 1.
TEST_F(KeyboardTest, EscapeHeldReads128AndAnyKeyReads1) {
  // Proves that polling works and Escape is up before the press, so the 128 below must come from
  // the injected event.
  ASSERT_EQ(PollUntil(kEscape, 0), 0);
  EXPECT_EQ(KeyboardKeyDown(-1), 0);

  SendKey(VK_ESCAPE, 1, false);
  EXPECT_EQ(PollUntil(kEscape, 128), 128);
  // There is no poll between these reads, so they all describe the state in which Escape was just
  // seen held.
  EXPECT_EQ(KeyboardKeyDown(-1), 1);
  EXPECT_EQ(KeyboardKeyDown(2), 0);
  // Codes that name no key read 0 whatever is held.
  for (int32_t key : {256, 1000, -2, INT_MIN, INT_MAX}) EXPECT_EQ(KeyboardKeyDown(key), 0) << key;

  // Without this release Escape would stay down for the tests that follow.
  SendKey(VK_ESCAPE, 1, true);
  EXPECT_EQ(PollUntil(kEscape, 0), 0);
  EXPECT_EQ(KeyboardKeyDown(-1), 0);
}

// Presses a key other than Escape, so an any-key query that looked at one fixed code would fail.
// 30 is both the scan code sent for A and the code read back.
TEST_F(KeyboardTest, AnyKeySeesOtherKeys) {
  SendKey('A', 30, false);
  EXPECT_EQ(PollUntil(30, 128), 128);
  EXPECT_EQ(KeyboardKeyDown(-1), 1);
  EXPECT_EQ(KeyboardKeyDown(kEscape), 0);
  SendKey('A', 30, true);
  // Waits on -1 instead of 30, so the test ends with no key at all held.
  EXPECT_EQ(PollUntil(-1, 0), 0);
}

// Guards against a wrong or doubled constant. It is a plain TEST because comparing constants needs
// neither the screen nor a started keyboard.
TEST(KeyboardKeys, EveryNameIsTheDirectInputScanCode) {
  struct Case {
    const char* name;
    int32_t key, code;
  } cases[] = {
      {"Escape", kKeyEscape, DIK_ESCAPE},
      {"Return", kKeyReturn, DIK_RETURN},
      {"Space", kKeySpace, DIK_SPACE},
      {"Up", kKeyUp, DIK_UP},
      {"Left", kKeyLeft, DIK_LEFT},
      {"Right", kKeyRight, DIK_RIGHT},
      {"Down", kKeyDown, DIK_DOWN},
      {"A", kKeyA, DIK_A},
      {"B", kKeyB, DIK_B},
      {"C", kKeyC, DIK_C},
      {"D", kKeyD, DIK_D},
      {"E", kKeyE, DIK_E},
      {"F", kKeyF, DIK_F},
      {"G", kKeyG, DIK_G},
      {"H", kKeyH, DIK_H},
      {"I", kKeyI, DIK_I},
      {"J", kKeyJ, DIK_J},
      {"K", kKeyK, DIK_K},
      {"L", kKeyL, DIK_L},
      {"M", kKeyM, DIK_M},
      {"N", kKeyN, DIK_N},
      {"O", kKeyO, DIK_O},
      {"P", kKeyP, DIK_P},
      {"Q", kKeyQ, DIK_Q},
      {"R", kKeyR, DIK_R},
      {"S", kKeyS, DIK_S},
      {"T", kKeyT, DIK_T},
      {"U", kKeyU, DIK_U},
      {"V", kKeyV, DIK_V},
      {"W", kKeyW, DIK_W},
      {"X", kKeyX, DIK_X},
      {"Y", kKeyY, DIK_Y},
      {"Z", kKeyZ, DIK_Z},
      {"1", kKey1, DIK_1},
      {"2", kKey2, DIK_2},
      {"3", kKey3, DIK_3},
      {"4", kKey4, DIK_4},
      {"5", kKey5, DIK_5},
      {"6", kKey6, DIK_6},
      {"7", kKey7, DIK_7},
      {"8", kKey8, DIK_8},
      {"9", kKey9, DIK_9},
      {"0", kKey0, DIK_0},
      {"F1", kKeyF1, DIK_F1},
      {"F2", kKeyF2, DIK_F2},
      {"F3", kKeyF3, DIK_F3},
      {"F4", kKeyF4, DIK_F4},
      {"F5", kKeyF5, DIK_F5},
      {"F6", kKeyF6, DIK_F6},
      {"F7", kKeyF7, DIK_F7},
      {"F8", kKeyF8, DIK_F8},
      {"F9", kKeyF9, DIK_F9},
      {"F10", kKeyF10, DIK_F10},
      {"F11", kKeyF11, DIK_F11},
      {"F12", kKeyF12, DIK_F12},
      {"LeftShift", kKeyLeftShift, DIK_LSHIFT},
      {"RightShift", kKeyRightShift, DIK_RSHIFT},
      {"LeftControl", kKeyLeftControl, DIK_LCONTROL},
      {"RightControl", kKeyRightControl, DIK_RCONTROL},
      {"LeftAlt", kKeyLeftAlt, DIK_LMENU},
      {"RightAlt", kKeyRightAlt, DIK_RMENU},
      {"CapsLock", kKeyCapsLock, DIK_CAPITAL},
      {"NumLock", kKeyNumLock, DIK_NUMLOCK},
      {"ScrollLock", kKeyScrollLock, DIK_SCROLL},
      {"Insert", kKeyInsert, DIK_INSERT},
      {"Delete", kKeyDelete, DIK_DELETE},
      {"Home", kKeyHome, DIK_HOME},
      {"End", kKeyEnd, DIK_END},
      {"PageUp", kKeyPageUp, DIK_PRIOR},
      {"PageDown", kKeyPageDown, DIK_NEXT},
      {"Backspace", kKeyBackspace, DIK_BACK},
      {"Tab", kKeyTab, DIK_TAB},
      {"Pad0", kKeyPad0, DIK_NUMPAD0},
      {"Pad1", kKeyPad1, DIK_NUMPAD1},
      {"Pad2", kKeyPad2, DIK_NUMPAD2},
      {"Pad3", kKeyPad3, DIK_NUMPAD3},
      {"Pad4", kKeyPad4, DIK_NUMPAD4},
      {"Pad5", kKeyPad5, DIK_NUMPAD5},
      {"Pad6", kKeyPad6, DIK_NUMPAD6},
      {"Pad7", kKeyPad7, DIK_NUMPAD7},
      {"Pad8", kKeyPad8, DIK_NUMPAD8},
      {"Pad9", kKeyPad9, DIK_NUMPAD9},
      {"PadDecimal", kKeyPadDecimal, DIK_DECIMAL},
      {"PadPlus", kKeyPadPlus, DIK_ADD},
      {"PadMinus", kKeyPadMinus, DIK_SUBTRACT},
      {"PadMultiply", kKeyPadMultiply, DIK_MULTIPLY},
      {"PadDivide", kKeyPadDivide, DIK_DIVIDE},
      {"PadEnter", kKeyPadEnter, DIK_NUMPADENTER},
      {"Minus", kKeyMinus, DIK_MINUS},
      {"Equals", kKeyEquals, DIK_EQUALS},
      {"LeftBracket", kKeyLeftBracket, DIK_LBRACKET},
      {"RightBracket", kKeyRightBracket, DIK_RBRACKET},
      {"Semicolon", kKeySemicolon, DIK_SEMICOLON},
      {"Apostrophe", kKeyApostrophe, DIK_APOSTROPHE},
      {"Grave", kKeyGrave, DIK_GRAVE},
      {"Backslash", kKeyBackslash, DIK_BACKSLASH},
      {"Comma", kKeyComma, DIK_COMMA},
      {"Period", kKeyPeriod, DIK_PERIOD},
      {"Slash", kKeySlash, DIK_SLASH},
      {"Oem102", kKeyOem102, DIK_OEM_102},
      {"PrintScreen", kKeyPrintScreen, DIK_SYSRQ},
      {"Pause", kKeyPause, DIK_PAUSE},
      {"Application", kKeyApplication, DIK_APPS},
  };
  // One flag per possible code, 0 to 255.
  bool named[256] = {};
  for (const Case& c : cases) {
    EXPECT_EQ(c.key, c.code) << c.name;
    // The range checks are ASSERTs because the key indexes named just below. The EXPECT before
    // them lets the loop go on and report every mismatch.
    ASSERT_GE(c.key, 0) << c.name;
    ASSERT_LT(c.key, 256) << c.name;
    // Catches two names with one value, even if both rows also carry the same DIK_ code.
    EXPECT_FALSE(named[c.key]) << c.name << " shares its code";
    named[c.key] = true;
  }
}

// Keys pressed as a keyboard sends them (the extended ones with their
// prefix) read under their names.
TEST_F(KeyboardTest, PressedKeysReadUnderTheirNames) {
  struct Case {
    const char* name;
    int32_t key;
    WORD vk, scan;
    // The prefix tells apart keys that share a scan code: DirectInput adds 0x80, so 0x53 reads as
    // 0xD3 (Delete) and not as the keypad's decimal key, and 0x1C as 0x9C (PadEnter) and not as
    // Return. F12 has no prefix and stays 0x58.
    bool extended;
  } cases[] = {
      {"F12", kKeyF12, VK_F12, 0x58, false},
      {"Delete", kKeyDelete, VK_DELETE, 0x53, true},
      {"PadEnter", kKeyPadEnter, VK_RETURN, 0x1C, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with nothing held, so a key left over from the case before cannot satisfy
    // this one.
    ASSERT_EQ(PollUntil(-1, 0), 0);
    SendKey(c.vk, c.scan, false, c.extended);
    EXPECT_EQ(PollUntil(c.key, 128), 128);
    // The release carries the same extended flag as the press, otherwise it would name the other
    // key with that scan code.
    SendKey(c.vk, c.scan, true, c.extended);
    EXPECT_EQ(PollUntil(c.key, 0), 0);
  }
}

// Counts users of the shared input object around a repeated start, an end, a repeated end and a
// new start.
TEST_F(KeyboardTest, SecondInitMakesNoSecondDeviceAndEndBalancesUsers) {
  int32_t users = MultimediaInputUsers();
  // A repeated start has a third result, neither 0 nor 1, which tells the caller that the keyboard
  // was already there.
  int32_t again = KeyboardInit();
  EXPECT_NE(again, 0);
  EXPECT_NE(again, 1);                       // not made now
  EXPECT_EQ(MultimediaInputUsers(), users);  // the started keyboard's use only
  EXPECT_EQ(PollUntil(kEscape, 0), 0);
  // End releases the device and the keyboard's one use: polls then fail and
  // keys read up.
  KeyboardEnd();
  // One end is enough although KeyboardInit was called twice, as the second call added no use.
  EXPECT_EQ(MultimediaInputUsers(), users - 1);
  EXPECT_EQ(KeyboardPoll(), 0);
  EXPECT_EQ(KeyboardKeyDown(-1), 0);
  KeyboardEnd();  // not started again: nothing
  EXPECT_EQ(MultimediaInputUsers(), users - 1);
  // A keyboard can be made again.
  EXPECT_EQ(KeyboardInit(), 1);
  // Shows that the new device can be polled, and leaves the keyboard started for the rest of the
  // suite.
  EXPECT_EQ(PollUntil(kEscape, 0), 0);
}

}  // namespace
