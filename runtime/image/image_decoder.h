// Image decoder registry: decoder plugins offered a whole image file in memory.
//
// Loader contract, per thread:
//   1. ImageDecoderCheck(data, length): 1 when a registered decoder accepted
//      the data (tried in registration order), 0 when none did (nothing held).
//   2. ImageDecoderWidth / Height / Depth (24: B,G,R or 32: B,G,R,A).
//   3. A buffer of at least height x pitch bytes, pitch >= width x depth / 8;
//      ImageDecoderDecode(buffer, pitch, flags) fills it and releases the
//      decoder's objects. The flag kImageRowsBottomUp (value 2) asks for the
//      picture's top row in the buffer's last row (bottom-up); 0 gives the
//      top row first. A loader that gives up after a successful check calls
//      ImageDecoderCleanup instead.
// Every check clears the thread's state first, so a check starts over.
//
// Failures say why in RuntimeLastFailure (core/failure.h): a plugin that
// knows the data's format but refuses them (truncated, too large, a variant
// it does not read, the library's own error) sets the text and marks the
// state recognised; when no plugin knew the data, the check says they are
// not a picture any registered decoder reads. A failed decode says why too.
//
// Decoders refuse pictures whose 32-bit pixel buffer would exceed
// kImageDecoderMaxPixels pixels, so width x height x 4 always fits 32 bits.
//
// Start-up: RuntimeHeapCreate, then ImageDecoderInit, then each plugin's
// Register (BmpDecoderRegister, PngDecoderRegister) in the order they are to
// be tried.
#pragma once

#include <cstdint>

struct ImageDecoderState;

// A plugin's check of state->data and state->length: non-zero when the plugin
// will decode them, having set width, height and depth; a refusal keeps
// nothing but, for data in its format, recognised and the failure's text.
typedef int32_t (*ImageDecoderCheckCallback)(ImageDecoderState* state);
// A plugin's decode into a non-null buffer of height rows, pitch bytes apart,
// depth / 8 bytes per pixel, bottom-up when flags has kImageRowsBottomUp.
// Non-zero on success; 0 also when pitch is too small for a row.
typedef int32_t (*ImageDecoderDecodeCallback)(ImageDecoderState* state, void* buffer, int32_t pitch, int32_t flags);
// A plugin's release of what its check and decode kept in the state.
typedef void (*ImageDecoderCleanupCallback)(ImageDecoderState* state);

// One static record per plugin; the registry keeps its address.
struct ImageDecoderPlugin {
  ImageDecoderCheckCallback check;      // non-zero when it recognises the data; sets width, height, depth
  ImageDecoderDecodeCallback decode;    // fills the loader's buffer; non-zero on success
  ImageDecoderCleanupCallback cleanup;  // releases what check and decode kept
};

// Decoder-private fields of the PNG plugin.
struct ImageDecoderPngFields {
  void* read;               // libpng read structure
  void* info;               // libpng info structure
  const uint8_t* position;  // next byte handed to libpng
  int32_t color_type;       // of the rows libpng delivers
  int32_t bit_depth;        // per channel of those rows
};

// Decoder-private fields of the BMP plugin.
struct ImageDecoderBmpFields {
  const uint8_t* data;  // the data the check accepted
};

// The per-thread decoder state, cleared by every check.
struct ImageDecoderState {
  const ImageDecoderPlugin* decoder;  // the plugin whose check accepted the data
  const uint8_t* data;                // the data being checked or decoded: the caller's, not copied
  int32_t length;                     // its length in bytes
  int32_t recognised;                 // 1 once a plugin knew the data's format but refused them (and said why)
  int32_t width;                      // in pixels, set by the accepting check
  int32_t height;                     // in pixels, set by the accepting check
  int32_t depth;                      // 24 or 32
  union {
    ImageDecoderPngFields png;
    ImageDecoderBmpFields bmp;
  };
};

constexpr int32_t kImageDecoderMaxPlugins = 30;               // decoders the table holds
constexpr int64_t kImageDecoderMaxPixels = int64_t{1} << 28;  // largest width x height a decoder accepts
// Row-order flag: rows bottom-up.
constexpr int32_t kImageRowsBottomUp = 2;

// Start-up: empties the table and (once) registers the per-thread state. The
// plugins' own Register functions register their record once per process.
void ImageDecoderInit();
// Appends a plugin; 0 (and nothing stored) when the table is full or the
// record is null, else 1.
int32_t ImageDecoderRegister(const ImageDecoderPlugin* record);
// Offers length bytes at data to the decoders; 1 when one accepted them, 0
// when none did, for null data, a negative length, before ImageDecoderInit or
// without memory. The data must stay valid until the decode or cleanup.
int32_t ImageDecoderCheck(const void* data, int32_t length);
// Values the calling thread's last check stored, still there after the decode
// or cleanup; 0 after a failed check.
int32_t ImageDecoderWidth();
int32_t ImageDecoderHeight();  // in pixels, as ImageDecoderWidth
int32_t ImageDecoderDepth();   // 24 or 32 bits per pixel, as ImageDecoderWidth
// The decode callback's result (0 also when no check succeeded); the
// cleanup always follows.
int32_t ImageDecoderDecode(void* buffer, int32_t pitch, int32_t flags);
// Releases what the decoder of the last successful check holds, without
// decoding; does nothing after a decode, a cleanup or a failed check.
void ImageDecoderCleanup();
// The calling thread's state, or 0 before ImageDecoderInit or without memory.
ImageDecoderState* ImageDecoderStateGet();
