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

// DirectInput scan codes of the keys programs ask for most.
constexpr int32_t kKeyEscape = 0x01;  // Escape
constexpr int32_t kKeyReturn = 0x1C;  // Return on the main keyboard
constexpr int32_t kKeySpace = 0x39;   // the space bar
constexpr int32_t kKeyUp = 0xC8;      // the arrow keys
constexpr int32_t kKeyLeft = 0xCB;    // likewise
constexpr int32_t kKeyRight = 0xCD;   // likewise
constexpr int32_t kKeyDown = 0xD0;    // likewise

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
