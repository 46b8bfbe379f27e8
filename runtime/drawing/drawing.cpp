#include "drawing/drawing.h"

#include "core/heap.h"

static int32_t g_drawing_slot = -1;

uint32_t ColorRGB(int32_t red, int32_t green, int32_t blue) {
  // ColorRGB(16, 32, 48) is 0x302010. A component above 255 carries into the next one:
  // ColorRGB(256, 0, 0) equals ColorRGB(0, 1, 0).
  return static_cast<uint32_t>(red) + static_cast<uint32_t>(green) * 256u + static_cast<uint32_t>(blue) * 65536u;
}

uint32_t ColorRGBA(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  return ColorRGB(red, green, blue) + static_cast<uint32_t>(alpha) * 16777216u;
}

void DrawingInit() {
  if (g_drawing_slot < 0) g_drawing_slot = PlatformTlsAlloc();
}

DrawingContext* DrawingCurrent() { return static_cast<DrawingContext*>(PlatformTlsGet(g_drawing_slot)); }

DrawingContext* DrawingContextAllocate(int32_t size) {
  if (g_drawing_slot < 0 || size < static_cast<int32_t>(sizeof(DrawingContext))) return nullptr;
  auto* c = static_cast<DrawingContext*>(MemoryAlloc(static_cast<size_t>(size)));
  if (!c) return nullptr;
  PlatformTlsSet(g_drawing_slot, c);
  c->back_color_value = 0;
  // No 24-bit colour equals this value, so the first such colour reaches the backend, black and
  // white included.
  c->last_front_color = 0xFFFFFFFFu;
  c->last_back_color = 0xFFFFFFFFu;
  c->front_color_value = 0xFFFFFF;
  return c;
}

// The release callback runs first, while c is still allocated. The slot is cleared only if it
// still holds c, so another context made current in the meantime stays.
static void Discard(DrawingContext* c, int32_t reason) {
  if (c->release) c->release(c, reason);
  MemoryFree(c);
  if (DrawingCurrent() == c) PlatformTlsSet(g_drawing_slot, nullptr);
}

intptr_t DrawingStart(DrawingContext* c) {
  if (!c) return 0;
  intptr_t output = c->start ? c->start(c) : 0;
  if (output) return output;
  // The stop slot is not called on this path; only the release callback learns of the failure.
  Discard(c, kDrawingReleaseStartFailed);
  return 0;
}

void DrawingStop() {
  DrawingContext* c = DrawingCurrent();
  if (!c) return;
  if (c->stop) c->stop(c);
  Discard(c, kDrawingReleaseStopped);
}

// Passes a colour to the backend only when it changed.
static void FrontColorRule(DrawingContext* c, uint32_t color) {
  if (color == c->last_front_color) return;
  c->last_front_color = color;
  if (c->front_color) c->front_color(c, color);
}

void DrawingSetMode(int32_t mode) {
  DrawingContext* c = DrawingCurrent();
  if (c && c->mode) c->mode(c, mode);
}

void DrawingSetFrontColor(uint32_t color) {
  if (DrawingContext* c = DrawingCurrent()) c->front_color_value = color;
}

void DrawingSetBackColor(uint32_t color) {
  if (DrawingContext* c = DrawingCurrent()) c->back_color_value = color;
}

void DrawBox(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color) {
  DrawingContext* c = DrawingCurrent();
  if (!c) return;
  FrontColorRule(c, color);
  if (c->box) c->box(c, x, y, width, height);
}

void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // DrawBox in 0x0000FF leaves front_color_value at its initial 0xFFFFFF, so a line drawn next
  // without a colour passes 0xFFFFFF to the backend again.
  if (DrawingContext* c = DrawingCurrent()) DrawLine(x1, y1, x2, y2, c->front_color_value);
}

void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  DrawingContext* c = DrawingCurrent();
  if (!c) return;
  FrontColorRule(c, color);
  if (c->line) c->line(c, x1, y1, x2, y2);
}

void DrawFillArea(int32_t x, int32_t y, int32_t border_color, uint32_t color) {
  DrawingContext* c = DrawingCurrent();
  if (!c) return;
  FrontColorRule(c, color);
  if (c->fill_area) c->fill_area(c, x, y, border_color);
}

void DrawImageOpaque(intptr_t image, int32_t x, int32_t y) {
  DrawingContext* c = DrawingCurrent();
  if (c && c->image) c->image(c, image, x, y);
}

