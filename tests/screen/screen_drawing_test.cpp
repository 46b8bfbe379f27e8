// Recorded drawing on the screen against the whole back buffer's device
// context: random frames of 3D sprites and GDI drawing, each drawn both ways
// from the same start, must leave the same bytes in the back buffer and give
// the same results; so must a table of scenes that once differed, each drawn
// twice each way. Runs on the desktop's format: 32 bits here, 16 bits under
// depth16.sh, where the back buffers are held to the 16-bit promise instead
// (Near16): what the 2D drawing wrote last identical, the rest at most one
// level of a channel apart.
//
// The frames use the program's objects as programs do: fonts with an
// escapement of their own, shaped scripts, bitmaps of several formats changed
// or deleted after they were drawn, flood fills of the program's own on the
// handed-out device context, and (in a run of their own) a device pointer
// held from the start, with clears through it between drawings.
//
// Ellipses and rounded corners much narrower than tall are left out: Wine's
// round region leaves rows of such shapes unset and fills them from whatever
// its memory held, which differs from one drawing to the next, either way.
#include <d3d9.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "drawing/drawing_modes.h"
#include "drawing/gdi_recording.h"
#include "screen/screen.h"
#include "screen/screen_regions.h"
#include "screen/screen_state.h"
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
  ScreenDeviceToDraw(
      nullptr, nullptr);  // drawings kept for later go on the back buffer; ScreenDevice would keep none from then on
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

// Equal back buffers, or where and how much they differ.
testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
  if (expected.empty() || actual.size() != expected.size())
    return testing::AssertionFailure() << "back buffers of " << expected.size() << " and " << actual.size() << " bytes";
  size_t row_bytes = expected.size() / kHeight, bytes = row_bytes / kWidth, differing = 0;
  size_t left = row_bytes, right = 0, top = kHeight, bottom = 0;
  for (size_t i = 0; i < expected.size(); i++) {
    if (expected[i] == actual[i]) continue;
    differing++;
    size_t x = i % row_bytes / bytes, y = i / row_bytes;
    left = x < left ? x : left;
    right = x > right ? x : right;
    top = y < top ? y : top;
    bottom = y > bottom ? y : bottom;
  }
  if (!differing) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differing << " bytes differ in x " << left << ".." << right << ", y " << top
                                     << ".." << bottom;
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

// Bitmaps of the kinds a program makes, for drawing and then changing or
// deleting: what each kind's copy must keep differs (row order, colour
// table, masks, alpha, a monochrome bitmap's mapping to the text colours).
enum ScratchKind {
  kScratch32TopDown,
  kScratch24BottomUp,
  kScratch8Palette,
  kScratch16Masks,
  kScratchMono,
  kScratchKinds
};

// A bitmap of the kind, width x height, its bytes from seed.
HBITMAP MakeScratch(int kind, int width, int height, uint32_t seed) {
  std::mt19937 random(seed);
  if (kind == kScratchMono) {
    std::vector<uint8_t> rows(static_cast<size_t>((width + 15) / 16 * 2) * height);
    for (uint8_t& byte : rows) byte = static_cast<uint8_t>(random());
    return CreateBitmap(width, height, 1, 1, rows.data());
  }
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info = {};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = width;
  info.header.biHeight = kind == kScratch32TopDown ? -height : height;
  info.header.biPlanes = 1;
  info.header.biCompression = BI_RGB;
  switch (kind) {
    case kScratch32TopDown:
      info.header.biBitCount = 32;
      break;
    case kScratch24BottomUp:
      info.header.biBitCount = 24;
      break;
    case kScratch8Palette:
      info.header.biBitCount = 8;
      info.header.biClrUsed = 256;
      for (RGBQUAD& color : info.colors) {
        uint32_t value = static_cast<uint32_t>(random());
        color = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16), 0};
      }
      break;
    default: {
      info.header.biBitCount = 16;
      info.header.biCompression = BI_BITFIELDS;
      const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
      std::memcpy(info.colors, masks, sizeof masks);
      break;
    }
  }
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  size_t row_bytes = (static_cast<size_t>(width) * info.header.biBitCount + 31) / 32 * 4;
  auto* bytes = static_cast<uint8_t*>(bits);
  for (size_t i = 0; i < row_bytes * height; i++) bytes[i] = static_cast<uint8_t>(random());
  if (kind == kScratch32TopDown && seed % 2)  // opaque; an even seed leaves random alpha
    for (size_t i = 3; i < row_bytes * height; i += 4) bytes[i] = 0xFF;
  return bitmap;
}

