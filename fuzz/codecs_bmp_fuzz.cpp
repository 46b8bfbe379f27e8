// BMP check and decode through the decoder registry.
#include "codecs_fuzz_common.h"
#include "image/bmp_decoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RuntimeHeapCreate();
  ImageDecoderInit();
  BmpDecoderRegister();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzCheckAndDecode(data, size);
  return 0;
}
