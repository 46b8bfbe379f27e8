#include "image/image.h"

#include <cstdio>

#include "core/failure.h"
#include "core/heap.h"
#include "core/object_registry.h"
#include "image/image_decoder.h"
#include "image/image_encoder.h"

static ObjectRegistry* g_images = nullptr;

void ImageInit() {
  // A repeated call keeps the existing registry and its images.
  if (!g_images) g_images = ObjectRegistryCreate(sizeof(ImageRecord), 16, ImageFree);
}

ObjectRegistry* ImageRegistry() { return g_images; }

ImageRecord* ImageRecordOf(intptr_t image) {
  if (!g_images) return nullptr;
  return static_cast<ImageRecord*>(ObjectRegistryGet(g_images, image));
}

HBITMAP ImageHandle(intptr_t image) {
  ImageRecord* record = ImageRecordOf(image);
  return record ? record->bitmap : nullptr;
}

// Rounds each row up to a multiple of 4 bytes. Width 5 gives 4 bytes at 1 or 4 bits, 8 at 8 bits,
// 12 at 16 bits, 16 at 24 bits and 20 at 32 bits.
int32_t ImageDibPitch(int32_t width, int32_t bits_per_pixel) {
  int64_t w = width;
  int64_t pitch;
  switch (bits_per_pixel) {
    case 1:
      pitch = (w + 31) / 32 * 4;
      break;
    case 4:
      pitch = (w + 7) / 8 * 4;
      break;
    case 8:
      pitch = (w + 3) / 4 * 4;
      break;
    case 15:
    case 16:
      pitch = (w + 1) / 2 * 4;
      break;
    case 24:
      pitch = (3 * w + 3) / 4 * 4;
      break;
    default:
      pitch = w * 4;
      break;
  }
  return static_cast<int32_t>(pitch);
}

static bool SideInRange(int64_t side) { return side >= 1 && side <= kImageMaxSide; }

BITMAPINFO ImageDibInfo(int32_t width, int32_t height, int32_t bit_count, bool top_down) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = top_down ? -height : height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bit_count);
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

HBITMAP ImageCreateDibSection(int32_t width, int32_t height, int32_t bit_count, bool top_down, void** bits) {
  *bits = nullptr;
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info = ImageDibInfo(width, height, bit_count, top_down);
  // The device context is only read for palette colours; these are RGB.
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
  if (bitmap && !*bits) {
    DeleteObject(bitmap);
    return nullptr;
  }
  if (!bitmap) *bits = nullptr;
  return bitmap;
}

HBITMAP ImageCreateBitmap(int32_t width, int32_t height, int32_t depth) {
  if (!SideInRange(width) || !SideInRange(height)) return nullptr;
  // Deeper values are no DIB format (and must not wrap into a palette depth).
  if (depth > 32) return nullptr;
  void* bits = nullptr;
  return ImageCreateDibSection(width, height, depth >= 24 ? depth : 24, false, &bits);
}

// Reads a bitmap as a DIB section; false for other bitmaps and handles.
static bool ReadDibSection(HBITMAP bitmap, DIBSECTION* dib) {
  if (!bitmap || GetObjectType(bitmap) != OBJ_BITMAP) return false;
  *dib = {};
  // GDI fills a whole DIBSECTION only for DIB sections; for a device-dependent bitmap it returns
  // the smaller size of a BITMAP, which fails this comparison.
  return GetObjectW(bitmap, sizeof(DIBSECTION), dib) == static_cast<int>(sizeof(DIBSECTION)) && dib->dsBm.bmBits;
}

// Fills a record from a bitmap; false when its sizes do not fit the record.
static bool StoreBitmap(ImageRecord* record, HBITMAP bitmap) {
  BITMAP description = {};
  if (!GetObjectW(bitmap, sizeof(BITMAP), &description)) return false;
  // Tested before the narrowing to 16 bits below. The record is untouched on false, and the
  // callers then delete the bitmap themselves.
  if (!SideInRange(description.bmWidth) || !SideInRange(description.bmHeight)) return false;
  record->bitmap = bitmap;
  record->width = static_cast<int16_t>(description.bmWidth);
  record->height = static_cast<int16_t>(description.bmHeight);
  record->depth = static_cast<int8_t>(description.bmBitsPixel);
  record->save_depth = record->depth;
  return true;
}

