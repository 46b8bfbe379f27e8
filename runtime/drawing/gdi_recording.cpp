#include "drawing/gdi_recording.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <cwchar>

#include "core/heap.h"
#include "drawing/drawing_modes.h"
#include "drawing/gdi_text.h"

// One recorded operation: its slot, arguments and the backend's colours then.
struct GdiRecordedOperation {
  int32_t slot;               // kRecorded* below
  int32_t arguments[6];       // the slot's integer arguments, in order
  intptr_t handle;            // a bitmap or font copy of the recording's, -1 for the system font, or 0
  uint32_t color;             // the colour argument of the colour slots
  float angle;                // the rotated text's angle
  int32_t text;               // offset of the text in the text store, or -1
  uint32_t last_front_color;  // the front colour the backend had
  uint32_t last_back_color;   // the back colour the backend had
};

// What a drawing recorded: all its replay needs besides the backend's slots.
struct GdiRecorded {
  GdiRecordedOperation* operations;  // runtime heap, capacity entries
  int32_t count;                     // recorded operations
  int32_t capacity;                  // entries in operations
  wchar16* texts;                    // the recorded texts, each with its terminating 0; runtime heap
  int32_t text_units;                // used units of texts
  int32_t text_capacity;             // units in texts
  HGDIOBJ* objects;                  // owned copies of the program's images and fonts; runtime heap
  HGDIOBJ* object_sources;           // the handle each copy was made from
  int32_t object_count;              // entries in objects
  int32_t object_capacity;           // entries objects and object_sources have room for
  int64_t image_bytes;               // pixel bytes of the image copies; 0 while it holds none
  RECT bounds;                       // what the operations draw, in the target; empty at first
};

// A recording GDI context: the GDI backend's record, then the recording.
struct GdiRecordingContext {
  GdiDrawingContext gdi;             // first: the record is used as a GDI and a drawing context
  const GdiRecordingTarget* target;  // the region callbacks
  DrawingContext backend;            // the GDI backend's own slots, for drawing what was recorded
  int32_t recording;                 // 1 while operations are recorded; 0 once drawing goes to the device context
  int32_t started;                   // 1 after the start slot
  GdiRecorded recorded;              // what was recorded so far
  HFONT font;                        // the current font (a copy, or the system font), for measuring
  int32_t overhang;                  // of the current font, as the backend's font slot measures it
  int32_t font_turned;               // 1 while the current font runs text other than rightwards
  HFONT rotated_font;                // owned: the current font turned, for measuring rotated text; 0 when absent
  float rotated_angle;               // the angle rotated_font was made for
  HDC measure_dc;                    // memory device context for measuring text, or 0 until needed
  HBITMAP measure_bitmap;            // its 1 x 1 bitmap of the target's format
  HGDIOBJ measure_saved_bitmap;      // the bitmap measure_dc had
};

// A finished drawing kept by the target: the recording, the backend's slots
// and a GDI record of its own that the replay draws through.
struct GdiRecordingDrawing {
  GdiRecorded recorded;
  DrawingContext backend;
  GdiDrawingContext gdi;
};

