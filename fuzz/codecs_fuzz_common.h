// Shared body of the codec fuzz targets: check the data through the decoder
// registry and, when it is accepted, decode it into an exact-size buffer in
// both row orders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/heap.h"
#include "image/image_decoder.h"

inline void FuzzCheckAndDecode(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the block is caught.
  std::vector<uint8_t> block(data, data + size);
  for (int32_t flags : {0, kImageRowsBottomUp}) {
    if (!ImageDecoderCheck(block.data(), static_cast<int32_t>(block.size()))) return;
    int64_t width = ImageDecoderWidth();
    int64_t height = ImageDecoderHeight();
    int64_t pitch = width * ImageDecoderDepth() / 8;
    // Sides the decoder accepted but too large to fuzz quickly.
    if (width * height > (int64_t{1} << 22)) {
      ImageDecoderCleanup();
      return;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(pitch * height));
    ImageDecoderDecode(buffer.data(), static_cast<int32_t>(pitch), flags);
  }
}
