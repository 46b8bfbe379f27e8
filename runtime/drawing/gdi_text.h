// GDI text shared by the GDI backends: lengths, measuring on a device
// context, the italic overhang and the font turned for rotated text.
//
// The rotated font is a cache the backend owns: one font made from the
// current font for the last angle, kept until the angle or the font changes.
//
// Start-up: none; GDI calls on the device context given.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/platform.h"

// Characters before the terminating 0, at most INT_MAX.
int32_t GdiTextLength(const wchar16* text);
// The text as GDI's wide characters (both are UTF-16 units).
inline const wchar_t* GdiTextWide(const wchar16* text) { return reinterpret_cast<const wchar_t*>(text); }

// Pixels that an italic font's glyphs reach past their advance (0 for upright
// fonts), measured on an "H" drawn with the font; dc keeps its own font.
int32_t GdiTextOverhang(HDC dc, HFONT font);

// The extent of the text in dc's font; 0 x 0 and false for null or empty
// text or when GDI fails.
bool GdiTextExtent(HDC dc, const wchar16* text, SIZE* size);
// The text's width in dc's font plus the font's overhang, or 0 as
// GdiTextExtent fails.
int32_t GdiTextWidth(HDC dc, const wchar16* text, int32_t overhang);
// The text's height in dc's font, or 0 as GdiTextExtent fails.
int32_t GdiTextHeight(HDC dc, const wchar16* text);

// The font for text turned by angle degrees anticlockwise: the cached
// *rotated_font when *rotated_angle is the angle reduced modulo 360 (sign
// kept), else a new one made from font (TrueType only, escapement and
// orientation in whole tenths) that replaces it. An angle of NaN or
// infinity gives 0 and leaves the cache as it is; so does a font that
// cannot be read, while a failed creation leaves the cache empty.
HFONT GdiTextRotatedFont(HFONT font, float angle, HFONT* rotated_font, float* rotated_angle);
// Deletes the cached rotated font, if any.
void GdiTextDeleteRotatedFont(HFONT* rotated_font);
