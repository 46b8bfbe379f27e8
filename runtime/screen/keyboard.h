// Keyboard: the whole keyboard read once per poll through DirectInput.
//
// Keys are DirectInput scan codes (1 is Escape). The device's cooperative
// level is tied to the screen's parent window (non-exclusive, foreground, no
// Windows keys), so keys read only while that window is in front.
//
// Start-up: RuntimeHeapCreate, then KeyboardInit. KeyboardPoll reads keys only
// once a screen is open, since the device is tied to the screen's parent
// window.
#pragma once

#include <cstdint>

// DirectInput scan codes (DIK_ in dinput.h) of the keys of a PC keyboard;
// keys the extended prefix marks have 0x80 added. The Windows keys are left
// out: the cooperative level disables them.
constexpr int32_t kKeyEscape = 0x01;  // Escape
constexpr int32_t kKeyReturn = 0x1C;  // Return on the main keyboard
constexpr int32_t kKeySpace = 0x39;   // the space bar
constexpr int32_t kKeyUp = 0xC8;      // the arrow keys
constexpr int32_t kKeyLeft = 0xCB;    // likewise
constexpr int32_t kKeyRight = 0xCD;   // likewise
constexpr int32_t kKeyDown = 0xD0;    // likewise

// Letters.
constexpr int32_t kKeyA = 0x1E;  // A
constexpr int32_t kKeyB = 0x30;  // B
constexpr int32_t kKeyC = 0x2E;  // C
constexpr int32_t kKeyD = 0x20;  // D
constexpr int32_t kKeyE = 0x12;  // E
constexpr int32_t kKeyF = 0x21;  // F
constexpr int32_t kKeyG = 0x22;  // G
constexpr int32_t kKeyH = 0x23;  // H
constexpr int32_t kKeyI = 0x17;  // I
constexpr int32_t kKeyJ = 0x24;  // J
constexpr int32_t kKeyK = 0x25;  // K
constexpr int32_t kKeyL = 0x26;  // L
constexpr int32_t kKeyM = 0x32;  // M
constexpr int32_t kKeyN = 0x31;  // N
constexpr int32_t kKeyO = 0x18;  // O
constexpr int32_t kKeyP = 0x19;  // P
constexpr int32_t kKeyQ = 0x10;  // Q
constexpr int32_t kKeyR = 0x13;  // R
constexpr int32_t kKeyS = 0x1F;  // S
constexpr int32_t kKeyT = 0x14;  // T
constexpr int32_t kKeyU = 0x16;  // U
constexpr int32_t kKeyV = 0x2F;  // V
constexpr int32_t kKeyW = 0x11;  // W
constexpr int32_t kKeyX = 0x2D;  // X
constexpr int32_t kKeyY = 0x15;  // Y
constexpr int32_t kKeyZ = 0x2C;  // Z

// Digits on the main keyboard.
constexpr int32_t kKey1 = 0x02;  // 1
constexpr int32_t kKey2 = 0x03;  // 2
constexpr int32_t kKey3 = 0x04;  // 3
constexpr int32_t kKey4 = 0x05;  // 4
constexpr int32_t kKey5 = 0x06;  // 5
constexpr int32_t kKey6 = 0x07;  // 6
constexpr int32_t kKey7 = 0x08;  // 7
constexpr int32_t kKey8 = 0x09;  // 8
constexpr int32_t kKey9 = 0x0A;  // 9
constexpr int32_t kKey0 = 0x0B;  // 0

// Function keys.
constexpr int32_t kKeyF1 = 0x3B;   // F1
constexpr int32_t kKeyF2 = 0x3C;   // F2
constexpr int32_t kKeyF3 = 0x3D;   // F3
constexpr int32_t kKeyF4 = 0x3E;   // F4
constexpr int32_t kKeyF5 = 0x3F;   // F5
constexpr int32_t kKeyF6 = 0x40;   // F6
constexpr int32_t kKeyF7 = 0x41;   // F7
constexpr int32_t kKeyF8 = 0x42;   // F8
constexpr int32_t kKeyF9 = 0x43;   // F9
constexpr int32_t kKeyF10 = 0x44;  // F10
constexpr int32_t kKeyF11 = 0x57;  // F11
constexpr int32_t kKeyF12 = 0x58;  // F12

