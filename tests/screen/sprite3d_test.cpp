// Sprite3Ds drawn by the real Direct3D 9 device of a windowed screen; every
// picture is read back from the back buffer.
#include "screen/sprite3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/heap.h"
#include "drawing/drawing.h"
#include "drawing/drawing_modes.h"
#include "recording_device.h"
#include "screen/screen.h"
#include "screen/screen_regions.h"
#include "screen/screen_state.h"
#include "screen/sprite.h"

namespace {

// The demo grid needs this room: the last column's second quad ends at 875 + 40 + 100 = 1015, and
// the lowest label rows start at 560 + 160 = 720.
constexpr int kWidth = 1040, kHeight = 760;
// Holds only for a context that really is a GdiDrawingContext. A null stays null, so the tests
// check the result before using it.
GdiDrawingContext* AsGdi(DrawingContext* c) { return reinterpret_cast<GdiDrawingContext*>(c); }
using Calls = std::vector<std::string>;

// Channels as whole numbers from 0 to 255, in the units of a back buffer pixel.
struct Rgb {
  int r, g, b;
};

// A top-level window holding the screen, opened once for the whole program.
class Sprite3DTest : public testing::Test {
 protected:
  // Googletest runs this for each fixture class that inherits it, so it is called again for
  // Sprite3DCallsTest. The early return keeps the window class from being registered twice and the
  // first window in use.
  static void SetUpTestSuite() {
    if (window_) return;
    DrawingInit();
    SpriteInit();
    Sprite3DInit();
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"Sprite3DTestWindow";
    RegisterClassW(&window_class);
    // The size passed here is the outer size of the window, so 40 and 60 pixels are added for the
    // frame and the caption around the screen's area.
    window_ = CreateWindowExW(0, L"Sprite3DTestWindow", L"sprite3d", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0,
                              kWidth + 40, kHeight + 60, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }

  // The screen is opened when there is no device yet and then stays open from test to test.
  // Sprites, Sprite3Ds and the last blend factors therefore carry over, and a test must set up
  // whatever it depends on.
  void SetUp() override {
    ASSERT_NE(window_, nullptr);
    if (!ScreenSpriteDevice()) {
      ASSERT_EQ(ScreenOpenInWindow(window_, 0, 0, kWidth, kHeight, 0, 0, 0, 0), 1);
    }
    D3DSURFACE_DESC desc;
    // ReadBack takes the back buffer as rows of 32-bit pixels with red in bits 16 to 23. Any other
    // format would make each colour comparison meaningless, so the test stops here.
    ASSERT_EQ(ScreenStateGet()->back_buffer->GetDesc(&desc), D3D_OK);
    ASSERT_EQ(desc.Format, D3DFMT_X8R8G8B8) << "needs a 32-bit desktop";
  }

  // Runs even when an ASSERT left a test between begin and end, so the next test does not inherit
  // 3D mode or an open scene. After a normal end the first call issues nothing.
  void TearDown() override {
    Sprite3DEnd();
    ScreenEndScene();
  }

  // A sprite of one texel colour (A8R8G8B8) under the number.
  static intptr_t SolidSprite(intptr_t number, int width, int height, uint32_t texel, uint32_t mode = 12) {
    // The painter ignores its coordinates. The default mode 12 contains bit 4, without which
    // Sprite3DCreate refuses the sprite.
    return PaintedSprite(number, width, height, mode, [texel](int, int) { return texel; });
  }

  template <typename Painter>
  static intptr_t PaintedSprite(intptr_t number, int width, int height, uint32_t mode, Painter paint) {
    // Success gives back the number itself and failure gives 0, which is why callers compare the
    // result with the number they passed.
    if (!SpriteCreate(number, width, height, mode)) return 0;
    SpriteRecord* sprite = SpriteGet(number);
    // The loop below writes whole 32-bit texels, so a texture of any other type has to be turned
    // away before it is locked.
    if (!sprite || sprite->texture->type != kTextureType32) return 0;
    int32_t pitch = 0;
    uint8_t* rows = TextureLock(sprite->texture, 0, &pitch);
    if (!rows) return 0;
    // The pitch is in bytes and may exceed width * 4, so the row address is formed on the byte
    // pointer before the cast to texels.
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) reinterpret_cast<uint32_t*>(rows + y * pitch)[x] = paint(x, y);
    TextureUnlock(sprite->texture);
    return number;
  }

  // The back buffer as 0x00RRGGBB pixels, kWidth per row.
  static std::vector<uint32_t> ReadBack() {
    ScreenEndScene();
    ScreenDeviceToDraw(nullptr, nullptr);  // drawings kept for later go on the back buffer
    std::vector<uint32_t> pixels(kWidth * kHeight);
    D3DLOCKED_RECT locked;
    IDirect3DSurface9* back = ScreenStateGet()->back_buffer;
    // A failed lock gives an empty vector instead of black pixels, so it can't pass for a screen
    // that was drawn black.
    if (back->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return {};
    for (int y = 0; y < kHeight; y++) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
      // The top byte of an X8R8G8B8 pixel has no defined value. Masking it off lets the tests
      // compare pixels exactly.
      for (int x = 0; x < kWidth; x++) pixels[y * kWidth + x] = row[x] & 0xFFFFFF;
    }
    back->UnlockRect();
    return pixels;
  }

  // Coordinates are not checked, so they must lie within kWidth and kHeight. 0x00C86432 comes
  // apart as 200, 100, 50.
  static Rgb At(const std::vector<uint32_t>& pixels, int x, int y) {
    uint32_t p = pixels[y * kWidth + x];
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
  }

  // Clears to black or white and draws one quad with the blend factors.
  static void DrawOver(uint32_t background, intptr_t sprite3d, int32_t source, int32_t destination, int x, int y,
                       int32_t transparency = 255) {
    // ASSERT needs a function returning void, and a failing one leaves this helper but not the
    // test that called it. The factors are set after Sprite3DBegin because beginning applies the
    // ones remembered from before.
    ScreenClear(background);
    ASSERT_EQ(Sprite3DBegin(), 1);
    Sprite3DBlendingMode(source, destination);
    ASSERT_EQ(Sprite3DDisplay(sprite3d, x, y, transparency), D3D_OK);
    Sprite3DEnd();
  }

