// The screen's recorded drawing: region copies of the back buffer that a
// drawing is drawn on, and finished drawings that wait to be drawn
// together. The screen's own (through ScreenGate, screen_state.h); not
// installed.
//
// A drawing of ScreenDrawTarget is recorded (drawing/gdi_recording.h) and at
// DrawingStop drawn on a render target holding a copy of the rectangle it
// touches, which then goes back into the back buffer. A finished drawing
// that holds no image copy may instead wait, so that the labels of a row
// share one copy.
//
// Start-up: none; the screen calls ScreenRegionsRelease before its device
// is reset or released.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <cstdint>

#include "drawing/gdi_backend.h"
#include "drawing/gdi_recording.h"

// Region copies kept for recorded drawing.
constexpr int32_t kScreenRegionTargets = 4;
// Finished drawings that wait at most, to be drawn together.
constexpr int32_t kScreenKeptDrawings = 64;
// Drawings that wait go into one copy of their joint rectangle while it has
// at most this many pixels more than their own rectangles together: a copy's
// fixed cost (two StretchRect calls and a device context) is about that of
// moving so many pixels.
constexpr int64_t kScreenJointRegionSlack = 48 * 1024;

// A render target of the back buffer's format that recorded drawing copies a
// rectangle of the back buffer into; default pool, so given back before Reset.
struct ScreenRegionTarget {
  IDirect3DSurface9* surface;  // a held reference, or 0
  int32_t width;               // its size: powers of two, at most the back buffer's
  int32_t height;              // likewise
  uint32_t last_use;           // the region count when it was last used; the oldest is replaced
};

// The regions' state; zero-filled before the first screen.
//
// The invariant: the back buffer holds every drawing finished so far except
// kept[0, kept_count), which are drawn in that order before anything that
// reads or writes the back buffer where one of them lies, and which lie
// where nothing was drawn since they finished (the gate sees to it).
struct ScreenRegionsState {
  ScreenRegionTarget regions[kScreenRegionTargets];  // the copies, made as needed
  IDirect3DSurface9* region_open;                    // the region target whose device context is out, or 0
  uint32_t region_count;                             // regions drawn, for last_use
  GdiRecordingDrawing* kept[kScreenKeptDrawings];    // finished drawings not drawn yet, oldest first
  int32_t kept_count;                                // entries in kept
  int32_t no_waiting;                                // 1: a finished drawing is drawn at DrawingStop
  uint32_t kept_regions;                             // region copies that drew kept drawings, for tests
  uint32_t kept_waits;                               // device draws kept drawings waited through, for tests
};

// The module's state; never null.
ScreenRegionsState* ScreenRegionsStateGet();

// A recording context on the back buffer (current for the thread at once)
// for the screen to fill in as after GdiBackendPrepare; 0 when memory runs
// out.
GdiDrawingContext* ScreenRegionsPrepare();

// Draws the waiting drawings, in order, when meets(data, area) says that the
// coming draw can touch one of their rectangles (meets 0: always); else they
// go on waiting.
void ScreenRegionsDrawWaiting(int32_t (*meets)(const void* data, const RECT* area), const void* data);

// Gives the region targets back (before the device is reset or released).
void ScreenRegionsRelease();
