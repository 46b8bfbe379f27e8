#include "drawing/gdi_backend.h"

#include <climits>
#include <cmath>

#include "image/alpha_image.h"
#include "image/image.h"

typedef GdiDrawingContext Gdi;

static Gdi* AsGdi(DrawingContext* c) { return reinterpret_cast<Gdi*>(c); }
static const wchar_t* Wide(const wchar16* text) { return reinterpret_cast<const wchar_t*>(text); }

// a + b clamped to the 32-bit range, for rectangle corners of any size.
static int32_t Add(int32_t a, int64_t b) {
  int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > INT_MAX) return INT_MAX;
  if (sum < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(sum);
}

static int TextLength(const wchar16* text) {
  int n = 0;
  while (n < INT_MAX && text[n]) n++;
  return n;
}

static void FrontColorSlot(DrawingContext* dc, uint32_t color);
static void ModeSlot(DrawingContext* dc, int32_t mode);

// Takes the device context back after a pixel lock gave it up, with the
// drawing state it had.
static void GdiEnsureDc(Gdi* c) {
  if (c->target_kind != kGdiTargetSurface || c->device_context_state != -1) return;
  c->device_context_state = 1;
  c->device_context = c->acquire ? c->acquire(c) : nullptr;
  HDC dc = c->device_context;
  SetTextColor(dc, c->common.last_front_color);
  SetTextAlign(dc, TA_UPDATECP);
  SetBkColor(dc, c->common.last_back_color);
  if (c->mode_flags)
    ModeSlot(&c->common, c->mode_flags);
  else if (c->brush)
    SelectObject(dc, c->brush);
  if (c->pen) SelectObject(dc, c->pen);
  if (c->font) SelectObject(dc, c->font);
}

static Gdi* Guarded(DrawingContext* dc) {
  Gdi* c = AsGdi(dc);
  GdiEnsureDc(c);
  return c;
}

// --- colours and mode ------------------------------------------------------

static void BackColorSlot(DrawingContext* dc, uint32_t color) { SetBkColor(Guarded(dc)->device_context, color); }

static void FrontColorSlot(DrawingContext* dc, uint32_t color) {
  Gdi* c = Guarded(dc);
  HDC hdc = c->device_context;
  // A failed creation keeps the previous brush or pen selected and owned.
  if (!(c->mode_flags & 4)) {
    if (HBRUSH brush = CreateSolidBrush(color)) {
      SelectObject(hdc, brush);
      if (c->brush) DeleteObject(c->brush);
      c->brush = brush;
    }
  }
  if (HPEN pen = CreatePen(PS_SOLID, 0, color)) {
    SelectObject(hdc, pen);
    if (c->pen) DeleteObject(c->pen);
    c->pen = pen;
  }
  SetTextColor(hdc, color);
}

static void ModeSlot(DrawingContext* dc, int32_t mode) {
  Gdi* c = Guarded(dc);
  HDC hdc = c->device_context;
  c->mode_flags = mode;
  SetROP2(hdc, (mode & 2) ? R2_NOT : R2_COPYPEN);
  if (mode & 4)
    SelectObject(hdc, GetStockObject(NULL_BRUSH));
  else if (c->brush)
    SelectObject(hdc, c->brush);
  SetBkMode(hdc, (mode & 1) ? TRANSPARENT : OPAQUE);
  FrontColorSlot(dc, c->common.last_front_color);
}

// --- shapes ------------------------------------------------------------------

static void BoxSlot(DrawingContext* dc, int32_t x, int32_t y, int32_t width, int32_t height) {
  Gdi* c = Guarded(dc);
  // A size of +-1 in both directions is one pixel, on the side the sign points to.
  if ((width == 1 || width == -1) && (height == 1 || height == -1)) {
    SetPixelV(c->device_context, width < 0 ? x - 1 : x, height < 0 ? y - 1 : y, c->common.last_front_color);
    return;
  }
  Rectangle(c->device_context, x, y, Add(x, width), Add(y, height));
}

