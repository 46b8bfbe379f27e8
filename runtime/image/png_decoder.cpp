#include "image/png_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "core/failure.h"
#include "core/heap.h"

namespace {

// Largest single libpng allocation: rows of the widest picture libpng takes
// (10^6 pixels of 8 bytes) and chunks up to its 8 MB chunk limit fit; a
// damaged chunk length asking for more is refused (libpng skips the chunk).
constexpr size_t kPngMaxAllocation = size_t{16} << 20;

png_voidp PngAllocate(png_structp, png_alloc_size_t size) {
  return size <= kPngMaxAllocation ? MemoryAllocRaw(size) : nullptr;
}

void PngFree(png_structp, png_voidp block) { MemoryFree(block); }

// libpng's last warning on this thread, told with an error that follows.
thread_local char g_png_warning[160];

// libpng's errors become the failure's text (never stderr), then the jump
// back to the setjmp of the call that failed.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  if (g_png_warning[0])
    RuntimeFail("PNG data refused by libpng: %s (after its warning: %s)", message, g_png_warning);
  else
    RuntimeFail("PNG data refused by libpng: %s", message);
  png_longjmp(png, 1);
}

// Warnings are kept for an error that may follow; a picture that loads
// leaves no text.
void PngWarning(png_structp, png_const_charp message) {
  std::strncpy(g_png_warning, message, sizeof g_png_warning - 1);
}

// Hands libpng the next bytes of the block; a request past its end is an error.
void PngReadFromBlock(png_structp png, png_bytep destination, size_t length) {
  ImageDecoderState* state = static_cast<ImageDecoderState*>(png_get_io_ptr(png));
  size_t left = static_cast<size_t>(state->data + state->length - state->png.position);
  if (length > left) {
    RuntimeFail("PNG data truncated: the picture goes on past the data's %d bytes", state->length);
    png_longjmp(png, 1);
  }
  std::memcpy(destination, state->png.position, length);
  state->png.position += length;
}

void PngRelease(ImageDecoderState* state) {
  png_structp png = static_cast<png_structp>(state->png.read);
  png_infop info = static_cast<png_infop>(state->png.info);
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  state->png.read = nullptr;
  state->png.info = nullptr;
}

int32_t PngCheck(ImageDecoderState* state) {
  if (state->length < 8 || png_sig_cmp(state->data, 0, 8) != 0) return 0;
  state->recognised = 1;
  g_png_warning[0] = 0;
  png_structp png =
      png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning, nullptr, PngAllocate, PngFree);
  if (!png) return RuntimeFail("PNG: out of memory for libpng's structures");
  state->png.read = png;
  state->png.info = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    PngRelease(state);
    return 0;
  }
  state->png.position = state->data;
  png_set_read_fn(png, state, PngReadFromBlock);
  png_infop info = png_create_info_struct(png);
  state->png.info = info;
  if (!info) {
    RuntimeFail("PNG: out of memory for libpng's structures");
    png_longjmp(png, 1);
  }
  png_read_info(png, info);

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int color_type = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);
  // The loader's 32-bit buffer must be addressable.
  if (width == 0 || height == 0 || static_cast<uint64_t>(width) * height > kImageDecoderMaxPixels) {
    RuntimeFail("PNG picture of %u x %u pixels is larger than the limit of %lld pixels", static_cast<unsigned>(width),
                static_cast<unsigned>(height), static_cast<long long>(kImageDecoderMaxPixels));
    png_longjmp(png, 1);
  }

  // Grey and palette rows become 8-bit RGB (with alpha from a transparency
  // chunk where the expansion adds it). 16-bit grey is cut to 8 bits here,
  // because libpng takes no size-changing transformation after the update.
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_PALETTE ||
      color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    if (bit_depth < 8) png_set_expand(png);
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
      png_set_palette_to_rgb(png);
    } else {
      png_set_gray_to_rgb(png);
    }
    if (bit_depth == 16) png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);
  }
  state->width = static_cast<int32_t>(width);
  state->height = static_cast<int32_t>(height);
  state->png.color_type = color_type;
  state->png.bit_depth = bit_depth;
  state->depth = color_type == PNG_COLOR_TYPE_RGB ? 24 : 32;
  return 1;
}

int32_t PngDecode(ImageDecoderState* state, void* buffer, int32_t pitch, int32_t flags) {
  png_structp png = static_cast<png_structp>(state->png.read);
  if (!png) return RuntimeFail("PNG: nothing to decode");
  if (pitch < 0 || pitch < static_cast<int64_t>(state->width) * (state->depth / 8))
    return RuntimeFail("PNG: a row pitch of %d bytes is too small for %d pixels", pitch, state->width);
  if (setjmp(png_jmpbuf(png))) return 0;
  if (state->png.bit_depth == 16) png_set_strip_16(png);
  png_set_bgr(png);
  int passes = png_set_interlace_handling(png);
  if (passes <= 0) return 1;

  // Each pass of an interlaced file adds its pixels to the rows already there.
  uint8_t* first = static_cast<uint8_t*>(buffer);
  ptrdiff_t step = pitch;
  if (flags & kImageRowsBottomUp) {
    first += static_cast<ptrdiff_t>(state->height - 1) * pitch;
    step = -step;
  }
  for (int pass = 0; pass < passes; pass++) {
    uint8_t* row = first;
    for (int32_t y = 0; y < state->height; y++, row += step) {
      png_bytep rows[1] = {row};
      png_read_rows(png, rows, nullptr, 1);
    }
  }
  return 1;
}

void PngCleanup(ImageDecoderState* state) { PngRelease(state); }

const ImageDecoderPlugin g_png_plugin = {PngCheck, PngDecode, PngCleanup};
bool g_png_registered;

}  // namespace

const ImageDecoderPlugin* PngDecoderPlugin() { return &g_png_plugin; }

void PngDecoderRegister() {
  if (g_png_registered) return;
  g_png_registered = ImageDecoderRegister(&g_png_plugin) != 0;
}
