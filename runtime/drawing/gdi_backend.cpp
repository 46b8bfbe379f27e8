/*
 * Carries out drawing operations as GDI calls and installs them as function pointers in a
 * context's slot table. A slot casts the shared DrawingContext to the GDI record that begins with
 * it, and slots that draw through GDI first pass Guarded, which takes back a device context given
 * up for a pixel lock. Direct pixel access goes the other way: it locks the surface and leaves it
 * locked until a guarded slot runs. Brush, pen, font and mode are kept in the record as well as in
 * the device context, so they can be selected again after that round trip. The start and stop
 * slots bracket the drawing, creating and deleting the GDI objects it uses.
 */
#include "drawing/gdi_backend.h"

#include <climits>

#include "drawing/drawing_modes.h"
#include "drawing/gdi_text.h"
#include "image/alpha_image.h"
#include "image/image.h"

static GdiDrawingContext* AsGdi(DrawingContext* c) { return reinterpret_cast<GdiDrawingContext*>(c); }

// a + b clamped to the 32-bit range, for rectangle corners of any size.
static int32_t Add(int32_t a, int64_t b) {
  // The sum is formed in 64 bits, so it cannot wrap before the tests: 2147483600 + 100 gives
  // 2147483700 and is returned as INT_MAX, 2147483647.
  int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > INT_MAX) return INT_MAX;
  if (sum < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(sum);
}

static void FrontColorSlot(DrawingContext* context, uint32_t color);
static void ModeSlot(DrawingContext* context, int32_t mode);

// Takes the device context back after a pixel lock gave it up, with the
// drawing state it had.
static void GdiEnsureDc(GdiDrawingContext* c) {
  if (c->target_kind != kGdiTargetSurface || c->device_context_state != -1) return;
  // Set before anything is restored: ModeSlot below passes Guarded itself, and with the state
  // still -1 it would enter this function again without end.
  c->device_context_state = 1;
  c->device_context = c->acquire ? c->acquire(c) : nullptr;
  HDC dc = c->device_context;
  SetTextColor(dc, c->common.last_front_color);
  SetTextAlign(dc, TA_UPDATECP);
  SetBkColor(dc, c->common.last_back_color);
  // ModeSlot selects the brush, or the hollow one for outlined shapes, and renews the pen through
  // FrontColorSlot, so the brush needs selecting here only when no mode bit is set.
  if (c->mode_flags)
    ModeSlot(&c->common, c->mode_flags);
  else if (c->brush)
    SelectObject(dc, c->brush);
  if (c->pen) SelectObject(dc, c->pen);
  if (c->font) SelectObject(dc, c->font);
}

// Entry check of the slots that draw through GDI. Read device_context only after this call,
// because the acquire callback may have stored a new handle in it.
static GdiDrawingContext* Guarded(DrawingContext* context) {
  GdiDrawingContext* c = AsGdi(context);
  GdiEnsureDc(c);
  return c;
}

// --- colours and mode ------------------------------------------------------

static void BackColorSlot(DrawingContext* context, uint32_t color) {
  // Changes the device context only. GdiEnsureDc restores from common.last_back_color, which is
  // not written here, so the caller has to keep that field current.
  SetBkColor(Guarded(context)->device_context, color);
}

static void FrontColorSlot(DrawingContext* context, uint32_t color) {
  GdiDrawingContext* c = Guarded(context);
  HDC dc = c->device_context;
  // A failed creation keeps the previous brush or pen selected and owned.
  if (!(c->mode_flags & kPixelModeOutline)) {
    // The new brush is selected before the old one is deleted, since GDI does not delete an object
    // that is still selected. With outlined shapes this step is skipped, or the hollow brush would
    // be replaced and shapes would fill.
    if (HBRUSH brush = CreateSolidBrush(color)) {
      SelectObject(dc, brush);
      if (c->brush) DeleteObject(c->brush);
      c->brush = brush;
    }
  }
  // The pen follows the colour in every mode, as outlines need it too. Width 0 means one pixel
  // whatever the mapping.
  if (HPEN pen = CreatePen(PS_SOLID, 0, color)) {
    SelectObject(dc, pen);
    if (c->pen) DeleteObject(c->pen);
    c->pen = pen;
  }
  SetTextColor(dc, color);
}