// New bytes from seed in every pixel of a bitmap made by MakeScratch, as a
// program writes into its picture.
void RepaintScratch(HBITMAP bitmap, uint32_t seed) {
  std::mt19937 random(seed);
  DIBSECTION dib;
  int got = GetObjectW(bitmap, sizeof dib, &dib);
  if (got == static_cast<int>(sizeof dib) && dib.dsBm.bmBits) {
    GdiFlush();
    auto* bytes = static_cast<uint8_t*>(dib.dsBm.bmBits);
    for (size_t i = 0; i < static_cast<size_t>(dib.dsBm.bmWidthBytes) * dib.dsBm.bmHeight; i++)
      bytes[i] = static_cast<uint8_t>(random());
  } else if (got >= static_cast<int>(sizeof(BITMAP))) {
    std::vector<uint8_t> rows(static_cast<size_t>(dib.dsBm.bmWidthBytes) * dib.dsBm.bmHeight);
    for (uint8_t& byte : rows) byte = static_cast<uint8_t>(random());
    SetBitmapBits(bitmap, static_cast<DWORD>(rows.size()), rows.data());
  }
}

// What a frame may do besides the drawing every frame does.
struct FrameKinds {
  IDirect3DDevice9* held_device;  // clears through the program's own device pointer between drawings, or 0
  bool off_screen;                // the 2D drawing goes to sprite 3: what the 3D drawing alone leaves (whole-surface)
  bool mark_late_3d;              // quads after the first 2D drawing copy their texels (ONE, ZERO): where they lie
};

// A 16-bit pixel's largest difference from another in levels of its R5G6B5
// channels.
int LevelsApart16(uint16_t a, uint16_t b) {
  int red = (a >> 11) - (b >> 11), green = ((a >> 5) & 63) - ((b >> 5) & 63), blue = (a & 31) - (b & 31);
  int most = red < 0 ? -red : red;
  most = green < 0 ? (-green > most ? -green : most) : (green > most ? green : most);
  return blue < 0 ? (-blue > most ? -blue : most) : (blue > most ? blue : most);
}

// What 16-bit frames drawn both ways differ by (see RecordableFormat in
// the screen): the pixels apart and the most levels any channel is apart.
struct Apart16 {
  int64_t pixels;
  int levels;
};

// A 16-bit back buffer as the 16-bit path promises it: where exact[i] is
// set (what the 2D drawing changed) every pixel equal, elsewhere at most one
// level apart in each channel. exact 0: one level anywhere.
testing::AssertionResult Near16(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                                const std::vector<uint8_t>* exact, Apart16* apart) {
  if (expected.empty() || actual.size() != expected.size())
    return testing::AssertionFailure() << "back buffers of " << expected.size() << " and " << actual.size() << " bytes";
  size_t count = expected.size() / 2;
  for (size_t i = 0; i < count; i++) {
    uint16_t a = static_cast<uint16_t>(expected[2 * i] | expected[2 * i + 1] << 8);
    uint16_t b = static_cast<uint16_t>(actual[2 * i] | actual[2 * i + 1] << 8);
    if (a == b) continue;
    int levels = LevelsApart16(a, b);
    apart->pixels++;
    if (levels > apart->levels) apart->levels = levels;
    if ((exact && (*exact)[i]) || levels > 1)
      return testing::AssertionFailure() << "pixel (" << i % kWidth << ", " << i / kWidth << ") is " << b << " for "
                                         << a << ", " << levels << " levels apart"
                                         << (exact && (*exact)[i] ? ", where the 2D drawing wrote" : "");
  }
  return testing::AssertionSuccess();
}

class ScreenDrawingTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    screen_test::StartModules();
    Sprite3DInit();
    window_ = screen_test::MakeWindow(kWidth, kHeight);
    OpenScreen();
    opaque_ = MakeBitmap(37, 23, [](int x, int y) { return 0xFF000000u | (x * 7) << 16 | (y * 11) << 8 | 0x55; });
    translucent_ = MakeBitmap(29, 31, [](int x, int y) {
      uint32_t a = (x * 9 + y * 5) & 0xFF;  // premultiplied-safe: colour at most alpha
      return a << 24 | (a * x / 29) << 16 | (a * y / 31) << 8 | a / 2;
    });
    const wchar_t* faces[] = {L"Tahoma", L"Courier New", L"Times New Roman", L"Arial"};
    for (int i = 0; i < kUprightFonts; i++) {
      int height = 9 + i * 5;
      fonts_[i] = CreateFontW(-height, 0, 0, 0, i % 3 ? FW_NORMAL : FW_BOLD, i % 2, i == 5, 0, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, i % 4 == 3 ? NONANTIALIASED_QUALITY : 0,
                              DEFAULT_PITCH, faces[i % 4]);
    }
    // Fonts that turn the text themselves: escapements, an orientation
    // alone, a vertical face.
    const int escapements[] = {450, 900, 1800, 2700, 3150, 0};
    for (int i = 0; i < 6; i++)
      fonts_[kUprightFonts + i] =
          CreateFontW(-20, 0, escapements[i], i == 5 ? 900 : escapements[i], FW_NORMAL, i == 2, 0, 0, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, 0, DEFAULT_PITCH, faces[i % 4]);
    fonts_[kFonts - 1] = CreateFontW(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, 0, DEFAULT_PITCH, L"@Tahoma");
  }
  static void TearDownTestSuite() {
    ScreenClose();
    for (HFONT font : fonts_) DeleteObject(font);
    DeleteObject(opaque_);
    DeleteObject(translucent_);
  }
  void TearDown() override {
    ScreenSetRecordedDrawing(1);
    // A program that once had the device keeps it until the screen closes.
    if (reopen_) {
      ScreenClose();
      OpenScreen();
    }
  }

  // The screen and the sprites its frames draw with; the sprites' textures
  // are the device's, so they are made anew with it.
  static void OpenScreen() {
    ASSERT_EQ(ScreenOpenInWindow(window_, 0, 0, kWidth, kHeight, 0, 0, 0, 0), 1);
    ASSERT_NE(SpriteCreate(3, 256, 256, 4), 0);  // where a frame's 2D drawing goes off screen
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
  }

  // Draws a frame (or scene) whole-surface and then recorded, each from the
  // same start, the clear colour's alpha byte included; runs times rounds of
  // both. Every back buffer and result must equal the first; on 16 bits the
  // back buffers as Near16 says, exact where exact is set (0: nowhere).
  template <typename Draw>
  static void ExpectAlikeBothWays(Draw draw, int rounds = 1, const std::vector<uint8_t>* exact = nullptr) {
    ScreenState* s = ScreenStateGet();
    int32_t toggle = s->clear_toggle;
    std::vector<uint8_t> first_bytes;
    std::vector<int64_t> first_results;
    for (int run = 0; run < 2 * rounds; run++) {
      SCOPED_TRACE(run % 2 ? "recorded" : "whole surface");
      std::vector<int64_t> results;
      s->clear_toggle = toggle;
      ScreenSetRecordedDrawing(run % 2);
      draw(&results);
      std::vector<uint8_t> bytes = BackBufferBytes();
      ASSERT_FALSE(bytes.empty());
      if (run == 0) {
        first_bytes = std::move(bytes);
        first_results = std::move(results);
        continue;
      }
      if (ScreenStateGet()->depth == 16)
        ASSERT_TRUE(Near16(first_bytes, bytes, exact, &apart_)) << "run " << run;
      else
        ASSERT_TRUE(SameBytes(first_bytes, bytes)) << "run " << run;
      ASSERT_EQ(results, first_results) << "run " << run;
    }
    ScreenSetRecordedDrawing(1);
  }

  // One frame from the seed: results of the drawing that returns values go
  // to results.
  static void DrawFrame(uint32_t seed, std::vector<int64_t>* results, FrameKinds kinds = {}) {
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto coordinate_x = [&] { return pick(-80, kWidth + 80); };
    auto coordinate_y = [&] { return pick(-80, kHeight + 80); };
    auto colour = [&] { return static_cast<uint32_t>(random()) & 0xFFFFFF; };
    const char16_t* texts[] = {u"5 , 12",
                               u"Alpha",
                               u"g\u00c9jQ|",
                               u"WWWWWWWWWW",
                               u"i",
                               u"\u00c5ngstr\u00f6m y",
                               u"\u0645\u0631\u062d\u0628\u0627",
                               u"\u05e9\u05dc\u05d5\u05dd, \u0645\u0631\u062d\u0628\u0627 and 12 more",
                               u"\u0928\u092e\u0938\u094d\u0924\u0947 \u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35"};
    constexpr int kTexts = sizeof texts / sizeof texts[0];
    // A picture of the program's, changed and deleted as the frame goes.
    auto scratch_seed = [&] { return static_cast<uint32_t>(random()); };
    HBITMAP scratch = MakeScratch(pick(0, kScratchKinds - 1), pick(1, 60), pick(1, 60), scratch_seed());
    ScreenClear(colour());
    int steps = pick(3, 12);
    bool drawn_2d = false;
    for (int step = 0; step < steps; step++) {
      if (pick(0, 2) == 0) {
        // 3D: either sprite, any factors (0-15 on both sides), anywhere.
        intptr_t quad = pick(1, 2);
        Sprite3DRotate(quad, static_cast<float>(pick(0, 359)), 0);
        Sprite3DBegin();
        int source = pick(0, 15), destination = pick(0, 15);
        if (kinds.mark_late_3d && drawn_2d) {
          source = D3DBLEND_ONE;
          destination = D3DBLEND_ZERO;
        }
        Sprite3DBlendingMode(source, destination);
        Sprite3DDisplay(quad, pick(-40, kWidth), pick(-40, kHeight));
        Sprite3DDisplay(quad, pick(-40, kWidth), pick(-40, kHeight));
        Sprite3DEnd();
        continue;
      }
      if (kinds.held_device && pick(0, 2) == 0) {
        // The program's own clear of a rectangle, through its pointer.
        int x = coordinate_x(), y = coordinate_y();
        D3DRECT area = {x, y, x + pick(1, 300), y + pick(1, 200)};
        kinds.held_device->Clear(1, &area, D3DCLEAR_TARGET, 0xFF000000u | colour(), 0.0f, 0);
        continue;
      }
      if (kinds.off_screen) {
        // The screen's device context taken and given back as the 2D
        // drawing would take it, so that the 3D results round alike.
        DrawingStart(ScreenDrawTarget());
        DrawingStop();
      }
      drawn_2d = true;
      DrawingContext* c = kinds.off_screen ? SpriteDrawTarget(3) : ScreenDrawTarget();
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
        const wchar16* text = reinterpret_cast<const wchar16*>(texts[pick(0, kTexts - 1)]);
        switch (pick(0, 23)) {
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
          case 19:
            if (pick(0, 3) == 0) DrawFillArea(pick(0, kWidth - 1), pick(0, kHeight - 1), -1, colour());
            break;
          case 20:
            // The picture in any of the image slots.
            switch (pick(0, 3)) {
              case 0:
                DrawImageOpaque(reinterpret_cast<intptr_t>(scratch), x, y);
                break;
              case 1:
                DrawImageAlpha(reinterpret_cast<intptr_t>(scratch), x, y);
                break;
              case 2:
                c->alpha_image(c, reinterpret_cast<intptr_t>(scratch), x, y, pick(0, 255));
                break;
              default:
                c->scaled_image(c, reinterpret_cast<intptr_t>(scratch), x, y, pick(-90, 90), pick(-90, 90));
                break;
            }
            break;
          case 21:
            // The program writes into its picture, or deletes it and makes
            // another (which may get the same handle).
            if (pick(0, 1)) {
              RepaintScratch(scratch, scratch_seed());
            } else {
              DeleteObject(scratch);
              scratch = MakeScratch(pick(0, kScratchKinds - 1), pick(1, 60), pick(1, 60), scratch_seed());
            }
            break;
          case 22: {
            // The program's own flood fill on the handed-out device context,
            // with the brush the drawing has selected.
            int fill_x = pick(0, kWidth - 1), fill_y = pick(0, kHeight - 1);
            uint32_t border = colour();
            if (pick(0, 3)) break;
            if (HDC dc = ScreenDrawingDeviceContext()) {
              if (pick(0, 1))
                ExtFloodFill(dc, fill_x, fill_y, GetPixel(dc, fill_x, fill_y), FLOODFILLSURFACE);
              else
                ExtFloodFill(dc, fill_x, fill_y, border, FLOODFILLBORDER);
            }
            break;
          }
          default:
            // Text in a font that turns it, with the x after it.
            c->font(c, reinterpret_cast<intptr_t>(fonts_[kUprightFonts + pick(0, kFonts - kUprightFonts - 1)]));
            results->push_back(DrawTextAt(x, y, text, colour()));
            break;
        }
      }
      DrawingStop();
      // Changed or gone after its drawing ended, before it was drawn.
      if (pick(0, 3) == 0) RepaintScratch(scratch, scratch_seed());
    }
    ScreenEndScene();
    DeleteObject(scratch);
  }

  // Fonts: upright ones, then those that turn text themselves.
  static constexpr int kUprightFonts = 6;
  static constexpr int kFonts = kUprightFonts + 7;
  static inline HWND window_ = nullptr;
  static inline HFONT fonts_[kFonts] = {};
  static inline HBITMAP opaque_ = nullptr;
  static inline HBITMAP translucent_ = nullptr;
  static inline Apart16 apart_ = {};
  bool reopen_ = false;
};

