/*
 * Measures UTF-16 text with GDI on the caller's device context and keeps a one-entry cache of a
 * rotated font. Width and height both go through GdiTextExtent, so null text, empty text and a
 * failed GDI call all come out as 0. The cached font and its angle live in the caller's variables,
 * and the font variable must start out null because the first request already reads it.
 */
#include "drawing/gdi_text.h"

#include <climits>
#include <cmath>

int32_t GdiTextLength(const wchar16* text) {
  int32_t length = 0;
  while (length < INT_MAX && text[length]) ++length;
  return length;
}

int32_t GdiTextOverhang(HDC dc, HFONT font) {
  HGDIOBJ previous_font = SelectObject(dc, font);
  TEXTMETRICW metrics = {};
  SIZE size = {};
  // The chain stops at the first failure, so an upright font or a failed query leaves the overhang
  // at 0 without making a bitmap.
  bool italic = GetTextMetricsW(dc, &metrics) && metrics.tmItalic && GetTextExtentPoint32W(dc, L"H", 1, &size) &&
                size.cx > 0 && size.cy > 0;
  int32_t overhang = 0;
  if (italic) {
    // Draw "H" white on black in a box twice its advance; the last lit column
    // tells how far the slanted glyph reaches.
    HDC measure = CreateCompatibleDC(dc);
    // Made from dc, not from measure: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would be monochrome too.
    HBITMAP bitmap = measure ? CreateCompatibleBitmap(dc, 2 * size.cx, 2 * size.cy) : nullptr;
    if (bitmap) {
      HGDIOBJ previous_bitmap = SelectObject(measure, bitmap);
      HGDIOBJ previous_measure_font = SelectObject(measure, font);
      RECT all = {0, 0, 2 * size.cx, 2 * size.cy};
      FillRect(measure, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      SetTextColor(measure, RGB(255, 255, 255));
      SetBkColor(measure, RGB(0, 0, 0));
      SetBkMode(measure, OPAQUE);
      SetTextAlign(measure, TA_LEFT);
      TextOutW(measure, 0, 0, L"H", 1);
      for (int32_t column = 2 * size.cx - 1; column >= 0 && !overhang; --column) {
        for (int32_t row = 0; row < size.cy; ++row) {
          COLORREF pixel = GetPixel(measure, column, row);
          if (pixel != CLR_INVALID && (pixel & 0xFFFFFF)) {
            // With an advance of 10 the box is 20 wide; a last lit column of 11 gives 11 - 10 + 2
            // = 3.
            overhang = column - size.cx + 2;
            break;
          }
        }
      }
      // The old objects go back first, since a bitmap still selected into a DC cannot be deleted.
      SelectObject(measure, previous_measure_font);
      SelectObject(measure, previous_bitmap);
      DeleteObject(bitmap);
    }
    if (measure) DeleteDC(measure);
  }
  SelectObject(dc, previous_font);
  return overhang;
}

bool GdiTextExtent(HDC dc, const wchar16* text, SIZE* size) {
  *size = {};
  if (!text || !text[0]) return false;
  if (GetTextExtentPoint32W(dc, GdiTextWide(text), GdiTextLength(text), size)) return true;
  *size = {};
  return false;
}

int32_t GdiTextWidth(HDC dc, const wchar16* text, int32_t overhang) {
  SIZE size;
  return GdiTextExtent(dc, text, &size) ? size.cx + overhang : 0;
}

int32_t GdiTextHeight(HDC dc, const wchar16* text) {
  SIZE size;
  return GdiTextExtent(dc, text, &size) ? size.cy : 0;
}

HFONT GdiTextRotatedFont(HFONT font, float angle, HFONT* rotated_font, float* rotated_angle) {
  // fmod of NaN or infinity is NaN: reject those before reducing.
  if (!std::isfinite(angle)) return nullptr;
  float reduced = std::fmod(angle, 360.0f);
  // Only the angle is compared, so the owner must delete the cached font when the base font
  // changes. The sign counts: -450 reduces to -90, which does not match a cached 270.
  if (*rotated_font && *rotated_angle == reduced) return *rotated_font;
  LOGFONTW description = {};
  if (!font || GetObjectW(font, sizeof description, &description) != static_cast<int>(sizeof description)) {
    return nullptr;
  }
  // Tenths of the exact reduced angle, truncated.
  auto tenths = static_cast<LONG>(static_cast<double>(reduced) * 10.0);
  description.lfEscapement = tenths;
  description.lfOrientation = tenths;
  description.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  // The old font goes only after the base font was read. Handles returned earlier end here, so
  // they must not be in use any more.
  GdiTextDeleteRotatedFont(rotated_font);
  *rotated_font = CreateFontIndirectW(&description);
  if (*rotated_font) *rotated_angle = reduced;
  return *rotated_font;
}

void GdiTextDeleteRotatedFont(HFONT* rotated_font) {
  if (*rotated_font) DeleteObject(*rotated_font);
  *rotated_font = nullptr;
}
