#include "drawing/pixel_gdi.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/heap.h"
#include "drawing/drawing_modes.h"
#include "drawing/gdi_text.h"
#include "image/alpha_image.h"
#include "image/image.h"

static PixelGdiContext* AsPixelGdi(DrawingContext* c) { return reinterpret_cast<PixelGdiContext*>(c); }

// --- font slot -------------------------------------------------------------

static void FontSlot(DrawingContext* context, intptr_t font) {
  PixelGdiContext* c = AsPixelGdi(context);
  if (!c->text_dc) return;
  HFONT chosen = font == -1 ? static_cast<HFONT>(GetStockObject(SYSTEM_FONT)) : reinterpret_cast<HFONT>(font);
  // A handle that is no font would replace the text bitmap in the device context.
  if (GetObjectType(chosen) != OBJ_FONT) return;
  c->text_overhang = GdiTextOverhang(c->text_dc, chosen);
  SelectObject(c->text_dc, chosen);
  c->current_font = chosen;
  GdiTextDeleteRotatedFont(&c->rotated_font);
  // The text bitmap grows to the tallest font used, at least 50 rows.
  SIZE size = {};
  GetTextExtentPoint32W(c->text_dc, L"Hg", 2, &size);
  int32_t needed = size.cy + 20 < 50 ? 50 : size.cy + 20;
  if (needed <= c->text_buffer_height) return;
  void* bits = nullptr;
  HBITMAP bitmap = ImageCreateDibSection(c->pixels.common.width, needed, 24, true, &bits);
  if (!bitmap) return;
  c->text_buffer_height = needed;
  BITMAP description = {};
  GetObjectW(bitmap, sizeof(BITMAP), &description);
  c->text_pitch = ImageDibPitch(description.bmWidth, description.bmBitsPixel);
  SelectObject(c->text_dc, bitmap);
  if (c->text_bitmap) DeleteObject(c->text_bitmap);
  c->text_bitmap = bitmap;
  c->text_bits = static_cast<uint8_t*>(bits);
  SetBkMode(c->text_dc, OPAQUE);
  SetTextAlign(c->text_dc, TA_LEFT | TA_TOP);
  SetBkColor(c->text_dc, RGB(0, 0, 0));
  SetTextColor(c->text_dc, RGB(255, 255, 255));
}

// --- start and stop ----------------------------------------------------------

static intptr_t StartSlot(DrawingContext* context) {
  PixelGdiContext* c = AsPixelGdi(context);
  if (!c->pixels.buffer) return 0;
  c->text_dc = CreateCompatibleDC(nullptr);
  FontSlot(context, -1);
  return c->start_returns_buffer ? reinterpret_cast<intptr_t>(c->pixels.buffer)
                                 : reinterpret_cast<intptr_t>(c->memory_dc);
}

static void StopSlot(DrawingContext* context) {
  PixelGdiContext* c = AsPixelGdi(context);
  if (c->text_dc) DeleteDC(c->text_dc);
  c->text_dc = nullptr;
  if (c->text_bitmap) DeleteObject(c->text_bitmap);
  c->text_bitmap = nullptr;
  c->text_bits = nullptr;
  c->text_buffer_height = 0;
  GdiTextDeleteRotatedFont(&c->rotated_font);
  PixelBufferCleanup(context);
}

// --- putting rendered text into the pixels -------------------------------------

// The back colour through the current mode, as the plot colour slot applies it.
static void ApplyBackColor(PixelGdiContext* c, int32_t x, int32_t y) {
  DrawingContext* common = &c->pixels.common;
  uint32_t front = common->last_front_color;
  common->plot_color(common, x, y, common->last_back_color);
  common->last_front_color = front;
}

// The result of the current mode with the front colour replaces the pixel by
// the coverage 0-255.
static void ApplyCoverage(PixelGdiContext* c, int32_t x, int32_t y, uint32_t coverage) {
  uint8_t* pixel = PixelBufferAddress(&c->pixels, x, y);
  int32_t size = c->pixels.bytes_per_pixel;
  uint8_t drawn[4];
  std::memcpy(drawn, pixel, static_cast<size_t>(size));
  PixelBufferApply(&c->pixels.common, x, y, drawn);
  for (int32_t i = 0; i < size; ++i) {
    pixel[i] = static_cast<uint8_t>((drawn[i] * coverage + pixel[i] * (255 - coverage)) / 255);
  }
}

