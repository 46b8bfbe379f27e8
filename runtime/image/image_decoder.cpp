/*
 * Finds a decoder for a picture held in memory and runs it through a state block that each thread
 * has for itself. A check fills the block and notes the plugin that accepted the bytes. The decode
 * and the cleanup act through that note, and the size getters read the same block.
 */
#include "image/image_decoder.h"

#include <cstddef>
#include <cstring>

#include "core/failure.h"
#include "core/thread_memory.h"

// The table is written only at start-up; the state lives in thread memory.
static const ImageDecoderPlugin* g_decoders[kImageDecoderMaxPlugins];
static int32_t g_decoder_count;
static int32_t g_state_offset = -1;

void ImageDecoderInit() {
  g_decoder_count = 0;
  // The slot is registered once; a repeated call empties the table but keeps the offset.
  if (g_state_offset < 0) g_state_offset = ThreadMemoryRegister(sizeof(ImageDecoderState), nullptr, nullptr);
}

int32_t ImageDecoderRegister(const ImageDecoderPlugin* record) {
  if (!record || g_decoder_count >= kImageDecoderMaxPlugins) return 0;
  g_decoders[g_decoder_count++] = record;
  return 1;
}

ImageDecoderState* ImageDecoderStateGet() {
  if (g_state_offset < 0) return nullptr;
  return static_cast<ImageDecoderState*>(ThreadMemoryGet(g_state_offset));
}

int32_t ImageDecoderCheck(const void* data, int32_t length) {
  ImageDecoderState* state = ImageDecoderStateGet();
  if (!state) return RuntimeFail("the picture decoders are not ready (ImageDecoderInit) or memory ran out");
  std::memset(state, 0, sizeof(*state));
  if (!data || length < 0) return RuntimeFail("no picture data given");
  if (length == 0) return RuntimeFail("empty: there are no bytes to decode");
  state->data = static_cast<const uint8_t*>(data);
  state->length = length;
  // First plugin that recognises the data wins; a refusing plugin leaves
  // the shared fields as it found them for the next one.
  for (int32_t i = 0; i < g_decoder_count; i++) {
    if (g_decoders[i]->check(state)) {
      state->decoder = g_decoders[i];
      return 1;
    }
    // Clearing starts at width, so sizes and private fields left by a refusing plugin are wiped,
    // while data, length and recognised, which lie before it, survive for the next plugin and the
    // test after the loop.
    std::memset(&state->width, 0, sizeof(*state) - offsetof(ImageDecoderState, width));
  }
  if (!state->recognised) {
    if (!g_decoder_count) return RuntimeFail("no picture decoder is registered");
    return RuntimeFail("not a picture any registered decoder reads (%d bytes)", length);
  }
  return 0;
}

int32_t ImageDecoderWidth() {
  ImageDecoderState* state = ImageDecoderStateGet();
  return state ? state->width : 0;
}

int32_t ImageDecoderHeight() {
  ImageDecoderState* state = ImageDecoderStateGet();
  return state ? state->height : 0;
}

int32_t ImageDecoderDepth() {
  ImageDecoderState* state = ImageDecoderStateGet();
  return state ? state->depth : 0;
}

int32_t ImageDecoderDecode(void* buffer, int32_t pitch, int32_t flags) {
  ImageDecoderState* state = ImageDecoderStateGet();
  if (!state || !state->decoder) return 0;
  // A null buffer gives 0 but still goes on to the cleanup, so the plugin's objects are released
  // either way.
  int32_t result = buffer ? state->decoder->decode(state, buffer, pitch, flags) : 0;
  ImageDecoderCleanup();
  return result;
}

void ImageDecoderCleanup() {
  ImageDecoderState* state = ImageDecoderStateGet();
  if (!state || !state->decoder) return;
  const ImageDecoderPlugin* decoder = state->decoder;
  decoder->cleanup(state);
  // A second cleanup or decode finds nothing to release; the sizes stay readable.
  state->decoder = nullptr;
  // png is the larger member of the union, so zeroing it clears the bmp pointer too.
  std::memset(&state->png, 0, sizeof(state->png));
}
