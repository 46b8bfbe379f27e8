#include "image/alpha_image.h"

#include "core/heap.h"
#include "image/image.h"

typedef BOOL(WINAPI* AlphaBlendFunction)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

static HMODULE g_msimg32 = nullptr;
static AlphaBlendFunction g_alpha_blend = nullptr;

void AlphaImageInit() {
  // A failed load leaves the handle null, so a later call tries again; a library loaded without
  // the entry point is not searched a second time.
  if (g_msimg32) return;
  g_msimg32 = LoadLibraryW(L"msimg32.dll");
  if (!g_msimg32) return;
  // Through the generic function type, which any function pointer may take.
  FARPROC entry = GetProcAddress(g_msimg32, "AlphaBlend");
  g_alpha_blend = reinterpret_cast<AlphaBlendFunction>(reinterpret_cast<void (*)()>(entry));
}

void AlphaImageEnd() {
  // The entry point goes with the library.
  g_alpha_blend = nullptr;
  if (g_msimg32) FreeLibrary(g_msimg32);
  g_msimg32 = nullptr;
}

int32_t AlphaImageAvailable() { return g_alpha_blend != nullptr; }

static bool IsDibSection(HBITMAP bitmap, DIBSECTION* dib) {
  *dib = {};
  // GetObjectW returns the number of bytes it filled in: the full DIBSECTION for a section, just
  // the smaller BITMAP for other bitmaps.
  return GetObjectW(bitmap, sizeof(DIBSECTION), dib) == static_cast<int>(sizeof(DIBSECTION));
}

uint32_t* AlphaImagePixels(HBITMAP bitmap, int32_t* owned) {
  *owned = 0;
  BITMAP description = {};
  if (!bitmap || !GetObjectW(bitmap, sizeof(BITMAP), &description)) return nullptr;
  DIBSECTION dib;
  if (IsDibSection(bitmap, &dib)) {
    // Only a 32-bit section's memory is 32-bit pixels.
    if (dib.dsBm.bmBitsPixel != 32) return nullptr;
    GdiFlush();
    return static_cast<uint32_t*>(dib.dsBm.bmBits);
  }
  if (description.bmWidth <= 0 || description.bmHeight <= 0) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  size_t size = static_cast<size_t>(description.bmWidth) * 4u * static_cast<size_t>(description.bmHeight);
  if (size / 4u / static_cast<size_t>(description.bmWidth) != static_cast<size_t>(description.bmHeight)) {
    DeleteDC(dc);
    return nullptr;
  }
  auto* pixels = static_cast<uint32_t*>(MemoryAllocRaw(size));
  if (!pixels) {
    DeleteDC(dc);
    return nullptr;
  }
  BITMAPINFO info = ImageDibInfo(description.bmWidth, description.bmHeight, 32, true);
  if (!GetDIBits(dc, bitmap, 0, static_cast<UINT>(description.bmHeight), pixels, &info, DIB_RGB_COLORS)) {
    MemoryFree(pixels);
    DeleteDC(dc);
    return nullptr;
  }
  DeleteDC(dc);
  *owned = 1;
  return pixels;
}

int32_t AlphaImageHasAlpha(HBITMAP bitmap) {
  if (!g_alpha_blend || !bitmap || GetObjectType(bitmap) != OBJ_BITMAP) return 0;
  DIBSECTION dib;
  // A 32-bit section counts as having alpha even when its alpha bytes are all zero; the pixel scan
  // below is for device-dependent bitmaps.
  if (IsDibSection(bitmap, &dib)) return dib.dsBm.bmBitsPixel == 32;
  // Not a section: the call above filled only the BITMAP part.
  if (dib.dsBm.bmBitsPixel != 32) return 0;
  int32_t owned = 0;
  uint32_t* pixels = AlphaImagePixels(bitmap, &owned);
  if (!pixels) return 0;
  int32_t found = 0;
  size_t count = static_cast<size_t>(dib.dsBm.bmWidth) * static_cast<size_t>(dib.dsBm.bmHeight);
  // Alpha is the top byte of the pixel value, and the scan stops at the first one that is not
  // zero.
  for (size_t i = 0; i < count && !found; ++i) found = (pixels[i] & 0xFF000000u) != 0;
  if (owned) MemoryFree(pixels);
  return found;
}

