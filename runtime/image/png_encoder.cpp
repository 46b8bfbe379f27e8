#include "image/png_encoder.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "core/failure.h"
#include "core/heap.h"
#include "image/neuquant.h"

namespace {

// libpng's errors (and ours) become the failure's text, never stderr; its
// warnings are not failures and go nowhere.
[[noreturn]] void PngWriteError(png_structp png, png_const_charp message) {
  RuntimeFail("PNG encoder: %s", message);
  png_longjmp(png, 1);
}

void PngWriteWarning(png_structp, png_const_charp) {}

void PngWriteToFile(png_structp png, png_bytep data, size_t length) {
  if (PlatformFileWrite(png_get_io_ptr(png), data, length) == length) return;
  RuntimeFail("PNG encoder: writing the file failed: %s", std::strerror(errno));
  png_longjmp(png, 1);
}

// libpng calls its flush callback only from png_write_flush, every
// png_set_flush rows, and from png_write_end when it is built with
// PNG_WRITE_FLUSH_AFTER_IEND_SUPPORTED; the encoder uses neither call and
// neither build's libpng has that option, so nothing is flushed here. A null
// callback would install libpng's stdio flush on the file handle instead. A
// write error that the C library's buffer hid (a full disk) shows at the
// close, which writes the buffer out: PngEncode checks it and deletes the file.
void PngNoFlush(png_structp) {}

int32_t PngEncode24(const wchar16* file_name, const void* pixels, int32_t width, int32_t height, int32_t pitch,
                    int32_t row_order, int32_t flags, int32_t depth) {
  return PngEncode(file_name, pixels, width, height, pitch, row_order, flags, depth, PNG_COLOR_TYPE_RGB);
}

int32_t PngEncode32(const wchar16* file_name, const void* pixels, int32_t width, int32_t height, int32_t pitch,
                    int32_t row_order, int32_t flags, int32_t depth) {
  return PngEncode(file_name, pixels, width, height, pitch, row_order, flags, depth, PNG_COLOR_TYPE_RGB_ALPHA);
}

const ImageEncoderPlugin g_png_plugin = {kImageFormatPng, PngEncode24, PngEncode32};
bool g_png_registered;

// What the error return must release.
struct PngWriteJob {
  png_structp png;
  png_infop info;
  NeuQuant* quantizer;
  uint8_t* packed;
  void* file;
};

void PngWriteRelease(PngWriteJob* job) {
  // The file is not released here, because the success path must still look at the result of
  // closing it.
  png_destroy_write_struct(&job->png, job->info ? &job->info : nullptr);
  NeuQuantFree(job->quantizer);
  MemoryFree(job->packed);
}

// Top row first: from the last memory row back when the rows lie bottom-up.
int32_t MemoryRowOfFileRow(int32_t i, int32_t height, int32_t row_order) {
  // With height 10 and bottom-up rows, file row 0 is memory row 9.
  return (row_order & kImageRowsBottomUp) ? height - 1 - i : i;
}

}  // namespace

const ImageEncoderPlugin* PngEncoderPlugin() { return &g_png_plugin; }

void PngEncoderRegister() {
  if (g_png_registered) return;
  // The flag stays false when the registry refuses the record, so a later call tries again.
  g_png_registered = ImageEncoderRegister(&g_png_plugin) != 0;
}

int32_t PngEncode(const wchar16* file_name, const void* pixels, int32_t width, int32_t height, int32_t pitch,
                  int32_t row_order, int32_t flags, int32_t depth, int32_t color_type) {
  if (!file_name || !pixels || width <= 0 || height <= 0)
    return RuntimeFail("PNG encoder: no file name or pixels, or an empty picture (%d x %d)", width, height);
  if (color_type != PNG_COLOR_TYPE_RGB && color_type != PNG_COLOR_TYPE_RGB_ALPHA)
    return RuntimeFail("PNG encoder: colour type %d is neither RGB nor RGB with alpha", color_type);
  int32_t bytes = color_type == PNG_COLOR_TYPE_RGB ? 3 : 4;
  if (pitch < static_cast<int64_t>(width) * bytes)
    return RuntimeFail("PNG encoder: a row pitch of %d bytes is too small for %d pixels", pitch, width);
  void* file = PlatformFileOpen(file_name, "wb");  // says why it cannot
  if (!file) return 0;
  // Static so that its fields survive the jump back from a libpng error.
  static thread_local PngWriteJob job;
  job = {};
  job.file = file;
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, PngWriteWarning);
  if (!job.png || setjmp(png_jmpbuf(job.png))) {
    PngWriteRelease(&job);
    PlatformFileClose(job.file);
    PlatformFileDelete(file_name);
    return 0;
  }
  png_set_write_fn(job.png, file, PngWriteToFile, PngNoFlush);
  job.info = png_create_info_struct(job.png);
  if (!job.info) png_error(job.png, "out of memory");
  png_set_filter(job.png, 0, PNG_FILTER_NONE);
  png_set_compression_level(job.png, 9);
  const uint8_t* base = static_cast<const uint8_t*>(pixels);

  if (depth >= 1 && depth <= 8) {
    // Palette path: 2^depth learnt colours, packed index rows.
    job.quantizer = NeuQuantCreate(pixels, width, height, pitch, bytes * 8, depth, flags);
    job.packed = static_cast<uint8_t*>(MemoryAlloc(static_cast<size_t>(width)));
    if (!job.quantizer || !job.packed) png_error(job.png, "out of memory");
    png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    int32_t count = NeuQuantColorCount(job.quantizer);
    for (int32_t i = 0; i < count; i++) {
      uint8_t rgba[4];
      NeuQuantColor(job.quantizer, i, rgba);
      palette[i] = {rgba[0], rgba[1], rgba[2]};
    }
    png_set_PLTE(job.png, job.info, palette, count);
    png_set_gAMA(job.png, job.info, 1.0 / 1.8);
    png_write_info(job.png, job.info);
    for (int32_t i = 0; i < height; i++) {
      NeuQuantPackRow(NeuQuantRow(job.quantizer, MemoryRowOfFileRow(i, height, row_order)), width, depth, job.packed);
      png_write_row(job.png, job.packed);
    }
  } else {
    png_set_IHDR(job.png, job.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, color_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_bgr(job.png);
    png_write_info(job.png, job.info);
    for (int32_t i = 0; i < height; i++) {
      png_write_row(job.png, base + static_cast<ptrdiff_t>(MemoryRowOfFileRow(i, height, row_order)) * pitch);
    }
  }
  png_write_end(job.png, job.info);
  PngWriteRelease(&job);
  if (PlatformFileClose(file)) return 1;
  RuntimeFail("PNG encoder: writing %s failed at its close: %s", RuntimeFailureText(file_name), std::strerror(errno));
  PlatformFileDelete(file_name);
  return 0;
}