// Reads record->bitmap, so it must follow a successful StoreBitmap.
static intptr_t CreatedResult(intptr_t image, ImageRecord* record) {
  return image == -1 ? reinterpret_cast<intptr_t>(record) : reinterpret_cast<intptr_t>(record->bitmap);
}

// A failed creation gives its record back.
static intptr_t Abandon(intptr_t image, ImageRecord* record) { return ObjectRegistryAbandon(g_images, image, record); }

intptr_t ImageCreate(intptr_t image, int32_t width, int32_t height, int32_t depth) {
  if (!g_images) return RuntimeFail("ImageCreate: the image module is not started (ImageInit)");
  uint32_t fill = 0xFF000000u;
  if (depth & kImageTransparentFill) {
    fill = 0;
    depth &= ~kImageTransparentFill;
  }
  auto* record = static_cast<ImageRecord*>(ObjectRegistryAllocate(g_images, image));
  if (!record) return 0;
  HBITMAP bitmap = ImageCreateBitmap(width, height, depth);
  if (!bitmap) {
    if (!SideInRange(width) || !SideInRange(height) || depth > 32)
      RuntimeFail("ImageCreate: %d x %d at depth %d is no image (sides 1 to %d, depth at most 32)", width, height,
                  depth, kImageMaxSide);
    else
      RuntimeFail("ImageCreate: out of memory or GDI objects for %d x %d pixels", width, height);
    return Abandon(image, record);
  }
  BITMAP description = {};
  GetObjectW(bitmap, sizeof(BITMAP), &description);
  int32_t pitch = ImageDibPitch(description.bmWidth, description.bmBitsPixel);
  // Clear the pixels: 32-bit ones directly, others with black through GDI.
  if ((depth < 24 ? 24 : depth) == 32 && description.bmBits) {
    auto* row = static_cast<uint8_t*>(description.bmBits);
    for (int32_t y = 0; y < description.bmHeight; ++y, row += pitch) {
      auto* pixel = reinterpret_cast<uint32_t*>(row);
      for (int32_t x = 0; x < description.bmWidth; ++x) pixel[x] = fill;
    }
  } else if (HDC dc = CreateCompatibleDC(nullptr)) {
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT area = {0, 0, description.bmWidth, description.bmHeight};
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectObject(dc, previous);
    DeleteDC(dc);
  }
  if (!StoreBitmap(record, bitmap)) {
    DeleteObject(bitmap);
    return Abandon(image, record);
  }
  return CreatedResult(image, record);
}

intptr_t ImageAttachBitmap(intptr_t image, HBITMAP bitmap) {
  if (!bitmap) return 0;
  // Taking the record frees what the number held, so bitmap must not be the handle already stored
  // there.
  auto* record = g_images ? static_cast<ImageRecord*>(ObjectRegistryAllocate(g_images, image)) : nullptr;
  if (!record || !StoreBitmap(record, bitmap)) {
    // The bitmap belongs to this function from the call on, so it is deleted even when no registry
    // or record was available.
    DeleteObject(bitmap);
    return record ? Abandon(image, record) : 0;
  }
  return CreatedResult(image, record);
}

// The system's text for a Win32 error, its line break cut.
static const char* SystemMessage(DWORD error, char* buffer, DWORD size) {
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buffer,
                                size, nullptr);
  while (length && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r' || buffer[length - 1] == '.')) length--;
  if (!length)
    snprintf(buffer, size, "error %lu", error);
  else
    buffer[length] = 0;
  return buffer;
}

void* ImageReadFile(const wchar16* file_name, int32_t* length) {
  *length = 0;
  if (!file_name) {
    RuntimeFail("no file name given");
    return nullptr;
  }
  HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(file_name), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  char reason[256];
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    RuntimeFail("cannot open %s for reading: %s (error %lu)", RuntimeFailureText(file_name),
                SystemMessage(error, reason, sizeof reason), error);
    return nullptr;
  }
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  void* bytes = nullptr;
  if (size == INVALID_FILE_SIZE || high != 0 || size > 0x7FFFFFFF)
    RuntimeFail("%s is larger than the 2 GiB a picture file may have", RuntimeFailureText(file_name));
  else if (!(bytes = MemoryAllocRaw(size ? size : 1)))
    RuntimeFail("out of memory for the %lu bytes of %s", static_cast<unsigned long>(size),
                RuntimeFailureText(file_name));
  DWORD read = 0;
  if (bytes && !ReadFile(file, bytes, size, &read, nullptr)) {
    DWORD error = GetLastError();
    RuntimeFail("reading %s failed: %s (error %lu)", RuntimeFailureText(file_name),
                SystemMessage(error, reason, sizeof reason), error);
    MemoryFree(bytes);
    bytes = nullptr;
  }
  CloseHandle(file);
  *length = static_cast<int32_t>(read);
  return bytes;
}