static void ModeSlot(DrawingContext* context, int32_t mode) {
  GdiDrawingContext* c = Guarded(context);
  HDC dc = c->device_context;
  c->mode_flags = mode;
  // R2_NOT inverts what is on the target and ignores the pen and brush colours; R2_COPYPEN draws
  // them as they are.
  SetROP2(dc, (mode & kPixelModeXor) ? R2_NOT : R2_COPYPEN);
  if (mode & kPixelModeOutline)
    SelectObject(dc, GetStockObject(NULL_BRUSH));
  else if (c->brush)
    SelectObject(dc, c->brush);
  SetBkMode(dc, (mode & kPixelModeTransparent) ? TRANSPARENT : OPAQUE);
  // A colour set while shapes were outlined reached only the pen, so the brush is made anew here
  // when filling resumes. The call is direct, not through context->front_color: during a replay
  // that table can still hold the recording slots, and going through it would record again.
  FrontColorSlot(context, c->common.last_front_color);
}

// --- shapes ------------------------------------------------------------------

static void BoxSlot(DrawingContext* context, int32_t x, int32_t y, int32_t width, int32_t height) {
  GdiDrawingContext* c = Guarded(context);
  // A size of +-1 in both directions is one pixel, on the side the sign points to.
  if ((width == 1 || width == -1) && (height == 1 || height == -1)) {
    // A negative size extends to the left or upwards: x = 10 with width -1 sets column 9, with
    // width 1 column 10.
    SetPixelV(c->device_context, width < 0 ? x - 1 : x, height < 0 ? y - 1 : y, c->common.last_front_color);
    return;
  }
  // Rectangle leaves out its right and bottom edges, so x = 10 with width 5 covers columns 10 to
  // 14.
  Rectangle(c->device_context, x, y, Add(x, width), Add(y, height));
}

static void RoundedBoxSlot(DrawingContext* context, int32_t x, int32_t y, int32_t width, int32_t height, int32_t rx,
                           int32_t ry) {
  GdiDrawingContext* c = Guarded(context);
  // RoundRect wants the full width and height of the corner ellipse, so the radii are doubled.
  // This is done in 64 bits and clamped by Add: a radius of 1073741824 becomes INT_MAX instead of
  // wrapping to a negative number.
  RoundRect(c->device_context, x, y, Add(x, width), Add(y, height), Add(0, 2 * static_cast<int64_t>(rx)),
            Add(0, 2 * static_cast<int64_t>(ry)));
}

static void EllipseSlot(DrawingContext* context, int32_t x, int32_t y, int32_t rx, int32_t ry) {
  GdiDrawingContext* c = Guarded(context);
  // The extra 1 makes up for the right and bottom edges GDI leaves out, keeping the shape centred:
  // x = 10 with rx = 3 passes 7 and 14 and covers columns 7 to 13.
  Ellipse(c->device_context, Add(x, -static_cast<int64_t>(rx)), Add(y, -static_cast<int64_t>(ry)),
          Add(x, static_cast<int64_t>(rx) + 1), Add(y, static_cast<int64_t>(ry) + 1));
}

static void CircleSlot(DrawingContext* context, int32_t x, int32_t y, int32_t radius) {
  // As an ellipse, radius 1 would span three pixels each way, from x - 1 to x + 1. It is passed as
  // the one-by-one rectangle at (x, y) instead.
  if (radius == 1) {
    GdiDrawingContext* c = Guarded(context);
    Rectangle(c->device_context, x, y, Add(x, 1), Add(y, 1));
    return;
  }
  EllipseSlot(context, x, y, radius, radius);
}

static void LineSlot(DrawingContext* context, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  GdiDrawingContext* c = Guarded(context);
  MoveToEx(c->device_context, x1, y1, nullptr);
  LineTo(c->device_context, x2, y2);
  SetPixelV(c->device_context, x2, y2, c->common.last_front_color);  // LineTo leaves the end point out
}

