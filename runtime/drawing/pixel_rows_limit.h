// The row kernels' test switch, for the tests that run every path on one
// processor; not installed.
#pragma once

#include <cstdint>

// The widest path the kernels may take (a kPixelRows value of pixel_rows.h);
// kPixelRowsSse2 forces the baseline, kPixelRowsAvx512 (the default) gives
// back the processor's best.
void PixelRowsLimit(int32_t path);
