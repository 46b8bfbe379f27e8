// Drawing into an image: the image as the target of a pixel-GDI context.
//
// Start-up: RuntimeHeapCreate, ImageInit and DrawingInit first; AlphaImageInit
// as well for DrawImageAlpha to blend (without it the image is copied opaque).
#pragma once

#include <cstdint>

#include "drawing/drawing.h"

// Prepares a pixel-GDI drawing context on the image (current for the calling
// thread at once) for DrawingStart; 0 when the image is missing or is not a
// DIB section with pixel memory. While it is drawn on, the thread's GDI batch
// limit is 1; stopping restores it.
DrawingContext* ImageDrawTarget(intptr_t image);