static void FillAreaSlot(DrawingContext* context, int32_t x, int32_t y, int32_t border_color) {
  GdiDrawingContext* c = Guarded(context);
  if (c->prepare_fill) c->prepare_fill(c);
  // Read after prepare_fill, so that a device context the callback stores is the one filled.
  HDC dc = c->device_context;
  // An outlined mode still fills: switch to filling with a brush of our own.
  int32_t outlined_mode = c->mode_flags;
  bool outlined = (outlined_mode & kPixelModeOutline) != 0;
  HBRUSH temporary = nullptr;
  HGDIOBJ replaced = nullptr;
  if (outlined) {
    // ModeSlot overwrites mode_flags, which is why the old mode was saved: mode 5 becomes 1 for
    // the fill and is set back to 5 afterwards.
    ModeSlot(context, outlined_mode & ~4);
    temporary = CreateSolidBrush(c->common.last_front_color);
    if (temporary) replaced = SelectObject(dc, temporary);
  }
  // With -1 the fill spreads over the connected area that has the colour found at (x, y); with any
  // other value it spreads until it meets that border colour.
  if (border_color == -1)
    ExtFloodFill(dc, x, y, GetPixel(dc, x, y), FLOODFILLSURFACE);
  else
    ExtFloodFill(dc, x, y, static_cast<COLORREF>(border_color), FLOODFILLBORDER);
  if (outlined) {
    // The temporary brush has to leave the device context before it can be deleted, and ModeSlot
    // then puts the hollow brush back.
    if (replaced) SelectObject(dc, replaced);
    if (temporary) DeleteObject(temporary);
    ModeSlot(context, outlined_mode);
  }
}

// --- pixels ------------------------------------------------------------------

static void PlotSlot(DrawingContext* context, int32_t x, int32_t y) {
  GdiDrawingContext* c = Guarded(context);
  SetPixelV(c->device_context, x, y, c->common.last_front_color);
}

static uint32_t PointSlot(DrawingContext* context, int32_t x, int32_t y) {
  GdiDrawingContext* c = Guarded(context);
  return GetPixel(c->device_context, x, y);
}

// Gives the device context up and locks the surface; the guard takes it back.
static uint8_t* BufferAddressSlot(DrawingContext* context) {
  GdiDrawingContext* c = AsGdi(context);
  // A second call during a lock skips this block and returns the address already held. The lock
  // callback's result is not used: the address is read from locked_pixels, which is 0 when the
  // surface is not locked, so callers must test for it.
  if (c->device_context_state == 1 && c->lock) {
    c->lock(c, &c->locked_pitch);
    // Set even when the lock was refused, so the next guarded slot asks for the device context
    // again in either case.
    c->device_context_state = -1;
  }
  return c->locked_pixels;
}

static int32_t BufferPitchSlot(DrawingContext* context) { return AsGdi(context)->locked_pitch; }
static int32_t BufferFormatSlot(DrawingContext* context) { return AsGdi(context)->pixel_format; }

// The result 0 tells PlotColorSlot that it cannot write this format itself and has to go through
// GDI.
static int32_t BytesPerPixel(int32_t format) {
  switch (format) {
    case kPixelFormat8:
      return 1;
    case kPixelFormat15:
    case kPixelFormat16:
      return 2;
    case kPixelFormat32:
      return 4;
    default:
      return 0;
  }
}

