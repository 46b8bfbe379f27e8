// Keyboard: the whole keyboard read once per poll through DirectInput.
//
// Keys are DirectInput scan codes (1 is Escape). The device's cooperative
// level is tied to the screen's parent window (non-exclusive, foreground, no
// Windows keys), so keys read only while that window is in front.
#pragma once

#include <cstdint>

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
