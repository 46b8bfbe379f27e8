#include "drawing/gdi_recording.h"

#include <cmath>
#include <cstring>
#include <cwchar>

#include "core/heap.h"
#include "drawing/drawing_modes.h"
#include "drawing/gdi_text.h"

namespace {

GdiRecordingContext* AsRecording(DrawingContext* c) { return reinterpret_cast<GdiRecordingContext*>(c); }

// --- the recording's memory ---------------------------------------------------

void FreeMeasuring(GdiRecordingContext* r) {
  if (r->measure_dc) {
    if (r->measure_saved_bitmap) SelectObject(r->measure_dc, r->measure_saved_bitmap);
    DeleteDC(r->measure_dc);
  }
  if (r->measure_bitmap) DeleteObject(r->measure_bitmap);
  GdiTextDeleteRotatedFont(&r->rotated_font);
  r->measure_dc = nullptr;
  r->measure_bitmap = nullptr;
  r->measure_saved_bitmap = nullptr;
}

// The copies of the program's images and fonts; none may be selected in a
// device context any more.
void FreeObjects(GdiRecordingContext* r) {
  for (int32_t i = 0; i < r->object_count; i++) DeleteObject(r->objects[i]);
  MemoryFree(r->objects);
  MemoryFree(r->object_sources);
  r->objects = nullptr;
  r->object_sources = nullptr;
  r->object_count = r->object_capacity = 0;
  r->image_bytes = 0;
  r->holds_images = 0;
}

// The operations, texts and measuring; the object copies stay (the device
// context may still have one of the fonts selected).
void FreeRecording(GdiRecordingContext* r) {
  MemoryFree(r->operations);
  MemoryFree(r->texts);
  r->operations = nullptr;
  r->texts = nullptr;
  r->count = r->capacity = 0;
  r->text_units = r->text_capacity = 0;
  FreeMeasuring(r);
}

// Twice the capacity, at least 16 and at most limit; 0 when full.
int32_t GrownCapacity(int32_t capacity, int32_t needed, int32_t limit) {
  if (needed > limit) return 0;
  int64_t grown = capacity < 16 ? 16 : 2 * static_cast<int64_t>(capacity);
  while (grown < needed) grown *= 2;
  return static_cast<int32_t>(grown > limit ? limit : grown);
}

// --- drawing what was recorded ------------------------------------------------

const wchar16* TextOf(const GdiRecordingContext* r, const GdiRecordedOperation& op) {
  return op.text < 0 ? nullptr : r->texts + op.text;
}

// Every recorded operation through the backend's slots, with the colours the
// backend had when it was recorded; the colours of now are kept.
void Replay(GdiRecordingContext* r) {
  DrawingContext* c = &r->gdi.common;
  const DrawingContext& b = r->backend;
  uint32_t front = c->last_front_color;
  uint32_t back = c->last_back_color;
  for (int32_t i = 0; i < r->count; i++) {
    const GdiRecordedOperation& op = r->operations[i];
    const int32_t* a = op.arguments;
    c->last_front_color = op.last_front_color;
    c->last_back_color = op.last_back_color;
    switch (op.slot) {
      case kGdiRecordedBackColor:
        b.back_color(c, op.color);
        break;
      case kGdiRecordedBox:
        b.box(c, a[0], a[1], a[2], a[3]);
        break;
      case kGdiRecordedRoundedBox:
        b.rounded_box(c, a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
      case kGdiRecordedCircle:
        b.circle(c, a[0], a[1], a[2]);
        break;
      case kGdiRecordedFont:
        b.font(c, op.handle);
        break;
      case kGdiRecordedMode:
        b.mode(c, a[0]);
        break;
      case kGdiRecordedScaledImage:
        b.scaled_image(c, op.handle, a[0], a[1], a[2], a[3]);
        break;
      case kGdiRecordedAlphaImage:
        b.alpha_image(c, op.handle, a[0], a[1], a[2]);
        break;
      case kGdiRecordedText:
        b.text(c, a[0], a[1], TextOf(r, op));
        break;
      case kGdiRecordedRotatedText:
        b.rotated_text(c, a[0], a[1], TextOf(r, op), op.angle);
        break;
      case kGdiRecordedEllipse:
        b.ellipse(c, a[0], a[1], a[2], a[3]);
        break;
      case kGdiRecordedFrontColor:
        b.front_color(c, op.color);
        break;
      case kGdiRecordedLine:
        b.line(c, a[0], a[1], a[2], a[3]);
        break;
      case kGdiRecordedPlot:
        b.plot(c, a[0], a[1]);
        break;
      default:
        break;
    }
  }
  c->last_front_color = front;
  c->last_back_color = back;
}

// The backend's stop, then the object copies go: the font the backend may
// still have selected is replaced by the system font first.
void EndedStopSlot(DrawingContext* c) {
  GdiRecordingContext* r = AsRecording(c);
  r->backend.stop(c);
  if (r->gdi.device_context && r->object_count) SelectObject(r->gdi.device_context, GetStockObject(SYSTEM_FONT));
  FreeObjects(r);
}

// The backend's slots in place of the recording ones; the target's release
// stays, and the stop frees the object copies the backend may go on using.
void RestoreSlots(GdiRecordingContext* r) {
  DrawingContext* c = &r->gdi.common;
  void (*release)(DrawingContext*, int32_t) = c->release;
  const size_t slots = offsetof(DrawingContext, backend_kind);
  std::memcpy(static_cast<void*>(c), &r->backend, slots);
  c->release = release;
  c->stop = EndedStopSlot;
}

// From here on the drawing goes to the target's whole device context, as
// without recording: what was recorded is drawn on it first.
HDC EndRecording(GdiRecordingContext* r) {
  if (!r->recording) return r->gdi.device_context;
  r->recording = 0;
  RestoreSlots(r);
  if (!r->gdi.device_context && r->gdi.acquire) r->gdi.acquire(&r->gdi);
  HDC dc = r->gdi.device_context;
  if (dc && r->started) {
    r->backend.start(&r->gdi.common);
    Replay(r);
  }
  FreeRecording(r);
  return dc;
}

// Draws the recording from start to stop on a copy of its bounds; false when
// the target is unchanged.
bool DrawRegion(GdiRecordingContext* r) {
  // The copy starts at multiples of 8, so that its device coordinates are
  // the target's modulo 8: whatever GDI aligns to the device's 8 x 8 grid (a
  // pattern or hatched brush's origin, a dithered brush) comes out as on the
  // target. Nothing recorded today depends on it, so no test here can show
  // a copy at another corner: the backend draws with solid pens and brushes
  // only, only 32-bit targets record (no brush is dithered there), the
  // program's own GDI calls end the recording, and Wine maps the copy's
  // logical coordinates by a whole-pixel offset, without rounding. It costs
  // at most 7 columns and rows and keeps the copy exact for a slot or driver
  // that does.
  RECT area = r->bounds;
  area.left &= ~7;
  area.top &= ~7;
  HDC dc = r->target->open_region ? r->target->open_region(r, &area) : nullptr;
  if (!dc) return false;
  // The saved state also takes the font copies out of dc before they go.
  int saved = SaveDC(dc);
  r->gdi.device_context = dc;
  r->backend.start(&r->gdi.common);
  Replay(r);
  r->backend.stop(&r->gdi.common);
  r->gdi.device_context = nullptr;
  if (saved) RestoreDC(dc, saved);
  return r->target->close_region(r, dc, &area) != 0;
}

// --- bounds -------------------------------------------------------------------

// Grows the bounds by [left, right) x [top, bottom), clipped to the target.
void Grow(GdiRecordingContext* r, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  const DrawingContext& c = r->gdi.common;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right > c.width) right = c.width;
  if (bottom > c.height) bottom = c.height;
  if (left >= right || top >= bottom) return;
  RECT& b = r->bounds;
  if (b.left >= b.right || b.top >= b.bottom) {
    b = {static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
    return;
  }
  if (left < b.left) b.left = static_cast<LONG>(left);
  if (top < b.top) b.top = static_cast<LONG>(top);
  if (right > b.right) b.right = static_cast<LONG>(right);
  if (bottom > b.bottom) b.bottom = static_cast<LONG>(bottom);
}

// The rectangle between two corners in either order, widened by margin on
// every side: what a shape drawn with a one-pixel pen between them touches.
void GrowCorners(GdiRecordingContext* r, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t margin) {
  int64_t left = x1 < x2 ? x1 : x2;
  int64_t right = x1 < x2 ? x2 : x1;
  int64_t top = y1 < y2 ? y1 : y2;
  int64_t bottom = y1 < y2 ? y2 : y1;
  Grow(r, left - margin, top - margin, right + 1 + margin, bottom + 1 + margin);
}

constexpr int64_t kShapeMargin = 2;  // the pen's pixel and one more, on either side

// --- measuring ----------------------------------------------------------------

// A memory device context whose bitmap has the target's pixel format, so that
// what the backend measures on the target's device context comes out alike.
HDC MeasureDc(GdiRecordingContext* r) {
  if (r->measure_dc) return r->measure_dc;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info = {};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = 1;
  info.header.biHeight = 1;
  info.header.biPlanes = 1;
  switch (r->gdi.pixel_format) {
    case kPixelFormat16:
      info.header.biBitCount = 16;
      info.header.biCompression = BI_BITFIELDS;
      info.masks[0] = 0xF800;
      info.masks[1] = 0x07E0;
      info.masks[2] = 0x001F;
      break;
    case kPixelFormat15:
      info.header.biBitCount = 16;
      info.header.biCompression = BI_RGB;
      break;
    default:
      info.header.biBitCount = 32;
      info.header.biCompression = BI_RGB;
      break;
  }
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) {
    DeleteDC(dc);
    return nullptr;
  }
  SetTextAlign(dc, TA_UPDATECP);  // as the backend's start sets it: text moves the current position
  r->measure_dc = dc;
  r->measure_bitmap = bitmap;
  r->measure_saved_bitmap = SelectObject(dc, bitmap);
  return dc;
}

// The measuring device context with the current font selected, or 0.
HDC MeasureDcWithFont(GdiRecordingContext* r) {
  HDC dc = r->font ? MeasureDc(r) : nullptr;
  if (dc) SelectObject(dc, r->font);
  return dc;
}

// The extent of text in dc's font and a margin that holds every glyph's
// reach past it (overhangs, italic slant, accents above the cell).
bool TextBox(HDC dc, const wchar16* text, int32_t overhang, SIZE* size, int64_t* margin_x, int64_t* margin_y) {
  TEXTMETRICW metrics;
  if (!GdiTextExtent(dc, text, size) || !GetTextMetricsW(dc, &metrics)) return false;
  *margin_x =
      static_cast<int64_t>(metrics.tmMaxCharWidth) + (overhang < 0 ? -overhang : overhang) + metrics.tmOverhang + 2;
  *margin_y = static_cast<int64_t>(metrics.tmHeight) + 2;
  return true;
}

// Where GDI's current position ends after text drawn from (x, y) on dc, as
// the backend's text slot draws it: what shaping, reordering and the font's
// escapement make of the text, which no extent tells.
POINT PenAfterText(HDC dc, int32_t x, int32_t y, const wchar16* text, int32_t length) {
  MoveToEx(dc, x, y, nullptr);
  TextOutW(dc, 0, 0, GdiTextWide(text), length);
  POINT reached = {x, y};
  MoveToEx(dc, 0, 0, &reached);
  return reached;
}

// Text in font does not run rightwards from its origin: an escapement or
// orientation of its own, or a vertical face.
bool FontTurned(HFONT font) {
  LOGFONTW logical;
  if (GetObjectW(font, sizeof logical, &logical) != sizeof logical) return false;
  return logical.lfEscapement != 0 || logical.lfOrientation != 0 || logical.lfFaceName[0] == L'@';
}

// --- copies of the program's objects ------------------------------------------

// Owns copy, made from source; false (copy not taken) past the limit or when
// memory runs out.
bool Own(GdiRecordingContext* r, HGDIOBJ copy, HGDIOBJ source) {
  if (r->object_count == r->object_capacity) {
    int32_t capacity = GrownCapacity(r->object_capacity, r->object_count + 1, kGdiRecordingMaxObjects);
    void* objects = capacity ? MemoryRealloc(r->objects, sizeof(HGDIOBJ) * capacity) : nullptr;
    if (!objects) return false;
    r->objects = static_cast<HGDIOBJ*>(objects);
    void* sources = MemoryRealloc(r->object_sources, sizeof(HGDIOBJ) * capacity);
    if (!sources) return false;
    r->object_sources = static_cast<HGDIOBJ*>(sources);
    r->object_capacity = capacity;
  }
  r->objects[r->object_count] = copy;
  r->object_sources[r->object_count] = source;
  r->object_count++;
  return true;
}

bool SameLogFont(const LOGFONTW& a, const LOGFONTW& b) {
  return std::memcmp(&a, &b, offsetof(LOGFONTW, lfFaceName)) == 0 &&
         wcsncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

// A font of the drawing's own made from font's LOGFONT, or 0. A copy made
// from the same handle with the same LOGFONT is used again (a handle may
// name another font once the program deleted the first).
HFONT CopyFont(GdiRecordingContext* r, HFONT font) {
  LOGFONTW logical;
  if (GetObjectW(font, sizeof logical, &logical) != sizeof logical) return nullptr;
  for (int32_t i = r->object_count - 1; i >= 0; i--) {
    LOGFONTW kept;
    if (r->object_sources[i] == font && GetObjectType(r->objects[i]) == OBJ_FONT &&
        GetObjectW(r->objects[i], sizeof kept, &kept) == sizeof kept && SameLogFont(kept, logical))
      return static_cast<HFONT>(r->objects[i]);
  }
  HFONT copy = CreateFontIndirectW(&logical);
  if (copy && !Own(r, copy, font)) {
    DeleteObject(copy);
    copy = nullptr;
  }
  return copy;
}

// A DIB section of the same header, colour table or masks and pixels as
// source, or 0. The pixels come through GetDIBits in that same format, which
// copies them unchanged (alpha bytes and colour indices too): the header GDI
// reports has lost whether the rows run top-down, so they cannot simply be
// copied.
HBITMAP CopyDibSection(const DIBSECTION& dib, HBITMAP source) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info = {};
  info.header = dib.dsBmih;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  bool ready = true;
  if (info.header.biCompression == BI_BITFIELDS) {
    std::memcpy(info.colors, dib.dsBitfields, sizeof dib.dsBitfields);
  } else if (info.header.biBitCount <= 8) {
    // The table is read with the bitmap selected, which fails while the
    // program has it selected elsewhere; the backend could not draw it then.
    HGDIOBJ previous = SelectObject(dc, source);
    ready = previous && GetDIBColorTable(dc, 0, 256, info.colors) > 0;
    if (previous) SelectObject(dc, previous);
  }
  void* bits = nullptr;
  HBITMAP copy =
      ready ? CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  auto rows = static_cast<UINT>(dib.dsBm.bmHeight);
  if (copy && GetDIBits(dc, source, 0, rows, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) !=
                  static_cast<int>(rows)) {
    DeleteObject(copy);
    copy = nullptr;
  }
  DeleteDC(dc);
  return copy;
}

// A device-dependent bitmap of the same size, depth and bits as source, or 0.
HBITMAP CopyDdb(const BITMAP& bitmap, HBITMAP source, int64_t bytes) {
  void* buffer = MemoryAlloc(static_cast<size_t>(bytes));
  if (!buffer) return nullptr;
  HBITMAP copy = nullptr;
  if (GetBitmapBits(source, static_cast<LONG>(bytes), buffer) == bytes) {
    copy = CreateBitmap(bitmap.bmWidth, bitmap.bmHeight, bitmap.bmPlanes, bitmap.bmBitsPixel, nullptr);
    if (copy && SetBitmapBits(copy, static_cast<DWORD>(bytes), buffer) != bytes) {
      DeleteObject(copy);
      copy = nullptr;
    }
  }
  MemoryFree(buffer);
  return copy;
}

// A bitmap of the drawing's own with image's pixels now, or 0 (the image
// cannot be read, or the copies would pass their limits). width and height
// get its size.
HBITMAP CopyBitmap(GdiRecordingContext* r, intptr_t image, int32_t* width, int32_t* height) {
  HBITMAP source = reinterpret_cast<HBITMAP>(image);
  DIBSECTION dib;
  int got = source ? GetObjectW(source, sizeof dib, &dib) : 0;
  if (got < static_cast<int>(sizeof(BITMAP)) || dib.dsBm.bmWidth <= 0 || dib.dsBm.bmHeight == 0) return nullptr;
  *width = dib.dsBm.bmWidth;
  *height = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
  bool section = got == static_cast<int>(sizeof dib) && dib.dsBm.bmBits;
  int64_t planes = dib.dsBm.bmPlanes > 0 ? dib.dsBm.bmPlanes : 1;
  int64_t bytes = static_cast<int64_t>(dib.dsBm.bmWidthBytes) * *height * planes;
  if (bytes <= 0 || bytes > kGdiRecordingMaxImageBytes - r->image_bytes) return nullptr;
  HBITMAP copy = section ? CopyDibSection(dib, source) : CopyDdb(dib.dsBm, source, bytes);
  if (!copy) return nullptr;
  if (!Own(r, copy, source)) {
    DeleteObject(copy);
    return nullptr;
  }
  r->image_bytes += bytes;
  r->holds_images = 1;
  return copy;
}

// --- recording ----------------------------------------------------------------

// A new operation of the slot, or 0 when the recording had to end (the caller
// then calls the backend's slot itself).
GdiRecordedOperation* Record(GdiRecordingContext* r, int32_t slot) {
  if (!r->started) {  // drawing before DrawingStart goes straight to the device context
    EndRecording(r);
    return nullptr;
  }
  if (r->count == r->capacity) {
    int32_t capacity = GrownCapacity(r->capacity, r->count + 1, kGdiRecordingMaxOperations);
    void* grown = capacity ? MemoryRealloc(r->operations, sizeof(GdiRecordedOperation) * capacity) : nullptr;
    if (!grown) {
      EndRecording(r);
      return nullptr;
    }
    r->operations = static_cast<GdiRecordedOperation*>(grown);
    r->capacity = capacity;
  }
  GdiRecordedOperation* op = &r->operations[r->count++];
  *op = {};
  op->slot = slot;
  op->text = -1;
  op->last_front_color = r->gdi.common.last_front_color;
  op->last_back_color = r->gdi.common.last_back_color;
  return op;
}

// Keeps a copy of the text for op; false when the recording had to end.
bool KeepText(GdiRecordingContext* r, GdiRecordedOperation* op, const wchar16* text, int32_t length) {
  int64_t needed = static_cast<int64_t>(r->text_units) + length + 1;
  if (needed > r->text_capacity) {
    int32_t capacity = needed > kGdiRecordingMaxTextUnits
                           ? 0
                           : GrownCapacity(r->text_capacity, static_cast<int32_t>(needed), kGdiRecordingMaxTextUnits);
    void* grown = capacity ? MemoryRealloc(r->texts, sizeof(wchar16) * capacity) : nullptr;
    if (!grown) {
      r->count--;  // op is the last one
      EndRecording(r);
      return false;
    }
    r->texts = static_cast<wchar16*>(grown);
    r->text_capacity = capacity;
  }
  op->text = r->text_units;
  std::memcpy(r->texts + r->text_units, text, sizeof(wchar16) * length);
  r->texts[r->text_units + length] = 0;
  r->text_units += length + 1;
  return true;
}

void Arguments(GdiRecordedOperation* op, int32_t a0, int32_t a1, int32_t a2 = 0, int32_t a3 = 0, int32_t a4 = 0,
               int32_t a5 = 0) {
  op->arguments[0] = a0;
  op->arguments[1] = a1;
  op->arguments[2] = a2;
  op->arguments[3] = a3;
  op->arguments[4] = a4;
  op->arguments[5] = a5;
}

// --- the recording slots --------------------------------------------------------

void BackColorSlot(DrawingContext* c, uint32_t color) {
  if (GdiRecordedOperation* op = Record(AsRecording(c), kGdiRecordedBackColor))
    op->color = color;
  else
    c->back_color(c, color);
}

void FrontColorSlot(DrawingContext* c, uint32_t color) {
  if (GdiRecordedOperation* op = Record(AsRecording(c), kGdiRecordedFrontColor))
    op->color = color;
  else
    c->front_color(c, color);
}

void ModeSlot(DrawingContext* c, int32_t mode) {
  if (GdiRecordedOperation* op = Record(AsRecording(c), kGdiRecordedMode))
    Arguments(op, mode, 0);
  else
    c->mode(c, mode);
}

void BoxSlot(DrawingContext* c, int32_t x, int32_t y, int32_t width, int32_t height) {
  GdiRecordingContext* r = AsRecording(c);
  if (GdiRecordedOperation* op = Record(r, kGdiRecordedBox)) {
    Arguments(op, x, y, width, height);
    GrowCorners(r, x, y, static_cast<int64_t>(x) + width, static_cast<int64_t>(y) + height, kShapeMargin);
  } else {
    c->box(c, x, y, width, height);
  }
}

void RoundedBoxSlot(DrawingContext* c, int32_t x, int32_t y, int32_t width, int32_t height, int32_t rx, int32_t ry) {
  GdiRecordingContext* r = AsRecording(c);
  if (GdiRecordedOperation* op = Record(r, kGdiRecordedRoundedBox)) {
    Arguments(op, x, y, width, height, rx, ry);
    GrowCorners(r, x, y, static_cast<int64_t>(x) + width, static_cast<int64_t>(y) + height, kShapeMargin);
  } else {
    c->rounded_box(c, x, y, width, height, rx, ry);
  }
}

void EllipseSlot(DrawingContext* c, int32_t x, int32_t y, int32_t rx, int32_t ry) {
  GdiRecordingContext* r = AsRecording(c);
  if (GdiRecordedOperation* op = Record(r, kGdiRecordedEllipse)) {
    Arguments(op, x, y, rx, ry);
    GrowCorners(r, static_cast<int64_t>(x) - rx, static_cast<int64_t>(y) - ry, static_cast<int64_t>(x) + rx,
                static_cast<int64_t>(y) + ry, kShapeMargin);
  } else {
    c->ellipse(c, x, y, rx, ry);
  }
}

void CircleSlot(DrawingContext* c, int32_t x, int32_t y, int32_t radius) {
  GdiRecordingContext* r = AsRecording(c);
  if (GdiRecordedOperation* op = Record(r, kGdiRecordedCircle)) {
    Arguments(op, x, y, radius);
    GrowCorners(r, static_cast<int64_t>(x) - radius, static_cast<int64_t>(y) - radius, static_cast<int64_t>(x) + radius,
                static_cast<int64_t>(y) + radius, kShapeMargin);
  } else {
    c->circle(c, x, y, radius);
  }
}

void LineSlot(DrawingContext* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  GdiRecordingContext* r = AsRecording(c);
  if (GdiRecordedOperation* op = Record(r, kGdiRecordedLine)) {
    Arguments(op, x1, y1, x2, y2);
    GrowCorners(r, x1, y1, x2, y2, kShapeMargin);
  } else {
    c->line(c, x1, y1, x2, y2);
  }
}

void PlotSlot(DrawingContext* c, int32_t x, int32_t y) {
  GdiRecordingContext* r = AsRecording(c);
  if (GdiRecordedOperation* op = Record(r, kGdiRecordedPlot)) {
    Arguments(op, x, y);
    GrowCorners(r, x, y, x, y, 1);
  } else {
    c->plot(c, x, y);
  }
}

// A handle that is not a font is left to the backend: what it makes of one
// is not known here. The program's font is recorded as a copy.
void FontSlot(DrawingContext* c, intptr_t font) {
  GdiRecordingContext* r = AsRecording(c);
  HFONT handle = font == -1 ? static_cast<HFONT>(GetStockObject(SYSTEM_FONT)) : reinterpret_cast<HFONT>(font);
  HDC measure = MeasureDc(r);
  HFONT used = nullptr;
  if (handle && GetObjectType(handle) == OBJ_FONT && measure) used = font == -1 ? handle : CopyFont(r, handle);
  GdiRecordedOperation* op = used ? Record(r, kGdiRecordedFont) : nullptr;
  if (!op) {
    EndRecording(r);
    c->font(c, font);
    return;
  }
  op->handle = font == -1 ? font : reinterpret_cast<intptr_t>(used);
  r->font = used;
  r->font_turned = FontTurned(used);
  r->overhang = GdiTextOverhang(measure, handle);
  SelectObject(measure, handle);  // the turned font is deleted below: it must not stay selected
  GdiTextDeleteRotatedFont(&r->rotated_font);
}

void ScaledImageSlot(DrawingContext* c, intptr_t image, int32_t x, int32_t y, int32_t width, int32_t height) {
  GdiRecordingContext* r = AsRecording(c);
  int32_t own_width = 0, own_height = 0;
  HBITMAP copy = r->started ? CopyBitmap(r, image, &own_width, &own_height) : nullptr;
  GdiRecordedOperation* op = copy ? Record(r, kGdiRecordedScaledImage) : nullptr;
  if (!op) {
    EndRecording(r);
    c->scaled_image(c, image, x, y, width, height);
    return;
  }
  op->handle = reinterpret_cast<intptr_t>(copy);
  Arguments(op, x, y, width, height);
  if (!width || !height) {
    width = own_width;
    height = own_height;
  }
  GrowCorners(r, x, y, static_cast<int64_t>(x) + width, static_cast<int64_t>(y) + height, kShapeMargin);
}

void ImageSlot(DrawingContext* c, intptr_t image, int32_t x, int32_t y) { ScaledImageSlot(c, image, x, y, 0, 0); }

void AlphaImageSlot(DrawingContext* c, intptr_t image, int32_t x, int32_t y, int32_t opacity) {
  GdiRecordingContext* r = AsRecording(c);
  if (!image) return;  // draws nothing
  int32_t width = 0, height = 0;
  HBITMAP copy = r->started ? CopyBitmap(r, image, &width, &height) : nullptr;
  GdiRecordedOperation* op = copy ? Record(r, kGdiRecordedAlphaImage) : nullptr;
  if (!op) {
    EndRecording(r);
    c->alpha_image(c, image, x, y, opacity);
    return;
  }
  op->handle = reinterpret_cast<intptr_t>(copy);
  Arguments(op, x, y, opacity);
  GrowCorners(r, x, y, static_cast<int64_t>(x) + width, static_cast<int64_t>(y) + height, kShapeMargin);
}

// The x after the text is where GDI's current position ends after drawing
// it (PenAfterText). Text that runs rightwards lies between x, or where a
// text reordered leftwards ends, and the farther of its extent and its
// advance; text in a turned font within a square round (x, y) as wide as
// its advance, box and margins.
int32_t TextSlot(DrawingContext* c, int32_t x, int32_t y, const wchar16* text) {
  GdiRecordingContext* r = AsRecording(c);
  if (!text || !text[0]) return x;  // draws nothing and leaves the position at x
  HDC measure = MeasureDcWithFont(r);
  SIZE size;
  int64_t margin_x = 0, margin_y = 0;
  int32_t length = GdiTextLength(text);
  GdiRecordedOperation* op =
      measure && length < kGdiRecordingMaxTextUnits && TextBox(measure, text, r->overhang, &size, &margin_x, &margin_y)
          ? Record(r, kGdiRecordedText)
          : nullptr;
  if (!op || !KeepText(r, op, text, length)) {
    EndRecording(r);
    return c->text(c, x, y, text);
  }
  Arguments(op, x, y);
  POINT reached = PenAfterText(measure, x, y, text, length);
  int64_t advance_x = static_cast<int64_t>(reached.x) - x;
  int64_t advance_y = static_cast<int64_t>(reached.y) - y;
  if (r->font_turned || advance_y != 0) {
    int64_t reach = (advance_x < 0 ? -advance_x : advance_x) + (advance_y < 0 ? -advance_y : advance_y) + size.cx +
                    size.cy + margin_x + margin_y;
    Grow(r, x - reach, y - reach, static_cast<int64_t>(x) + reach + 1, static_cast<int64_t>(y) + reach + 1);
  } else {
    int64_t left = x + (advance_x < 0 ? advance_x : 0) - margin_x;
    int64_t right = x + (advance_x > size.cx ? advance_x : size.cx) + margin_x;
    Grow(r, left, y - margin_y, right, static_cast<int64_t>(y) + size.cy + margin_y);
  }
  return reached.x;
}

// Turned text stays within a circle round (x, y) as wide as the unturned
// text's box and its margins.
void RotatedTextSlot(DrawingContext* c, int32_t x, int32_t y, const wchar16* text, float angle) {
  GdiRecordingContext* r = AsRecording(c);
  if (!text || !text[0] || !std::isfinite(angle)) return;  // draws nothing
  HDC measure = MeasureDc(r);
  HFONT rotated =
      r->font && measure ? GdiTextRotatedFont(r->font, angle, &r->rotated_font, &r->rotated_angle) : nullptr;
  if (rotated) SelectObject(measure, rotated);
  SIZE size;
  int64_t margin_x = 0, margin_y = 0;
  int32_t length = GdiTextLength(text);
  GdiRecordedOperation* op =
      rotated && length < kGdiRecordingMaxTextUnits && TextBox(measure, text, r->overhang, &size, &margin_x, &margin_y)
          ? Record(r, kGdiRecordedRotatedText)
          : nullptr;
  if (!op || !KeepText(r, op, text, length)) {
    EndRecording(r);
    c->rotated_text(c, x, y, text, angle);
    return;
  }
  Arguments(op, x, y);
  op->angle = angle;
  int64_t reach = static_cast<int64_t>(size.cx) + size.cy + margin_x + margin_y;
  Grow(r, x - reach, y - reach, static_cast<int64_t>(x) + reach + 1, static_cast<int64_t>(y) + reach + 1);
}

int32_t TextWidthSlot(DrawingContext* c, const wchar16* text) {
  if (!text || !text[0]) return 0;
  GdiRecordingContext* r = AsRecording(c);
  if (HDC measure = MeasureDcWithFont(r)) return GdiTextWidth(measure, text, r->overhang);
  EndRecording(r);
  return c->text_width(c, text);
}

int32_t TextHeightSlot(DrawingContext* c, const wchar16* text) {
  if (!text || !text[0]) return 0;
  GdiRecordingContext* r = AsRecording(c);
  if (HDC measure = MeasureDcWithFont(r)) return GdiTextHeight(measure, text);
  EndRecording(r);
  return c->text_height(c, text);
}

// Slots that need the target's pixels or device context at once.
uint8_t* BufferAddressSlot(DrawingContext* c) {
  EndRecording(AsRecording(c));
  return c->buffer_address(c);
}

void FillAreaSlot(DrawingContext* c, int32_t x, int32_t y, int32_t border_color) {
  EndRecording(AsRecording(c));
  c->fill_area(c, x, y, border_color);
}

intptr_t GrabImageSlot(DrawingContext* c, intptr_t image, int32_t x, int32_t y, int32_t width, int32_t height) {
  EndRecording(AsRecording(c));
  return c->grab_image(c, image, x, y, width, height);
}

void PlotColorSlot(DrawingContext* c, int32_t x, int32_t y, uint32_t color) {
  EndRecording(AsRecording(c));
  c->plot_color(c, x, y, color);
}

uint32_t PointSlot(DrawingContext* c, int32_t x, int32_t y) {
  EndRecording(AsRecording(c));
  return c->point(c, x, y);
}

// No device context is taken yet; the output only has to be non-zero.
intptr_t StartSlot(DrawingContext* c) {
  GdiRecordingContext* r = AsRecording(c);
  r->started = 1;
  r->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  return reinterpret_cast<intptr_t>(r);
}

// Its fonts are copies of its own; its image copies go as soon as the
// drawing is drawn, so that no more than one drawing's are alive.
bool Keepable(const GdiRecordingContext* r) { return !r->holds_images; }

// A record of the finished recording for the target to keep, the recorded
// operations and texts moved into it; 0 when memory runs out.
GdiRecordingContext* Detach(GdiRecordingContext* r) {
  auto* kept = static_cast<GdiRecordingContext*>(MemoryAlloc(sizeof(GdiRecordingContext)));
  if (!kept) return nullptr;
  std::memcpy(static_cast<void*>(kept), r, sizeof(GdiRecordingContext));
  kept->recording = 0;
  kept->gdi.device_context = nullptr;
  kept->font = nullptr;
  kept->rotated_font = nullptr;
  kept->measure_dc = nullptr;
  kept->measure_bitmap = nullptr;
  kept->measure_saved_bitmap = nullptr;
  r->operations = nullptr;
  r->texts = nullptr;
  r->objects = nullptr;
  r->object_sources = nullptr;
  r->object_count = r->object_capacity = 0;
  return kept;
}

// Hands a finished drawing to the target to draw later; false when it is
// to be drawn now.
bool Kept(GdiRecordingContext* r) {
  if (!r->target->keep || !Keepable(r)) return false;
  GdiRecordingContext* kept = Detach(r);
  if (!kept) return false;
  if (r->target->keep(kept)) return true;
  // Refused: the operations go back to the drawing, which draws them now.
  r->operations = kept->operations;
  r->texts = kept->texts;
  r->objects = kept->objects;
  r->object_sources = kept->object_sources;
  r->object_count = kept->object_count;
  r->object_capacity = kept->object_capacity;
  MemoryFree(kept);
  return false;
}

// Draws the recording on a copy of its bounds (or leaves it to the target to
// draw later), or on the whole device context when the target cannot give
// that copy.
void StopSlot(DrawingContext* c) {
  GdiRecordingContext* r = AsRecording(c);
  bool drawn = r->count == 0 || r->bounds.left >= r->bounds.right || r->bounds.top >= r->bounds.bottom || Kept(r) ||
               DrawRegion(r);
  if (drawn) {
    r->recording = 0;
    FreeRecording(r);
    FreeObjects(r);
    return;
  }
  EndRecording(r);
  EndedStopSlot(c);
}

// Every operation slot, in the order of DrawingContext; buffer pitch and
// format stay the backend's, as they read fields only.
void FillRecordingSlots(DrawingContext* c) {
  c->back_color = BackColorSlot;
  c->box = BoxSlot;
  c->rounded_box = RoundedBoxSlot;
  c->circle = CircleSlot;
  c->font = FontSlot;
  c->buffer_address = BufferAddressSlot;
  c->mode = ModeSlot;
  c->image = ImageSlot;
  c->scaled_image = ScaledImageSlot;
  c->alpha_image = AlphaImageSlot;
  c->text = TextSlot;
  c->rotated_text = RotatedTextSlot;
  c->ellipse = EllipseSlot;
  c->fill_area = FillAreaSlot;
  c->front_color = FrontColorSlot;
  c->grab_image = GrabImageSlot;
  c->line = LineSlot;
  c->plot = PlotSlot;
  c->plot_color = PlotColorSlot;
  c->point = PointSlot;
  c->start = StartSlot;
  c->stop = StopSlot;
  c->text_height = TextHeightSlot;
  c->text_width = TextWidthSlot;
}

}  // namespace