TEST_F(ScreenDrawingTest, RecordedFramesLeaveTheBytesOfWholeSurfaceDrawing) {
  ScreenState* s = ScreenStateGet();
  ScreenRegionsState* regions = ScreenRegionsStateGet();
  ASSERT_TRUE(s->presentation.BackBufferFormat == D3DFMT_X8R8G8B8 || s->presentation.BackBufferFormat == D3DFMT_R5G6B5);
  int recorded_regions = 0, waited_frames = 0;
  uint32_t kept_regions = regions->kept_regions;
  bool depth16 = s->depth == 16;
  apart_ = {};
  for (uint32_t frame = 0; frame < 300; frame++) {
    SCOPED_TRACE(testing::Message() << "frame " << frame << " (seed " << 1000 + frame << ")");
    // On 16 bits, what the 2D drawing wrote last must come out exact: the
    // pixels where the frame differs from its 3D drawing alone, but for
    // those a quad drew on after the first 2D drawing.
    std::vector<uint8_t> exact;
    if (depth16) {
      int32_t toggle = s->clear_toggle;
      std::vector<int64_t> ignored;
      std::vector<uint8_t> runs[3];
      const FrameKinds kinds[3] = {{}, {nullptr, true, false}, {nullptr, true, true}};
      ScreenSetRecordedDrawing(0);
      for (int run = 0; run < 3; run++) {
        DrawFrame(1000 + frame, &ignored, kinds[run]);
        runs[run] = BackBufferBytes();
        s->clear_toggle = toggle;
        ASSERT_EQ(runs[run].size(), runs[0].size());
      }
      auto differ = [&](int a, int b, size_t i) {
        return runs[a][i] != runs[b][i] || runs[a][i + 1] != runs[b][i + 1];
      };
      for (size_t i = 0; i + 1 < runs[0].size(); i += 2) exact.push_back(differ(0, 1, i) && !differ(1, 2, i));
    }
    uint32_t regions_before = regions->region_count, waits_before = regions->kept_waits;
    ExpectAlikeBothWays([&](std::vector<int64_t>* results) { DrawFrame(1000 + frame, results); }, 1,
                        depth16 ? &exact : nullptr);
    if (HasFatalFailure()) return;
    recorded_regions += regions->region_count != regions_before;
    waited_frames += regions->kept_waits != waits_before;
  }
  // Most frames went through region copies, not the fallback alone, and in
  // many a finished drawing waited through quads that left it alone.
  EXPECT_GT(recorded_regions, 200);
  EXPECT_GT(waited_frames, 60);
  EXPECT_GT(regions->kept_regions - kept_regions, 200u);
  if (depth16) {
    printf("16 bits: %lld pixels one level apart over 300 frames, %d levels at most\n",
           static_cast<long long>(apart_.pixels), apart_.levels);
    RecordProperty("pixels_apart", std::to_string(apart_.pixels));
    RecordProperty("most_levels_apart", apart_.levels);
  }
}