  static HWND window_;
};

// Shared by both fixtures and kept until the program ends. The last test of this fixture opens the
// screen on it a second time.
HWND Sprite3DTest::window_ = nullptr;

// --- the blend equation --------------------------------------------------------

struct Colour {
  // Channels from 0 to 1, the scale on which the blend equation is defined.
  double r, g, b, a;
};

// The factor for a blend value (a back buffer without alpha reads as alpha 1;
// the constant blend colour is the default, opaque white).
Colour Factor(int32_t value, const Colour& s, const Colour& d) {
  // Each component of the result multiplies the same component of a colour. Values without a case,
  // such as 12 and 13, give zero, and the tests do not pass them here.
  switch (value) {
    case D3DBLEND_ZERO:
      return {0, 0, 0, 0};
    case D3DBLEND_ONE:
      return {1, 1, 1, 1};
    case D3DBLEND_SRCCOLOR:
      return s;
    case D3DBLEND_INVSRCCOLOR:
      return {1 - s.r, 1 - s.g, 1 - s.b, 1 - s.a};
    case D3DBLEND_SRCALPHA:
      return {s.a, s.a, s.a, s.a};
    case D3DBLEND_INVSRCALPHA:
      return {1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    case D3DBLEND_DESTALPHA:
      return {d.a, d.a, d.a, d.a};
    case D3DBLEND_INVDESTALPHA:
      return {1 - d.a, 1 - d.a, 1 - d.a, 1 - d.a};
    case D3DBLEND_DESTCOLOR:
      return d;
    case D3DBLEND_INVDESTCOLOR:
      return {1 - d.r, 1 - d.g, 1 - d.b, 1 - d.a};
    // Colour gets the smaller of the source alpha and what the destination alpha leaves free. The
    // destination alpha is 1 in these tests, so the factor is min(s.a, 0) = 0 for red, green and
    // blue.
    case D3DBLEND_SRCALPHASAT: {
      double f = std::min(s.a, 1 - d.a);
      return {f, f, f, 1};
    }
    case D3DBLEND_BLENDFACTOR:
      return {1, 1, 1, 1};
    case D3DBLEND_INVBLENDFACTOR:
      return {0, 0, 0, 0};
  }
  return {0, 0, 0, 0};
}

// Computes source * factor + destination * factor per channel. For 5, 6 with red 200 and alpha 128
// over white: 200 * 128 / 255 + 255 * 127 / 255 = 100.4 + 127, which rounds to 227.
Rgb Blend(int32_t source, int32_t destination, Colour s, Colour d) {
  Colour fs = Factor(source, s, d), fd = Factor(destination, s, d);
  auto channel = [](double sc, double f, double dc, double g) {
    // The clamp comes before scaling because sums can pass 1: with both factors one, red 200 over
    // white would be 455 and has to saturate at 255.
    double v = std::clamp(sc * f + dc * g, 0.0, 1.0) * 255.0;
    return static_cast<int>(std::lround(v));
  };
  return {channel(s.r, fs.r, d.r, fd.r), channel(s.g, fs.g, d.g, fd.g), channel(s.b, fs.b, d.b, fd.b)};
}

// Draws 11 x 11 pairs over two backgrounds, 242 pictures, or 338 when the device also supports the
// constant factor. Black and white are the extremes, so a wrong factor on either side tends to
// show on at least one of them.
TEST_F(Sprite3DTest, EveryPairOfBlendFactorsFollowsTheBlendEquation) {
  D3DCAPS9 caps;
  ASSERT_EQ(ScreenSpriteDevice()->GetDeviceCaps(&caps), D3D_OK);
  std::vector<int32_t> factors = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // Both capability bits are needed because the loops below use each value as source and as
  // destination.
  if ((caps.SrcBlendCaps & D3DPBLENDCAPS_BLENDFACTOR) && (caps.DestBlendCaps & D3DPBLENDCAPS_BLENDFACTOR)) {
    factors.push_back(14);
    factors.push_back(15);
  } else {
    std::printf("the device has no constant blend factor: 14 and 15 left out\n");
  }
  // Texel A 128, R 200, G 100, B 50 under a white, opaque diffuse colour.
  ASSERT_EQ(SolidSprite(1, 16, 16, 0x80C86432), 1);
  // The first number names the Sprite3D and the second the sprite. They are looked up separately,
  // so 1 can stand for both.
  intptr_t quad = Sprite3DCreate(1, 1);
  ASSERT_NE(quad, 0);
  Colour s = {200 / 255.0, 100 / 255.0, 50 / 255.0, 128 / 255.0};
  struct Background {
    uint32_t clear;
    // The alpha is 1 in both rows since the X8R8G8B8 back buffer stores none and reads as opaque.
    Colour colour;
  } backgrounds[] = {{0x000000, {0, 0, 0, 1}}, {0xFFFFFF, {1, 1, 1, 1}}};
  for (int32_t source : factors) {
    for (int32_t destination : factors) {
      for (const Background& b : backgrounds) {
        DrawOver(b.clear, 1, source, destination, 100, 100);
        std::vector<uint32_t> pixels = ReadBack();
        ASSERT_FALSE(pixels.empty());
        // Eight pixels inside the 16 x 16 quad at 100, 100, well away from its edges. The
        // tolerance of 1 leaves room for the device's own rounding.
        Rgb got = At(pixels, 108, 108), want = Blend(source, destination, s, b.colour);
        EXPECT_NEAR(got.r, want.r, 1) << source << "," << destination << " over " << b.clear;
        EXPECT_NEAR(got.g, want.g, 1) << source << "," << destination << " over " << b.clear;
        EXPECT_NEAR(got.b, want.b, 1) << source << "," << destination << " over " << b.clear;
        // Outside the quad the background stays.
        Rgb outside = At(pixels, 99, 108);
        EXPECT_EQ(outside.r, b.clear ? 255 : 0);
      }
    }
  }
}

TEST_F(Sprite3DTest, TransparencyScalesTheTexelAlphaByItsLowByte) {
  // With the texel's alpha at 255, the product of texel and diffuse alpha is the transparency byte
  // alone.
  ASSERT_EQ(SolidSprite(1, 16, 16, 0xFFC86432), 1);  // opaque texel
  ASSERT_NE(Sprite3DCreate(1, 1), 0);
  struct Case {
    int32_t transparency;
    double alpha;
  } cases[] = {{255, 1.0}, {0, 0.0}, {256, 0.0}, {128, 128 / 255.0}, {511, 1.0}};
  // 256 is 0x100 with low byte 0, so white stays untouched, while 511 is 0x1FF with low byte 255
  // and covers it fully. A clamp instead of the low byte would make 256 opaque.
  for (const Case& k : cases) {
    DrawOver(0xFFFFFF, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 10, 10, k.transparency);
    std::vector<uint32_t> pixels = ReadBack();
    Rgb got = At(pixels, 15, 15);
    Rgb want = Blend(5, 6, {200 / 255.0, 100 / 255.0, 50 / 255.0, k.alpha}, {1, 1, 1, 1});
    EXPECT_NEAR(got.r, want.r, 1) << k.transparency;
    EXPECT_NEAR(got.g, want.g, 1) << k.transparency;
    EXPECT_NEAR(got.b, want.b, 1) << k.transparency;
  }
}

// A texel colour that names its coordinates.
uint32_t Coordinates(int x, int y) {
  // Red holds x and green holds y, so both must stay below 256. The constant blue keeps texel 0, 0
  // apart from the cleared black background: it reads 0x000040, and 7, 13 reads 0x070D40.
  return 0xFF000000u | static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 | 0x40;
}

// A filter or a half-pixel shift would mix neighbouring texels or move them by one, and the exact
// comparisons with coordinate colours would then fail.
TEST_F(Sprite3DTest, GridCellsMapEveryTexelOntoItsPixel) {
  ASSERT_EQ(PaintedSprite(1, 100, 100, 12, Coordinates), 1);
  ASSERT_NE(Sprite3DCreate(1, 1), 0);
  ScreenClear(0);
  // The demo's grid: two bands of two rows of eight cells, two quads each.
  struct Cell {
    int x, y;
  };
  std::vector<Cell> cells;
  for (int band = 0; band <= 1; band++)
    for (int row = 0; row <= 1; row++)
      for (int column = 0; column <= 7; column++) cells.push_back({column * 125, row * 170 + band * 390});
  for (const Cell& cell : cells) {
    Sprite3DRotate(1, 0.0f, 0);
    ASSERT_EQ(Sprite3DBegin(), 1);
    // One and zero copy the texel over what is there, so the overlapping quads do not mix.
    Sprite3DBlendingMode(D3DBLEND_ONE, D3DBLEND_ZERO);
    EXPECT_EQ(Sprite3DDisplay(1, cell.x + 20, cell.y + 30), D3D_OK);
    EXPECT_EQ(Sprite3DDisplay(1, cell.x + 40, cell.y + 50), D3D_OK);
    Sprite3DEnd();
  }
  std::vector<uint32_t> pixels = ReadBack();
  ASSERT_FALSE(pixels.empty());
  for (const Cell& cell : cells) {
    SCOPED_TRACE(testing::Message() << "cell " << cell.x << "," << cell.y);
    // The second quad lies over the first; the first shows left of and above it.
    int x1 = cell.x + 20, y1 = cell.y + 30, x2 = cell.x + 40, y2 = cell.y + 50;
    // The second quad hides the texels of the first from 20 on in both directions. 19, 99 and 99,
    // 19 are the last ones still visible beside and above it.
    for (auto [tx, ty] : {std::pair{0, 0}, {99, 0}, {0, 99}, {19, 99}, {99, 19}, {7, 13}}) {
      uint32_t want = Coordinates(tx, ty) & 0xFFFFFF;
      EXPECT_EQ(pixels[(y1 + ty) * kWidth + x1 + tx], want) << tx << "," << ty;
    }
    for (auto [tx, ty] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}, {50, 37}}) {
      uint32_t want = Coordinates(tx, ty) & 0xFFFFFF;
      EXPECT_EQ(pixels[(y2 + ty) * kWidth + x2 + tx], want) << tx << "," << ty;
    }
    // Nothing beyond the quads' edges.
    EXPECT_EQ(pixels[(y1 - 1) * kWidth + x1], 0u);
    // The previous cell's second quad ends at x - 125 + 40 + 99 = x + 14, so the pixel at x + 19
    // must still be black.
    EXPECT_EQ(pixels[y1 * kWidth + x1 - 1], 0u);
    EXPECT_EQ(pixels[(y2 + 100) * kWidth + x2 + 50], 0u);
    // Column x + 140 is the first beyond the second quad. The next cell starts at x + 145, which
    // leaves five black columns between them.
    EXPECT_EQ(pixels[(y2 + 50) * kWidth + x2 + 100], 0u);
    // The pixel at x + 40, y + 129 lies in both quads. Finding texel 0, 79 of the second there,
    // because 129 - 50 = 79, shows that the later display wins.
    EXPECT_EQ(pixels[(y1 + 99) * kWidth + x1 + 20], Coordinates(0, 79) & 0xFFFFFF);
  }
}