GdiRecordingContext* GdiRecordingPrepare(const GdiRecordingTarget* target) {
  auto* r = reinterpret_cast<GdiRecordingContext*>(GdiBackendPrepareSized(sizeof(GdiRecordingContext)));
  if (!r) return nullptr;
  r->target = target;
  r->backend = r->gdi.common;
  r->recording = 1;
  FillRecordingSlots(&r->gdi.common);
  return r;
}

HDC GdiRecordingDeviceContext(GdiRecordingContext* c) { return c ? EndRecording(c) : nullptr; }

void GdiRecordingDrawKept(GdiRecordingContext* kept, HDC dc) {
  if (!kept || !dc) return;
  // The backend's stop gives back its brush and pen but not the modes,
  // colours, font and position the drawing set: the next drawing on dc must
  // find the state it would find on a device context of its own.
  int saved = SaveDC(dc);
  kept->gdi.device_context = dc;
  kept->backend.start(&kept->gdi.common);
  Replay(kept);
  kept->backend.stop(&kept->gdi.common);
  kept->gdi.device_context = nullptr;
  if (saved) RestoreDC(dc, saved);
}

void GdiRecordingFreeKept(GdiRecordingContext* kept) {
  if (!kept) return;
  FreeRecording(kept);
  FreeObjects(kept);
  MemoryFree(kept);
}