// With the device pointer held from the start, nothing waits: the program's
// clears through it come after every drawing finished before them.
TEST_F(ScreenDrawingTest, FramesWithTheDeviceHeldAndClearedThroughItLeaveTheSameBytes) {
  reopen_ = true;
  IDirect3DDevice9* device = ScreenDevice();
  ASSERT_NE(device, nullptr);
  ScreenRegionsState* regions = ScreenRegionsStateGet();
  uint32_t waits = regions->kept_waits;
  for (uint32_t frame = 0; frame < 100; frame++) {
    SCOPED_TRACE(testing::Message() << "frame " << frame << " (seed " << 5000 + frame << ")");
    ExpectAlikeBothWays([&](std::vector<int64_t>* results) { DrawFrame(5000 + frame, results, {device}); });
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(regions->kept_waits, waits);
}

// A font and a character whose glyph reaches left of its origin (a negative
// A width), or 0.
HFONT FontReachingLeft(wchar_t* character) {
  const wchar_t* faces[] = {L"Times New Roman", L"Tahoma", L"Arial", L"Courier New"};
  const wchar_t characters[] = L"jfyJpT";
  HDC dc = CreateCompatibleDC(nullptr);
  for (int italic = 1; italic >= 0; italic--)
    for (const wchar_t* face : faces) {
      HFONT font = CreateFontW(-40, 0, 0, 0, FW_NORMAL, italic, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, 0, DEFAULT_PITCH, face);
      HGDIOBJ previous = SelectObject(dc, font);
      for (const wchar_t* c = characters; *c; c++) {
        ABC widths;
        if (GetCharABCWidthsW(dc, *c, *c, &widths) && widths.abcA < 0) {
          SelectObject(dc, previous);
          DeleteDC(dc);
          *character = *c;
          return font;
        }
      }
      SelectObject(dc, previous);
      DeleteObject(font);
    }
  DeleteDC(dc);
  return nullptr;
}

// Each scene once drew or returned otherwise when recorded; each is drawn
// twice each way from a clear to 0x202020. Those that call the screen inside
// a drawing also show that what they do is the same every time.
TEST_F(ScreenDrawingTest, ScenesDrawAndReturnAlikeBothWaysEveryTime) {
  reopen_ = true;  // the last scene takes the device
  static HFONT reaching_left = nullptr;
  static wchar_t reaching_character = 0;
  reaching_left = FontReachingLeft(&reaching_character);
  ASSERT_NE(reaching_left, nullptr) << "no installed font has a glyph reaching left of its origin";
  using Results = std::vector<int64_t>;
  static int escapement = 0;
  // Text in a font turned by its own escapement: its bounds and the x after it.
  auto turned_text = [](Results* results) {
    DrawingContext* c = ScreenDrawTarget();
    DrawingStart(c);
    HFONT font = CreateFontW(-20, 0, escapement, escapement, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, 0, DEFAULT_PITCH, L"Tahoma");
    c->font(c, reinterpret_cast<intptr_t>(font));
    results->push_back(DrawTextAt(400, 300, u"Hello, world", 0xFFFFFF));
    DrawingStop();
    DeleteObject(font);
  };
  // A picture drawn, then changed or deleted before DrawingStop.
  static bool delete_picture = false;
  auto changed_picture = [](Results*) {
    HBITMAP picture = MakeBitmap(40, 30, [](int, int) { return 0xFF0000FFu; });
    DrawingStart(ScreenDrawTarget());
    DrawImageOpaque(reinterpret_cast<intptr_t>(picture), 100, 100);
    if (delete_picture) {
      DeleteObject(picture);
      picture = MakeBitmap(40, 30, [](int, int) { return 0xFF00FF00u; });
    } else {
      RepaintScratch(picture, 7);
    }
    DrawImageOpaque(reinterpret_cast<intptr_t>(picture), 200, 100);
    DrawingStop();
    DeleteObject(picture);
  };
  // A screen call inside a drawing: what it ends, and that later drawing works.
  static void (*inside)() = nullptr;
  auto call_inside = [](Results* results) {
    DrawingContext* c = ScreenDrawTarget();
    results->push_back(DrawingStart(c) != 0);
    DrawBox(50, 50, 100, 80, 0x2040F0);
    results->push_back(DrawTextAt(60, 60, u"before", 0xFFFFFF));
    inside();
    int32_t after = DrawTextAt(60, 100, u"after", 0x00FF00);
    EXPECT_EQ(after, 0) << "the drawing ended at the call";
    results->push_back(after);
    DrawBox(120, 70, 100, 80, 0x20F040);
    DrawingStop();
    DrawingStart(ScreenDrawTarget());
    DrawBox(300, 50, 60, 60, 0xF0F0F0);
    results->push_back(DrawTextAt(300, 120, u"next", 0xFFFFFF));
    DrawingStop();
  };
  struct Case {
    const char* name;
    void (*draw)(Results*);
    void (*arrange)();
  };
  const Case cases[] = {
      {"text at escapement 450", turned_text, [] { escapement = 450; }},
      {"text at escapement 900", turned_text, [] { escapement = 900; }},
      {"text at escapement 1800", turned_text, [] { escapement = 1800; }},
      {"text at escapement 2700", turned_text, [] { escapement = 2700; }},
      {"text at escapement 3150", turned_text, [] { escapement = 3150; }},
      {"Arabic text's x",
       [](Results* results) {
         DrawingStart(ScreenDrawTarget());
         results->push_back(DrawTextAt(100, 100, u"\u0645\u0631\u062d\u0628\u0627", 0xFFFFFF));
         DrawingStop();
       },
       nullptr},
      {"Hebrew, Arabic and Latin text's x",
       [](Results* results) {
         DrawingStart(ScreenDrawTarget());
         results->push_back(
             DrawTextAt(100, 100, u"\u05e9\u05dc\u05d5\u05dd abc \u0645\u0631\u062d\u0628\u0627 12", 0xFFFFFF));
         DrawingStop();
       },
       nullptr},
      {"a picture changed after it was drawn", changed_picture, [] { delete_picture = false; }},
      {"a picture deleted after it was drawn", changed_picture, [] { delete_picture = true; }},
      {"the program's flood fill after a circle's copy",
       [](Results*) {
         DrawingContext* c = ScreenDrawTarget();
         DrawingStart(c);
         c->circle(c, 557, 464, 68);
         DrawingStop();
         DrawingStart(ScreenDrawTarget());
         HDC dc = ScreenDrawingDeviceContext();
         HBRUSH brush = CreateSolidBrush(0x3060C0);
         HGDIOBJ previous = SelectObject(dc, brush);
         ExtFloodFill(dc, 576, 437, GetPixel(dc, 576, 437), FLOODFILLSURFACE);
         SelectObject(dc, previous);
         DeleteObject(brush);
         DrawingStop();
       },
       nullptr},
      {"text reaching left of its origin, alone at a multiple of 8",
       [](Results* results) {
         DrawingContext* c = ScreenDrawTarget();
         DrawingStart(c);
         c->font(c, reinterpret_cast<intptr_t>(reaching_left));
         const wchar16 text[] = {static_cast<wchar16>(reaching_character), u'a', 0};
         results->push_back(DrawTextAt(400, 296, text, 0xFFFFFF));
         DrawingStop();
       },
       nullptr},
      {"one i in a 34-pixel Courier New 3 pixels wide turned by 90 degrees, alone",
       [](Results*) {
         HFONT font = CreateFontW(-34, 3, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, 0, DEFAULT_PITCH, L"Courier New");
         DrawingContext* c = ScreenDrawTarget();
         DrawingStart(c);
         c->font(c, reinterpret_cast<intptr_t>(font));
         c->rotated_text(c, 400, 296, u"i", 90.0f);
         DrawingStop();
         DeleteObject(font);
       },
       nullptr},
      {"a font deleted once its drawing ended, before that was drawn",
       [](Results* results) {
         HFONT font = CreateFontW(-30, 0, 0, 0, FW_BOLD, 1, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, 0, DEFAULT_PITCH, L"Times New Roman");
         DrawingContext* c = ScreenDrawTarget();
         DrawingStart(c);
         c->font(c, reinterpret_cast<intptr_t>(font));
         results->push_back(DrawTextAt(200, 200, u"kept for later", 0xFFFFFF));
         DrawingStop();
         DeleteObject(font);
         // Another font's handle may now be the deleted one's.
         HFONT other = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, 0, DEFAULT_PITCH, L"Courier New");
         DeleteObject(other);
       },
       nullptr},
      {"a font deleted inside its drawing after its text",
       [](Results* results) {
         HFONT font = CreateFontW(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, 0, DEFAULT_PITCH, L"Arial");
         DrawingContext* c = ScreenDrawTarget();
         DrawingStart(c);
         c->font(c, reinterpret_cast<intptr_t>(font));
         results->push_back(DrawTextAt(200, 200, u"drawn before", 0xFFFFFF));
         c->font(c, -1);
         DeleteObject(font);
         results->push_back(DrawTextAt(200, 260, u"system font", 0xFFFFFF));
         DrawingStop();
       },
       nullptr},
      {"70 drawings in a row with nothing between",
       [](Results* results) {
         for (int i = 0; i < 70; i++) {
           DrawingStart(ScreenDrawTarget());
           DrawBox(i * 14, 10 + i % 5 * 30, 12, 25, 0x102030u * static_cast<uint32_t>(i % 7 + 1));
           DrawingStop();
           results->push_back(ScreenRegionsStateGet()->kept_count <= kScreenKeptDrawings);
         }
       },
       nullptr},
      {"ScreenClear inside a drawing", call_inside, [] { inside = [] { ScreenClear(0x603020); }; }},
      {"ScreenFlip inside a drawing", call_inside, [] { inside = [] { ScreenFlip(); }; }},
      {"a resize inside a drawing", call_inside,
       [] {
         inside = [] {
           RECT frame;
           GetWindowRect(window_, &frame);
           int width = frame.right - frame.left, height = frame.bottom - frame.top;
           SetWindowPos(window_, nullptr, 0, 0, width + 8, height + 8, SWP_NOMOVE | SWP_NOZORDER);
           SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
         };
       }},
      {"a 3D quad inside a drawing", call_inside,
       [] {
         inside = [] {
           Sprite3DRotate(1, 30.0f, 0);
           Sprite3DBegin();
           Sprite3DBlendingMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
           Sprite3DDisplay(1, 80, 80);
           Sprite3DEnd();
         };
       }},
      {"a quad displayed without a scene inside a drawing", call_inside,
       [] { inside = [] { Sprite3DDisplay(2, 90, 60); }; }},
      // Last: from here on the program has the device.
      {"a clear through a device pointer taken before the drawing",
       [](Results*) {
         IDirect3DDevice9* device = ScreenDevice();
         DrawingStart(ScreenDrawTarget());
         DrawBox(100, 100, 50, 40, 0x0000FF);
         DrawingStop();
         D3DRECT area = {90, 90, 130, 130};
         device->Clear(1, &area, D3DCLEAR_TARGET, 0xFF00FF00, 0, 0);
       },
       nullptr},
  };
  for (const Case& scene : cases) {
    SCOPED_TRACE(scene.name);
    if (scene.arrange) scene.arrange();
    ExpectAlikeBothWays(
        [&](Results* results) {
          ScreenClear(0x202020);
          scene.draw(results);
        },
        2);
  }
  DeleteObject(reaching_left);
}

}  // namespace
