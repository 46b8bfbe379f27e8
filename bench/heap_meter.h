// Heap bytes of the benchmark process: malloc and its relatives are counted
// (usable sizes) as they pass to glibc, so peer libraries are measured the
// same way as the runtime heap, which sits on malloc in host builds.
#pragma once

#include <cstddef>

// Bytes held now.
size_t HeapMeterCurrent();
// Starts a new peak at the bytes held now.
void HeapMeterReset();
// The most held since the last reset, less what was held at the reset.
size_t HeapMeterPeakExtra();