TEST_F(Sprite3DTest, RotatedQuadsTurnClockwiseAboutTheirCentre) {
  // 64 x 32: left half red, right half green.
  ASSERT_EQ(PaintedSprite(1, 64, 32, 12, [](int x, int) { return x < 32 ? 0xFFFF0000u : 0xFF00FF00u; }), 1);
  ASSERT_NE(Sprite3DCreate(1, 1), 0);
  const int px = 300, py = 200;
  // Pixel centres sit on whole coordinates here, so 64 pixels from px on have their middle at px +
  // 63 / 2.
  const double cx = px + 31.5, cy = py + 15.5;
  struct Case {
    float degrees;
    int mode;
    // The half extents are 32 * |cos| + 16 * |sin| across and 32 * |sin| + 16 * |cos| down. At 30
    // degrees that is 27.7 + 8 = 35.7 and 16 + 13.9 = 29.9.
    double half_w, half_h;  // extent of the lit area about the centre
  } cases[] = {{90, 0, 16, 32},  {90, 1, 32, 16},     {0, 0, 32, 16},
               {-90, 0, 16, 32}, {45, 0, 33.9, 33.9}, {30, 0, 35.7, 29.9}};
  // The order of the cases matters: the second adds 90 degrees to the first and so expects the
  // extents of a half turn, 32 by 16.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.degrees << " mode " << k.mode);
    Sprite3DRotate(1, k.degrees, k.mode);
    ScreenClear(0);
    ASSERT_EQ(Sprite3DBegin(), 1);
    Sprite3DBlendingMode(D3DBLEND_ONE, D3DBLEND_ZERO);
    // Twice: the second display reuses the turned quad.
    Sprite3DDisplay(1, px - 200, py);
    Sprite3DDisplay(1, px, py);
    Sprite3DEnd();
    std::vector<uint32_t> pixels = ReadBack();
    // Collects the bounding box of the lit pixels. The scan begins at column 240, while the quad
    // displayed 200 pixels to the left ends before 170 at any of these angles and stays out of it.
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    for (int y = py - 60; y < py + 100; y++)
      for (int x = px - 60; x < px + 130; x++)
        if (pixels[y * kWidth + x])
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    // If nothing is lit, right keeps its starting value -1, and the comparisons below would have
    // no box to work on.
    ASSERT_GE(right, 0);
    EXPECT_NEAR((left + right + 1) / 2.0 - 0.5, cx, 1.0);
    EXPECT_NEAR((top + bottom + 1) / 2.0 - 0.5, cy, 1.0);
    EXPECT_NEAR(right + 1 - left, 2 * k.half_w, 2.0);
    EXPECT_NEAR(bottom + 1 - top, 2 * k.half_h, 2.0);
  }
  // At +90 degrees (the mode-0 case above, then +90 more) the left half is
  // first at the top; check it directly.
  Sprite3DRotate(1, 90, 0);
  ScreenClear(0);
  ASSERT_EQ(Sprite3DBegin(), 1);
  Sprite3DBlendingMode(D3DBLEND_ONE, D3DBLEND_ZERO);
  Sprite3DDisplay(1, px, py);
  Sprite3DEnd();
  std::vector<uint32_t> pixels = ReadBack();
  // After a quarter turn the quad reaches 32 pixels above and below its centre, so 20 pixels
  // either way lies well inside one coloured half.
  EXPECT_EQ(pixels[static_cast<int>(cy - 20) * kWidth + static_cast<int>(cx)], 0xFF0000u);
  EXPECT_EQ(pixels[static_cast<int>(cy + 20) * kWidth + static_cast<int>(cx)], 0x00FF00u);
}

