// Alpha images: drawing 32-bit bitmaps with their alpha channel through
// AlphaBlend of msimg32.dll, which AlphaImageInit loads at run time.
//
// When the library or its AlphaBlend is missing (or after AlphaImageEnd):
// AlphaImageHasAlpha answers 0, AlphaImagePremultiply gives 0,
// AlphaImageBlend draws nothing and returns 0, and AlphaImageBlendConstant
// copies with BitBlt at full strength.
//
// For the drawing operations a width or height of 0 means the bitmap's own
// size. A memory device context passed in holds the bitmap during the call
// and gets its previous bitmap back; a null one makes the call use its own.
//
// Start-up: AlphaImageInit; nothing before it. RuntimeHeapCreate for the pixel
// copies.
#pragma once

#include <windows.h>

#include <cstdint>

// Start-up: loads msimg32.dll and looks up AlphaBlend; does nothing once the
// library is loaded.
void AlphaImageInit();
// Unloads msimg32.dll; the operations then behave as without AlphaBlend.
void AlphaImageEnd();
// 1 when AlphaBlend can be used.
int32_t AlphaImageAvailable();

// 1 for a 32-bit DIB section (its pixels are not examined) or a 32-bit
// device-dependent bitmap with some non-zero alpha byte; else 0.
int32_t AlphaImageHasAlpha(HBITMAP bitmap);
// 32-bit pixels of a bitmap: a DIB section's own memory (*owned = 0, rows in
// its own order) or a top-down copy from the runtime heap (*owned = 1, the
// caller frees it with MemoryFree). 0 on failure.
uint32_t* AlphaImagePixels(HBITMAP bitmap, int32_t* owned);
// A bottom-up 32-bit DIB section copy of the bitmap with B, G, R multiplied
// by A (>> 8, truncating) where A < 255. Free it with AlphaImageFreeCopy.
HBITMAP AlphaImagePremultiply(HBITMAP bitmap, HDC memory_dc);
// Deletes a copy AlphaImagePremultiply made, also one made before
// AlphaImageEnd. A null copy does nothing.
void AlphaImageFreeCopy(HBITMAP copy);
// Blends a premultiplied bitmap with its per-pixel alpha and a constant
// opacity 0-255. 0 when nothing could be drawn.
int32_t AlphaImageBlend(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, HBITMAP bitmap, HDC memory_dc,
                        int32_t opacity);
// Blends a bitmap with a constant opacity only.
void AlphaImageBlendConstant(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, HBITMAP bitmap, HDC memory_dc,
                             int32_t opacity);
