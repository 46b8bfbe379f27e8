// Recorded drawing on the screen against the whole back buffer's device
// context: random frames of 3D sprites and GDI drawing, each drawn both ways
// from the same start, must leave the same bytes in the back buffer and give
// the same results. Runs on the desktop's format: 32 bits here, 16 bits under
// depth16.sh.
//
// Ellipses and rounded corners much narrower than tall are left out: Wine's
// round region leaves rows of such shapes unset and fills them from whatever
// its memory held, which differs from one drawing to the next, either way.
#include <d3d9.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "drawing/drawing_modes.h"
#include "drawing/gdi_recording.h"
#include "screen/screen.h"
#include "screen/sprite.h"
#include "screen/sprite3d.h"
#include "screen_fixture.h"

namespace {

constexpr int kWidth = 1040, kHeight = 760;

// The back buffer's bytes, row by row without the pitch's padding. The X byte
// of X8R8G8B8 is left out (0): the device keeps no such byte (it reads back
// as 0xFF once the surface was drawn by Direct3D, as whatever GDI left while
// it was not), and neither blending nor presenting reads it.
std::vector<uint8_t> BackBufferBytes() {
  ScreenDevice();  // drawings kept for later go on the back buffer
  ScreenState* s = ScreenStateGet();
  std::vector<uint8_t> bytes;
  D3DLOCKED_RECT locked;
  if (!s->back_buffer || s->back_buffer->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return bytes;
  int row_bytes = kWidth * s->depth / 8;
  bytes.resize(static_cast<size_t>(row_bytes) * kHeight);
  for (int y = 0; y < kHeight; y++)
    std::memcpy(&bytes[static_cast<size_t>(y) * row_bytes],
                static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch, row_bytes);
  s->back_buffer->UnlockRect();
  if (s->presentation.BackBufferFormat == D3DFMT_X8R8G8B8)
    for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0;
  return bytes;
}

// A 32-bit top-down DIB section painted by paint(x, y) -> 0xAARRGGBB.
template <typename Painter>
HBITMAP MakeBitmap(int width, int height, Painter paint) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) static_cast<uint32_t*>(bits)[y * width + x] = paint(x, y);
  return bitmap;
}

class ScreenDrawingTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    screen_test::StartModules();
    Sprite3DInit();
    window_ = screen_test::MakeWindow(kWidth, kHeight);
    ASSERT_EQ(ScreenOpenInWindow(window_, 0, 0, kWidth, kHeight, 0, 0, 0, 0), 1);
    // An opaque sprite with a colour-keyed hole and a translucent one.
    ASSERT_NE(SpriteCreate(1, 64, 64, 4), 0);
    DrawingStart(SpriteDrawTarget(1));
    DrawBox(0, 0, 64, 64, 0x3080F0);
    DrawBox(16, 16, 32, 32, 0);
    DrawLine(0, 63, 63, 0, 0x20E040);
    DrawingStop();
    ASSERT_NE(SpriteCreate(2, 48, 48, 12), 0);
    DrawingStart(SpriteDrawTarget(2));
    DrawBox(0, 0, 48, 48, 0xC04020);
    DrawBox(8, 8, 32, 16, 0x10F0F0);
    DrawingStop();
    ASSERT_NE(Sprite3DCreate(1, 1), 0);
    ASSERT_NE(Sprite3DCreate(2, 2), 0);
    opaque_ = MakeBitmap(37, 23, [](int x, int y) { return 0xFF000000u | (x * 7) << 16 | (y * 11) << 8 | 0x55; });
    translucent_ = MakeBitmap(29, 31, [](int x, int y) {
      uint32_t a = (x * 9 + y * 5) & 0xFF;  // premultiplied-safe: colour at most alpha
      return a << 24 | (a * x / 29) << 16 | (a * y / 31) << 8 | a / 2;
    });
    const wchar_t* faces[] = {L"Tahoma", L"Courier New", L"Times New Roman", L"Arial"};
    for (int i = 0; i < kFonts; i++) {
      int height = 9 + i * 5;
      fonts_[i] = CreateFontW(-height, 0, 0, 0, i % 3 ? FW_NORMAL : FW_BOLD, i % 2, i == 5, 0, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, i % 4 == 3 ? NONANTIALIASED_QUALITY : 0,
                              DEFAULT_PITCH, faces[i % 4]);
    }
  }
  static void TearDownTestSuite() {
    ScreenClose();
    for (HFONT font : fonts_) DeleteObject(font);
    DeleteObject(opaque_);
    DeleteObject(translucent_);
  }
  void TearDown() override { ScreenSetRecordedDrawing(1); }

  // One frame from the seed: results of the drawing that returns values go
  // to results.
  static void DrawFrame(uint32_t seed, std::vector<int64_t>* results) {
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto coordinate_x = [&] { return pick(-80, kWidth + 80); };
    auto coordinate_y = [&] { return pick(-80, kHeight + 80); };
    auto colour = [&] { return static_cast<uint32_t>(random()) & 0xFFFFFF; };
    const char16_t* texts[] = {u"5 , 12", u"Alpha", u"g\u00c9jQ|", u"WWWWWWWWWW", u"i", u"\u00c5ngstr\u00f6m y"};
    ScreenClear(colour());
    int steps = pick(3, 12);
    for (int step = 0; step < steps; step++) {
      if (pick(0, 2) == 0) {
        // 3D: either sprite, any factors (0-15 on both sides), anywhere.
        intptr_t quad = pick(1, 2);
        Sprite3DRotate(quad, static_cast<float>(pick(0, 359)), 0);
        Sprite3DBegin();
        Sprite3DBlendingMode(pick(0, 15), pick(0, 15));
        Sprite3DDisplay(quad, pick(-40, kWidth), pick(-40, kHeight));
        Sprite3DDisplay(quad, pick(-40, kWidth), pick(-40, kHeight));
        Sprite3DEnd();
        continue;
      }
      DrawingContext* c = ScreenDrawTarget();
      if (!DrawingStart(c)) {
        results->push_back(-1);
        continue;
      }
      if (pick(0, 5) == 0) {
        // A lone wide box, as a band under later quads and fills.
        DrawBox(coordinate_x() - 300, coordinate_y() - 200, pick(100, 900), pick(50, 400), colour());
        DrawingStop();
        continue;
      }
      int operations = pick(1, 8);
      for (int i = 0; i < operations; i++) {
        int x = coordinate_x(), y = coordinate_y();
        const wchar16* text = reinterpret_cast<const wchar16*>(texts[pick(0, 5)]);
        switch (pick(0, 19)) {
          case 0:
            DrawingSetMode(pick(0, 7));
            break;
          case 1:
            DrawingSetBackColor(colour());
            break;
          case 2:
            DrawBox(x, y, pick(-300, 300), pick(-200, 200), colour());
            break;
          case 3:
            DrawBox(x, y, pick(0, 1) ? 1 : -1, pick(0, 1) ? 1 : -1, colour());
            break;
          case 4:
            DrawLine(x, y, coordinate_x(), coordinate_y(), colour());
            break;
          case 5: {
            int rx = pick(3, 90), ry = pick((rx + 1) / 2, rx * 2);
            c->ellipse(c, x, y, pick(0, 1) ? rx : -rx, pick(0, 1) ? ry : -ry);
            break;
          }
          case 6:
            c->circle(c, x, y, pick(0, 60));
            break;
          case 7: {
            int width = pick(20, 200), height = pick(20, 150), rx = pick(3, 10), ry = pick((rx + 1) / 2, rx * 2);
            c->rounded_box(c, x, y, pick(0, 1) ? width : -width, pick(0, 1) ? height : -height, rx, ry);
            break;
          }
          case 8:
            c->plot(c, x, y);
            break;
          case 9:
          case 10:
            results->push_back(DrawTextAt(x, y, text, colour()));
            break;
          case 11:
            c->rotated_text(c, x, y, text, static_cast<float>(pick(-720, 720)) * 0.5f);
            break;
          case 12: {
            int font = pick(-1, kFonts - 1);
            c->font(c, font < 0 ? -1 : reinterpret_cast<intptr_t>(fonts_[font]));
            break;
          }
          case 13:
            DrawImageOpaque(reinterpret_cast<intptr_t>(opaque_), x, y);
            break;
          case 14:
            DrawImageAlpha(reinterpret_cast<intptr_t>(pick(0, 1) ? translucent_ : opaque_), x, y);
            break;
          case 15:
            c->alpha_image(c, reinterpret_cast<intptr_t>(translucent_), x, y, pick(0, 255));
            break;
          case 16:
            c->scaled_image(c, reinterpret_cast<intptr_t>(opaque_), x, y, pick(-90, 90), pick(-90, 90));
            break;
          case 17:
            results->push_back(c->text_width(c, text));
            results->push_back(c->text_height(c, text));
            break;
          case 18:
            // Needs the pixels at once: the drawing goes on the whole device context.
            if (pick(0, 3) == 0) results->push_back(c->point(c, pick(0, kWidth - 1), pick(0, kHeight - 1)));
            break;
          default:
            if (pick(0, 3) == 0) DrawFillArea(pick(0, kWidth - 1), pick(0, kHeight - 1), -1, colour());
            break;
        }
      }
      DrawingStop();
    }
    ScreenEndScene();
  }

  static constexpr int kFonts = 6;
  static inline HWND window_ = nullptr;
  static inline HFONT fonts_[kFonts] = {};
  static inline HBITMAP opaque_ = nullptr;
  static inline HBITMAP translucent_ = nullptr;
};

