// Random sequences of pixel-buffer operations on a small exact-size buffer:
// modes, colours, boxes, lines, shapes, spans and fills with any coordinates.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/heap.h"
#include "drawing/drawing.h"
#include "drawing/fill_area.h"
#include "drawing/pixel_buffer.h"
#include "drawing/pixel_line.h"
#include "drawing/pixel_shapes.h"

namespace {

// Consumes the input from front to back. Past the end every byte reads as zero, so an operation
// cut short still gets all its arguments.
struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (!size) return 0;
    size--;
    return *data++;
  }
  // Mostly small coordinates, sometimes far outside or at the limits.
  int32_t Coord() {
    uint8_t kind = Byte();
    // 200 of the 256 kinds give -64 to 191, 50 a signed 16-bit value and 6 a full 32-bit one.
    // Buffer sides are at most 48, so even the small range reaches beyond every edge.
    if (kind < 200) return static_cast<int32_t>(Byte()) - 64;
    if (kind < 250) return static_cast<int32_t>(static_cast<int16_t>(Byte() | Byte() << 8));
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = v << 8 | Byte();
    return static_cast<int32_t>(v);
  }
  uint32_t Value() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = v << 8 | Byte();
    return v;
  }
};

// Masking to four bits keeps the result within 0 to 1, also for negative coordinates: (5, 3) gives
// 6 / 15 = 0.4.
float Ramp(DrawingContext*, int32_t x, int32_t y) { return static_cast<float>((x ^ y) & 15) / 15.0f; }
uint32_t Mix(int32_t x, int32_t y, uint32_t source, uint32_t target) {
  return (source + target) ^ static_cast<uint32_t>(x * 31 + y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fuzzer calls this function repeatedly in one process; the static makes the set-up run on
  // the first input only.
  static bool ready = [] {
    RuntimeHeapCreate();
    DrawingInit();
    return true;
  }();
  (void)ready;
  Reader in{data, size};
  // Each side is 1 to 48, never zero: byte 47 gives 48 and byte 48 gives 1 again.
  int32_t w = 1 + in.Byte() % 48, h = 1 + in.Byte() % 48;
  int32_t format = (in.Byte() & 1) ? kPixelFormat32 : kPixelFormat24;
  auto* p = reinterpret_cast<PixelBufferContext*>(DrawingContextAllocate(sizeof(PixelBufferContext)));
  if (!p) return 0;
  PixelBufferPrepare(&p->common, format);
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes take 15, so the pitch is 16.
  int32_t pitch = (w * p->bytes_per_pixel + 3) & ~3;
  std::vector<uint8_t> mem(static_cast<size_t>(pitch) * h);
  // A fixed pattern, so a given input replays identically.
  for (size_t i = 0; i < mem.size(); i++) mem[i] = static_cast<uint8_t>(i * 37 >> 3);
  p->buffer = mem.data();
  p->pitch = pitch;
  p->common.width = w;
  p->common.height = h;
  p->gradient = Ramp;
  p->custom_filter = Mix;
  DrawingContext* c = &p->common;
  // Stops when the input runs out or after 64 operations, which bounds the time one input can
  // take.
  for (int ops = 0; in.size && ops < 64; ops++) {
    switch (in.Byte() % 13) {
      case 0:
        // The mask drops bits outside the defined modes.
        PixelBufferSetMode(c, static_cast<int32_t>(in.Value() & kPixelModesAll));
        break;
      case 1: {
        uint32_t v = in.Value();
        c->last_front_color = v;
        PixelBufferSetFrontColor(c, v);
        break;
      }
      case 2:
        PixelBufferBox(c, in.Coord(), in.Coord(), in.Coord(), in.Coord());
        break;
      case 3:
        PixelBufferLine(c, in.Coord(), in.Coord(), in.Coord(), in.Coord());
        break;
      case 4:
        PixelBufferFillArea(c, in.Coord(), in.Coord(), static_cast<int32_t>(in.Value()));
        break;
      case 5:
        // Has its own case because four input bytes would rarely all be 0xFF to form -1 above.
        PixelBufferFillArea(c, in.Coord(), in.Coord(), -1);
        break;
      case 6:
        PixelBufferEllipse(c, in.Coord(), in.Coord(), in.Coord(), in.Coord());
        break;
      case 7:
        PixelBufferRoundedBox(c, in.Coord(), in.Coord(), in.Coord(), in.Coord(), in.Coord(), in.Coord());
        break;
      case 8:
        PixelBufferSpanH(c, in.Coord(), in.Coord(), in.Coord());
        break;
      case 9:
        PixelBufferSpanV(c, in.Coord(), in.Coord(), in.Coord());
        break;
      case 10:
        PixelBufferPlotClipped(c, in.Coord(), in.Coord());
        break;
      case 12: {  // the unclipped slots, on a pixel inside
        // These slots get no clipping, so the remainders keep x in 0 to w - 1 and y in 0 to h - 1.
        int32_t x = static_cast<int32_t>(in.Byte()) % w, y = static_cast<int32_t>(in.Byte()) % h;
        c->plot(c, x, y);
        c->plot_color(c, x, y, in.Value());
        (void)c->point(c, x, y);
        break;
      }
      case 11: {
        uint32_t v = in.Value();
        c->last_back_color = v;
        PixelBufferSetBackColor(c, v);
        break;
      }
    }
  }
  // Runs while mem, which the context points into, is still alive; the vector is released on
  // return.
  PixelBufferCleanup(c);
  DrawingStop();
  return 0;
}
