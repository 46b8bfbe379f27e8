// Windowed screen: a Direct3D 9 device presenting into a child window.
//
// ScreenOpenInWindow makes a "STATIC" container at a rectangle of the parent's
// client area, creates the device on it with a lockable back buffer of the
// given size (desktop format, copy swap effect, windowed, no depth buffer) and
// hooks the parent (WM_SIZE: resize the container, re-present) and the
// container (WM_PAINT: re-present). The parent is hooked once for its life and
// marked with the window property "qz_dxsize"; every hooked window keeps the
// procedure its hook forwards to in a property of its own, so a window that
// once held a screen keeps its own chain. Only one screen exists. A failed
// open's container stays until the next open destroys it.
//
// Each frame: ScreenClear, drawing (3D sprites between Sprite3DBegin, which
// begins the scene, and Sprite3DEnd; GDI through ScreenDrawTarget, which
// ends the scene first), ScreenFlip. ScreenFlip waits up to 32 ms for a lost device, resets one that
// can be reset, and otherwise marks the screen inactive: it then presents
// nothing until the screen is opened again. Closing the screen (and a failed
// open) first calls the close hook, which the sprite module sets to free every
// sprite, since their textures belong to the device.
//
// Every operation but ScreenOpenInWindow and ScreenClose returns at once (0)
// while no screen is open.
//
// Failures: a failed ScreenOpenInWindow, and a ScreenFlip that finds the
// device unusable, say why in RuntimeLastFailure (core/failure.h), naming
// the Direct3D call and its HRESULT.
//
// Inside a drawing: ScreenClear, ScreenFlip (a resize's too), ScreenBeginScene
// (Sprite3DBegin), a 3D sprite's display, ScreenClose and the next
// ScreenDrawTarget, called while a drawing of ScreenDrawTarget is open
// (between DrawingStart, or the target's creation, and DrawingStop), end that
// drawing first: what it drew so far goes on the back buffer, and its later
// operations do nothing and return 0 until DrawingStop, which frees it (a
// DrawingStart on it returns 0 and frees it). Then the call does what it
// does outside a drawing. This is the same whether or not the drawing is
// recorded, every time.
//
// Start-up: SpriteInit before ScreenOpenInWindow: it loads Direct3D 9, without
// which the open returns 0. The parent is a window (WindowInit, WindowOpen,
// WindowHandle); ScreenDrawTarget needs DrawingInit.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <cstdint>

#include "drawing/drawing_modes.h"
#include "drawing/gdi_backend.h"

// The open screen's device, or 0. Every 2D drawing finished so far is on the
// back buffer first, and from now until the screen closes no finished
// drawing waits after DrawingStop, so a program may keep the pointer and
// draw with the device itself at any time, in order with its 2D drawing.
IDirect3DDevice9* ScreenDevice();

// Flip modes: how ScreenFlip presents. 0 presents at once, without waiting;
// any other value waits for the display's vertical retrace, which paces the
// frame loop to the display's refresh rate.
constexpr int32_t kScreenFlipImmediate = 0;  // present without waiting
constexpr int32_t kScreenFlipOnRetrace = 2;  // wait for the retrace (as every non-zero mode does)

// The screen at (x, y) of the parent's client area, width x height pixels;
// auto_stretch non-zero makes it follow the parent's client size less the
// right and bottom offsets (ScreenResizeContainer); flip_mode is a flip mode
// above. 1 on success; 0 on failure, which frees all sprites. Needs
// SpriteInit first: it loads Direct3D 9, without which the open fails.
int32_t ScreenOpenInWindow(HWND parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t auto_stretch,
                           int32_t right_offset, int32_t bottom_offset, int32_t flip_mode);
// With auto-stretch: the container follows the parent's client size less the
// offsets; the back buffer keeps its size and is stretched when presented.
void ScreenResizeContainer();
// Clears the back buffer to a colour value (red in bits 0-7); the clear
// colour's alpha byte alternates 1, 0, 1, ... Returns Clear's result, 0
// without a device.
HRESULT ScreenClear(uint32_t color);
// 1, or 0 when the device was found unusable (the screen is then inactive).
int32_t ScreenFlip();
// A GDI drawing context on the back buffer for DrawingStart (a
// GdiDrawingContext), or 0; ends an open scene first.
//
// The drawing is recorded and done at DrawingStop on a copy of only the
// rectangle it touches, which the back buffer gets back (gdi_recording.h):
// the back buffer's device context would cost a copy of the whole surface
// each way after 3D drawing. On a 32-bit back buffer the pixels come out the
// same as on the whole back buffer's device context. On a 16-bit one what
// the 2D drawing writes is the same, and a 3D result elsewhere may be one
// level of its channel apart: the whole surface's device context rounds
// every 3D result to 16 bits at every drawing, a copy only those in its
// rectangle (a 16-bit device would round after every blend, which neither
// does). Drawing that needs the surface at once (point, grab image, fill
// area, buffer address, plot colour, ScreenDrawingDeviceContext) takes the
// whole device context at once, as does every drawing after
// ScreenSetRecordedDrawing(0). gdi_recording.h says what else a drawing does
// not record.
// DrawingStart's output is a device context only when the whole one was
// taken; otherwise it is merely non-zero.
//
// On an X8R8G8B8 back buffer a fill, and the program's own GDI calls on
// ScreenDrawingDeviceContext, follow the colours alone: the unused byte,
// which Wine's GDI would compare too, is cleared first.
//
// A finished drawing that holds no image may wait after DrawingStop, so that
// several share one copy: until the device is to draw where it lies (a 3D
// sprite's quad, tested by its triangles), or anything else touches the back
// buffer (ScreenClear,
// ScreenFlip, ScreenClose, a device context or lock of the whole back
// buffer, a drawing that cannot wait). Since the 3D drawing in between
// leaves its rectangle alone, the pixels are the same. Nothing waits once
// the program has the device from ScreenDevice.
DrawingContext* ScreenDrawTarget();
// 1 (the default): ScreenDrawTarget records its drawing; 0: it takes the back
// buffer's device context at once. Kept across opens.
void ScreenSetRecordedDrawing(int32_t on);
// The back buffer's device context of the current ScreenDrawTarget drawing,
// for GDI calls of the program's own (it then stops recording; on X8R8G8B8
// the unused byte of every pixel is cleared first); 0 without one.
HDC ScreenDrawingDeviceContext();
// Calls the close hook, ends the scene, releases the back buffer and the
// device, destroys the container and repaints the parent; nothing while no
// screen is open.
void ScreenClose();
// 1 when a scene is open afterwards.
int32_t ScreenBeginScene();
// Ends an open scene; nothing otherwise.
void ScreenEndScene();
// Colour and alpha from texture argument 1, hardware vertex processing, point
// sampling, no multisample antialiasing.
void ScreenSetup2DStates();

// The parent's hook: on WM_SIZE of the open screen's parent, resizes the
// container and flips; then the window's own previous procedure.
LRESULT CALLBACK ScreenParentProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The container's hook: on WM_PAINT, while a screen is open, validates the
// window and flips; other messages go to the container's previous procedure.
LRESULT CALLBACK ScreenContainerProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