static void PlotColorSlot(DrawingContext* context, int32_t x, int32_t y, uint32_t color) {
  GdiDrawingContext* c = AsGdi(context);
  int32_t bytes = BytesPerPixel(c->pixel_format);
  if (!bytes) {
    // Called for its effect alone: it may replace the device_context that the next line reads.
    Guarded(context);
    SetPixelV(c->device_context, x, y, color);
    return;
  }
  // The lock stays in place after the write, so a run of coloured plots locks once. Mixing them
  // with guarded slots costs a lock and a new device context at each change.
  uint8_t* pixels = BufferAddressSlot(context);
  // Pixels outside the target are not written.
  if (!pixels || x < 0 || y < 0 || x >= c->common.width || y >= c->common.height) return;
  // The row offset is computed in 64 bits: y = 2 with a pitch of 1024 and x = 3 at 4 bytes per
  // pixel give 2048 + 12 = 2060.
  uint8_t* p = pixels + static_cast<int64_t>(y) * c->locked_pitch + static_cast<int64_t>(x) * bytes;
  // A COLORREF has red in its lowest byte, while the 15, 16 and 32-bit pixels have blue there. For
  // 0x00FF8040, r is 0x40, g 0x80 and b 0xFF, stored as 0x221F, 0x441F or 0xFF4080FF. The 8-bit
  // format takes the low byte unconverted.
  uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  switch (c->pixel_format) {
    case kPixelFormat8:
      *p = static_cast<uint8_t>(color);
      break;
    case kPixelFormat15:
      *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
      break;
    case kPixelFormat16:
      *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
      break;
    default:
      *reinterpret_cast<uint32_t*>(p) = 0xFF000000u | r << 16 | g << 8 | b;
      break;
  }
}

// --- images ------------------------------------------------------------------

static void ScaledImageSlot(DrawingContext* context, intptr_t image, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
  GdiDrawingContext* c = Guarded(context);
  HDC memory = CreateCompatibleDC(c->device_context);
  if (!memory) return;
  BITMAP info;
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(image);
  if (GetObjectW(bitmap, sizeof info, &info) == sizeof info) {
    DWORD rop = (c->mode_flags & kPixelModeXor) ? SRCINVERT : SRCCOPY;
    // One zero is enough to select the bitmap's own size in both directions: 0 by 50 draws a 64 by
    // 32 image as 64 by 32.
    if (!width || !height) {
      width = info.bmWidth;
      height = info.bmHeight;
    }
    // Selecting fails while the bitmap is selected in another device context; the image is then
    // not drawn.
    if (HGDIOBJ previous = SelectObject(memory, bitmap)) {
      if (width == info.bmWidth && height == info.bmHeight) {
        BitBlt(c->device_context, x, y, width, height, memory, 0, 0, rop);
      } else {
        // Negative sizes also arrive here, as they never equal the bitmap's, and StretchBlt then
        // draws the image mirrored.
        SetStretchBltMode(c->device_context, HALFTONE);
        StretchBlt(c->device_context, x, y, width, height, memory, 0, 0, info.bmWidth, info.bmHeight, rop);
      }
      // The bitmap belongs to the caller and must be free of this device context, or it could not
      // be selected or deleted elsewhere.
      SelectObject(memory, previous);
    }
  }
  DeleteDC(memory);
}

static void ImageSlot(DrawingContext* context, intptr_t image, int32_t x, int32_t y) {
  ScaledImageSlot(context, image, x, y, 0, 0);
}

// Blends with the image's own alpha when it has one, else copies it or blends
// it at the constant opacity.
static void AlphaImageSlot(DrawingContext* context, intptr_t image, int32_t x, int32_t y, int32_t opacity) {
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(image);
  if (!bitmap) return;
  GdiDrawingContext* c = Guarded(context);
  HDC dc = c->device_context;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  // A null copy means either that the image has no alpha or that no premultiplied copy could be
  // made; both continue with the opaque branches below.
  HBITMAP copy = AlphaImageHasAlpha(bitmap) ? AlphaImagePremultiply(bitmap, memory) : nullptr;
  if (copy) {
    AlphaImageBlend(dc, x, y, 0, 0, copy, memory, opacity);
    AlphaImageFreeCopy(copy);
  } else if (opacity == 255) {
    BITMAP info;
    if (GetObjectW(bitmap, sizeof info, &info) == sizeof info) {
      if (HGDIOBJ previous = SelectObject(memory, bitmap)) {
        BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
      }
    }
  } else if (opacity) {
    AlphaImageBlendConstant(dc, x, y, 0, 0, bitmap, memory, opacity);
  }
  DeleteDC(memory);
}

