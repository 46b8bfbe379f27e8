// The demo's arrow picture, drawn at start-up into the image that its two
// sprites are made from.
#pragma once

#include <cstdint>

// Creates the image of that number, 100 x 100 at 32 bits, and draws the
// arrowhead into it: pointing up, a doubled white outline, the left half
// filled translucent red, the right half opaque grey, on a transparent
// background. The end-to-end tests model it pixel by pixel (arrow_model in
// tests/e2e/demo_view.py) and the gallery's README describes it
// (tests/e2e/demo_pictures.py): a change here is a change there.
void DrawArrowImage(intptr_t image);