TEST_F(ScreenDrawingTest, RecordedFramesLeaveTheBytesOfWholeSurfaceDrawing) {
  ScreenState* s = ScreenStateGet();
  ASSERT_TRUE(s->presentation.BackBufferFormat == D3DFMT_X8R8G8B8 || s->presentation.BackBufferFormat == D3DFMT_R5G6B5);
  int recorded_regions = 0, waited_frames = 0;
  uint32_t kept_regions = s->kept_regions;
  for (uint32_t frame = 0; frame < 300; frame++) {
    SCOPED_TRACE(testing::Message() << "frame " << frame << " (seed " << 1000 + frame << ")");
    int32_t toggle = s->clear_toggle;
    std::vector<int64_t> whole_results, recorded_results;
    ScreenSetRecordedDrawing(0);
    DrawFrame(1000 + frame, &whole_results);
    std::vector<uint8_t> whole = BackBufferBytes();
    s->clear_toggle = toggle;  // the same clear colour, alpha byte included
    ScreenSetRecordedDrawing(1);
    uint32_t regions_before = s->region_count, waits_before = s->kept_waits;
    DrawFrame(1000 + frame, &recorded_results);
    recorded_regions += s->region_count != regions_before;
    waited_frames += s->kept_waits != waits_before;
    std::vector<uint8_t> recorded = BackBufferBytes();
    ASSERT_FALSE(whole.empty());
    ASSERT_EQ(recorded.size(), whole.size());
    size_t first = 0;
    while (first < whole.size() && whole[first] == recorded[first]) first++;
    size_t row_bytes = whole.size() / kHeight;
    ASSERT_EQ(first, whole.size()) << "first differing pixel (" << first % row_bytes * 8 / s->depth << ", "
                                   << first / row_bytes << ")";
    ASSERT_EQ(recorded_results, whole_results);
  }
  // Most frames went through region copies, not the fallback alone, and in
  // many a finished drawing waited through quads that left it alone; a
  // 16-bit back buffer never records.
  if (s->presentation.BackBufferFormat == D3DFMT_X8R8G8B8) {
    EXPECT_GT(recorded_regions, 200);
    EXPECT_GT(waited_frames, 60);
    EXPECT_GT(s->kept_regions - kept_regions, 200u);
  } else {
    EXPECT_EQ(recorded_regions, 0);
  }
}

}  // namespace
