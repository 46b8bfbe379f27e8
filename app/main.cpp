// The blend-mode demo: start-up, scene, frame loop and shutdown.
//
// One window shows a grid of 2 bands x 2 rows x 8 columns; each cell blends
// two rotating arrows with the chosen source factor and one of the sixteen
// destination factors, over black (upper band) or white (lower band).
#include <windows.h>

#include "arrow.h"
#include "core/heap.h"
#include "core/string_stack.h"
#include "drawing/drawing.h"
#include "drawing/drawing_modes.h"
#include "drawing/gdi_backend.h"
#include "gui/button.h"
#include "gui/event.h"
#include "gui/event_queue.h"
#include "gui/gadget.h"
#include "gui/spin.h"
#include "gui/window.h"
#include "image/alpha_image.h"
#include "image/bmp_decoder.h"
#include "image/image.h"
#include "image/image_decoder.h"
#include "image/image_encoder.h"
#include "image/png_decoder.h"
#include "image/png_encoder.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/sprite.h"
#include "screen/sprite3d.h"

namespace {
// The program's variables.
struct Demo {
  HINSTANCE instance;
  int32_t source_factor;   // the spin field's value
  int32_t alpha_selector;  // the toggle's state: Sprite3D number - 1
  int32_t event;
  intptr_t event_gadget;
  int32_t band, row, column;
  int32_t angle;  // whole degrees, +1 per drawn frame
};
Demo g_demo;

// Caption with its close box, no sizing border, centred on the screen.
constexpr uint32_t kWindowFlags = WS_CAPTION | WS_SYSMENU | kWindowCentre;
constexpr uint32_t kKeyedSprite = kSpriteModeTexture;
constexpr uint32_t kAlphaSprite = kSpriteModeTexture | kSpriteModeAlphaBlending;

}  // namespace

// Builds the temporary directory + name on the string stack, calls use with
// its address and drops it again.
template <typename Use>
static void WithTempPath(const wchar16* name, Use use) {
  int32_t saved = StringStackPosition();
  int32_t start = StringStackPosition();
  TempDirectory(StringStackPosition());
  StringStackAppend(name);
  StringStackAdvance();
  use(reinterpret_cast<const wchar16*>(reinterpret_cast<char*>(StringStackBase()) + start));
  StringStackSetPosition(saved);
}

static void StartUp() {
  g_demo = {};
  g_demo.instance = GetModuleHandleW(nullptr);
  WindowSetInstance(g_demo.instance);
  RuntimeHeapCreate();
  StringStackInit();
  ImageDecoderInit();
  AlphaImageInit();
  ImageInit();
  DrawingInit();
  EventQueueInit();
  WindowInit();
  GadgetInit();
  BmpDecoderRegister();
  PngEncoderRegister();
  PngDecoderRegister();
  KeyboardInit();
  SpriteInit();
  Sprite3DInit();
}

static void SetUpScene() {
  WindowOpen(1, 10, 10, 1040, 800, u"Sprite3DBlendingMode()", kWindowFlags);
  ScreenOpenInWindow(WindowHandle(1), 0, 0, 1040, 760, 0, 0, 0, kScreenFlipOnRetrace);
  GadgetCreateButton(2, 930, 765, 50, 30, u"Alpha", kButtonToggle);
  GadgetCreateSpin(1, 985, 765, 50, 30, 0, 15, kSpinShowsValue);
  GadgetSetState(1, 5);
}

static void MakeSprites() {
  intptr_t arrow = reinterpret_cast<intptr_t>(ImageHandle(1));
  SpriteCreate(1, 100, 100, kKeyedSprite);
  DrawingStart(SpriteDrawTarget(1));
  DrawImageOpaque(arrow, 0, 0);
  DrawingStop();
  Sprite3DCreate(1, 1);

  SpriteCreate(2, 100, 100, kAlphaSprite);
  DrawingStart(SpriteDrawTarget(2));
  DrawingSetMode(kPixelModeAlphaOnly);
  DrawBox(0, 0, 100, 100, 0);
  DrawImageAlpha(arrow, 0, 0);
  DrawingStop();
  Sprite3DCreate(2, 2);
}

