/*
 * Creates the image, then in one drawing session resets its alpha, draws the closed outline and
 * fills inside it.
 */
#include "arrow.h"

#include "drawing/drawing.h"
#include "drawing/drawing_modes.h"
#include "drawing/image_draw_target.h"
#include "image/image.h"

// Order matters: the red fill runs before the divider exists, so it spreads across both halves;
// the line at x = 50 then confines the grey fill to the right.
void DrawArrowImage(intptr_t image) {
  ImageCreate(image, 100, 100, 32);
  DrawingStart(ImageDrawTarget(image));
  DrawingSetMode(kPixelModeAlphaOnly);
  DrawBox(0, 0, 100, 100, 0);
  DrawingSetMode(kPixelModeBlend);
  DrawingSetBackColor(ColorRGBA(0, 0, 0, 0));
  DrawingSetFrontColor(ColorRGBA(255, 255, 255, 255));
  DrawLine(4, 95, 49, 5);
  DrawLine(5, 95, 50, 5);
  DrawLine(50, 5, 95, 95);
  DrawLine(51, 5, 96, 95);
  DrawLine(95, 95, 50, 85);
  DrawLine(95, 96, 50, 86);
  DrawLine(50, 85, 5, 95);
  DrawLine(50, 86, 5, 96);
  DrawFillArea(45, 20, -1, ColorRGBA(255, 0, 0, 96));
  DrawLine(50, 6, 50, 84, ColorRGBA(128, 128, 128, 96));
  DrawFillArea(55, 20, -1, ColorRGBA(128, 128, 128, 255));
  DrawingStop();
}