static void RoundedBoxSlot(DrawingContext* dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t rx,
                           int32_t ry) {
  Gdi* c = Guarded(dc);
  RoundRect(c->device_context, x, y, Add(x, width), Add(y, height), Add(0, 2 * static_cast<int64_t>(rx)),
            Add(0, 2 * static_cast<int64_t>(ry)));
}

static void EllipseSlot(DrawingContext* dc, int32_t x, int32_t y, int32_t rx, int32_t ry) {
  Gdi* c = Guarded(dc);
  Ellipse(c->device_context, Add(x, -static_cast<int64_t>(rx)), Add(y, -static_cast<int64_t>(ry)),
          Add(x, static_cast<int64_t>(rx) + 1), Add(y, static_cast<int64_t>(ry) + 1));
}

static void CircleSlot(DrawingContext* dc, int32_t x, int32_t y, int32_t radius) {
  if (radius == 1) {
    Gdi* c = Guarded(dc);
    Rectangle(c->device_context, x, y, Add(x, 1), Add(y, 1));
    return;
  }
  EllipseSlot(dc, x, y, radius, radius);
}

static void LineSlot(DrawingContext* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Gdi* c = Guarded(dc);
  MoveToEx(c->device_context, x1, y1, nullptr);
  LineTo(c->device_context, x2, y2);
  SetPixelV(c->device_context, x2, y2, c->common.last_front_color);  // LineTo leaves the end point out
}

static void FillAreaSlot(DrawingContext* dc, int32_t x, int32_t y, int32_t border_color) {
  Gdi* c = Guarded(dc);
  HDC hdc = c->device_context;
  // An outlined mode still fills: switch to filling with a brush of our own.
  int32_t outlined_mode = c->mode_flags;
  bool outlined = (outlined_mode & 4) != 0;
  HBRUSH temporary = nullptr;
  HGDIOBJ replaced = nullptr;
  if (outlined) {
    ModeSlot(dc, outlined_mode & ~4);
    temporary = CreateSolidBrush(c->common.last_front_color);
    if (temporary) replaced = SelectObject(hdc, temporary);
  }
  if (border_color == -1)
    ExtFloodFill(hdc, x, y, GetPixel(hdc, x, y), FLOODFILLSURFACE);
  else
    ExtFloodFill(hdc, x, y, static_cast<COLORREF>(border_color), FLOODFILLBORDER);
  if (outlined) {
    if (replaced) SelectObject(hdc, replaced);
    if (temporary) DeleteObject(temporary);
    ModeSlot(dc, outlined_mode);
  }
}

// --- pixels ------------------------------------------------------------------

static void PlotSlot(DrawingContext* dc, int32_t x, int32_t y) {
  Gdi* c = Guarded(dc);
  SetPixelV(c->device_context, x, y, c->common.last_front_color);
}

static uint32_t PointSlot(DrawingContext* dc, int32_t x, int32_t y) {
  Gdi* c = Guarded(dc);
  return GetPixel(c->device_context, x, y);
}

// Gives the device context up and locks the surface; the guard takes it back.
static uint8_t* BufferAddressSlot(DrawingContext* dc) {
  Gdi* c = AsGdi(dc);
  if (c->device_context_state == 1 && c->lock) {
    c->lock(c, &c->locked_pitch);
    c->device_context_state = -1;
  }
  return c->locked_pixels;
}

static int32_t BufferPitchSlot(DrawingContext* dc) { return AsGdi(dc)->locked_pitch; }
static int32_t BufferFormatSlot(DrawingContext* dc) { return AsGdi(dc)->pixel_format; }

static int32_t BytesPerPixel(int32_t format) {
  switch (format) {
    case 1:
      return 1;
    case 2:
    case 4:
      return 2;
    case 0x40:
      return 4;
    default:
      return 0;
  }
}