// Copies an area of the target into a new image under the number.
static intptr_t GrabImageSlot(DrawingContext* context, intptr_t image, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
  // Tested before Guarded, so a refused size does not end a pixel lock.
  if (width < 1 || height < 1 || width > kImageMaxSide || height > kImageMaxSide) return 0;
  GdiDrawingContext* c = Guarded(context);
  int32_t depth = c->common.depth;
  if (depth == 32 && c->grab_as_24_bit) depth = 24;
  HBITMAP bitmap = ImageCreateBitmap(width, height, depth);
  if (!bitmap) return 0;
  HDC memory = CreateCompatibleDC(c->device_context);
  HGDIOBJ previous = memory ? SelectObject(memory, bitmap) : nullptr;
  BOOL copied = previous && BitBlt(memory, 0, 0, width, height, c->device_context, x, y, SRCCOPY);
  // Taken out of the memory device context on both paths, because the bitmap is next either
  // deleted or handed to ImageAttachBitmap.
  if (previous) SelectObject(memory, previous);
  if (memory) DeleteDC(memory);
  if (!copied) {
    DeleteObject(bitmap);
    return 0;
  }
  return ImageAttachBitmap(image, bitmap);
}

// --- text --------------------------------------------------------------------

static int32_t TextSlot(DrawingContext* context, int32_t x, int32_t y, const wchar16* text) {
  GdiDrawingContext* c = Guarded(context);
  HDC dc = c->device_context;
  MoveToEx(dc, x, y, nullptr);
  // With TA_UPDATECP set, TextOutW ignores its 0, 0 and starts at the current position, which
  // MoveToEx has just set. Null or empty text leaves that position alone, so x is returned.
  if (text && text[0]) TextOutW(dc, 0, 0, GdiTextWide(text), GdiTextLength(text));
  // The current position has advanced past the text; read it and reset it.
  POINT reached = {x, y};
  MoveToEx(dc, 0, 0, &reached);
  return reached.x;
}

static void FontSlot(DrawingContext* context, intptr_t font) {
  GdiDrawingContext* c = Guarded(context);
  HFONT handle = font == -1 ? static_cast<HFONT>(GetStockObject(SYSTEM_FONT)) : reinterpret_cast<HFONT>(font);
  // Selected, a handle that is no font would replace the target's bitmap, brush or pen.
  if (GetObjectType(handle) != OBJ_FONT) return;
  SelectObject(c->device_context, handle);
  c->font = handle;
  c->text_overhang = GdiTextOverhang(c->device_context, handle);
  // The cached rotated font was derived from the previous font, so it is dropped and made again
  // when rotated text is next drawn.
  GdiTextDeleteRotatedFont(&c->rotated_font);
}

static void RotatedTextSlot(DrawingContext* context, int32_t x, int32_t y, const wchar16* text, float angle) {
  if (!text || !text[0]) return;
  GdiDrawingContext* c = AsGdi(context);
  // The font needs no device context: take it back only to draw.
  HFONT rotated = GdiTextRotatedFont(c->font, angle, &c->rotated_font, &c->rotated_font_angle);
  if (!rotated) return;
  HDC dc = Guarded(context)->device_context;
  SelectObject(dc, rotated);
  MoveToEx(dc, x, y, nullptr);
  // Rotated text gets no background box in any mode; the mode's own setting returns after the
  // drawing.
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 0, 0, GdiTextWide(text), GdiTextLength(text));
  if (!(c->mode_flags & kPixelModeTransparent)) SetBkMode(dc, OPAQUE);
  // Besides restoring the font for plain text, this keeps the rotated font unselected, so FontSlot
  // and StopSlot can delete it.
  SelectObject(dc, c->font);
}

// Empty text is measured without taking the device context back.
static int32_t TextWidthSlot(DrawingContext* context, const wchar16* text) {
  if (!text || !text[0]) return 0;
  GdiDrawingContext* c = Guarded(context);
  return GdiTextWidth(c->device_context, text, c->text_overhang);
}

static int32_t TextHeightSlot(DrawingContext* context, const wchar16* text) {
  if (!text || !text[0]) return 0;
  return GdiTextHeight(Guarded(context)->device_context, text);
}

// --- start and stop ------------------------------------------------------------