HBITMAP AlphaImagePremultiply(HBITMAP bitmap, HDC memory_dc) {
  if (!g_alpha_blend) return nullptr;
  HDC dc = memory_dc ? memory_dc : CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  HBITMAP copy = nullptr;
  BITMAP description = {};
  if (bitmap && GetObjectW(bitmap, sizeof(BITMAP), &description) && description.bmWidth > 0 &&
      description.bmHeight > 0) {
    BITMAPINFO info = ImageDibInfo(description.bmWidth, description.bmHeight, 32, false);
    void* bits = nullptr;
    copy = ImageCreateDibSection(description.bmWidth, description.bmHeight, 32, false, &bits);
    if (copy) {
      GetDIBits(dc, bitmap, 0, static_cast<UINT>(description.bmHeight), bits, &info, DIB_RGB_COLORS);
      GdiFlush();
      // B, G, R times A over 256; fully opaque pixels stay as they are.
      auto* pixel = static_cast<uint8_t*>(bits);
      size_t count = static_cast<size_t>(description.bmWidth) * static_cast<size_t>(description.bmHeight);
      for (size_t i = 0; i < count; ++i, pixel += 4) {
        uint32_t a = pixel[3];
        if (a == 255) continue;
        pixel[0] = static_cast<uint8_t>((pixel[0] * a) >> 8);
        pixel[1] = static_cast<uint8_t>((pixel[1] * a) >> 8);
        pixel[2] = static_cast<uint8_t>((pixel[2] * a) >> 8);
      }
    }
  }
  if (!memory_dc) DeleteDC(dc);
  return copy;
}

void AlphaImageFreeCopy(HBITMAP copy) {
  if (copy) DeleteObject(copy);
}

// Holds a bitmap in a memory device context for one drawing call.
struct HeldBitmap {
  HDC dc;
  HGDIOBJ previous;
  bool created;
};

static bool HoldBitmap(HDC dc, HBITMAP bitmap, HDC memory_dc, HeldBitmap* held) {
  held->created = memory_dc == nullptr;
  // A context made here is compatible with the target; one supplied by the caller is borrowed and
  // must survive the call.
  held->dc = memory_dc ? memory_dc : CreateCompatibleDC(dc);
  if (!held->dc) return false;
  held->previous = SelectObject(held->dc, bitmap);
  return true;
}

static void ReleaseBitmap(HeldBitmap* held) {
  if (held->created) {
    // Deleting the context ends its hold on the bitmap. A borrowed context gets its earlier bitmap
    // back instead, because a bitmap can be selected into only one context at a time.
    DeleteDC(held->dc);
  } else if (held->previous) {
    SelectObject(held->dc, held->previous);
  }
}

// A width or height of 0 takes the bitmap's own size.
static void ResolveSize(HBITMAP bitmap, int32_t* width, int32_t* height) {
  // One zero replaces both values: 0 x 50 for a 32 x 32 bitmap gives 32 x 32.
  if (*width && *height) return;
  BITMAP description = {};
  GetObjectW(bitmap, sizeof(BITMAP), &description);
  *width = description.bmWidth;
  *height = description.bmHeight;
}

static BLENDFUNCTION Blend(int32_t opacity, BYTE format) {
  BLENDFUNCTION blend = {};
  blend.BlendOp = AC_SRC_OVER;
  // Just the low byte is kept, so opacity has to be within 0-255; 256 would turn into 0, fully
  // transparent.
  blend.SourceConstantAlpha = static_cast<BYTE>(opacity);
  blend.AlphaFormat = format;
  return blend;
}

int32_t AlphaImageBlend(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, HBITMAP bitmap, HDC memory_dc,
                        int32_t opacity) {
  if (!g_alpha_blend) return 0;
  ResolveSize(bitmap, &width, &height);
  HeldBitmap held;
  if (!HoldBitmap(dc, bitmap, memory_dc, &held)) return 0;
  // Source and target rectangles have the same size, so nothing is scaled: a smaller width or
  // height draws the top left part of the bitmap.
  BOOL drawn = g_alpha_blend(dc, x, y, width, height, held.dc, 0, 0, width, height, Blend(opacity, AC_SRC_ALPHA));
  ReleaseBitmap(&held);
  return drawn ? 1 : 0;
}

void AlphaImageBlendConstant(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, HBITMAP bitmap, HDC memory_dc,
                             int32_t opacity) {
  ResolveSize(bitmap, &width, &height);
  HeldBitmap held;
  if (!HoldBitmap(dc, bitmap, memory_dc, &held)) return;
  if (g_alpha_blend) {
    // Format 0 makes AlphaBlend ignore the alpha bytes, so this bitmap need not be premultiplied.
    g_alpha_blend(dc, x, y, width, height, held.dc, 0, 0, width, height, Blend(opacity, 0));
  } else {
    BitBlt(dc, x, y, width, height, held.dc, 0, 0, SRCCOPY);
  }
  ReleaseBitmap(&held);
}