void DrawImageAlpha(intptr_t image, int32_t x, int32_t y) {
  DrawingContext* c = DrawingCurrent();
  if (!c) return;
  if (c->alpha_image)
    c->alpha_image(c, image, x, y, 255);
  else if (c->image)
    c->image(c, image, x, y);
}

int32_t DrawTextAt(int32_t x, int32_t y, const wchar16* text, uint32_t color) {
  DrawingContext* c = DrawingCurrent();
  if (!c) return 0;
  FrontColorRule(c, color);
  // A new context has 0 here against 0xFFFFFFFF, so its first text passes the back colour even if
  // none was set.
  if (c->back_color_value != c->last_back_color) {
    c->last_back_color = c->back_color_value;
    if (c->back_color) c->back_color(c, c->back_color_value);
  }
  return c->text ? c->text(c, x, y, text) : 0;
}

void DrawRoundedBox(int32_t x, int32_t y, int32_t width, int32_t height, int32_t radius_x, int32_t radius_y,
                    uint32_t color) {
  DrawingContext* c = DrawingCurrent();
  if (!c || !c->rounded_box) return;
  FrontColorRule(c, color);
  c->rounded_box(c, x, y, width, height, radius_x, radius_y);
}

void DrawCircle(int32_t x, int32_t y, int32_t radius, uint32_t color) {
  DrawingContext* c = DrawingCurrent();
  if (!c || !c->circle) return;
  FrontColorRule(c, color);
  c->circle(c, x, y, radius);
}

void DrawEllipse(int32_t x, int32_t y, int32_t radius_x, int32_t radius_y, uint32_t color) {
  DrawingContext* c = DrawingCurrent();
  if (!c || !c->ellipse) return;
  FrontColorRule(c, color);
  c->ellipse(c, x, y, radius_x, radius_y);
}

void DrawSetFont(intptr_t font) {
  DrawingContext* c = DrawingCurrent();
  if (c && c->font) c->font(c, font);
}

void DrawImageScaled(intptr_t image, int32_t x, int32_t y, int32_t width, int32_t height) {
  DrawingContext* c = DrawingCurrent();
  if (c && c->scaled_image && width >= 0 && height >= 0) c->scaled_image(c, image, x, y, width, height);
}

void DrawRotatedText(int32_t x, int32_t y, const wchar16* text, float angle, uint32_t color) {
  DrawingContext* c = DrawingCurrent();
  if (!c || !c->rotated_text) return;
  FrontColorRule(c, color);
  c->rotated_text(c, x, y, text, angle);
}

intptr_t DrawGrabImage(intptr_t image, int32_t x, int32_t y, int32_t width, int32_t height) {
  DrawingContext* c = DrawingCurrent();
  return c && c->grab_image ? c->grab_image(c, image, x, y, width, height) : 0;
}

static bool Inside(const DrawingContext* c, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < c->width && y < c->height;
}

void DrawPlot(int32_t x, int32_t y) {
  if (DrawingContext* c = DrawingCurrent()) DrawPlot(x, y, c->front_color_value);
}

// The pixel-buffer slot does not clip.
void DrawPlot(int32_t x, int32_t y, uint32_t color) {
  DrawingContext* c = DrawingCurrent();
  if (!c || !c->plot || !Inside(c, x, y)) return;
  FrontColorRule(c, color);
  c->plot(c, x, y);
}

uint32_t DrawPoint(int32_t x, int32_t y) {
  DrawingContext* c = DrawingCurrent();
  return c && c->point && Inside(c, x, y) ? c->point(c, x, y) : 0;
}

int32_t DrawTextWidth(const wchar16* text) {
  DrawingContext* c = DrawingCurrent();
  return c && c->text_width ? c->text_width(c, text) : 0;
}

int32_t DrawTextHeight(const wchar16* text) {
  DrawingContext* c = DrawingCurrent();
  return c && c->text_height ? c->text_height(c, text) : 0;
}

uint8_t* DrawingBufferAddress() {
  DrawingContext* c = DrawingCurrent();
  return c && c->buffer_address ? c->buffer_address(c) : nullptr;
}

int32_t DrawingBufferPitch() {
  DrawingContext* c = DrawingCurrent();
  return c && c->buffer_pitch ? c->buffer_pitch(c) : 0;
}

int32_t DrawingBufferFormat() {
  DrawingContext* c = DrawingCurrent();
  return c && c->buffer_format ? c->buffer_format(c) : 0;
}