// The demo's frame: the white band and the labels through the screen's GDI
// target, the arrows as Sprite3Ds in between.
TEST_F(Sprite3DTest, AFrameOfTheGridDrawsBandsQuadsAndLabels) {
  ASSERT_EQ(SolidSprite(1, 100, 100, 0xFFFF0000), 1);  // opaque red
  ASSERT_NE(Sprite3DCreate(1, 1), 0);
  ScreenClear(0);
  GdiDrawingContext* band = AsGdi(ScreenDrawTarget());
  ASSERT_NE(band, nullptr);
  ASSERT_NE(DrawingStart(&band->common), 0);
  // The last two numbers are width and height: 380 + 410 runs past the bottom of the 760 rows, and
  // the band is cut off there.
  DrawBox(0, 380, 1040, 410, 0xFFFFFF);
  DrawingStop();
  for (int cell = 0; cell < 32; cell++) {
    // Splits the cell number into band, row and column. Cell 27 gives band 1, row 3 % 2 = 1 and
    // column 3, so x = 375 and y = 170 + 390 = 560.
    int b = cell / 16, row = cell / 8 % 2, column = cell % 8, x = column * 125, y = row * 170 + b * 390;
    Sprite3DRotate(1, 0.0f, 0);
    ASSERT_EQ(Sprite3DBegin(), 1);
    EXPECT_EQ(ScreenStateGet()->scene_open, 1);
    Sprite3DBlendingMode(5, 6);
    Sprite3DDisplay(1, x + 20, y + 30);
    Sprite3DDisplay(1, x + 40, y + 50);
    Sprite3DEnd();
    // Asking for the GDI target closes the scene that Sprite3DBegin opened, so the next cell's
    // begin has to open it again. Thirty-two rounds of this run in one frame.
    GdiDrawingContext* label = AsGdi(ScreenDrawTarget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ScreenStateGet()->scene_open, 0);  // GDI draws outside the scene
    ASSERT_NE(DrawingStart(&label->common), 0);
    DrawingSetMode(kPixelModeTransparent);
    std::u16string text = u"5 , " + std::u16string(1, static_cast<char16_t>(u'A' + row * 8 + column));
    // White ink on the black band and black ink on the white one. A result beyond the starting x
    // shows that the text advanced.
    EXPECT_GT(DrawTextAt(x + 60, y + 160, text.c_str(), 0xFFFFFF * (1 - b)), x + 60);
    DrawingStop();
  }
  std::vector<uint32_t> pixels = ReadBack();
  ASSERT_FALSE(pixels.empty());
  // Rows 379 and 380 bracket the upper edge of the white band, and 759, 1039 is the last pixel of
  // the screen.
  EXPECT_EQ(pixels[379 * kWidth + 5], 0u);
  EXPECT_EQ(pixels[380 * kWidth + 5], 0xFFFFFFu);
  EXPECT_EQ(pixels[759 * kWidth + 1039], 0xFFFFFFu);
  for (int cell = 0; cell < 32; cell++) {
    int b = cell / 16, row = cell / 8 % 2, column = cell % 8, x = column * 125, y = row * 170 + b * 390;
    SCOPED_TRACE(testing::Message() << "cell " << cell);
    // Five pixels into the first quad, and then a point past the end of the first at x + 119,
    // which the second alone can have drawn.
    EXPECT_EQ(pixels[(y + 35) * kWidth + x + 25], 0xFF0000u);
    EXPECT_EQ(pixels[(y + 145) * kWidth + x + 135], 0xFF0000u);
    // The label: text colour on the band's own colour, no background box.
    uint32_t ink = b ? 0u : 0xFFFFFFu, paper = b ? 0xFFFFFFu : 0u;
    // The area holds 16 * 40 = 640 pixels. Smoothed glyph edges may match neither colour, so the
    // counts have minimums and need not add up to 640.
    int inked = 0, bare = 0;
    for (int ly = y + 160; ly < y + 176; ly++) {
      for (int lx = x + 60; lx < x + 100; lx++) {
        inked += pixels[ly * kWidth + lx] == ink;
        bare += pixels[ly * kWidth + lx] == paper;
      }
    }
    EXPECT_GT(inked, 10);
    EXPECT_GT(bare, 200);
  }
}