namespace {

// Recorded slots.
constexpr int32_t kRecordedBackColor = 1;     // back colour slot
constexpr int32_t kRecordedBox = 2;           // box slot
constexpr int32_t kRecordedRoundedBox = 3;    // rounded box slot
constexpr int32_t kRecordedCircle = 4;        // circle slot
constexpr int32_t kRecordedFont = 5;          // font slot
constexpr int32_t kRecordedMode = 6;          // mode slot
constexpr int32_t kRecordedScaledImage = 7;   // image and scaled image slots
constexpr int32_t kRecordedAlphaImage = 8;    // alpha image slot
constexpr int32_t kRecordedText = 9;          // text slot
constexpr int32_t kRecordedRotatedText = 10;  // rotated text slot
constexpr int32_t kRecordedEllipse = 11;      // ellipse slot
constexpr int32_t kRecordedFrontColor = 12;   // front colour slot
constexpr int32_t kRecordedLine = 13;         // line slot
constexpr int32_t kRecordedPlot = 14;         // plot slot

// The operation slots are the fields before backend_kind, release the last:
// the slot tables are copied as that range.
constexpr size_t kSlotBytes = offsetof(DrawingContext, backend_kind);
static_assert(offsetof(DrawingContext, release) + sizeof(DrawingContext::release) == kSlotBytes,
              "the operation slots end with release, just before the shared state");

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

// The operations and texts.
void FreeOperations(GdiRecorded* d) {
  MemoryFree(d->operations);
  MemoryFree(d->texts);
  d->operations = nullptr;
  d->texts = nullptr;
  d->count = d->capacity = 0;
  d->text_units = d->text_capacity = 0;
}

// The copies of the program's images and fonts; none may be selected in a
// device context any more.
void FreeObjects(GdiRecorded* d) {
  for (int32_t i = 0; i < d->object_count; i++) DeleteObject(d->objects[i]);
  MemoryFree(d->objects);
  MemoryFree(d->object_sources);
  d->objects = nullptr;
  d->object_sources = nullptr;
  d->object_count = d->object_capacity = 0;
  d->image_bytes = 0;
}

// Twice the capacity, at least 16 and at most limit; 0 when full.
int32_t GrownCapacity(int32_t capacity, int32_t needed, int32_t limit) {
  if (needed > limit) return 0;
  int64_t grown = capacity < 16 ? 16 : 2 * static_cast<int64_t>(capacity);
  while (grown < needed) grown *= 2;
  return static_cast<int32_t>(grown > limit ? limit : grown);
}

// --- drawing what was recorded ------------------------------------------------

const wchar16* TextOf(const GdiRecorded& d, const GdiRecordedOperation& op) {
  return op.text < 0 ? nullptr : d.texts + op.text;
}

// Every recorded operation through the backend's slots on c, with the
// colours the backend had when it was recorded; the colours of now are kept.
void Replay(const GdiRecorded& d, const DrawingContext& b, DrawingContext* c) {
  uint32_t front = c->last_front_color;
  uint32_t back = c->last_back_color;
  for (int32_t i = 0; i < d.count; i++) {
    const GdiRecordedOperation& op = d.operations[i];
    const int32_t* a = op.arguments;
    c->last_front_color = op.last_front_color;
    c->last_back_color = op.last_back_color;
    switch (op.slot) {
      case kRecordedBackColor:
        b.back_color(c, op.color);
        break;
      case kRecordedBox:
        b.box(c, a[0], a[1], a[2], a[3]);
        break;
      case kRecordedRoundedBox:
        b.rounded_box(c, a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
      case kRecordedCircle:
        b.circle(c, a[0], a[1], a[2]);
        break;
      case kRecordedFont:
        b.font(c, op.handle);
        break;
      case kRecordedMode:
        b.mode(c, a[0]);
        break;
      case kRecordedScaledImage:
        b.scaled_image(c, op.handle, a[0], a[1], a[2], a[3]);
        break;
      case kRecordedAlphaImage:
        b.alpha_image(c, op.handle, a[0], a[1], a[2]);
        break;
      case kRecordedText:
        b.text(c, a[0], a[1], TextOf(d, op));
        break;
      case kRecordedRotatedText:
        b.rotated_text(c, a[0], a[1], TextOf(d, op), op.angle);
        break;
      case kRecordedEllipse:
        b.ellipse(c, a[0], a[1], a[2], a[3]);
        break;
      case kRecordedFrontColor:
        b.front_color(c, op.color);
        break;
      case kRecordedLine:
        b.line(c, a[0], a[1], a[2], a[3]);
        break;
      case kRecordedPlot:
        b.plot(c, a[0], a[1]);
        break;
      default:
        break;
    }
  }
  c->last_front_color = front;
  c->last_back_color = back;
}

// The whole replay on dc through gdi, whose device context it is for the
// while: start, the operations, stop, and dc's state as before (the backend's
// stop gives back its brush and pen but not the modes, colours, font and
// position, and the saved state takes the font copies out of dc before they
// go).
void ReplayOn(const GdiRecorded& d, const DrawingContext& b, GdiDrawingContext* gdi, HDC dc) {
  int saved = SaveDC(dc);
  gdi->device_context = dc;
  b.start(&gdi->common);
  Replay(d, b, &gdi->common);
  b.stop(&gdi->common);
  gdi->device_context = nullptr;
  if (saved) RestoreDC(dc, saved);
}

// The backend's stop, then the object copies go: the font the backend may
// still have selected is replaced by the system font first.
void EndedStopSlot(DrawingContext* c) {
  GdiRecordingContext* r = AsRecording(c);
  r->backend.stop(c);
  if (r->gdi.device_context && r->recorded.object_count)
    SelectObject(r->gdi.device_context, GetStockObject(SYSTEM_FONT));
  FreeObjects(&r->recorded);
}

// From here on the drawing goes to the target's whole device context, as
// without recording: what was recorded is drawn on it first. The backend's
// slots take the recording ones' place (the target's release stays), and the
// stop frees the object copies, which the backend may go on using.
HDC EndRecording(GdiRecordingContext* r) {
  if (!r->recording) return r->gdi.device_context;
  r->recording = 0;
  DrawingContext* c = &r->gdi.common;
  void (*release)(DrawingContext*, int32_t) = c->release;
  std::memcpy(static_cast<void*>(c), &r->backend, kSlotBytes);
  c->release = release;
  c->stop = EndedStopSlot;
  if (!r->gdi.device_context && r->gdi.acquire) r->gdi.acquire(&r->gdi);
  HDC dc = r->gdi.device_context;
  if (dc && r->started) {
    r->backend.start(c);
    Replay(r->recorded, r->backend, c);
  }
  FreeOperations(&r->recorded);
  FreeMeasuring(r);
  return dc;
}

// The one way a slot that cannot record does its operation: the recording
// ends and the caller calls the backend's slot from the table returned.
const DrawingContext& Direct(GdiRecordingContext* r) {
  EndRecording(r);
  return r->backend;
}

// Draws the recording on a copy of its bounds; false when the target is
// unchanged.
bool DrawRegion(GdiRecordingContext* r) {
  RECT area = GdiRecordingCopyArea(r->recorded.bounds);
  HDC dc = r->target->open_region ? r->target->open_region(&area) : nullptr;
  if (!dc) return false;
  ReplayOn(r->recorded, r->backend, &r->gdi, dc);
  return r->target->close_region(dc, &area) != 0;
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
  RECT added = {static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
  RECT& bounds = r->recorded.bounds;
  if (IsRectEmpty(&bounds))
    bounds = added;
  else
    UnionRect(&bounds, &bounds, &added);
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

// A square round (x, y) reaching reach on every side.
void GrowRound(GdiRecordingContext* r, int32_t x, int32_t y, int64_t reach) {
  Grow(r, x - reach, y - reach, static_cast<int64_t>(x) + reach + 1, static_cast<int64_t>(y) + reach + 1);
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
  GdiRecorded& d = r->recorded;
  if (d.object_count == d.object_capacity) {
    int32_t capacity = GrownCapacity(d.object_capacity, d.object_count + 1, kGdiRecordingMaxObjects);
    void* objects = capacity ? MemoryRealloc(d.objects, sizeof(HGDIOBJ) * capacity) : nullptr;
    if (!objects) return false;
    d.objects = static_cast<HGDIOBJ*>(objects);
    void* sources = MemoryRealloc(d.object_sources, sizeof(HGDIOBJ) * capacity);
    if (!sources) return false;
    d.object_sources = static_cast<HGDIOBJ*>(sources);
    d.object_capacity = capacity;
  }
  d.objects[d.object_count] = copy;
  d.object_sources[d.object_count] = source;
  d.object_count++;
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
  for (int32_t i = r->recorded.object_count - 1; i >= 0; i--) {
    LOGFONTW kept;
    if (r->recorded.object_sources[i] == font && GetObjectType(r->recorded.objects[i]) == OBJ_FONT &&
        GetObjectW(r->recorded.objects[i], sizeof kept, &kept) == sizeof kept && SameLogFont(kept, logical))
      return static_cast<HFONT>(r->recorded.objects[i]);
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
  if (bytes <= 0 || bytes > kGdiRecordingMaxImageBytes - r->recorded.image_bytes) return nullptr;
  HBITMAP copy = section ? CopyDibSection(dib, source) : CopyDdb(dib.dsBm, source, bytes);
  if (!copy) return nullptr;
  if (!Own(r, copy, source)) {
    DeleteObject(copy);
    return nullptr;
  }
  r->recorded.image_bytes += bytes;
  return copy;
}

// --- recording ----------------------------------------------------------------

// A new operation of the slot, or 0 when it cannot be recorded (the caller
// then does it through Direct).
GdiRecordedOperation* Record(GdiRecordingContext* r, int32_t slot) {
  if (!r->started) return nullptr;  // drawing before DrawingStart goes straight to the device context
  GdiRecorded& d = r->recorded;
  if (d.count == d.capacity) {
    int32_t capacity = GrownCapacity(d.capacity, d.count + 1, kGdiRecordingMaxOperations);
    void* grown = capacity ? MemoryRealloc(d.operations, sizeof(GdiRecordedOperation) * capacity) : nullptr;
    if (!grown) return nullptr;
    d.operations = static_cast<GdiRecordedOperation*>(grown);
    d.capacity = capacity;
  }
  GdiRecordedOperation* op = &d.operations[d.count++];
  *op = {};
  op->slot = slot;
  op->text = -1;
  op->last_front_color = r->gdi.common.last_front_color;
  op->last_back_color = r->gdi.common.last_back_color;
  return op;
}

// Keeps a copy of the text for op; false (op taken back) when it cannot.
bool KeepText(GdiRecordingContext* r, GdiRecordedOperation* op, const wchar16* text, int32_t length) {
  GdiRecorded& d = r->recorded;
  int64_t needed = static_cast<int64_t>(d.text_units) + length + 1;
  if (needed > d.text_capacity) {
    int32_t capacity = needed > kGdiRecordingMaxTextUnits
                           ? 0
                           : GrownCapacity(d.text_capacity, static_cast<int32_t>(needed), kGdiRecordingMaxTextUnits);
    void* grown = capacity ? MemoryRealloc(d.texts, sizeof(wchar16) * capacity) : nullptr;
    if (!grown) {
      d.count--;  // op is the last one
      return false;
    }
    d.texts = static_cast<wchar16*>(grown);
    d.text_capacity = capacity;
  }
  op->text = d.text_units;
  std::memcpy(d.texts + d.text_units, text, sizeof(wchar16) * length);
  d.texts[d.text_units + length] = 0;
  d.text_units += length + 1;
  return true;
}

// A text operation of the slot measured on dc in its font (its box and
// margins), with the text kept; 0 when it cannot be recorded.
GdiRecordedOperation* RecordText(GdiRecordingContext* r, int32_t slot, HDC dc, const wchar16* text, int32_t length,
                                 SIZE* size, int64_t* margin_x, int64_t* margin_y) {
  if (!dc || length >= kGdiRecordingMaxTextUnits || !TextBox(dc, text, r->overhang, size, margin_x, margin_y))
    return nullptr;
  GdiRecordedOperation* op = Record(r, slot);
  return op && KeepText(r, op, text, length) ? op : nullptr;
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
  GdiRecordingContext* r = AsRecording(c);
  if (GdiRecordedOperation* op = Record(r, kRecordedBackColor))
    op->color = color;
  else
    Direct(r).back_color(c, color);
}

void FrontColorSlot(DrawingContext* c, uint32_t color) {
  GdiRecordingContext* r = AsRecording(c);
  if (GdiRecordedOperation* op = Record(r, kRecordedFrontColor))
    op->color = color;
  else
    Direct(r).front_color(c, color);
}

void ModeSlot(DrawingContext* c, int32_t mode) {
  GdiRecordingContext* r = AsRecording(c);
  if (GdiRecordedOperation* op = Record(r, kRecordedMode))
    Arguments(op, mode, 0);
  else
    Direct(r).mode(c, mode);
}

void BoxSlot(DrawingContext* c, int32_t x, int32_t y, int32_t width, int32_t height) {
  GdiRecordingContext* r = AsRecording(c);
  GdiRecordedOperation* op = Record(r, kRecordedBox);
  if (!op) return Direct(r).box(c, x, y, width, height);
  Arguments(op, x, y, width, height);
  GrowCorners(r, x, y, static_cast<int64_t>(x) + width, static_cast<int64_t>(y) + height, kShapeMargin);
}

void RoundedBoxSlot(DrawingContext* c, int32_t x, int32_t y, int32_t width, int32_t height, int32_t rx, int32_t ry) {
  GdiRecordingContext* r = AsRecording(c);
  GdiRecordedOperation* op = Record(r, kRecordedRoundedBox);
  if (!op) return Direct(r).rounded_box(c, x, y, width, height, rx, ry);
  Arguments(op, x, y, width, height, rx, ry);
  GrowCorners(r, x, y, static_cast<int64_t>(x) + width, static_cast<int64_t>(y) + height, kShapeMargin);
}

void EllipseSlot(DrawingContext* c, int32_t x, int32_t y, int32_t rx, int32_t ry) {
  GdiRecordingContext* r = AsRecording(c);
  GdiRecordedOperation* op = Record(r, kRecordedEllipse);
  if (!op) return Direct(r).ellipse(c, x, y, rx, ry);
  Arguments(op, x, y, rx, ry);
  GrowCorners(r, static_cast<int64_t>(x) - rx, static_cast<int64_t>(y) - ry, static_cast<int64_t>(x) + rx,
              static_cast<int64_t>(y) + ry, kShapeMargin);
}

void CircleSlot(DrawingContext* c, int32_t x, int32_t y, int32_t radius) {
  GdiRecordingContext* r = AsRecording(c);
  GdiRecordedOperation* op = Record(r, kRecordedCircle);
  if (!op) return Direct(r).circle(c, x, y, radius);
  Arguments(op, x, y, radius);
  GrowCorners(r, static_cast<int64_t>(x) - radius, static_cast<int64_t>(y) - radius, static_cast<int64_t>(x) + radius,
              static_cast<int64_t>(y) + radius, kShapeMargin);
}

void LineSlot(DrawingContext* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  GdiRecordingContext* r = AsRecording(c);
  GdiRecordedOperation* op = Record(r, kRecordedLine);
  if (!op) return Direct(r).line(c, x1, y1, x2, y2);
  Arguments(op, x1, y1, x2, y2);
  GrowCorners(r, x1, y1, x2, y2, kShapeMargin);
}

void PlotSlot(DrawingContext* c, int32_t x, int32_t y) {
  GdiRecordingContext* r = AsRecording(c);
  GdiRecordedOperation* op = Record(r, kRecordedPlot);
  if (!op) return Direct(r).plot(c, x, y);
  Arguments(op, x, y);
  GrowCorners(r, x, y, x, y, 1);
}

// A handle that is not a font is left to the backend: what it makes of one
// is not known here. The program's font is recorded as a copy.
void FontSlot(DrawingContext* c, intptr_t font) {
  GdiRecordingContext* r = AsRecording(c);
  HFONT handle = font == -1 ? static_cast<HFONT>(GetStockObject(SYSTEM_FONT)) : reinterpret_cast<HFONT>(font);
  HDC measure = r->started ? MeasureDc(r) : nullptr;
  HFONT used = nullptr;
  if (handle && GetObjectType(handle) == OBJ_FONT && measure) used = font == -1 ? handle : CopyFont(r, handle);
  GdiRecordedOperation* op = used ? Record(r, kRecordedFont) : nullptr;
  if (!op) return Direct(r).font(c, font);
  op->handle = font == -1 ? font : reinterpret_cast<intptr_t>(used);
  r->font = used;
  r->font_turned = FontTurned(used);
  r->overhang = GdiTextOverhang(measure, used);
  SelectObject(measure, used);  // the turned font is deleted below: it must not stay selected
  GdiTextDeleteRotatedFont(&r->rotated_font);
}

void ScaledImageSlot(DrawingContext* c, intptr_t image, int32_t x, int32_t y, int32_t width, int32_t height) {
  GdiRecordingContext* r = AsRecording(c);
  int32_t own_width = 0, own_height = 0;
  HBITMAP copy = r->started ? CopyBitmap(r, image, &own_width, &own_height) : nullptr;
  GdiRecordedOperation* op = copy ? Record(r, kRecordedScaledImage) : nullptr;
  if (!op) return Direct(r).scaled_image(c, image, x, y, width, height);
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
  GdiRecordedOperation* op = copy ? Record(r, kRecordedAlphaImage) : nullptr;
  if (!op) return Direct(r).alpha_image(c, image, x, y, opacity);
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
  GdiRecordedOperation* op = RecordText(r, kRecordedText, measure, text, length, &size, &margin_x, &margin_y);
  if (!op) return Direct(r).text(c, x, y, text);
  Arguments(op, x, y);
  POINT reached = PenAfterText(measure, x, y, text, length);
  int64_t advance_x = static_cast<int64_t>(reached.x) - x;
  int64_t advance_y = static_cast<int64_t>(reached.y) - y;
  if (r->font_turned || advance_y != 0) {
    GrowRound(r, x, y,
              (advance_x < 0 ? -advance_x : advance_x) + (advance_y < 0 ? -advance_y : advance_y) + size.cx + size.cy +
                  margin_x + margin_y);
  } else {
    int64_t left = x + (advance_x < 0 ? advance_x : 0) - margin_x;
    int64_t right = x + (advance_x > size.cx ? advance_x : size.cx) + margin_x;
    Grow(r, left, y - margin_y, right, static_cast<int64_t>(y) + size.cy + margin_y);
  }
  return reached.x;
}

// Turned text stays within a square round (x, y) as wide as the unturned
// text's box and its margins.
void RotatedTextSlot(DrawingContext* c, int32_t x, int32_t y, const wchar16* text, float angle) {
  GdiRecordingContext* r = AsRecording(c);
  if (!text || !text[0] || !std::isfinite(angle)) return;  // draws nothing
  HDC measure = r->started ? MeasureDc(r) : nullptr;
  HFONT rotated =
      r->font && measure ? GdiTextRotatedFont(r->font, angle, &r->rotated_font, &r->rotated_angle) : nullptr;
  if (rotated) SelectObject(measure, rotated);
  SIZE size;
  int64_t margin_x = 0, margin_y = 0;
  GdiRecordedOperation* op =
      rotated ? RecordText(r, kRecordedRotatedText, measure, text, GdiTextLength(text), &size, &margin_x, &margin_y)
              : nullptr;
  if (!op) return Direct(r).rotated_text(c, x, y, text, angle);
  Arguments(op, x, y);
  op->angle = angle;
  GrowRound(r, x, y, static_cast<int64_t>(size.cx) + size.cy + margin_x + margin_y);
}

int32_t TextWidthSlot(DrawingContext* c, const wchar16* text) {
  if (!text || !text[0]) return 0;
  GdiRecordingContext* r = AsRecording(c);
  if (HDC measure = MeasureDcWithFont(r)) return GdiTextWidth(measure, text, r->overhang);
  return Direct(r).text_width(c, text);
}

int32_t TextHeightSlot(DrawingContext* c, const wchar16* text) {
  if (!text || !text[0]) return 0;
  GdiRecordingContext* r = AsRecording(c);
  if (HDC measure = MeasureDcWithFont(r)) return GdiTextHeight(measure, text);
  return Direct(r).text_height(c, text);
}

// Slots that need the target's pixels or device context at once.
uint8_t* BufferAddressSlot(DrawingContext* c) { return Direct(AsRecording(c)).buffer_address(c); }

void FillAreaSlot(DrawingContext* c, int32_t x, int32_t y, int32_t border_color) {
  Direct(AsRecording(c)).fill_area(c, x, y, border_color);
}

intptr_t GrabImageSlot(DrawingContext* c, intptr_t image, int32_t x, int32_t y, int32_t width, int32_t height) {
  return Direct(AsRecording(c)).grab_image(c, image, x, y, width, height);
}

void PlotColorSlot(DrawingContext* c, int32_t x, int32_t y, uint32_t color) {
  Direct(AsRecording(c)).plot_color(c, x, y, color);
}

uint32_t PointSlot(DrawingContext* c, int32_t x, int32_t y) { return Direct(AsRecording(c)).point(c, x, y); }

// No device context is taken yet; the output only has to be non-zero.
intptr_t StartSlot(DrawingContext* c) {
  GdiRecordingContext* r = AsRecording(c);
  r->started = 1;
  r->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  return reinterpret_cast<intptr_t>(r);
}

// Its fonts are copies of its own; its image copies go as soon as the
// drawing is drawn, so that no more than one drawing's are alive.
bool Keepable(const GdiRecordingContext* r) { return r->recorded.image_bytes == 0; }

// Hands a finished drawing to the target to draw later: a record of its own
// takes the recording over, with the backend's slots and a fresh GDI record
// of the target's size and format to replay through. False when it is to be
// drawn now.
bool Kept(GdiRecordingContext* r) {
  if (!r->target->keep || !Keepable(r)) return false;
  auto* kept = static_cast<GdiRecordingDrawing*>(MemoryAlloc(sizeof(GdiRecordingDrawing)));
  if (!kept) return false;
  kept->recorded = r->recorded;
  kept->backend = r->backend;
  std::memcpy(static_cast<void*>(&kept->gdi.common), &r->backend, kSlotBytes);
  kept->gdi.common.release = nullptr;
  kept->gdi.common.backend_kind = r->gdi.common.backend_kind;
  kept->gdi.common.supported_modes = r->gdi.common.supported_modes;
  kept->gdi.common.width = r->gdi.common.width;
  kept->gdi.common.height = r->gdi.common.height;
  kept->gdi.common.depth = r->gdi.common.depth;
  kept->gdi.pixel_format = r->gdi.pixel_format;
  if (r->target->keep(kept)) {
    r->recorded = {};
    return true;
  }
  MemoryFree(kept);  // refused: the drawing still holds the recording and draws it now
  return false;
}

// Draws the recording on a copy of its bounds (or leaves it to the target to
// draw later), or on the whole device context when the target cannot give
// that copy.
void StopSlot(DrawingContext* c) {
  GdiRecordingContext* r = AsRecording(c);
  bool drawn = r->recorded.count == 0 || IsRectEmpty(&r->recorded.bounds) || Kept(r) || DrawRegion(r);
  if (drawn) {
    r->recording = 0;
    FreeOperations(&r->recorded);
    FreeObjects(&r->recorded);
    FreeMeasuring(r);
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

GdiDrawingContext* GdiRecordingPrepare(const GdiRecordingTarget* target) {
  auto* r = reinterpret_cast<GdiRecordingContext*>(GdiBackendPrepareSized(sizeof(GdiRecordingContext)));
  if (!r) return nullptr;
  r->target = target;
  r->backend = r->gdi.common;
  r->recording = 1;
  FillRecordingSlots(&r->gdi.common);
  return &r->gdi;
}

HDC GdiRecordingDeviceContext(DrawingContext* c) { return c ? EndRecording(AsRecording(c)) : nullptr; }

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
RECT GdiRecordingCopyArea(const RECT& bounds) {
  RECT area = bounds;
  area.left &= ~7;
  area.top &= ~7;
  return area;
}

RECT GdiRecordingKeptBounds(const GdiRecordingDrawing* kept) { return kept->recorded.bounds; }

void GdiRecordingDrawKept(GdiRecordingDrawing* kept, HDC dc) {
  if (kept && dc) ReplayOn(kept->recorded, kept->backend, &kept->gdi, dc);
}

void GdiRecordingFreeKept(GdiRecordingDrawing* kept) {
  if (!kept) return;
  FreeOperations(&kept->recorded);
  FreeObjects(&kept->recorded);
  MemoryFree(kept);
}
