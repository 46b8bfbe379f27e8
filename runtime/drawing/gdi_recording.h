// Recorded GDI drawing: the GDI backend's operations kept from DrawingStart
// to DrawingStop and drawn at DrawingStop on a copy of only the rectangle they
// touch.
//
// Taking a Direct3D surface's device context costs a copy of the whole
// surface each way once 3D drawing came between (the screen's back buffer:
// 3 MB read back, 3 MB sent again, for a label of a few hundred pixels). A
// target that can hand out a device context for a part of itself prepares its
// context with GdiRecordingPrepare instead of GdiBackendPrepare. Drawing then
// goes as follows:
//
//  1. Every operation is recorded with the colours the backend has at that
//     moment, and a rectangle that surely holds what it draws (text measured
//     with its own font, overhang and rotation included; pen widths; image
//     sizes) grows the drawing's bounds, clipped to the target. What an
//     operation reads from the program's objects is fixed when it is
//     recorded: an image is copied (its format, colour table and pixels), a
//     font is copied from its LOGFONT, so that changing or deleting either
//     afterwards changes nothing that was drawn before.
//  2. DrawingStop asks the target's open_region callback for a device context
//     whose logical coordinates are the target's and which holds a copy of the
//     bounds, draws the recorded operations there in their order through the
//     GDI backend's own slots, and hands it back through close_region, which
//     writes the rectangle back into the target.
//  3. An operation that needs the target's pixels or device context at once
//     (point, grab image, fill area, buffer address, plot colour,
//     GdiRecordingDeviceContext), a bound that cannot be known, a failed
//     region (refused by the target, or after a lost device), an object that
//     cannot be copied and a recording past its limits all end the
//     recording: the target's whole device context is taken through the
//     acquire callback, everything recorded so far is drawn on it in order,
//     and the rest of the drawing goes straight to it, exactly as a context
//     of GdiBackendPrepare would.
//
//  4. A target with a keep callback may also take a finished drawing to draw
//     later (GdiRecordingDrawKept), together with others, as long as what it
//     does meanwhile leaves the drawing's bounds alone. A kept drawing is a
//     record of its own holding only what its replay needs (the operations,
//     their texts and object copies, the backend's slots). Drawings that
//     hold image copies are drawn at DrawingStop instead, so that no more
//     than one drawing's copies are alive at a time; font copies are small
//     and may wait.
//
// What is drawn is the same either way, pixel for pixel; only the cost
// differs. Values an operation returns at once are measured on a memory
// device context with a bitmap of the target's pixel format, in the same
// font, the way the backend gets them: the x after a text is where GDI's
// current position ends after drawing it there (shaping, bidirectional
// reordering and the font's own escapement included), text widths and
// heights as the backend measures them.
//
// Text in a font with an escapement or orientation of its own, or a
// vertical ("@") face, runs in another direction than rightwards from (x, y):
// its bounds are a square round (x, y) that holds the text turned any way,
// as for the rotated text slot.
//
// While recording, DrawingStart's output is the context's address, not a
// device context: a program that draws with GDI calls of its own takes the
// device context from GdiRecordingDeviceContext.
//
// The module is the screen's, not installed: the recording context's layout
// is its own (opaque to every other module).
//
// Limits: 65,536 operations, 1,048,576 text characters, 256 copied objects
// and 64 MiB of copied image pixels a drawing; past any of them, or when
// memory or GDI objects run out, the drawing ends its recording as in 3.
#pragma once

#include <windows.h>

#include <cstdint>

#include "drawing/drawing.h"
#include "drawing/gdi_backend.h"

// A finished drawing kept to be drawn later; its module's own.
struct GdiRecordingDrawing;

constexpr int32_t kGdiRecordingMaxOperations = 65536;              // the most operations one drawing records
constexpr int32_t kGdiRecordingMaxTextUnits = 1 << 20;             // the most text characters one drawing records
constexpr int32_t kGdiRecordingMaxObjects = 256;                   // the most image and font copies one drawing holds
constexpr int64_t kGdiRecordingMaxImageBytes = int64_t{64} << 20;  // the most copied image bytes one drawing holds

// The callbacks of a recording target. open_region gives a device context
// holding a copy of the target's pixels in area (inside the target, not
// empty, as GdiRecordingCopyArea makes it), whose logical coordinates are the
// target's and which draws nowhere outside area, or 0 when the target cannot
// give one. close_region gives that device context back and writes area back
// into the target; it returns 1 on success and 0 when the target is left
// unchanged. keep, when present, takes a finished drawing and returns 1: it
// then owns it and later draws it with GdiRecordingDrawKept and frees it with
// GdiRecordingFreeKept. It returns 0 to have the drawing drawn at once, as
// without keep.
struct GdiRecordingTarget {
  HDC (*open_region)(const RECT* area);               // a copy of area to draw on, or 0
  int32_t (*close_region)(HDC dc, const RECT* area);  // area written back: 1, else 0
  int32_t (*keep)(GdiRecordingDrawing* kept);         // taken to draw later: 1, else 0
};

// A recording context on target, current for the thread at once, with the
// GDI backend's target fields for the caller to fill as after
// GdiBackendPrepare (the acquire and lock callbacks, the size, the format;
// device_context stays 0); 0 when memory runs out.
GdiDrawingContext* GdiRecordingPrepare(const GdiRecordingTarget* target);

// Ends the recording of c, a context of GdiRecordingPrepare, as an operation
// that needs the device context does, and returns the target's whole device
// context; 0 when there is none or c is 0. A context that no longer records
// just returns its device context.
HDC GdiRecordingDeviceContext(DrawingContext* c);

// The rectangle a drawing of these bounds is drawn on: the bounds with their
// top-left corner moved to multiples of 8 (the reason is beside the code).
// Every copy of a recording target is of such a rectangle.
RECT GdiRecordingCopyArea(const RECT& bounds);

// What a kept drawing draws in, in the target's coordinates.
RECT GdiRecordingKeptBounds(const GdiRecordingDrawing* kept);

// Draws a kept drawing from start to stop on dc, a device context whose
// logical coordinates are the target's and which holds at least the kept
// drawing's bounds; dc's state (modes, colours, objects, position) is as
// before afterwards, so several drawings can share it.
void GdiRecordingDrawKept(GdiRecordingDrawing* kept, HDC dc);

// Frees a kept drawing; 0 is ignored.
void GdiRecordingFreeKept(GdiRecordingDrawing* kept);
