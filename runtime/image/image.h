// Image objects: numbered GDI bitmaps, normally 24- or 32-bit DIB sections.
//
// Pixels of a created image lie bottom-up (the first row in memory is the
// bottom row of the picture), bytes B, G, R (, A), rows padded to 4 bytes
// (ImageDibPitch). The handle that drawing operations take as an image is
// the bitmap handle (ImageHandle).
//
// Numbers follow the object registry: a static number indexes the registry,
// -1 makes a record whose address becomes the number. Reusing a number frees
// the image it held first. Every operation given a number that names no
// image does nothing or returns 0.
//
// Sides are limited to 1..32767 pixels (the record keeps them in 16 bits);
// any other size fails with 0.
//
// Start-up: RuntimeHeapCreate, then ImageInit. Loading needs the decoder
// registry (ImageDecoderInit, then a plugin's Register), saving as PNG
// PngEncoderRegister, drawing into an image DrawingInit (image_draw_target.h).
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/platform.h"

struct ObjectRegistry;

// An image's record in the registry.
struct ImageRecord {
  HBITMAP bitmap;     // non-zero while the image exists
  int16_t width;      // in pixels, 1 to kImageMaxSide
  int16_t height;     // in pixels, 1 to kImageMaxSide
  int8_t depth;       // bits per pixel of the bitmap
  int8_t save_depth;  // used by ImageSave when the caller gives no depth
};

// Largest width and height of an image, in pixels.
constexpr int32_t kImageMaxSide = 32767;
// Requests a transparent fill (0) instead of opaque black for 32-bit images.
constexpr int32_t kImageTransparentFill = 0x100;

// Start-up: creates the image registry (growth 16, free callback ImageFree).
void ImageInit();

// A blank image of width x height at depth bits per pixel (below 24 becomes
// 24, above 32 fails). 32-bit pixels read 0xFF000000, or 0 with kImageTransparentFill in
// depth; 24-bit pixels are black. Returns the bitmap handle for a static
// number, the record's address for -1, 0 on failure (the number then holds
// no image, also when it held one before).
intptr_t ImageCreate(intptr_t image, int32_t width, int32_t height, int32_t depth);
// A picture file (any format of the decoder registry) as a new image under
// the number: 32-bit when the picture has alpha, else 24-bit. Returns as
// ImageCreate. A file that cannot be opened or read into memory leaves an
// image under the number alone; once it is read, any failure (no decoder
// accepts it, a side out of range, a damaged picture) leaves the number
// without an image.
intptr_t ImageLoad(intptr_t image, const wchar16* file_name);
// A whole file in memory, for the loaders: a runtime-heap block for
// MemoryFree holding the file's bytes, their count through *length (0 when
// the read failed). 0 when the file cannot be opened, its length does not
// fit 31 bits or memory runs out.
void* ImageReadFile(const wchar16* file_name, int32_t* length);
// The image's bitmap handle, or 0.
HBITMAP ImageHandle(intptr_t image);
// The pixel memory of the image's DIB section (rows as described above) and
// its row pitch through *pitch; 0 (pitch untouched) when the image is missing
// or has no pixel memory. For drawing into the image in place.
uint8_t* ImageDibBits(intptr_t image, int32_t* pitch);
// Writes the image through the encoder registry. format: an encoder's
// identifier (0 the BMP writer); depth -1 uses the record's save depth.
// Non-zero on success.
int32_t ImageSave(intptr_t image, const wchar16* file_name, uint32_t format, int32_t flags = 7, int32_t depth = -1);
// Deletes the image's bitmap and frees its number (a table record stays for
// reuse). -1, and a number that names no image, do nothing.
void ImageFree(intptr_t image);
// Frees every image, static numbers ascending, then dynamic ones oldest
// first; does nothing before ImageInit.
void ImageFreeAll();

// A bottom-up BI_RGB DIB section (depth below 24 becomes 24, above 32 fails), or 0.
HBITMAP ImageCreateBitmap(int32_t width, int32_t height, int32_t depth);
// The description of a BI_RGB DIB of width x height at bit_count bits per
// pixel, rows top-down or bottom-up, for CreateDIBSection and GetDIBits.
BITMAPINFO ImageDibInfo(int32_t width, int32_t height, int32_t bit_count, bool top_down);
// A DIB section as ImageDibInfo describes it and its pixel memory through
// *bits; 0, and *bits 0, when a side is not positive or GDI gives no section
// with pixel memory. The pixels are not cleared.
HBITMAP ImageCreateDibSection(int32_t width, int32_t height, int32_t bit_count, bool top_down, void** bits);
// Bytes per row of a DIB of that width and bits per pixel.
int32_t ImageDibPitch(int32_t width, int32_t bits_per_pixel);
// Gives a bitmap (a DIB section made by ImageCreateBitmap) to the image
// number, freeing what the number held; records the bitmap's own width,
// height and depth. Returns as ImageCreate; on failure (bad number, sizes
// out of range) the bitmap is deleted and 0 returned. Used by the grab-image
// slots of the drawing backends.
intptr_t ImageAttachBitmap(intptr_t image, HBITMAP bitmap);
// The record of an existing image, or 0.
ImageRecord* ImageRecordOf(intptr_t image);
// The image registry (for tests), or 0 before ImageInit.
ObjectRegistry* ImageRegistry();