static void PlotColorSlot(DrawingContext* dc, int32_t x, int32_t y, uint32_t color) {
  Gdi* c = AsGdi(dc);
  int32_t bytes = BytesPerPixel(c->pixel_format);
  if (!bytes) {
    Guarded(dc);
    SetPixelV(c->device_context, x, y, color);
    return;
  }
  uint8_t* pixels = BufferAddressSlot(dc);
  // Pixels outside the target are not written.
  if (!pixels || x < 0 || y < 0 || x >= c->common.width || y >= c->common.height) return;
  uint8_t* p = pixels + static_cast<int64_t>(y) * c->locked_pitch + static_cast<int64_t>(x) * bytes;
  uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  switch (c->pixel_format) {
    case 1:
      *p = static_cast<uint8_t>(color);
      break;
    case 2:
      *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
      break;
    case 4:
      *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
      break;
    default:
      *reinterpret_cast<uint32_t*>(p) = 0xFF000000u | r << 16 | g << 8 | b;
      break;
  }
}

// --- images ------------------------------------------------------------------

static void ScaledImageSlot(DrawingContext* dc, intptr_t image, int32_t x, int32_t y, int32_t width, int32_t height) {
  Gdi* c = Guarded(dc);
  HDC memory = CreateCompatibleDC(c->device_context);
  if (!memory) return;
  BITMAP info;
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(image);
  if (GetObjectW(bitmap, sizeof info, &info) == sizeof info) {
    DWORD rop = (c->mode_flags & 2) ? SRCINVERT : SRCCOPY;
    if (!width || !height) {
      width = info.bmWidth;
      height = info.bmHeight;
    }
    if (HGDIOBJ previous = SelectObject(memory, bitmap)) {
      if (width == info.bmWidth && height == info.bmHeight) {
        BitBlt(c->device_context, x, y, width, height, memory, 0, 0, rop);
      } else {
        SetStretchBltMode(c->device_context, HALFTONE);
        StretchBlt(c->device_context, x, y, width, height, memory, 0, 0, info.bmWidth, info.bmHeight, rop);
      }
      SelectObject(memory, previous);
    }
  }
  DeleteDC(memory);
}

static void ImageSlot(DrawingContext* dc, intptr_t image, int32_t x, int32_t y) {
  ScaledImageSlot(dc, image, x, y, 0, 0);
}

