// Multimedia base: the hidden "MultimediaBase Class" window and the shared
// DirectInput 7 interface.
//
// The window is a 1x1 popup made once by MultimediaBaseInit and never shown
// or destroyed; its activation sets the screen's active flag while no
// windowed screen is open. DirectInput is loaded from "DINPUT.DLL" by the first
// MultimediaInputOpen and released, with the library, by the
// MultimediaInputClose that brings the users back to 0.
#pragma once

#include <windows.h>
#define DIRECTINPUT_VERSION 0x0700
#include <dinput.h>

#include <cstdint>

// 1 once the hidden window exists. Does nothing (and returns the flag) when
// the base is ready or a screen has been opened in a window.
int32_t MultimediaBaseInit();
// The hidden window, or 0.
HWND MultimediaBaseWindow();
// The input interface, or 0; counts a user either way.
IDirectInput7A* MultimediaInputOpen();
void MultimediaInputClose();
// Users not yet matched by MultimediaInputClose.
int32_t MultimediaInputUsers();

LRESULT CALLBACK MultimediaBaseProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