TEST_F(Sprite3DTest, ScreenTargetGivesItsDeviceContextUpForPixelsAndTakesItBack) {
  ScreenClear(0);
  GdiDrawingContext* c = AsGdi(ScreenDrawTarget());
  ASSERT_NE(c, nullptr);
  ASSERT_NE(DrawingStart(&c->common), 0);
  DrawBox(0, 0, 4, 4, 0x00FF00);
  // Drawing colours have red in the low byte, but ReadBack has it in bits 16 to 23, so 0x0000FF is
  // found again below as 0xFF0000.
  c->common.plot_color(&c->common, 10, 10, 0x0000FF);  // red, written into the locked back buffer
  // The context holds either the locked pixels or a device context, never both in the states
  // checked here. Plotting switches to the first and DrawBox back to the second.
  EXPECT_NE(c->locked_pixels, nullptr);
  EXPECT_EQ(c->device_context, nullptr);
  EXPECT_EQ(c->common.buffer_format(&c->common), 64);
  // kWidth is the first column outside. Written without a check, it would land in the row's
  // padding or in the next row.
  c->common.plot_color(&c->common, kWidth, 0, 0x0000FF);  // outside: dropped
  DrawBox(20, 20, 4, 4, 0x00FF00);                        // the device context again
  EXPECT_NE(c->device_context, nullptr);
  EXPECT_EQ(c->locked_pixels, nullptr);
  DrawingStop();
  std::vector<uint32_t> pixels = ReadBack();
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(pixels[10 * kWidth + 10], 0xFF0000u);
  EXPECT_EQ(pixels[2 * kWidth + 2], 0x00FF00u);
  EXPECT_EQ(pixels[22 * kWidth + 22], 0x00FF00u);
  // Column 4 of row 1 is the first to the right of the four-pixel box.
  EXPECT_EQ(pixels[1 * kWidth + 4], 0u);
}

// A finished drawing waits through quads that leave its rectangle alone and
// is drawn before the first that can touch it, so the quad blends over it.
TEST_F(Sprite3DTest, AKeptDrawingIsDrawnBeforeTheFirstQuadThatMeetsIt) {
  ASSERT_EQ(SolidSprite(1, 100, 100, 0xFF0000FF), 1);  // opaque blue
  ASSERT_NE(Sprite3DCreate(1, 1), 0);
  ScreenClear(0);
  ScreenRegionsState* regions = ScreenRegionsStateGet();
  DrawingStart(ScreenDrawTarget());
  DrawBox(300, 300, 40, 40, 0xFFFFFF);
  DrawingStop();
  ASSERT_EQ(regions->kept_count, 1);
  // The counter may already hold waits from earlier work, so the test compares against this
  // starting value.
  uint32_t waits = regions->kept_waits;
  Sprite3DRotate(1, 45.0f, 0);
  ASSERT_EQ(Sprite3DBegin(), 1);
  Sprite3DBlendingMode(D3DBLEND_ONE, D3DBLEND_ZERO);
  Sprite3DDisplay(1, 600, 100);  // far away
  // The centre is 234.5 and the tips lie 70.7 away, so the bounding box ends near 305.2. The point
  // 300, 300 is 65.5 off on both axes, and 65.5 + 65.5 = 131 is far beyond the 70.7 at which the
  // turned edge runs.
  Sprite3DDisplay(1, 185, 185);  // the turned square's corner area reaches past 300, 300; its edge does not
  EXPECT_EQ(regions->kept_count, 1);
  EXPECT_EQ(regions->kept_waits, waits + 2);
  // Adds the quad's blue to what is there: white must be there first.
  Sprite3DBlendingMode(D3DBLEND_ONE, D3DBLEND_ONE);
  // The centre is now 339.5, inside or next to the white box, so the kept drawing must reach the
  // back buffer before this quad blends with it.
  Sprite3DDisplay(1, 290, 290);
  EXPECT_EQ(regions->kept_count, 0);
  Sprite3DEnd();
  std::vector<uint32_t> pixels = ReadBack();
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(pixels[320 * kWidth + 320], 0xFFFFFFu) << "white plus blue";
  // 38.5 + 38.5 = 77 from the centre is more than 70.7, so this pixel shows the box alone. At 320,
  // 320 the sum is 39 and the quad covers it.
  EXPECT_EQ(pixels[301 * kWidth + 301], 0xFFFFFFu) << "the box's corner, outside the turned quad";
  EXPECT_EQ(pixels[150 * kWidth + 650], 0x0000FFu);
  EXPECT_EQ(pixels[360 * kWidth + 340], 0x0000FFu) << "the quad over black";
}

// --- device-call sequences -------------------------------------------------------

class Sprite3DCallsTest : public Sprite3DTest {
 protected:
  // An ASSERT failing in the base SetUp returns from that function alone, so the state is checked
  // before going on. The recorder goes in last and the calls that create the sprite and the
  // Sprite3D are not recorded.
  void SetUp() override {
    Sprite3DTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(SolidSprite(1, 8, 8, 0xFFFFFFFF), 1);
    sprite3d_ = reinterpret_cast<Sprite3DRecord*>(Sprite3DCreate(1, 1));
    ASSERT_NE(sprite3d_, nullptr);
    recorder_ = new RecordingDevice(ScreenStateGet()->device);
    ScreenStateGet()->device = recorder_;
  }