// The arrow goes out as "bug.png" and comes back as the per-pixel-alpha sprite.
static void RoundTripPng() {
  WithTempPath(u"bug.png", [](const wchar16* path) { ImageSave(1, path, kImageFormatPng); });
  WithTempPath(u"bug.png", [](const wchar16* path) { SpriteLoad(2, path, kAlphaSprite); });
  Sprite3DCreate(2, 2);
  g_demo.source_factor = 5;
  g_demo.alpha_selector = 0;
}

// The gadgets choose the source factor and the sprite.
static void HandleEvent() {
  g_demo.event_gadget = EventSourceGadget();
  if (g_demo.event != kEventGadget) return;
  if (g_demo.event_gadget == 1)
    g_demo.source_factor = GadgetGetState(1);
  else if (g_demo.event_gadget == 2)
    g_demo.alpha_selector = GadgetGetState(2);
}

// One cell: two overlapping arrows with the cell's factors, then its label.
static void DrawCell(int32_t destination, int32_t x, int32_t y) {
  Sprite3DRotate(1, static_cast<float>(g_demo.angle), 0);
  Sprite3DRotate(2, static_cast<float>(g_demo.angle), 0);
  Sprite3DBegin();
  Sprite3DBlendingMode(g_demo.source_factor, destination);
  Sprite3DDisplay(g_demo.alpha_selector + 1, x + 20, y + 30);
  Sprite3DDisplay(g_demo.alpha_selector + 1, x + 40, y + 50);
  Sprite3DEnd();

  DrawingStart(ScreenDrawTarget());
  DrawingSetMode(kPixelModeTransparent);
  int32_t saved = StringStackPosition();
  int32_t start = StringStackPosition();
  NumberToText(g_demo.source_factor, StringStackPosition());
  StringStackAppend(u" , ");
  NumberToText(destination, StringStackPosition());
  StringStackAdvance();
  auto* label = reinterpret_cast<const wchar16*>(reinterpret_cast<char*>(StringStackBase()) + start);
  DrawTextAt(x + 60, y + 160, label, ColorRGB(255, 255, 255) * static_cast<uint32_t>(1 - g_demo.band));
  StringStackSetPosition(saved);
  DrawingStop();
}

static void DrawFrame() {
  ScreenClear(0);
  DrawingStart(ScreenDrawTarget());
  DrawBox(0, 380, 1040, 410, ColorRGB(255, 255, 255));
  DrawingStop();
  for (g_demo.band = 0; g_demo.band <= 1; g_demo.band++)
    for (g_demo.row = 0; g_demo.row <= 1; g_demo.row++)
      for (g_demo.column = 0; g_demo.column <= 7; g_demo.column++)
        DrawCell(g_demo.row * 8 + g_demo.column, g_demo.column * 125, g_demo.row * 170 + g_demo.band * 390);
  g_demo.angle = (g_demo.angle + 1) % 360;
  ScreenFlip();
}

// A frame is drawn only when no message was pending; its present waits for
// the display's retrace.
static void RunLoop() {
  do {
    g_demo.event = WindowPollEvent();
    HandleEvent();
    KeyboardPoll();
    if (KeyboardKeyDown(kKeyEscape)) g_demo.event = kEventClose;
    if (g_demo.event == kEventNone) DrawFrame();
  } while (g_demo.event != kEventClose);
}

static void ShutDown() {
  ScreenClose();
  WindowClose(1);
  KeyboardEnd();
  SpriteFreeAll();
  Sprite3DFreeAll();
  WindowFreeAll();
  ImageFreeAll();
  AlphaImageEnd();
  RuntimeHeapDestroy();
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  StartUp();
  SetUpScene();
  DrawArrowImage(1);
  MakeSprites();
  RoundTripPng();
  RunLoop();
  ShutDown();
  ExitProcess(0);
}
