// A program of its own on the installed runtime: one sprite, loaded from the
// PNG file beside the executable, moved over the screen with the arrow keys.
// Escape or the close box ends it (exit code 0); a sprite that cannot be
// loaded ends it with exit code 1.
#include <windows.h>

#include "core/heap.h"
#include "core/string_stack.h"
#include "gui/event.h"
#include "gui/event_queue.h"
#include "gui/gadget.h"
#include "gui/window.h"
#include "image/image_decoder.h"
#include "image/png_decoder.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/sprite.h"
#include "screen/sprite3d.h"

namespace {
constexpr intptr_t kWindow = 1;
constexpr intptr_t kSprite = 1;
constexpr int32_t kScreenWidth = 480;
constexpr int32_t kScreenHeight = 360;
constexpr int32_t kSpriteSize = 32;         // sprite.png is 32 x 32
constexpr DWORD kStepTime = 10;             // ms for each pixel moved while an arrow key is down
constexpr uint32_t kBackground = 0x402010;  // red in bits 0-7: dark blue
constexpr uint32_t kWindowStyle = WS_CAPTION | WS_SYSMENU | kWindowCentre;
constexpr uint32_t kPerPixelAlpha = kSpriteModeTexture | kSpriteModeAlphaBlending;

struct Example {
  int32_t x;  // the sprite's top-left pixel on the screen
  int32_t y;
  DWORD last_step;  // GetTickCount of the last step taken
};
Example g_example;

int32_t Clamp(int32_t value, int32_t high) { return value < 0 ? 0 : value > high ? high : value; }

// sprite.png in the executable's folder.
bool LoadSprite() {
  wchar_t path[MAX_PATH + 16];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  wchar_t* name = path + length;
  while (name > path && name[-1] != L'\\' && name[-1] != L'/') name--;
  lstrcpyW(name, L"sprite.png");
  if (!SpriteLoad(kSprite, reinterpret_cast<const wchar16*>(path), kPerPixelAlpha)) return false;
  return Sprite3DCreate(kSprite, kSprite) != 0;
}

// One pixel per arrow key down for every kStepTime since the last move, so
// the speed does not depend on the frame rate.
void Move() {
  int32_t dx = (KeyboardKeyDown(kKeyRight) ? 1 : 0) - (KeyboardKeyDown(kKeyLeft) ? 1 : 0);
  int32_t dy = (KeyboardKeyDown(kKeyDown) ? 1 : 0) - (KeyboardKeyDown(kKeyUp) ? 1 : 0);
  DWORD now = GetTickCount();
  int32_t steps = static_cast<int32_t>((now - g_example.last_step) / kStepTime);
  g_example.last_step += static_cast<DWORD>(steps) * kStepTime;
  g_example.x = Clamp(g_example.x + dx * steps, kScreenWidth - kSpriteSize);
  g_example.y = Clamp(g_example.y + dy * steps, kScreenHeight - kSpriteSize);
}

void DrawFrame() {
  ScreenClear(kBackground);
  Sprite3DBegin();
  Sprite3DDisplay(kSprite, g_example.x, g_example.y);
  Sprite3DEnd();
  ScreenFlip();
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RuntimeHeapCreate();
  StringStackInit();
  ImageDecoderInit();
  PngDecoderRegister();
  EventQueueInit();
  WindowInit();
  GadgetInit();
  KeyboardInit();
  SpriteInit();
  Sprite3DInit();

  WindowOpen(kWindow, 0, 0, kScreenWidth, kScreenHeight, u"spriteblend example", kWindowStyle);
  ScreenOpenInWindow(WindowHandle(kWindow), 0, 0, kScreenWidth, kScreenHeight, 0, 0, 0, kScreenFlipOnRetrace);
  UINT code = 0;
  if (LoadSprite()) {
    g_example = {(kScreenWidth - kSpriteSize) / 2, (kScreenHeight - kSpriteSize) / 2, GetTickCount()};
    int32_t event;
    do {
      event = WindowPollEvent();
      KeyboardPoll();
      if (KeyboardKeyDown(kKeyEscape)) event = kEventClose;
      if (event == kEventNone) {
        Move();
        DrawFrame();
      }
    } while (event != kEventClose);
  } else {
    code = 1;
  }

  ScreenClose();
  WindowClose(kWindow);
  KeyboardEnd();
  SpriteFreeAll();
  Sprite3DFreeAll();
  WindowFreeAll();
  RuntimeHeapDestroy();
  ExitProcess(code);
}