static intptr_t StartSlot(DrawingContext* context) {
  GdiDrawingContext* c = AsGdi(context);
  HDC dc = c->device_context;
  // Tested before any object is created, so a failed start leaves nothing to delete.
  if (!dc) return 0;
  c->start_brush = CreateSolidBrush(0);
  c->start_pen = CreatePen(PS_SOLID, 0, 0);
  c->mode_flags = 0;
  // Marks the device context as held, so guarded slots draw on the one supplied here without
  // calling acquire. The replay of a recording relies on this when it passes in a device context
  // of its own.
  c->device_context_state = 1;
  SetTextAlign(dc, TA_UPDATECP);
  if (c->start_brush) c->saved_brush = SelectObject(dc, c->start_brush);
  if (c->start_pen) c->saved_pen = SelectObject(dc, c->start_pen);
  c->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  // Not selected yet, as start_brush is. It gives ModeSlot and GdiEnsureDc a black brush to select
  // before the first front colour is set.
  c->brush = CreateSolidBrush(0);
  return reinterpret_cast<intptr_t>(dc);
}

// Gives the device context its own brush and pen back and deletes ours.
static void StopSlot(DrawingContext* context) {
  GdiDrawingContext* c = AsGdi(context);
  HDC dc = c->device_context;
  // The saved objects go back first, which releases ours for deletion. The device context is not
  // taken back for this: without one, the objects are only deleted.
  if (dc && c->saved_brush) SelectObject(dc, c->saved_brush);
  if (dc && c->saved_pen) SelectObject(dc, c->saved_pen);
  if (c->brush) DeleteObject(c->brush);
  if (c->pen) DeleteObject(c->pen);
  GdiTextDeleteRotatedFont(&c->rotated_font);
  if (c->start_brush) DeleteObject(c->start_brush);
  if (c->start_pen) DeleteObject(c->start_pen);
  // Cleared so that a second stop, or the first front colour after another start, does not delete
  // the same handles again.
  c->brush = nullptr;
  c->pen = nullptr;
  c->start_brush = nullptr;
  c->start_pen = nullptr;
}

// Every operation slot, in the order of DrawingContext; release is the target's.
static void FillSlots(DrawingContext* context) {
  // The recording code copies this table and calls the functions on other GdiDrawingContext
  // records too, so a slot may keep its state only in the record it is given.
  context->back_color = BackColorSlot;
  context->box = BoxSlot;
  context->rounded_box = RoundedBoxSlot;
  context->circle = CircleSlot;
  context->font = FontSlot;
  context->buffer_address = BufferAddressSlot;
  context->buffer_pitch = BufferPitchSlot;
  context->buffer_format = BufferFormatSlot;
  context->mode = ModeSlot;
  context->image = ImageSlot;
  context->scaled_image = ScaledImageSlot;
  context->alpha_image = AlphaImageSlot;
  context->text = TextSlot;
  context->rotated_text = RotatedTextSlot;
  context->ellipse = EllipseSlot;
  context->fill_area = FillAreaSlot;
  context->front_color = FrontColorSlot;
  context->grab_image = GrabImageSlot;
  context->line = LineSlot;
  context->plot = PlotSlot;
  context->plot_color = PlotColorSlot;
  context->point = PointSlot;
  context->start = StartSlot;
  context->stop = StopSlot;
  context->text_height = TextHeightSlot;
  context->text_width = TextWidthSlot;
}

GdiDrawingContext* GdiBackendPrepare() { return GdiBackendPrepareSized(sizeof(GdiDrawingContext)); }

GdiDrawingContext* GdiBackendPrepareSized(int32_t size) {
  // The record must hold at least the GDI part, as the slots cast to it. A larger size leaves room
  // for the owner's fields behind it, as GdiRecordingPrepare uses it.
  if (size < static_cast<int32_t>(sizeof(GdiDrawingContext))) return nullptr;
  GdiDrawingContext* c = AsGdi(DrawingContextAllocate(size));
  if (!c) return nullptr;
  FillSlots(&c->common);
  c->common.backend_kind = kDrawingBackendGdi;
  c->common.supported_modes = kGdiSupportedModes;
  return c;
}
