// A top-level window holding an open screen, for the screen, sprite and
// keyboard tests, and readers of the back buffer and of textures.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drawing/drawing.h"
#include "image/bmp_decoder.h"
#include "image/image_decoder.h"
#include "image/png_decoder.h"
#include "screen/screen.h"
#include "screen/screen_regions.h"
#include "screen/screen_state.h"
#include "screen/sprite.h"

namespace screen_test {

// A screen or sprite target's context as the GDI record it is.
inline GdiDrawingContext* AsGdi(DrawingContext* c) { return reinterpret_cast<GdiDrawingContext*>(c); }

// Messages the window's own procedure saw, by number.
inline int g_size_messages = 0;

inline LRESULT CALLBACK TestWindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SIZE) g_size_messages++;
  return DefWindowProcW(window, message, wparam, lparam);
}

// A visible, captioned window with the given client size.
inline HWND MakeWindow(int client_width, int client_height) {
  static bool registered = false;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!registered) {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = TestWindowProcedure;
    window_class.hInstance = instance;
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    window_class.lpszClassName = L"ScreenTestWindow";
    RegisterClassW(&window_class);
    registered = true;
  }
  DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  RECT frame = {0, 0, client_width, client_height};
  AdjustWindowRect(&frame, style, FALSE);
  HWND window = CreateWindowExW(0, L"ScreenTestWindow", L"screen test", style, 0, 0, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  SetForegroundWindow(window);
  return window;
}

inline void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Start-up of the modules the screen and sprites use; once per process.
inline void StartModules() {
  static bool started = false;
  if (started) return;
  started = true;
  DrawingInit();
  ImageDecoderInit();
  BmpDecoderRegister();
  PngDecoderRegister();
  SpriteInit();
}

// The back buffer's pixels, 0xAARRGGBB words, top row first, with every
// finished drawing on it (those kept for later are drawn first, without
// ScreenDevice, which would keep none from then on).
inline std::vector<uint32_t> ReadBackBuffer() {
  ScreenDeviceToDraw(nullptr, nullptr);
  ScreenState* s = ScreenStateGet();
  std::vector<uint32_t> pixels;
  D3DLOCKED_RECT locked;
  if (!s->back_buffer || s->back_buffer->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return pixels;
  for (int y = 0; y < s->height; y++) {
    const uint32_t* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
    pixels.insert(pixels.end(), row, row + s->width);
  }
  s->back_buffer->UnlockRect();
  return pixels;
}

// A texture's texels (32- or 16-bit, widened), top row first.
inline std::vector<uint32_t> ReadTexels(TextureRecord* t) {
  std::vector<uint32_t> texels;
  int32_t pitch = 0;
  uint8_t* bits = TextureLock(t, 1, &pitch);
  if (!bits) return texels;
  for (int y = 0; y < t->height; y++)
    for (int x = 0; x < t->width; x++) {
      const uint8_t* p = bits + y * pitch;
      texels.push_back(t->type == kTextureType32 ? reinterpret_cast<const uint32_t*>(p)[x]
                                                 : reinterpret_cast<const uint16_t*>(p)[x]);
    }
  TextureUnlock(t);
  return texels;
}

// Each test opens its own screen and closes it. The window is shared: a
// visible top-level window takes Wine two seconds to destroy without a
// window manager.
class ScreenTest : public testing::Test {
 protected:
  static constexpr int kWidth = 320, kHeight = 240;

  void SetUp() override {
    StartModules();
    static HWND shared = MakeWindow(kWidth, kHeight + 40);
    window_ = shared;
    ASSERT_NE(window_, nullptr);
    RECT frame = {0, 0, kWidth, kHeight + 40};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
    SetForegroundWindow(window_);
  }
  void TearDown() override {
    ScreenClose();
    ScreenSetRecordedDrawing(1);
    PumpMessages();
  }
  int32_t Open(int32_t flip_mode = 0, int32_t auto_stretch = 0, int32_t bottom_offset = 0) {
    return ScreenOpenInWindow(window_, 0, 0, kWidth, kHeight, auto_stretch, 0, bottom_offset, flip_mode);
  }

  HWND window_ = nullptr;
};

}  // namespace screen_test