  // Injected failures are cleared first so that ending 3D mode and the scene goes through. The
  // real device is put back before the recorder is deleted, since the screen outlives this test.
  void TearDown() override {
    if (recorder_) {
      recorder_->inject.clear();
      Sprite3DTest::TearDown();
      ScreenStateGet()->device = recorder_->real();
      delete recorder_;
    }
  }

  // Swapping empties the recorder's list, so each comparison covers just the calls made since the
  // previous Take.
  Calls Take() {
    Calls taken;
    taken.swap(recorder_->calls);
    return taken;
  }

  // The calls that applying the 3D state makes, in order. The comparison is of whole lists, so a
  // reordered, extra or dropped call fails.
  static Calls ApplyStates(int32_t source, int32_t destination) {
    using R = RecordingDevice;
    return {R::Call("SetRenderState", D3DRS_ALPHABLENDENABLE, TRUE),
            R::Call("SetFVF", 0x144),
            R::Call("SetRenderState", D3DRS_SRCBLEND, source),
            R::Call("SetRenderState", D3DRS_DESTBLEND, destination),
            R::Call("SetSoftwareVertexProcessing", TRUE),
            R::Call("SetTextureStageState", 0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
            R::Call("SetTextureStageState", 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
            R::Call("SetTextureStageState", 0, D3DTSS_COLOROP, D3DTOP_MODULATE),
            R::Call("SetTextureStageState", 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE)};
  }

  // The calls that restore the 2D state. The point filters appear twice, before and after
  // multisampling is switched off, and the list must keep both pairs.
  static Calls End() {
    using R = RecordingDevice;
    return {R::Call("SetTextureStageState", 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1),
            R::Call("SetTextureStageState", 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1),
            R::Call("SetSoftwareVertexProcessing", FALSE),
            R::Call("SetSamplerState", 0, D3DSAMP_MAGFILTER, D3DTEXF_POINT),
            R::Call("SetSamplerState", 0, D3DSAMP_MINFILTER, D3DTEXF_POINT),
            R::Call("SetRenderState", D3DRS_MULTISAMPLEANTIALIAS, FALSE),
            R::Call("SetSamplerState", 0, D3DSAMP_MAGFILTER, D3DTEXF_POINT),
            R::Call("SetSamplerState", 0, D3DSAMP_MINFILTER, D3DTEXF_POINT)};
  }

  // The quad is passed by the address of the record's own draw_quad, with 28 bytes per vertex.
  // Four corners as a strip make the two triangles.
  Calls Draw() {
    using R = RecordingDevice;
    IDirect3DBaseTexture9* texture = SpriteGet(1)->texture->texture;
    return {R::Call("SetTexture", 0, texture),
            R::Call("DrawPrimitiveUP", D3DPT_TRIANGLESTRIP, 2, static_cast<const void*>(sprite3d_->draw_quad), 28)};
  }

  static Calls Join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }

  // The recorder belongs to the fixture, which deletes it in TearDown. The record below it is
  // looked up by number and is not deleted here.
  RecordingDevice* recorder_ = nullptr;
  Sprite3DRecord* sprite3d_ = nullptr;
};

TEST_F(Sprite3DCallsTest, ACellIssuesTheExactSequence) {
  using R = RecordingDevice;
  // Closing the scene makes BeginScene certain to be the first call of the begin below.
  ScreenEndScene();
  // The factors are remembered, so setting them here fixes what Sprite3DBegin will apply. Their
  // own calls are discarded.
  Sprite3DBlendingMode(5, 6);
  Take();
  ASSERT_EQ(Sprite3DBegin(), 1);
  EXPECT_EQ(Take(), Join({{R::Call("BeginScene")}, ApplyStates(5, 6)}));
  // Values reach the device unchanged, including those Direct3D 9 does not define.
  for (int32_t destination : {0, 12, 13, 14, 15, 99}) {
    Sprite3DBlendingMode(3, destination);
    EXPECT_EQ(Take(), (Calls{R::Call("SetRenderState", D3DRS_SRCBLEND, 3),
                             R::Call("SetRenderState", D3DRS_DESTBLEND, destination)}));
  }
  Sprite3DBlendingMode(5, 12);
  Take();
  EXPECT_EQ(Sprite3DDisplay(1, 10, 10), D3D_OK);
  EXPECT_EQ(Take(), Draw());
  EXPECT_EQ(Sprite3DDisplay(1, 30, 10), D3D_OK);
  EXPECT_EQ(Take(), Draw());
  Sprite3DEnd();
  EXPECT_EQ(Take(), End());
  // Ending again, outside 3D mode, issues nothing.
  Sprite3DEnd();
  EXPECT_EQ(Take(), Calls{});
  // The next cell's state carries the factors last set; the scene is still open.
  ASSERT_EQ(Sprite3DBegin(), 1);
  // No BeginScene this time, because ending 3D mode left the scene open. The factor 12 survived
  // the end and comes back.
  EXPECT_EQ(Take(), ApplyStates(5, 12));
}

TEST_F(Sprite3DCallsTest, DisplayOutsideBeginSetsNoStateAndStillDraws) {
  Take();
  EXPECT_EQ(Sprite3DApplyStates(), 0);
  // Transparency 17 is 0x11, which becomes the top byte of the diffuse colour even though no state
  // was applied.
  EXPECT_EQ(Sprite3DDisplay(1, 0, 0, 17), D3D_OK);
  EXPECT_EQ(Take(), Draw());
  EXPECT_EQ(sprite3d_->draw_quad[0].diffuse, 0x11FFFFFFu);
  // Numbers that name nothing issue nothing and give 0.
  int somewhere = 0;
  // Includes the address of an ordinary variable: a number can be a record's address, so one that
  // looks like an address must still be recognised as naming no record.
  for (intptr_t number : {intptr_t{2}, intptr_t{-1}, intptr_t{123456}, reinterpret_cast<intptr_t>(&somewhere)})
    EXPECT_EQ(Sprite3DDisplay(number, 0, 0), 0);
  EXPECT_EQ(Take(), Calls{});
}

TEST_F(Sprite3DCallsTest, ARefusedVertexFormatIsRetriedByEachDisplay) {
  using R = RecordingDevice;
  recorder_->inject["SetFVF"] = D3DERR_INVALIDCALL;
  Take();
  EXPECT_EQ(Sprite3DBegin(), 0);
  // The sequence breaks off at the refused format, so neither the blend factors nor the texture
  // stages are set.
  Calls refused = {R::Call("SetRenderState", D3DRS_ALPHABLENDENABLE, TRUE), R::Call("SetFVF", 0x144)};
  Calls taken = Take();
  // Whether a scene is already open depends on what ran before, so a leading BeginScene is
  // accepted but not required.
  if (!taken.empty() && taken.front() == R::Call("BeginScene")) taken.erase(taken.begin());
  EXPECT_EQ(taken, refused);
  Sprite3DDisplay(1, 0, 0);
  // The display tries the states again and draws even though they were refused a second time.
  EXPECT_EQ(Take(), Join({refused, Draw()}));
  recorder_->inject.clear();
  Sprite3DDisplay(1, 0, 0);
  Calls last = Take();
  // Nine state calls and the two of the draw make 11. Just the length is compared, so the factors
  // given to ApplyStates play no part.
  EXPECT_EQ(last.size(), ApplyStates(0, 0).size() + 2);
  EXPECT_EQ(last.back(), Draw().back());
  Sprite3DDisplay(1, 0, 0);
  EXPECT_EQ(Take(), Draw());
  // 3D mode is on although Begin failed: End restores the 2D state.
  Sprite3DEnd();
  EXPECT_EQ(Take(), End());
}

TEST_F(Sprite3DCallsTest, ASceneThatCannotBeginLeavesThreeDModeOff) {
  // With the scene closed, Sprite3DBegin has to open one, and the injected failure stops it before
  // any state is set. The silent Sprite3DEnd then shows that 3D mode was not entered.
  ScreenEndScene();
  recorder_->inject["BeginScene"] = D3DERR_INVALIDCALL;
  Take();
  EXPECT_EQ(Sprite3DBegin(), 0);
  EXPECT_EQ(Take(), Calls{RecordingDevice::Call("BeginScene")});
  Sprite3DEnd();
  EXPECT_EQ(Take(), Calls{});
}

// --- records and lifetimes ---------------------------------------------------------

TEST_F(Sprite3DTest, CreationNeedsASpriteWithTheTextureFlag) {
  struct Case {
    uint32_t mode;
    bool made;
  } cases[] = {{0, false}, {4, true}, {12, true}, {1, false}, {5, true}};
  // Bit 4 of the mode decides: 5 has it and 1 has not. Record 7 made for mode 12 must be gone once
  // mode 1 is refused, so a failed creation also clears the number it was given.
  for (const Case& k : cases) {
    ASSERT_NE(SpriteCreate(3, 8, 8, k.mode), 0) << k.mode;
    intptr_t made = Sprite3DCreate(7, 3);
    EXPECT_EQ(made != 0, k.made) << k.mode;
    EXPECT_EQ(ObjectRegistryGet(Sprite3DRegistry(), 7) != nullptr, k.made) << k.mode;
  }
  // A missing sprite, and a sprite number that names nothing.
  for (intptr_t sprite : {intptr_t{40}, intptr_t{-1}, intptr_t{-77}}) {
    EXPECT_EQ(Sprite3DCreate(7, sprite), 0);
    EXPECT_EQ(ObjectRegistryGet(Sprite3DRegistry(), 7), nullptr);
  }
  Sprite3DFree(7);
  SpriteFree(3);
}

TEST_F(Sprite3DTest, RecordsStartFreshAndRotationsInvalidateTheQuad) {
  ASSERT_EQ(SolidSprite(1, 200, 100, 0xFFFFFFFF), 1);
  auto* record = reinterpret_cast<Sprite3DRecord*>(Sprite3DCreate(5, 1));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->width, 200);
  EXPECT_EQ(record->height, 100);
  EXPECT_EQ(record->angle, 0.0f);
  EXPECT_EQ(record->quad_valid, 0);
  EXPECT_EQ(record->base_quad[3].u, 1.0f);
  EXPECT_EQ(record->base_quad[0].diffuse, 0x00FFFFFFu);
  Sprite3DRotate(5, 90, 0);
  Sprite3DRotate(5, 90, 1);
  // The first rotation sets the angle and the second adds to it, which makes pi in radians.
  EXPECT_EQ(record->angle, static_cast<float>(std::acos(-1.0)));
  Sprite3DDisplay(5, 0, 0);
  EXPECT_EQ(record->quad_valid, 1);
  // Adding zero degrees leaves the angle as it is but still marks the quad for rebuilding at the
  // next display.
  Sprite3DRotate(5, 0, 1);
  EXPECT_EQ(record->quad_valid, 0);
  // Created again under the same number: a fresh record.
  EXPECT_EQ(reinterpret_cast<Sprite3DRecord*>(Sprite3DCreate(5, 1)), record);
  // The record keeps its address when created again, so old pointers stay usable, but the angle
  // and the quad start over.
  EXPECT_EQ(record->angle, 0.0f);
  EXPECT_EQ(record->quad_valid, 0);
  Sprite3DRotate(99, 45, 0);  // names nothing: no effect
  Sprite3DFree(5);
  EXPECT_EQ(ObjectRegistryGet(Sprite3DRegistry(), 5), nullptr);
  Sprite3DFree(5);
}

