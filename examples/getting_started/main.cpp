// Getting started: the runtime's start-up, a window with a screen in it, a
// sprite drawn through the drawing layer, a line of text, the frame loop and
// the shutdown. Escape or the close box ends it with exit code 0; a screen
// that cannot be opened ends it with exit code 1. The "// [name]" lines mark
// the parts the reference's getting-started page quotes.
#include <windows.h>

#include "core/heap.h"
#include "drawing/drawing.h"
#include "drawing/drawing_modes.h"
#include "gui/event.h"
#include "gui/event_queue.h"
#include "gui/window.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/sprite.h"
#include "screen/sprite3d.h"

namespace {
constexpr intptr_t kWindow = 1;
constexpr intptr_t kSprite = 1;
constexpr int32_t kScreenWidth = 320;
constexpr int32_t kScreenHeight = 240;
constexpr int32_t kSpriteSize = 64;
constexpr int32_t kSpriteX = 128;  // where the sprite's top-left pixel is drawn on the screen
constexpr int32_t kSpriteY = 96;
constexpr int32_t kTextX = 16;
constexpr int32_t kTextY = 16;
constexpr wchar16 kText[] = u"Hello, screen";

void DrawFrame() {
  // [frame]
  ScreenClear(ColorRGB(16, 32, 64));

  Sprite3DBegin();
  Sprite3DDisplay(kSprite, kSpriteX, kSpriteY);
  Sprite3DEnd();

  DrawingStart(ScreenDrawTarget());
  DrawingSetMode(kPixelModeTransparent);
  DrawTextAt(kTextX, kTextY, kText, ColorRGB(255, 255, 255));
  DrawingStop();

  ScreenFlip();
  // [frame]
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // [start-up]
  RuntimeHeapCreate();  // first: every module allocates from it
  DrawingInit();        // drawing targets: screen, sprites, images
  EventQueueInit();     // before WindowInit: window events are queued
  WindowInit();
  KeyboardInit();
  SpriteInit();  // loads Direct3D 9: before the screen is opened
  Sprite3DInit();
  // [start-up]

  // [window-and-screen]
  WindowOpen(kWindow, 0, 0, kScreenWidth, kScreenHeight, u"getting started", WS_CAPTION | WS_SYSMENU | kWindowCentre);
  bool open =
      ScreenOpenInWindow(WindowHandle(kWindow), 0, 0, kScreenWidth, kScreenHeight, 0, 0, 0, kScreenFlipOnRetrace) != 0;
  // [window-and-screen]

  // [sprite]
  // A new sprite is black and, by its colour key, wholly transparent; what is
  // drawn on it in any other colour is opaque.
  SpriteCreate(kSprite, kSpriteSize, kSpriteSize, kSpriteModeTexture);
  DrawingStart(SpriteDrawTarget(kSprite));
  DrawBox(0, 0, kSpriteSize, kSpriteSize, ColorRGB(255, 128, 0));
  DrawBox(16, 16, kSpriteSize - 32, kSpriteSize - 32, ColorRGB(0, 0, 0));
  DrawingStop();
  Sprite3DCreate(kSprite, kSprite);
  // [sprite]

  // [frame-loop]
  // A frame is drawn only when no message was waiting; ScreenFlip paces the loop.
  int32_t event = open ? kEventNone : kEventClose;
  while (event != kEventClose) {
    event = WindowPollEvent();
    KeyboardPoll();
    if (KeyboardKeyDown(kKeyEscape)) event = kEventClose;
    if (event == kEventNone) DrawFrame();
  }
  // [frame-loop]

  // [shutdown]
  ScreenClose();  // frees the sprites with the device their textures belong to
  WindowClose(kWindow);
  KeyboardEnd();
  SpriteFreeAll();
  Sprite3DFreeAll();
  WindowFreeAll();
  RuntimeHeapDestroy();  // last: what is still allocated goes with it
  // [shutdown]
  ExitProcess(open ? 0 : 1);
}