static uint32_t Brightness(const uint8_t* bgr) { return (static_cast<uint32_t>(bgr[0]) + bgr[1] + bgr[2]) / 3; }

// Blends a white-on-black rendering (24-bit rows, top-down) whose pixel
// (0, 0) lands on target (x, y). Columns below cell_end (relative) get the
// back colour first unless the background is transparent.
static void BlendRendering(PixelGdiContext* c, const uint8_t* bits, int32_t pitch, int32_t width, int32_t height,
                           int64_t x, int64_t y, int64_t cell_end, bool background) {
  const int64_t target_width = c->pixels.common.width;
  const int64_t target_height = c->pixels.common.height;
  int64_t first_column = x < 0 ? -x : 0;
  int64_t end_column = target_width - x < width ? target_width - x : width;
  int64_t first_row = y < 0 ? -y : 0;
  int64_t end_row = target_height - y < height ? target_height - y : height;
  for (int64_t row = first_row; row < end_row; ++row) {
    const uint8_t* source = bits + row * pitch;
    auto ty = static_cast<int32_t>(y + row);
    for (int64_t column = first_column; column < end_column; ++column) {
      auto tx = static_cast<int32_t>(x + column);
      if (background && column < cell_end) ApplyBackColor(c, tx, ty);
      uint32_t coverage = Brightness(source + column * 3);
      if (coverage) ApplyCoverage(c, tx, ty, coverage);
    }
  }
}

// --- text slots ------------------------------------------------------------------

static int32_t TextWidthSlot(DrawingContext* context, const wchar16* text) {
  PixelGdiContext* c = AsPixelGdi(context);
  return c->text_dc ? GdiTextWidth(c->text_dc, text, c->text_overhang) : 0;
}

static int32_t TextHeightSlot(DrawingContext* context, const wchar16* text) {
  PixelGdiContext* c = AsPixelGdi(context);
  return c->text_dc ? GdiTextHeight(c->text_dc, text) : 0;
}

static int32_t TextSlot(DrawingContext* context, int32_t x, int32_t y, const wchar16* text) {
  PixelGdiContext* c = AsPixelGdi(context);
  if (!text || !text[0] || !c->text_bitmap) return x;
  int32_t length = GdiTextLength(text);
  SIZE size;
  if (!GdiTextExtent(c->text_dc, text, &size)) return x;
  int64_t width = static_cast<int64_t>(size.cx) + c->text_overhang;
  int64_t end = x + width;
  // The text bitmap's columns are the target's; only its visible part is drawn.
  int64_t left = x < 0 ? 0 : x;
  int64_t right = end < c->pixels.common.width ? end : c->pixels.common.width;
  int32_t rows = size.cy < c->text_buffer_height ? size.cy : c->text_buffer_height;
  if (left < right && rows > 0 && y<c->pixels.common.height&& static_cast<int64_t>(y) + rows> 0) {
    for (int32_t row = 0; row < rows; ++row) {
      std::memset(c->text_bits + static_cast<intptr_t>(row) * c->text_pitch + left * 3, 0,
                  static_cast<size_t>((right - left) * 3));
    }
    TextOutW(c->text_dc, x, 0, GdiTextWide(text), length);
    GdiFlush();
    bool background = !(c->pixels.mode_flags & kPixelModeTransparent);
    BlendRendering(c, c->text_bits + left * 3, c->text_pitch, static_cast<int32_t>(right - left), rows, left, y,
                   x + static_cast<int64_t>(size.cx) - left, background);
  }
  return end > INT_MAX ? INT_MAX : static_cast<int32_t>(end);
}

