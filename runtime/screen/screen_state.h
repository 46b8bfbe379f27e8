// The screen's state and the gate to its back buffer, for the screen's own
// sources (the screen, its regions, textures, sprites, 3D sprites, the
// keyboard) and the tests; not installed.
//
// The gate: whatever reads or writes the back buffer, or hands the device
// out, calls ScreenGate first, saying what it is about to do. 2D drawing on
// the screen is recorded and may wait after DrawingStop (screen_regions.h);
// the gate makes the back buffer hold everything drawn before, as far as
// that use needs, so that no other code knows that drawings wait.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <cstdint>

#include "drawing/gdi_backend.h"

// The one screen's state; zero-filled before the first open.
struct ScreenState {
  HWND parent_window;                    // the last non-null parent given to ScreenOpenInWindow; kept after close
  HWND container_window;                 // the child the device presents into; 0 once closed
  int32_t x;                             // the container's position in the parent's client area
  int32_t y;                             // likewise
  int32_t right_offset;                  // auto-stretch: pixels left free at the parent's right edge
  int32_t bottom_offset;                 // likewise at the bottom edge
  int32_t auto_stretch;                  // non-zero: the container follows the parent's client size
  int32_t width;                         // back-buffer size; 0 while no screen is open
  int32_t height;                        // likewise
  IDirect3DDevice9* device;              // 0 while no screen is open
  IDirect3DSurface9* back_buffer;        // the device's back buffer (a held reference), or 0
  D3DPRESENT_PARAMETERS presentation;    // kept for Reset
  int32_t depth;                         // bits per pixel of the back-buffer format
  int32_t pixel_format;                  // kPixelFormat32, kPixelFormat16 or kPixelFormat15
  int32_t opened;                        // 1 while a screen is open
  int32_t windowed;                      // 1 from an open given a parent (even a failed one) to closing an open screen
  int32_t active;                        // 1 while ScreenFlip presents
  int32_t scene_open;                    // 1 between ScreenBeginScene and ScreenEndScene
  int32_t clear_toggle;                  // the alpha byte of the next clear is 1 - toggle
  WNDPROC previous_parent_procedure;     // the parent's procedure before ScreenParentProcedure
  WNDPROC previous_container_procedure;  // the container's before ScreenContainerProcedure
  void (*close_hook)();                  // called before the device goes; 0 for none
  int32_t whole_surface_drawing;         // 1: ScreenDrawTarget takes the back buffer's device context at once
  GdiDrawingContext* drawing;            // the context ScreenDrawTarget last gave, until it ends; or 0
  int32_t drawing_records;               // 1 while drawing is a recording context (screen_regions.h)
};

// The module's state; never null.
ScreenState* ScreenStateGet();

// What a caller of the gate is about to do.
enum ScreenUse : int32_t {
  kScreenUseDraw = 1,        // the device draws on the back buffer where meets says (a quad)
  kScreenUseWhole = 2,       // any of the back buffer (a clear, a flip, closing, a drawing on its device context)
  kScreenUseOwnDrawing = 3,  // the open drawing takes the whole back buffer itself (its device context, a lock)
  kScreenUseHandOut = 4,     // the program gets the device, to draw with it whenever it likes
  kScreenUseBegin = 5,       // a scene or a recorded drawing begins: no pixel is touched yet
};

// The gate. kScreenUseDraw, kScreenUseWhole and kScreenUseBegin first end a
// drawing of ScreenDrawTarget that is still open (screen.h, "Inside a
// drawing"); the others leave it open (the caller is that drawing, or only
// takes the pointer). Then the waiting drawings go on the back buffer: for
// kScreenUseDraw those that meets(data, area) says the draw can touch, with
// all before them (meets 0: all); for kScreenUseBegin none; else all.
// kScreenUseHandOut also makes every later drawing go on the back buffer at
// its DrawingStop, until the screen closes.
void ScreenGate(int32_t use, int32_t (*meets)(const void* data, const RECT* area) = nullptr,
                const void* data = nullptr);

// The device for setting states and making resources (textures, surfaces);
// 0 while no screen is open. It must not draw on the back buffer: a draw
// takes the device from ScreenDeviceToDraw.
IDirect3DDevice9* ScreenSpriteDevice();
// The device for a draw on the back buffer, after the gate (kScreenUseDraw
// with meets and data); 0 while no screen is open.
IDirect3DDevice9* ScreenDeviceToDraw(int32_t (*meets)(const void* data, const RECT* area), const void* data);

// Sets the function ScreenClose and a failed ScreenOpenInWindow call first
// (0 for none).
void ScreenSetCloseHook(void (*hook)());