// Modifiers and locks.
constexpr int32_t kKeyLeftShift = 0x2A;     // left Shift
constexpr int32_t kKeyRightShift = 0x36;    // right Shift
constexpr int32_t kKeyLeftControl = 0x1D;   // left Control
constexpr int32_t kKeyRightControl = 0x9D;  // right Control
constexpr int32_t kKeyLeftAlt = 0x38;       // left Alt
constexpr int32_t kKeyRightAlt = 0xB8;      // right Alt, AltGr on many layouts
constexpr int32_t kKeyCapsLock = 0x3A;      // Caps Lock
constexpr int32_t kKeyNumLock = 0x45;       // Num Lock
constexpr int32_t kKeyScrollLock = 0x46;    // Scroll Lock

// Editing keys: the block above the arrows, Backspace and Tab.
constexpr int32_t kKeyInsert = 0xD2;     // Insert
constexpr int32_t kKeyDelete = 0xD3;     // Delete
constexpr int32_t kKeyHome = 0xC7;       // Home
constexpr int32_t kKeyEnd = 0xCF;        // End
constexpr int32_t kKeyPageUp = 0xC9;     // Page Up
constexpr int32_t kKeyPageDown = 0xD1;   // Page Down
constexpr int32_t kKeyBackspace = 0x0E;  // Backspace
constexpr int32_t kKeyTab = 0x0F;        // Tab

// The numeric keypad.
constexpr int32_t kKeyPad0 = 0x52;         // 0 on the keypad
constexpr int32_t kKeyPad1 = 0x4F;         // 1 on the keypad
constexpr int32_t kKeyPad2 = 0x50;         // 2 on the keypad
constexpr int32_t kKeyPad3 = 0x51;         // 3 on the keypad
constexpr int32_t kKeyPad4 = 0x4B;         // 4 on the keypad
constexpr int32_t kKeyPad5 = 0x4C;         // 5 on the keypad
constexpr int32_t kKeyPad6 = 0x4D;         // 6 on the keypad
constexpr int32_t kKeyPad7 = 0x47;         // 7 on the keypad
constexpr int32_t kKeyPad8 = 0x48;         // 8 on the keypad
constexpr int32_t kKeyPad9 = 0x49;         // 9 on the keypad
constexpr int32_t kKeyPadDecimal = 0x53;   // . on the keypad (Delete without Num Lock)
constexpr int32_t kKeyPadPlus = 0x4E;      // + on the keypad
constexpr int32_t kKeyPadMinus = 0x4A;     // - on the keypad
constexpr int32_t kKeyPadMultiply = 0x37;  // * on the keypad
constexpr int32_t kKeyPadDivide = 0xB5;    // / on the keypad
constexpr int32_t kKeyPadEnter = 0x9C;     // Enter on the keypad

// Punctuation of a US layout (the same positions carry other signs elsewhere).
constexpr int32_t kKeyMinus = 0x0C;         // - on the main keyboard
constexpr int32_t kKeyEquals = 0x0D;        // =
constexpr int32_t kKeyLeftBracket = 0x1A;   // [
constexpr int32_t kKeyRightBracket = 0x1B;  // ]
constexpr int32_t kKeySemicolon = 0x27;     // ;
constexpr int32_t kKeyApostrophe = 0x28;    // '
constexpr int32_t kKeyGrave = 0x29;         // ` left of 1
constexpr int32_t kKeyBackslash = 0x2B;     // backslash
constexpr int32_t kKeyComma = 0x33;         // ,
constexpr int32_t kKeyPeriod = 0x34;        // . on the main keyboard
constexpr int32_t kKeySlash = 0x35;         // / on the main keyboard
constexpr int32_t kKeyOem102 = 0x56;        // the extra key of 102-key keyboards, left of Z

// System keys.
constexpr int32_t kKeyPrintScreen = 0xB7;  // Print Screen / SysRq
constexpr int32_t kKeyPause = 0xC5;        // Pause / Break
constexpr int32_t kKeyApplication = 0xDD;  // the menu key

// 1 when the device was made now, non-zero when it existed, 0 on failure.
// The first call after an end counts one use of DirectInput, later ones none.
int32_t KeyboardInit();
// 1 when the key state was read; a failed read re-acquires at the next poll.
int32_t KeyboardPoll();
// 128 when the key was down at the last successful poll, 0 when up; -1 asks
// whether any key 0..254 is down (1 or 0). 0 for other codes and before a
// successful poll.
int32_t KeyboardKeyDown(int32_t key);
// Releases the device and gives back the keyboard's use of DirectInput;
// nothing unless KeyboardInit ran since the last end.
void KeyboardEnd();