TEST_F(Sprite3DTest, DynamicNumbersAndFreeAll) {
  ASSERT_EQ(SolidSprite(1, 8, 8, 0xFFFFFFFF), 1);
  // -1 asks for a number to be assigned. The one given back is the record's own address, which is
  // why two calls must differ.
  intptr_t a = Sprite3DCreate(-1, 1), b = Sprite3DCreate(-1, 1);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_NE(a, b);
  ASSERT_NE(Sprite3DCreate(2, 1), 0);
  EXPECT_EQ(ObjectRegistryGet(Sprite3DRegistry(), a), reinterpret_cast<void*>(a));
  // Failed dynamic creations leave nothing behind.
  int32_t live = Sprite3DRegistry()->dynamic_count;
  // A record left behind by a failed creation would raise the count by one each time, so a
  // thousand attempts make a leak plain.
  for (int i = 0; i < 1000; i++) ASSERT_EQ(Sprite3DCreate(-1, 55), 0);
  EXPECT_EQ(Sprite3DRegistry()->dynamic_count, live);
  Sprite3DFreeAll();
  for (intptr_t number : {a, b, intptr_t{2}}) EXPECT_EQ(ObjectRegistryGet(Sprite3DRegistry(), number), nullptr);
}

TEST_F(Sprite3DTest, ASpriteFreedLeavesItsSprite3DDrawingNothing) {
  ASSERT_EQ(SolidSprite(1, 8, 8, 0xFFFFFFFF), 1);
  ASSERT_NE(Sprite3DCreate(1, 1), 0);
  auto* recorder = new RecordingDevice(ScreenStateGet()->device);
  ScreenStateGet()->device = recorder;
  // The sprite goes while its Sprite3D still exists. The recorder then has to stay empty: the
  // display must notice this before it hands a texture to the device.
  SpriteFree(1);
  EXPECT_EQ(Sprite3DDisplay(1, 0, 0), 0);
  EXPECT_EQ(recorder->calls, Calls{});
  ScreenStateGet()->device = recorder->real();
  delete recorder;
  // Made again from the new sprite, it draws that sprite.
  ASSERT_EQ(SolidSprite(1, 16, 16, 0xFFFFFFFF), 1);
  ASSERT_NE(Sprite3DCreate(1, 1), 0);
  DrawOver(0, 1, D3DBLEND_ONE, D3DBLEND_ZERO, 0, 0);
  std::vector<uint32_t> pixels = ReadBack();
  // The new sprite is 16 pixels wide where the old one had 8, so a lit pixel at 15, 15 can't come
  // from the old size.
  EXPECT_EQ(pixels[15 * kWidth + 15], 0xFFFFFFu);
  EXPECT_EQ(pixels[16 * kWidth + 16], 0u);
}