// Blends with the image's own alpha when it has one, else copies it or blends
// it at the constant opacity.
static void AlphaImageSlot(DrawingContext* dc, intptr_t image, int32_t x, int32_t y, int32_t opacity) {
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(image);
  if (!bitmap) return;
  Gdi* c = Guarded(dc);
  HDC hdc = c->device_context;
  HDC memory = CreateCompatibleDC(hdc);
  if (!memory) return;
  HBITMAP copy = AlphaImageHasAlpha(bitmap) ? AlphaImagePremultiply(bitmap, memory) : nullptr;
  if (copy) {
    AlphaImageBlend(hdc, x, y, 0, 0, copy, memory, opacity);
    AlphaImageFreeCopy(copy);
  } else if (opacity == 255) {
    BITMAP info;
    if (GetObjectW(bitmap, sizeof info, &info) == sizeof info) {
      if (HGDIOBJ previous = SelectObject(memory, bitmap)) {
        BitBlt(hdc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
      }
    }
  } else if (opacity) {
    AlphaImageBlendConstant(hdc, x, y, 0, 0, bitmap, memory, opacity);
  }
  DeleteDC(memory);
}

// Copies an area of the target into a new image under the number.
static intptr_t GrabImageSlot(DrawingContext* dc, intptr_t image, int32_t x, int32_t y, int32_t width, int32_t height) {
  Gdi* c = Guarded(dc);
  int32_t depth = c->common.depth;
  if (depth == 32 && c->grab_as_24_bit) depth = 24;
  if (width < 1 || height < 1 || width > kImageMaxSide || height > kImageMaxSide) return 0;
  HBITMAP bitmap = ImageCreateBitmap(width, height, depth);
  if (!bitmap) return 0;
  HDC memory = CreateCompatibleDC(c->device_context);
  HGDIOBJ previous = memory ? SelectObject(memory, bitmap) : nullptr;
  BOOL copied = previous && BitBlt(memory, 0, 0, width, height, c->device_context, x, y, SRCCOPY);
  if (previous) SelectObject(memory, previous);
  if (memory) DeleteDC(memory);
  if (!copied) {
    DeleteObject(bitmap);
    return 0;
  }
  return ImageAttachBitmap(image, bitmap);
}

// --- text --------------------------------------------------------------------

static int32_t TextSlot(DrawingContext* dc, int32_t x, int32_t y, const wchar16* text) {
  Gdi* c = Guarded(dc);
  HDC hdc = c->device_context;
  MoveToEx(hdc, x, y, nullptr);
  if (text && text[0]) TextOutW(hdc, 0, 0, Wide(text), TextLength(text));
  // The current position has advanced past the text; read it and reset it.
  POINT reached = {x, y};
  MoveToEx(hdc, 0, 0, &reached);
  return reached.x;
}

int32_t GdiTextOverhang(HDC dc, HFONT font) {
  HGDIOBJ previous_font = SelectObject(dc, font);
  TEXTMETRICW metrics = {};
  SIZE size = {};
  bool italic = GetTextMetricsW(dc, &metrics) && metrics.tmItalic && GetTextExtentPoint32W(dc, L"H", 1, &size) &&
                size.cx > 0 && size.cy > 0;
  int32_t overhang = 0;
  if (italic) {
    // Draw "H" white on black in a box twice its advance; the last lit column
    // tells how far the slanted glyph reaches.
    HDC measure = CreateCompatibleDC(dc);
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
            overhang = column - size.cx + 2;
            break;
          }
        }
      }
      SelectObject(measure, previous_measure_font);
      SelectObject(measure, previous_bitmap);
      DeleteObject(bitmap);
    }
    if (measure) DeleteDC(measure);
  }
  SelectObject(dc, previous_font);
  return overhang;
}

static void FontSlot(DrawingContext* dc, intptr_t font) {
  Gdi* c = Guarded(dc);
  HFONT handle = font == -1 ? static_cast<HFONT>(GetStockObject(SYSTEM_FONT)) : reinterpret_cast<HFONT>(font);
  SelectObject(c->device_context, handle);
  c->font = handle;
  c->text_overhang = GdiTextOverhang(c->device_context, handle);
  if (c->rotated_font) {
    DeleteObject(c->rotated_font);
    c->rotated_font = nullptr;
  }
}

static void RotatedTextSlot(DrawingContext* dc, int32_t x, int32_t y, const wchar16* text, float angle) {
  if (!text || !text[0]) return;
  double degrees = std::fmod(static_cast<double>(angle), 360.0);
  if (!std::isfinite(degrees)) return;
  Gdi* c = Guarded(dc);
  HDC hdc = c->device_context;
  float reduced = static_cast<float>(degrees);
  if (!c->rotated_font || c->rotated_font_angle != reduced) {
    LOGFONTW description;
    if (GetObjectW(c->font, sizeof description, &description) != sizeof description) return;
    description.lfEscapement = description.lfOrientation = static_cast<LONG>(degrees * 10);
    description.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    if (c->rotated_font) DeleteObject(c->rotated_font);
    c->rotated_font = CreateFontIndirectW(&description);
    if (!c->rotated_font) return;
    c->rotated_font_angle = reduced;
  }
  SelectObject(hdc, c->rotated_font);
  MoveToEx(hdc, x, y, nullptr);
  SetBkMode(hdc, TRANSPARENT);
  TextOutW(hdc, 0, 0, Wide(text), TextLength(text));
  if (!(c->mode_flags & 1)) SetBkMode(hdc, OPAQUE);
  SelectObject(hdc, c->font);
}