static void RotatedTextSlot(DrawingContext* context, int32_t x, int32_t y, const wchar16* text, float angle) {
  PixelGdiContext* c = AsPixelGdi(context);
  if (!text || !text[0] || !c->text_dc) return;
  HFONT rotated = GdiTextRotatedFont(c->current_font, angle, &c->rotated_font, &c->rotated_font_angle);
  if (!rotated) return;
  int32_t length = GdiTextLength(text);
  SIZE size;
  if (!GdiTextExtent(c->text_dc, text, &size)) return;
  // Bounding box of the turned text cell around its reference point (the
  // cell's top-left corner); the text turns anticlockwise on the screen.
  double radians = c->rotated_font_angle * 3.14159265358979323846 / 180.0;
  double cosine = std::cos(radians), sine = std::sin(radians);
  double corners[4][2] = {{0, 0}, {1.0 * size.cx, 0}, {0, 1.0 * size.cy}, {1.0 * size.cx, 1.0 * size.cy}};
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (auto& corner : corners) {
    double px = corner[0] * cosine + corner[1] * sine;
    double py = -corner[0] * sine + corner[1] * cosine;
    min_x = px < min_x ? px : min_x;
    max_x = px > max_x ? px : max_x;
    min_y = py < min_y ? py : min_y;
    max_y = py > max_y ? py : max_y;
  }
  auto origin_x = static_cast<int32_t>(std::floor(min_x)) - 1;
  auto origin_y = static_cast<int32_t>(std::floor(min_y)) - 1;
  int32_t width = static_cast<int32_t>(std::ceil(max_x)) - origin_x + 2;
  int32_t height = static_cast<int32_t>(std::ceil(max_y)) - origin_y + 2;
  if (width > kImageMaxSide || height > kImageMaxSide) return;
  HDC dc = CreateCompatibleDC(c->text_dc);
  if (!dc) return;
  void* bits = nullptr;
  HBITMAP bitmap = ImageCreateDibSection(width, height, 24, true, &bits);
  if (bitmap) {
    HGDIOBJ previous_bitmap = SelectObject(dc, bitmap);
    HGDIOBJ previous_font = SelectObject(dc, rotated);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    TextOutW(dc, -origin_x, -origin_y, GdiTextWide(text), length);
    GdiFlush();
    BlendRendering(c, static_cast<const uint8_t*>(bits), ImageDibPitch(width, 24), width, height,
                   static_cast<int64_t>(x) + origin_x, static_cast<int64_t>(y) + origin_y, 0, false);
    SelectObject(dc, previous_font);
    SelectObject(dc, previous_bitmap);
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
}

// --- image sources -------------------------------------------------------------------

// Pixels of an image to draw, at the size to draw.
struct SourcePixels {
  const uint8_t* bits;
  int32_t pitch;
  int32_t width;
  int32_t height;
  int32_t bytes_per_pixel;  // 3 or 4
  bool bottom_up;
  bool has_alpha;     // the fourth byte is alpha; else alpha is 255
  bool skip_clear;    // pixels of alpha 0 are not drawn (icons)
  HBITMAP temporary;  // owned DIB section behind bits, or 0
  void* heap_copy;    // owned runtime-heap copy behind bits, or 0
};

static void ReleaseSource(SourcePixels* s) {
  if (s->temporary) DeleteObject(s->temporary);
  if (s->heap_copy) MemoryFree(s->heap_copy);
}

// Copies (stretching when the sizes differ) the area sx, sy, sw, sh of the
// bitmap held by source_dc into a new 32-bit DIB of width x height.
static bool StretchInto(HDC source_dc, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t width, int32_t height,
                        SourcePixels* s) {
  HDC dc = CreateCompatibleDC(source_dc);
  if (!dc) return false;
  void* bits = nullptr;
  HBITMAP bitmap = ImageCreateDibSection(width, height, 32, false, &bits);
  if (bitmap) {
    HGDIOBJ previous = SelectObject(dc, bitmap);
    SetStretchBltMode(dc, COLORONCOLOR);
    if (sw == width && sh == height) {
      BitBlt(dc, 0, 0, width, height, source_dc, sx, sy, SRCCOPY);
    } else {
      StretchBlt(dc, 0, 0, width, height, source_dc, sx, sy, sw, sh, SRCCOPY);
    }
    GdiFlush();
    SelectObject(dc, previous);
    s->temporary = bitmap;
    s->bits = static_cast<const uint8_t*>(bits);
    s->pitch = width * 4;
    s->width = width;
    s->height = height;
    s->bytes_per_pixel = 4;
    s->bottom_up = true;
  }
  DeleteDC(dc);
  return bitmap != nullptr;
}

// Runs StretchInto with the bitmap held by a device context: the target's own
// memory device context when it is the target bitmap (it cannot be selected
// twice), else a new one.
static bool StretchBitmap(PixelGdiContext* c, HBITMAP bitmap, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                          int32_t width, int32_t height, SourcePixels* s) {
  if (bitmap == c->target_bitmap && c->memory_dc) return StretchInto(c->memory_dc, sx, sy, sw, sh, width, height, s);
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  HGDIOBJ previous = SelectObject(dc, bitmap);
  bool done = previous && StretchInto(dc, sx, sy, sw, sh, width, height, s);
  if (previous) SelectObject(dc, previous);
  DeleteDC(dc);
  return done;
}

static bool BitmapSource(PixelGdiContext* c, HBITMAP bitmap, int32_t width, int32_t height, SourcePixels* s) {
  BITMAP description = {};
  if (!GetObjectW(bitmap, sizeof(BITMAP), &description) || description.bmWidth <= 0 || description.bmHeight <= 0) {
    return false;
  }
  bool scaled = width && height;
  if (!scaled) {
    width = description.bmWidth;
    height = description.bmHeight;
  }
  if (width <= 0 || height <= 0 || width > kImageMaxSide || height > kImageMaxSide) return false;
  s->has_alpha = description.bmBitsPixel == 32;
  bool same_size = width == description.bmWidth && height == description.bmHeight;
  DIBSECTION dib = {};
  bool is_dib = GetObjectW(bitmap, sizeof(DIBSECTION), &dib) == static_cast<int>(sizeof(DIBSECTION));
  if (is_dib && same_size && dib.dsBm.bmBits && (description.bmBitsPixel == 24 || description.bmBitsPixel == 32) &&
      bitmap != c->target_bitmap) {
    // A DIB section is read in place.
    GdiFlush();
    s->bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
    s->bytes_per_pixel = description.bmBitsPixel / 8;
    s->pitch = ImageDibPitch(description.bmWidth, description.bmBitsPixel);
    s->width = width;
    s->height = height;
    s->bottom_up = dib.dsBmih.biHeight > 0;
    return true;
  }
  if (!is_dib && same_size && bitmap != c->target_bitmap) {
    // A device-dependent bitmap is read as 32-bit rows (alpha kept if it has any).
    int32_t owned = 0;
    uint32_t* pixels = AlphaImagePixels(bitmap, &owned);
    if (!pixels) return false;
    s->heap_copy = owned ? pixels : nullptr;
    s->bits = reinterpret_cast<const uint8_t*>(pixels);
    s->bytes_per_pixel = 4;
    s->pitch = width * 4;
    s->width = width;
    s->height = height;
    s->bottom_up = false;
    return true;
  }
  return StretchBitmap(c, bitmap, 0, 0, description.bmWidth, description.bmHeight, width, height, s);
}

// An icon as 32-bit pixels whose alpha comes from its mask.
static bool IconSource(PixelGdiContext* c, HICON icon, int32_t width, int32_t height, SourcePixels* s) {
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return false;
  BITMAP mask = {};
  bool done = false;
  if (info.hbmMask && GetObjectW(info.hbmMask, sizeof(BITMAP), &mask) && mask.bmWidth > 0 && mask.bmHeight > 0) {
    // A monochrome icon's mask holds the AND mask above the XOR image.
    int32_t icon_height = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
    if (!(width && height)) {
      width = mask.bmWidth;
      height = icon_height;
    }
    if (icon_height > 0 && width > 0 && height > 0 && width <= kImageMaxSide && height <= kImageMaxSide) {
      SourcePixels mask_pixels = {};
      bool colour = info.hbmColor
                        ? StretchBitmap(c, info.hbmColor, 0, 0, mask.bmWidth, icon_height, width, height, s)
                        : StretchBitmap(c, info.hbmMask, 0, icon_height, mask.bmWidth, icon_height, width, height, s);
      if (colour && StretchBitmap(c, info.hbmMask, 0, 0, mask.bmWidth, icon_height, width, height, &mask_pixels)) {
        auto* pixel = const_cast<uint8_t*>(s->bits);
        const uint8_t* mask_pixel = mask_pixels.bits;
        for (int32_t i = 0; i < width * height; ++i, pixel += 4, mask_pixel += 4) {
          pixel[3] = (mask_pixel[0] | mask_pixel[1] | mask_pixel[2]) ? 0 : 255;
        }
        s->has_alpha = true;
        s->skip_clear = true;
        done = true;
      }
      ReleaseSource(&mask_pixels);
      if (!done) {
        ReleaseSource(s);
        *s = {};
      }
    }
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return done;
}

// The pixels of a bitmap or an icon at the size to draw (0 x 0: its own).
static bool AcquireSource(PixelGdiContext* c, intptr_t image, int32_t width, int32_t height, SourcePixels* s) {
  *s = {};
  if (!image) return false;
  if (GetObjectType(reinterpret_cast<HGDIOBJ>(image)) == OBJ_BITMAP) {
    return BitmapSource(c, reinterpret_cast<HBITMAP>(image), width, height, s);
  }
  return IconSource(c, reinterpret_cast<HICON>(image), width, height, s);
}

static const uint8_t* SourceRow(const SourcePixels* s, int32_t row) {
  int32_t stored = s->bottom_up ? s->height - 1 - row : row;
  return s->bits + static_cast<intptr_t>(stored) * s->pitch;
}

// Visible part of a source placed at (x, y): source columns and rows.
struct Overlap {
  int32_t first_column, end_column, first_row, end_row;
};

static bool Clip(const PixelGdiContext* c, const SourcePixels* s, int32_t x, int32_t y, Overlap* o) {
  int64_t width = c->pixels.common.width, height = c->pixels.common.height;
  int64_t first_column = x < 0 ? -static_cast<int64_t>(x) : 0;
  int64_t end_column = width - x < s->width ? width - x : s->width;
  int64_t first_row = y < 0 ? -static_cast<int64_t>(y) : 0;
  int64_t end_row = height - y < s->height ? height - y : s->height;
  if (first_column >= end_column || first_row >= end_row) return false;
  *o = {static_cast<int32_t>(first_column), static_cast<int32_t>(end_column), static_cast<int32_t>(first_row),
        static_cast<int32_t>(end_row)};
  return true;
}

static uint32_t SourceColor(const SourcePixels* s, const uint8_t* pixel) {
  uint32_t alpha = s->bytes_per_pixel == 4 && s->has_alpha ? pixel[3] : 255;
  return pixel[2] | pixel[1] << 8 | pixel[0] << 16 | alpha << 24;
}

// Every source pixel's colour through the current mode.
static void DrawSource(PixelGdiContext* c, const SourcePixels* s, int32_t x, int32_t y) {
  Overlap o;
  if (!Clip(c, s, x, y, &o)) return;
  DrawingContext* common = &c->pixels.common;
  uint32_t front = common->last_front_color;
  for (int32_t row = o.first_row; row < o.end_row; ++row) {
    const uint8_t* pixel = SourceRow(s, row) + static_cast<intptr_t>(o.first_column) * s->bytes_per_pixel;
    for (int32_t column = o.first_column; column < o.end_column; ++column, pixel += s->bytes_per_pixel) {
      uint32_t color = SourceColor(s, pixel);
      if (s->skip_clear && !(color >> 24)) continue;
      common->plot_color(common, x + column, y + row, color);
    }
  }
  // Gradient and custom modes keep the plotted colour; the front colour stays.
  common->last_front_color = front;
}

// Blends each source pixel over the target with alpha (its alpha, or 255)
// times opacity / 255, as blend mode does.
static void BlendSource(PixelGdiContext* c, const SourcePixels* s, int32_t x, int32_t y, int32_t opacity) {
  Overlap o;
  if (!Clip(c, s, x, y, &o)) return;
  int32_t size = c->pixels.bytes_per_pixel;
  for (int32_t row = o.first_row; row < o.end_row; ++row) {
    const uint8_t* source = SourceRow(s, row) + static_cast<intptr_t>(o.first_column) * s->bytes_per_pixel;
    for (int32_t column = o.first_column; column < o.end_column; ++column, source += s->bytes_per_pixel) {
      uint32_t a = (SourceColor(s, source) >> 24) * static_cast<uint32_t>(opacity) / 255;
      if (!a) continue;
      uint32_t inverse = 255 - a;
      uint8_t* pixel = PixelBufferAddress(&c->pixels, x + column, y + row);
      if (size == 3) {
        for (int i = 0; i < 3; ++i) pixel[i] = static_cast<uint8_t>((pixel[i] * inverse + source[i] * a) / 255);
        continue;
      }
      uint32_t ad = pixel[3];
      for (int i = 0; i < 3; ++i) {
        pixel[i] = ad ? static_cast<uint8_t>((pixel[i] * inverse * ad + source[i] * a * 255) / (inverse * ad + a * 255))
                      : source[i];
      }
      pixel[3] = static_cast<uint8_t>((ad * inverse + a * 255) / 255);
    }
  }
}

// --- image slots -----------------------------------------------------------------------

static void ScaledImageSlot(DrawingContext* context, intptr_t image, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
  PixelGdiContext* c = AsPixelGdi(context);
  SourcePixels s;
  if (!AcquireSource(c, image, width, height, &s)) return;
  DrawSource(c, &s, x, y);
  ReleaseSource(&s);
}

static void ImageSlot(DrawingContext* context, intptr_t image, int32_t x, int32_t y) {
  ScaledImageSlot(context, image, x, y, 0, 0);
}

static void AlphaImageSlot(DrawingContext* context, intptr_t image, int32_t x, int32_t y, int32_t opacity) {
  PixelGdiContext* c = AsPixelGdi(context);
  if (!image || GetObjectType(reinterpret_cast<HGDIOBJ>(image)) != OBJ_BITMAP) return;
  opacity = opacity < 0 ? 0 : (opacity > 255 ? 255 : opacity);
  bool has_alpha = AlphaImageHasAlpha(reinterpret_cast<HBITMAP>(image));
  if (!has_alpha && opacity == 255) {
    ImageSlot(context, image, x, y);
    return;
  }
  if (!opacity) return;
  SourcePixels s;
  if (!AcquireSource(c, image, 0, 0, &s)) return;
  s.has_alpha = has_alpha && s.bytes_per_pixel == 4;
  BlendSource(c, &s, x, y, opacity);
  ReleaseSource(&s);
}

static intptr_t GrabImageSlot(DrawingContext* context, intptr_t image, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
  PixelGdiContext* c = AsPixelGdi(context);
  int32_t size = c->pixels.bytes_per_pixel;
  HBITMAP bitmap = ImageCreateBitmap(width, height, size * 8);
  DIBSECTION dib = {};
  if (!bitmap) return 0;
  if (GetObjectW(bitmap, sizeof(DIBSECTION), &dib) != static_cast<int>(sizeof(DIBSECTION)) || !dib.dsBm.bmBits) {
    DeleteObject(bitmap);
    return 0;
  }
  // Rows of the overlap, both buffers bottom-up; the rest stays 0.
  SourcePixels grabbed = {};
  grabbed.width = width;
  grabbed.height = height;
  Overlap o;
  if (c->pixels.buffer && Clip(c, &grabbed, x, y, &o)) {
    int32_t pitch = ImageDibPitch(width, size * 8);
    auto* bits = static_cast<uint8_t*>(dib.dsBm.bmBits);
    for (int32_t row = o.first_row; row < o.end_row; ++row) {
      std::memcpy(bits + static_cast<intptr_t>(height - 1 - row) * pitch + static_cast<intptr_t>(o.first_column) * size,
                  PixelBufferAddress(&c->pixels, x + o.first_column, y + row),
                  static_cast<size_t>(o.end_column - o.first_column) * static_cast<size_t>(size));
    }
  }
  return ImageAttachBitmap(image, bitmap);
}

// --- prepare ----------------------------------------------------------------------------

// Every operation slot, in the order of DrawingContext, after
// PixelBufferPrepare has filled the ones inherited from the pixel buffer;
// release is the target's.
static void FillSlots(DrawingContext* context) {
  // back_color: inherited from the pixel buffer
  // box: inherited from the pixel buffer
  // rounded_box: inherited from the pixel buffer
  context->circle = nullptr;  // left empty: image targets draw no circles
  context->font = FontSlot;
  // buffer_address, buffer_pitch, buffer_format: inherited from the pixel buffer
  // mode: inherited from the pixel buffer
  context->image = ImageSlot;
  context->scaled_image = ScaledImageSlot;
  context->alpha_image = AlphaImageSlot;
  context->text = TextSlot;
  context->rotated_text = RotatedTextSlot;
  // ellipse: inherited from the pixel buffer
  // fill_area: inherited from the pixel buffer
  // front_color: inherited from the pixel buffer
  context->grab_image = GrabImageSlot;
  // line: inherited from the pixel buffer
  // plot, plot_color, point: inherited from the pixel buffer (its mode slot chooses them)
  context->start = StartSlot;
  context->stop = StopSlot;
  context->text_height = TextHeightSlot;
  context->text_width = TextWidthSlot;
}

PixelGdiContext* PixelGdiPrepare(int32_t pixel_format) {
  PixelGdiContext* c = AsPixelGdi(DrawingContextAllocate(static_cast<int32_t>(sizeof(PixelGdiContext))));
  if (!c) return nullptr;
  PixelBufferPrepare(&c->pixels.common, pixel_format);
  FillSlots(&c->pixels.common);
  c->pixels.common.backend_kind = kDrawingBackendPixelGdi;
  c->pixels.common.supported_modes = kPixelGdiSupportedModes;
  return c;
}