// The new sprite's texture record usually lands at the freed one's address;
// where the heap places it elsewhere, the stale record is given that address,
// as reuse would.
TEST_F(Sprite3DTest, AStaleSprite3DDrawsNothingWhenTheNewTextureTakesTheOldAddress) {
  struct Case {
    const char* name;
    bool free_first;  // else created again under the same number
  } cases[] = {{"freed, then created", true}, {"created again", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(SolidSprite(1, 8, 8, 0xFFFFFFFF), 1);
    auto* stale = reinterpret_cast<Sprite3DRecord*>(Sprite3DCreate(2, 1));
    ASSERT_NE(stale, nullptr);
    TextureRecord* old_texture = SpriteGet(1)->texture;
    if (k.free_first) SpriteFree(1);
    ASSERT_EQ(SolidSprite(1, 8, 8, 0xFFFF0000), 1);
    TextureRecord* new_texture = SpriteGet(1)->texture;
    std::printf("%s: the heap %s the texture record's address\n", k.name,
                new_texture == old_texture ? "reused" : "did not reuse");
    // With the addresses made equal, comparing texture pointers can't tell old from new. The
    // display must still refuse, so the record has to recognise its texture by something else.
    stale->texture = new_texture;

    auto* recorder = new RecordingDevice(ScreenStateGet()->device);
    ScreenStateGet()->device = recorder;
    EXPECT_EQ(Sprite3DDisplay(2, 0, 0), 0);
    EXPECT_EQ(recorder->calls, Calls{});
    ScreenStateGet()->device = recorder->real();
    delete recorder;

    // One made from the new sprite draws it.
    ASSERT_NE(Sprite3DCreate(3, 1), 0);
    DrawOver(0, 3, D3DBLEND_ONE, D3DBLEND_ZERO, 0, 0);
    std::vector<uint32_t> pixels = ReadBack();
    ASSERT_FALSE(pixels.empty());
    // Red shows that the second sprite was drawn, since the first was white. 8, 8 is the first
    // pixel outside.
    EXPECT_EQ(pixels[7 * kWidth + 7], 0xFF0000u);
    EXPECT_EQ(pixels[8 * kWidth + 8], 0u);
    Sprite3DFree(2);
    Sprite3DFree(3);
  }
}

// Runs last: closing the screen frees the sprites.
TEST_F(Sprite3DTest, ZzWithoutAScreenNothingReachesADevice) {
  ASSERT_EQ(SolidSprite(1, 8, 8, 0xFFFFFFFF), 1);
  ASSERT_NE(Sprite3DCreate(1, 1), 0);
  // Set while a device exists, so these are the factors expected after the reopening. The pair 9,
  // 10 comes while the screen is closed and must not replace them.
  Sprite3DBlendingMode(3, 4);
  ScreenClose();
  Sprite3DBlendingMode(9, 10);  // not remembered
  EXPECT_EQ(Sprite3DBegin(), 0);
  EXPECT_EQ(Sprite3DDisplay(1, 0, 0), 0);
  Sprite3DEnd();
  ASSERT_EQ(ScreenOpenInWindow(window_, 0, 0, kWidth, kHeight, 0, 0, 0, 0), 1);
  auto* recorder = new RecordingDevice(ScreenStateGet()->device);
  ScreenStateGet()->device = recorder;
  EXPECT_EQ(Sprite3DBegin(), 1);
  Sprite3DEnd();
  ScreenStateGet()->device = recorder->real();
  // Opening the scene, enabling blending, the vertex format and the two factors already make five
  // calls.
  ASSERT_GE(recorder->calls.size(), 5u);
  auto found = std::find(recorder->calls.begin(), recorder->calls.end(),
                         RecordingDevice::Call("SetRenderState", D3DRS_SRCBLEND, 3));
  EXPECT_NE(found, recorder->calls.end());
  // The destination factor must come directly after the source factor. The test for the end keeps
  // the iterator from being read past the last call.
  EXPECT_EQ(found + 1 < recorder->calls.end() ? *(found + 1) : "",
            RecordingDevice::Call("SetRenderState", D3DRS_DESTBLEND, 4));
  delete recorder;
  // The Sprite3D made before the close refers to a freed sprite.
  EXPECT_EQ(Sprite3DDisplay(1, 0, 0), 0);
}

}  // namespace