static int32_t TextWidthSlot(DrawingContext* dc, const wchar16* text) {
  if (!text || !text[0]) return 0;
  Gdi* c = Guarded(dc);
  SIZE size = {0, 0};
  GetTextExtentPoint32W(c->device_context, Wide(text), TextLength(text), &size);
  return size.cx + c->text_overhang;
}

static int32_t TextHeightSlot(DrawingContext* dc, const wchar16* text) {
  if (!text || !text[0]) return 0;
  Gdi* c = Guarded(dc);
  SIZE size = {0, 0};
  GetTextExtentPoint32W(c->device_context, Wide(text), TextLength(text), &size);
  return size.cy;
}

// --- start and stop ------------------------------------------------------------

static intptr_t StartSlot(DrawingContext* dc) {
  Gdi* c = AsGdi(dc);
  HDC hdc = c->device_context;
  if (!hdc) return 0;
  c->start_brush = CreateSolidBrush(0);
  c->start_pen = CreatePen(PS_SOLID, 0, 0);
  c->mode_flags = 0;
  c->device_context_state = 1;
  SetTextAlign(hdc, TA_UPDATECP);
  if (c->start_brush) c->saved_brush = SelectObject(hdc, c->start_brush);
  if (c->start_pen) c->saved_pen = SelectObject(hdc, c->start_pen);
  c->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  c->brush = CreateSolidBrush(0);
  return reinterpret_cast<intptr_t>(hdc);
}

// Gives the device context its own brush and pen back and deletes ours.
static void StopSlot(DrawingContext* dc) {
  Gdi* c = AsGdi(dc);
  HDC hdc = c->device_context;
  if (hdc && c->saved_brush) SelectObject(hdc, c->saved_brush);
  if (hdc && c->saved_pen) SelectObject(hdc, c->saved_pen);
  if (c->brush) DeleteObject(c->brush);
  if (c->pen) DeleteObject(c->pen);
  if (c->rotated_font) DeleteObject(c->rotated_font);
  if (c->start_brush) DeleteObject(c->start_brush);
  if (c->start_pen) DeleteObject(c->start_pen);
  c->brush = nullptr;
  c->pen = nullptr;
  c->rotated_font = nullptr;
  c->start_brush = nullptr;
  c->start_pen = nullptr;
}

GdiDrawingContext* GdiBackendPrepare() {
  Gdi* c = reinterpret_cast<Gdi*>(DrawingContextAllocate(static_cast<int32_t>(sizeof(Gdi))));
  if (!c) return nullptr;
  DrawingContext* d = &c->common;
  d->back_color = BackColorSlot;
  d->box = BoxSlot;
  d->rounded_box = RoundedBoxSlot;
  d->circle = CircleSlot;
  d->font = FontSlot;
  d->buffer_address = BufferAddressSlot;
  d->buffer_pitch = BufferPitchSlot;
  d->buffer_format = BufferFormatSlot;
  d->mode = ModeSlot;
  d->image = ImageSlot;
  d->scaled_image = ScaledImageSlot;
  d->alpha_image = AlphaImageSlot;
  d->text = TextSlot;
  d->rotated_text = RotatedTextSlot;
  d->ellipse = EllipseSlot;
  d->fill_area = FillAreaSlot;
  d->front_color = FrontColorSlot;
  d->grab_image = GrabImageSlot;
  d->line = LineSlot;
  d->plot = PlotSlot;
  d->plot_color = PlotColorSlot;
  d->point = PointSlot;
  d->start = StartSlot;
  d->stop = StopSlot;
  d->text_height = TextHeightSlot;
  d->text_width = TextWidthSlot;
  d->backend_kind = kDrawingBackendGdi;
  d->supported_modes = 7;
  return c;
}