// Decodes straight into the section: bottom-up rows, padded as DIB rows are.
static intptr_t ImageFromMemory(intptr_t image, const void* data, int32_t length) {
  auto* record = static_cast<ImageRecord*>(ObjectRegistryAllocate(g_images, image));
  if (!record) return 0;
  if (!ImageDecoderCheck(data, length)) return Abandon(image, record);
  int32_t width = ImageDecoderWidth();
  int32_t height = ImageDecoderHeight();
  int32_t depth = ImageDecoderDepth();
  void* bits = nullptr;
  HBITMAP bitmap = nullptr;
  if ((depth == 24 || depth == 32) && SideInRange(width) && SideInRange(height))
    bitmap = ImageCreateDibSection(width, height, depth, false, &bits);
  if (!bitmap) {
    if (!SideInRange(width) || !SideInRange(height))
      RuntimeFail("a picture of %d x %d pixels is larger than an image may be (sides up to %d)", width, height,
                  kImageMaxSide);
    else
      RuntimeFail("out of memory for a picture of %d x %d pixels", width, height);
    ImageDecoderCleanup();
    return Abandon(image, record);
  }
  if (!ImageDecoderDecode(bits, ImageDibPitch(width, depth), kImageRowsBottomUp) || !StoreBitmap(record, bitmap)) {
    DeleteObject(bitmap);
    return Abandon(image, record);
  }
  return CreatedResult(image, record);
}

intptr_t ImageLoad(intptr_t image, const wchar16* file_name) {
  if (!g_images) return RuntimeFail("ImageLoad: the image module is not started (ImageInit)");
  int32_t length = 0;
  void* bytes = ImageReadFile(file_name, &length);
  if (!bytes) return 0;
  intptr_t result = ImageFromMemory(image, bytes, length);
  MemoryFree(bytes);
  return result ? result : RuntimeFailIn(file_name);
}

uint8_t* ImageDibBits(intptr_t image, int32_t* pitch) {
  ImageRecord* record = ImageRecordOf(image);
  DIBSECTION dib;
  if (!record || !ReadDibSection(record->bitmap, &dib)) return nullptr;
  *pitch = ImageDibPitch(dib.dsBm.bmWidth, dib.dsBm.bmBitsPixel);
  return static_cast<uint8_t*>(dib.dsBm.bmBits);
}

int32_t ImageSave(intptr_t image, const wchar16* file_name, uint32_t format, int32_t flags, int32_t depth) {
  if (!file_name || !file_name[0]) return RuntimeFail("ImageSave: no file name given");
  int32_t pitch = 0;
  uint8_t* bits = ImageDibBits(image, &pitch);
  if (!bits) return RuntimeFail("ImageSave: there is no image %ld", static_cast<long>(image));
  ImageRecord* record = ImageRecordOf(image);
  if (depth == -1) depth = record->save_depth;
  return ImageEncoderEncode(file_name, bits, format, record->width, record->height, pitch, record->depth,
                            kImageRowsBottomUp, flags, depth);
}

void ImageFree(intptr_t image) {
  if (image == -1) return;
  ImageRecord* record = ImageRecordOf(image);
  if (!record) return;
  // The handle lives in the record, so the bitmap is deleted before the record is released.
  DeleteObject(record->bitmap);
  ObjectRegistryRelease(g_images, image);
}

void ImageFreeAll() {
  if (!g_images) return;
  // The loop releases each entry while the enumeration is still running, so the registry has to
  // allow removal of the number it has just returned.
  ObjectRegistryEnumerateStart(g_images);
  intptr_t number = 0;
  while (ObjectRegistryEnumerateNext(g_images, &number)) ImageFree(number);
}
