// The GDI backend drawing into a 32-bit top-down DIB section selected into a
// memory device context, prepared directly as a surface target.
#include "drawing/gdi_backend.h"

#include <gtest/gtest.h>

#include <vector>

#include "drawing/drawing.h"
#include "drawing/drawing_modes.h"
#include "image/alpha_image.h"
#include "image/image.h"

namespace {

// Width and height of the target in pixels. A 32-bit DIB row needs no padding, so this is also the
// row stride in pixels, and the pixel at (x, y) is `bits_[y * kSize + x]`.
constexpr int kSize = 64;
// Colours have red in the low byte, as in a COLORREF, while a DIB pixel has blue there. Only green
// has the same value in both orders.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// A pixel of the DIB (0x00RRGGBB) as a COLORREF-style colour value.
uint32_t AsColor(uint32_t pixel) { return (pixel & 0xFF) << 16 | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF); }

// The caller owns the returned bitmap and deletes it. The memory behind `*bits` belongs to the
// bitmap and goes away with it. On failure the result is null.
HBITMAP MakeDib(int width, int height, uint32_t** bits) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A positive height would store the bottom row first, and `y * kSize + x` would then address the
  // picture upside down.
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* memory = nullptr;
  // A null device context will do because DIB_RGB_COLORS needs no palette from one. With no file
  // mapping given, the system allocates the pixel memory itself.
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
  *bits = static_cast<uint32_t*>(memory);
  return bitmap;
}

// Gives each test its own memory device context with a DIB selected into it. A test usually calls
// Fill to set the pixels directly, Start to begin drawing, the drawing calls, and then At or
// Differing to read the result from the DIB's memory. Acquire and Lock are the callbacks through
// which the context switches between the device context and the raw pixels.
class GdiBackendTest : public testing::Test {
 protected:
  // Runs once for the whole suite. A test that ends the alpha support has to initialise it again
  // for those that follow.
  static void SetUpTestSuite() {
    DrawingInit();
    AlphaImageInit();
  }

  void SetUp() override {
    dc_ = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc_, nullptr);
    dib_ = MakeDib(kSize, kSize, &bits_);
    ASSERT_NE(dib_, nullptr);
    // The bitmap that came with the device context is kept so that TearDown can put it back.
    old_bitmap_ = SelectObject(dc_, dib_);
  }

  void TearDown() override {
    // Drawing ends first, while its device context still exists. Tests that already stopped their
    // own drawing reach this as a second call.
    DrawingStop();
    // GDI does not delete a bitmap that is selected into a device context, so the old one goes
    // back before the DIB is deleted.
    SelectObject(dc_, old_bitmap_);
    DeleteObject(dib_);
    DeleteDC(dc_);
  }

  // A surface target on the DIB; the lock callback hands out the DIB's bits.
  GdiDrawingContext* Prepare() {
    // The new context becomes a target only through the fields set below. They have to be in place
    // before DrawingStart.
    GdiDrawingContext* c = GdiBackendPrepare();
    if (!c) return nullptr;
    c->target_kind = kGdiTargetSurface;
    c->device_context = dc_;
    c->pixel_format = 0x40;
    // In bytes, not pixels: 64 * 4 = 256 per row.
    c->locked_pitch = kSize * 4;
    c->acquire = Acquire;
    c->lock = Lock;
    c->common.width = kSize;
    c->common.height = kSize;
    c->common.depth = 32;
    // The callbacks are static and find the fixture through this pointer, so it is set before
    // starting can call them.
    current_ = this;
    return c;
  }

  // Returns null when either preparing or starting fails, so tests check the result before they
  // draw.
  GdiDrawingContext* Start() {
    GdiDrawingContext* c = Prepare();
    if (!c || !DrawingStart(&c->common)) return nullptr;
    return c;
  }

  uint32_t At(int x, int y) {
    // GDI batches its calls. Without the flush, a direct read of the memory could miss shapes that
    // were just drawn.
    GdiFlush();
    // The mask drops the unused top byte, which may differ between pixels of the same colour: a
    // direct pixel write stores 0xFF there. Coordinates are not checked and must lie within the
    // DIB.
    return AsColor(bits_[y * kSize + x] & 0xFFFFFF);
  }

  void Fill(uint32_t color) {
    // Finishes pending GDI drawing first, which could otherwise land on top of the new fill.
    GdiFlush();
    // Swapping red and blue is its own inverse, so AsColor also turns a colour into a pixel: kRed
    // 0x0000FF becomes 0xFF0000.
    uint32_t pixel = AsColor(color);
    for (int i = 0; i < kSize * kSize; i++) bits_[i] = pixel;
  }

  // Pixels that differ from the colour, as (x, y) pairs.
  std::vector<std::pair<int, int>> Differing(uint32_t color) {
    // Filled row by row from the top, so the first entry is the leftmost differing pixel of the
    // topmost row that has one.
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++)
        if (At(x, y) != color) found.push_back({x, y});
    return found;
  }

  static HDC Acquire(GdiDrawingContext* c) {
    // Counted so that a test can tell whether a shape took the device context back.
    current_->acquires_++;
    // The context holds either the device context or the pixel pointer. Acquire clears the
    // pointer, and Lock clears the device context.
    c->locked_pixels = nullptr;
    c->device_context = current_->dc_;
    return c->device_context;
  }

  static uint8_t* Lock(GdiDrawingContext* c, int32_t* pitch) {
    // Shapes drawn through GDI have to reach the memory before pixels are written to it directly,
    // or they could overwrite those pixels later.
    GdiFlush();
    c->device_context = nullptr;
    c->locked_pixels = reinterpret_cast<uint8_t*>(current_->bits_);
    *pitch = kSize * 4;
    return c->locked_pixels;
  }

  // The fixture that prepared a target last. One pointer is enough because the tests run one after
  // another.
  static GdiBackendTest* current_;
  HDC dc_ = nullptr;
  HBITMAP dib_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  // Points into the memory of `dib_` and is valid only as long as that bitmap exists.
  uint32_t* bits_ = nullptr;
  int acquires_ = 0;
};

GdiBackendTest* GdiBackendTest::current_ = nullptr;

// Looks at the context straight after preparing, before any target field is set or drawing is
// started.
TEST_F(GdiBackendTest, PrepareFillsEverySlotAndDescribesTheBackend) {
  GdiDrawingContext* c = GdiBackendPrepare();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(DrawingCurrent(), &c->common);
  EXPECT_EQ(c->common.backend_kind, 1);
  EXPECT_EQ(c->common.supported_modes, kGdiSupportedModes);
  EXPECT_EQ(c->common.last_front_color, 0xFFFFFFFFu);
  EXPECT_EQ(c->common.last_back_color, 0xFFFFFFFFu);
  // The 26 backend slots precede the target's release callback.
  void** slots = reinterpret_cast<void**>(&c->common);
  // Reading the slots as an array relies on their being the first members of the common part, one
  // pointer after another.
  for (int i = 0; i < 26; i++) EXPECT_NE(slots[i], nullptr) << "slot " << i + 1;
  EXPECT_EQ(c->common.release, nullptr);
}

// The context gets neither a device context nor an acquire callback, so starting has nothing to
// draw on. It must return 0, call the release callback once with reason 0, and leave no current
// context.
TEST_F(GdiBackendTest, StartWithoutDeviceContextFailsAndReleases) {
  // Static because a lambda has to be free of captures to become a plain function pointer. The
  // reset below keeps the counts right if the test is repeated in one process.
  static int reasons[2];
  reasons[0] = reasons[1] = 0;
  GdiDrawingContext* c = GdiBackendPrepare();
  ASSERT_NE(c, nullptr);
  c->common.release = [](DrawingContext*, int32_t reason) { reasons[reason == 0 ? 0 : 1]++; };
  EXPECT_EQ(DrawingStart(&c->common), 0);
  EXPECT_EQ(reasons[0], 1);
  EXPECT_EQ(reasons[1], 0);
  EXPECT_EQ(DrawingCurrent(), nullptr);
}

TEST_F(GdiBackendTest, StartReturnsTheDeviceContext) {
  GdiDrawingContext* c = Prepare();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(DrawingStart(&c->common), reinterpret_cast<intptr_t>(dc_));
}

// A negative size extends the box to the left or upwards from its corner. With height -1 at (20,
// 30), the box lies between the edges y = 29 and y = 30, which is pixel row 29.
TEST_F(GdiBackendTest, UnitBoxesSetOnePixelOnTheSignedSide) {
  struct Case {
    int width, height, x, y;
  } cases[] = {{1, 1, 20, 30}, {1, -1, 20, 29}, {-1, 1, 19, 30}, {-1, -1, 19, 29}};
  for (const Case& k : cases) {
    Fill(0);
    ASSERT_NE(Start(), nullptr);
    DrawBox(20, 30, k.width, k.height, kRed);
    auto lit = Differing(0);
    ASSERT_EQ(lit.size(), 1u) << k.width << "x" << k.height;
    EXPECT_EQ(lit[0], std::make_pair(k.x, k.y)) << k.width << "x" << k.height;
    EXPECT_EQ(At(k.x, k.y), kRed);
    // Ends the round here so that the next case starts with a new context instead of the colours
    // left by this one.
    DrawingStop();
  }
}

// A box at (4, 6) of size 10 x 8 covers x 4 to 13 and y 6 to 13, which makes 80 pixels.
TEST_F(GdiBackendTest, BoxFillsWithTheColourUpToButExcludingTheFarCorner) {
  Fill(0);
  ASSERT_NE(Start(), nullptr);
  DrawBox(4, 6, 10, 8, kGreen);
  auto changed = Differing(0);
  EXPECT_EQ(changed.size(), 80u);
  EXPECT_EQ(At(4, 6), kGreen);
  EXPECT_EQ(At(13, 13), kGreen);
  EXPECT_EQ(At(14, 13), 0u);
  EXPECT_EQ(At(13, 14), 0u);
}

// GDI's LineTo leaves out the last point, so the far end has to be drawn as well. From x = 2 to x
// = 10 that gives 9 pixels, and a line from a point to itself gives 1 instead of none.
TEST_F(GdiBackendTest, LinesIncludeBothEndPoints) {
  struct Case {
    int x1, y1, x2, y2;
    size_t pixels;
  } cases[] = {{2, 3, 10, 3, 9}, {5, 5, 5, 1, 5}, {1, 1, 8, 8, 8}, {7, 7, 7, 7, 1}};
  for (const Case& k : cases) {
    Fill(0);
    ASSERT_NE(Start(), nullptr);
    DrawingSetFrontColor(kWhite);
    DrawLine(k.x1, k.y1, k.x2, k.y2);
    EXPECT_EQ(At(k.x1, k.y1), kWhite) << k.x1 << "," << k.y1;
    EXPECT_EQ(At(k.x2, k.y2), kWhite) << k.x2 << "," << k.y2;
    EXPECT_EQ(Differing(0).size(), k.pixels);
    DrawingStop();
  }
}

// Over a blue target, an opaque background leaves no blue in the text cell and brings in black. A
// transparent one leaves blue and adds no black.
TEST_F(GdiBackendTest, TextBackgroundIsOpaqueInModeZeroAndTransparentInModeOne) {
  for (int mode : {0, 1}) {
    Fill(kBlue);
    GdiDrawingContext* c = Start();
    ASSERT_NE(c, nullptr);
    DrawingSetMode(mode);
    // The return value is the x position after the text, which serves as the right edge of the
    // cell, itself excluded.
    int32_t end = DrawTextAt(2, 2, u"Hi", kWhite);
    int32_t height = c->common.text_height(&c->common, u"Hi");
    ASSERT_GT(end, 2);
    ASSERT_GT(height, 0);
    // Inside the text cell: the text colour, and the back colour (black by
    // default) where the background is opaque.
    int white = 0, black = 0, blue = 0;
    for (int y = 2; y < 2 + height; y++) {
      for (int x = 2; x < end; x++) {
        uint32_t p = At(x, y);
        white += p == kWhite;
        black += p == 0;
        blue += p == kBlue;
      }
    }
    EXPECT_GT(white, 0) << "mode " << mode;
    // Comparing two conditions checks both modes in one line: in mode 0 no blue may remain, and in
    // mode 1 some must.
    EXPECT_EQ(blue == 0, mode == 0) << "mode " << mode;
    EXPECT_EQ(black > 0, mode == 0) << "mode " << mode;
    // Nothing outside the cell.
    EXPECT_EQ(At(1, 1), kBlue);
    // The first column to the right of the cell, so a background painted one pixel too wide would
    // show here.
    EXPECT_EQ(At(end, 2), kBlue);
    EXPECT_EQ(At(2, 2 + height), kBlue);
    DrawingStop();
  }
}

TEST_F(GdiBackendTest, TextAdvancesByItsWidthAndEmptyTextDrawsNothing) {
  Fill(kBlue);
  GdiDrawingContext* c = Start();
  ASSERT_NE(c, nullptr);
  // Empty text returns its starting x unchanged.
  EXPECT_EQ(DrawTextAt(9, 4, u"", kWhite), 9);
  EXPECT_TRUE(Differing(kBlue).empty());
  int32_t width = c->common.text_width(&c->common, u"Wide");
  EXPECT_GT(width, 0);
  EXPECT_EQ(DrawTextAt(3, 4, u"Wide", kWhite), 3 + width);
  EXPECT_GT(c->common.text_height(&c->common, u"Wide"), 0);
  EXPECT_EQ(c->common.text_width(&c->common, nullptr), 0);
  EXPECT_EQ(c->common.text_height(&c->common, u""), 0);
  // A second text starts at its own position again, not where the first ended.
  EXPECT_EQ(DrawTextAt(3, 30, u"Wide", kWhite), 3 + width);
}

// The box covers 10 to 29 in both directions. Its border has 4 * 19 = 76 pixels, since each corner
// belongs to two sides but counts once.
TEST_F(GdiBackendTest, OutlineModeDrawsOnlyTheBorder) {
  Fill(0);
  ASSERT_NE(Start(), nullptr);
  DrawingSetMode(kPixelModeOutline);
  DrawBox(10, 10, 20, 20, kRed);
  EXPECT_EQ(At(10, 10), kRed);
  EXPECT_EQ(At(29, 29), kRed);
  EXPECT_EQ(At(20, 10), kRed);
  EXPECT_EQ(At(20, 20), 0u);
  EXPECT_EQ(At(11, 11), 0u);
  EXPECT_EQ(Differing(0).size(), 4u * 19);
  // Back to filled shapes.
  DrawingSetMode(0);
  DrawBox(40, 40, 5, 5, kGreen);
  EXPECT_EQ(At(42, 42), kGreen);
}

TEST_F(GdiBackendTest, FillAreaFillsInOutlineModeAndKeepsTheMode) {
  Fill(0);
  ASSERT_NE(Start(), nullptr);
  DrawingSetMode(kPixelModeOutline);
  DrawBox(10, 10, 20, 20, kRed);
  // The seed lies inside the outline and is black, so the fill spreads over the black interior, 11
  // to 28, and stops at the red border.
  DrawFillArea(20, 20, -1, kGreen);  // the region of the seed's colour
  EXPECT_EQ(At(11, 11), kGreen);
  EXPECT_EQ(At(28, 28), kGreen);
  EXPECT_EQ(At(10, 10), kRed);
  EXPECT_EQ(At(5, 5), 0u);
  // Still outlined afterwards.
  DrawBox(40, 40, 10, 10, kWhite);
  EXPECT_EQ(At(40, 40), kWhite);
  EXPECT_EQ(At(45, 45), 0u);
  // Filling up to a border colour crosses other colours inside it.
  DrawFillArea(35, 5, kRed, kBlue);
  EXPECT_EQ(At(35, 5), kBlue);
  EXPECT_EQ(At(45, 45), kBlue);
  EXPECT_EQ(At(40, 40), kBlue);  // the white outline is not a border
  // The closed red outline keeps the blue fill out, so the green from the first fill survives.
  EXPECT_EQ(At(20, 20), kGreen);
  EXPECT_EQ(At(10, 10), kRed);
}

// Combining with the same source twice by XOR cancels out. The first copy is checked against the
// expected XOR, because two copies that drew nothing would also leave the target unchanged.
TEST_F(GdiBackendTest, InvertingImageCopyTwiceRestoresTheTarget) {
  uint32_t* source_bits = nullptr;
  HBITMAP source = MakeDib(16, 16, &source_bits);
  ASSERT_NE(source, nullptr);
  // No two source pixels share a colour, so a shifted or flipped copy cannot pass. The top byte
  // may be set too, which is why the comparisons mask it out.
  for (int i = 0; i < 16 * 16; i++) source_bits[i] = 0x00123456u * static_cast<uint32_t>(i + 1);
  GdiFlush();
  for (int i = 0; i < kSize * kSize; i++) bits_[i] = 0x00A5C3E1u ^ static_cast<uint32_t>(i);
  // A snapshot taken before drawing, used for the expected XOR and for the final comparison.
  std::vector<uint32_t> before(bits_, bits_ + kSize * kSize);
  ASSERT_NE(Start(), nullptr);
  DrawingSetMode(kPixelModeXor);
  DrawImageOpaque(reinterpret_cast<intptr_t>(source), 8, 4);
  GdiFlush();
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      ASSERT_EQ(bits_[(y + 4) * kSize + x + 8] & 0xFFFFFF,
                (before[(y + 4) * kSize + x + 8] ^ source_bits[y * 16 + x]) & 0xFFFFFF);
  DrawImageOpaque(reinterpret_cast<intptr_t>(source), 8, 4);
  GdiFlush();
  for (int i = 0; i < kSize * kSize; i++) ASSERT_EQ(bits_[i] & 0xFFFFFF, before[i] & 0xFFFFFF) << i;
  // Drawing stops before the source is deleted, so the context no longer has any use for the
  // bitmap.
  DrawingStop();
  DeleteObject(source);
}

// The 4 x 4 image adds 16 pixels at its own size and 64 when scaled to 8 x 8. The two areas do not
// overlap, so the counts add up.
TEST_F(GdiBackendTest, ImageCopiesAtItsSizeOrScaled) {
  uint32_t* source_bits = nullptr;
  HBITMAP source = MakeDib(4, 4, &source_bits);
  ASSERT_NE(source, nullptr);
  for (int i = 0; i < 16; i++) source_bits[i] = 0x0000FF00;
  GdiFlush();
  Fill(0);
  GdiDrawingContext* c = Start();
  ASSERT_NE(c, nullptr);
  DrawImageOpaque(reinterpret_cast<intptr_t>(source), 2, 2);
  EXPECT_EQ(Differing(0).size(), 16u);
  c->common.scaled_image(&c->common, reinterpret_cast<intptr_t>(source), 20, 20, 8, 8);
  EXPECT_EQ(Differing(0).size(), 16u + 64u);
  EXPECT_EQ(At(27, 27), kGreen);
  // Handles that are no bitmap draw nothing.
  DrawImageOpaque(0, 40, 40);
  DrawImageOpaque(reinterpret_cast<intptr_t>(dc_), 40, 40);
  EXPECT_EQ(Differing(0).size(), 16u + 64u);
  DrawingStop();
  DeleteObject(source);
}

// An 8 x 8 DIB section: the left half red, the right half white; 32-bit
// pixels get alpha 255 on the left and 0 on the right.
HBITMAP HalfRedImage(int depth) {
  // The caller owns the returned image. It is created through the image module, so its pitch comes
  // from ImageDibPitch.
  HBITMAP image = ImageCreateBitmap(8, 8, depth);
  DIBSECTION section;
  // GetObjectW returns the full DIBSECTION size only for a DIB section. For another kind of bitmap
  // it returns less, and there would be no pixel pointer to write through.
  if (!image || GetObjectW(image, sizeof section, &section) != static_cast<int>(sizeof section)) return nullptr;
  auto* bytes = static_cast<uint8_t*>(section.dsBm.bmBits);
  int step = depth / 8, pitch = ImageDibPitch(8, depth);
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      uint8_t* p = bytes + y * pitch + x * step;
      bool left = x < 4;
      // Bytes are in the order blue, green, red. Red is 255 in both halves, so blue and green
      // alone decide between red and white.
      p[0] = p[1] = left ? 0 : 255;
      p[2] = 255;
      // The right half stays white under alpha 0. It can only vanish if the blend scales the
      // colour bytes by alpha first; added as they are, they would brighten the target.
      if (depth == 32) p[3] = left ? 255 : 0;
    }
  }
  return image;
}

TEST_F(GdiBackendTest, AlphaImageBlendsByAlphaOrFallsBackToCopies) {
  ASSERT_TRUE(AlphaImageAvailable()) << "msimg32's AlphaBlend did not load";
  struct Case {
    int depth;
    int32_t opacity;
    bool without_alpha_blend;
    uint32_t left, right;  // expected over blue
  } cases[] = {
      {32, 255, false, kRed, kBlue},         // per-pixel alpha: the transparent half leaves the target
      {32, 255, true, kRed, kWhite},         // no AlphaBlend: a plain copy
      {24, 255, false, kRed, kWhite},        // no alpha: a plain copy
      {24, 0, false, kBlue, kBlue},          // no alpha, opacity 0: nothing
      {24, 128, false, 0x7F007F, 0xFF7F7F},  // no alpha: constant opacity
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.depth << "-bit, opacity " << k.opacity
                                    << (k.without_alpha_blend ? ", no AlphaBlend" : ""));
    HBITMAP image = HalfRedImage(k.depth);
    ASSERT_NE(image, nullptr);
    // Takes AlphaBlend away for this case only. It is initialised again at the end of the case, so
    // later cases and tests have it.
    if (k.without_alpha_blend) AlphaImageEnd();
    Fill(kBlue);
    GdiDrawingContext* c = Start();
    ASSERT_NE(c, nullptr);
    c->common.alpha_image(&c->common, reinterpret_cast<intptr_t>(image), 10, 10, k.opacity);
    // The image spans x 10 to 17, so these are the outermost columns of its two halves. Column 18
    // below must stay untouched.
    for (auto [x, want] : {std::pair{10, k.left}, {17, k.right}}) {
      uint32_t got = At(x, 12);
      // Channels are compared one by one with a tolerance of 1, since blending may round either
      // way. Red at opacity 128 gives 128 by exact arithmetic, against the expected 0x7F, which is
      // 127.
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 1) << x;
    }
    EXPECT_EQ(At(18, 12), kBlue);
    DrawingStop();
    if (k.without_alpha_blend) AlphaImageInit();
    DeleteObject(image);
  }
  // A null image draws nothing.
  Fill(kBlue);
  ASSERT_NE(Start(), nullptr);
  DrawImageAlpha(0, 0, 0);
  EXPECT_TRUE(Differing(kBlue).empty());
}

// The device context arrives with a brush and pen of its own selected. Drawing replaces them, and
// stopping must put exactly these two back.
TEST_F(GdiBackendTest, StopRestoresTheDeviceContextsBrushAndPenAndDeletesOurs) {
  HBRUSH own_brush = CreateSolidBrush(kGreen);
  HPEN own_pen = CreatePen(PS_DOT, 1, kBlue);
  HGDIOBJ original_brush = SelectObject(dc_, own_brush);
  HGDIOBJ original_pen = SelectObject(dc_, own_pen);
  std::vector<HGDIOBJ> ours;
  ASSERT_NE(Start(), nullptr);
  ours.push_back(GetCurrentObject(dc_, OBJ_BRUSH));  // the start brush and pen
  ours.push_back(GetCurrentObject(dc_, OBJ_PEN));
  // Records the selected handles after each colour change, so that objects replaced along the way
  // are checked as well as the last ones.
  for (uint32_t color : {kRed, kGreen, kBlue}) {
    DrawBox(1, 1, 5, 5, color);
    ours.push_back(GetCurrentObject(dc_, OBJ_BRUSH));
    ours.push_back(GetCurrentObject(dc_, OBJ_PEN));
  }
  DrawingSetMode(kPixelModeOutline);
  DrawFillArea(2, 2, -1, kWhite);
  ours.push_back(GetCurrentObject(dc_, OBJ_PEN));
  DrawingStop();
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_BRUSH), own_brush);
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_PEN), own_pen);
  // GetObjectType returns 0 for a handle that no longer exists. No GDI object is created between
  // the stop and this check, so a freed handle value cannot have been reused. A handle recorded
  // twice does no harm.
  for (HGDIOBJ object : ours) EXPECT_EQ(GetObjectType(object), 0u) << object;
  // The originals go back first, because GDI cannot delete a brush or pen properly while it is
  // selected.
  SelectObject(dc_, original_brush);
  SelectObject(dc_, original_pen);
  DeleteObject(own_brush);
  DeleteObject(own_pen);
}

// With the process's GDI handle table nearly full, more drawing rounds than
// the rest could hold if a round leaked a brush, pen or font: every round
// still gets its colour, for the pen (the box's edge) and the brush (inside).
TEST_F(GdiBackendTest, RoundsOfLabelsAndBoxesLeakNoGdiObjects) {
  std::vector<HBRUSH> filler;
  // Creates brushes until GDI refuses another, which uses up the handles the process may have.
  for (HBRUSH b; (b = CreateSolidBrush(0)) != nullptr;) filler.push_back(b);
  ASSERT_GT(filler.size(), 1000u);
  for (int i = 0; i < 2000; i++) DeleteObject(filler.back()), filler.pop_back();
  Fill(0);
  for (uint32_t round = 1; round <= 6000; round++) {
    GdiDrawingContext* c = Start();
    ASSERT_NE(c, nullptr) << round;
    DrawingSetMode(kPixelModeTransparent);
    DrawTextAt(0, 0, u"5 , 12", round & 1 ? kWhite : 0);
    c->common.rotated_text(&c->common, 0, 20, u"5", static_cast<float>(round % 360));
    // The round number is the colour, so no two rounds share one. Round 5000 is 0x1388, which is
    // red 0x88 and green 0x13.
    DrawBox(30, 30, 5, 5, round);
    DrawingStop();
    if (round % 500 == 0) {
      ASSERT_EQ(At(30, 30), round) << round;
      ASSERT_EQ(At(32, 32), round) << round;
    }
  }
  // Gives the handles back, as later tests in this process need them.
  for (HBRUSH b : filler) DeleteObject(b);
}

TEST_F(GdiBackendTest, PixelWritesThroughTheLockAndDrawingTakesTheDeviceContextBack) {
  Fill(0);
  GdiDrawingContext* c = Start();
  ASSERT_NE(c, nullptr);
  DrawingSetMode(kPixelModeTransparent);
  DrawBox(0, 0, 2, 2, kGreen);
  // The colour has red 0x99 in its low byte, then green 0x66 and blue 0x33. The write goes through
  // the lock, which takes the device context away and leaves the state at -1.
  c->common.plot_color(&c->common, 5, 6, 0x00336699);
  EXPECT_EQ(c->device_context_state, -1);
  EXPECT_EQ(c->device_context, nullptr);
  EXPECT_EQ(bits_[6 * kSize + 5], 0xFF996633u);  // 0xFF, R, G, B
  EXPECT_EQ(c->common.buffer_address(&c->common), reinterpret_cast<uint8_t*>(bits_));
  EXPECT_EQ(c->common.buffer_pitch(&c->common), kSize * 4);
  EXPECT_EQ(c->common.buffer_format(&c->common), 0x40);
  // Writes outside the target are dropped.
  std::vector<uint32_t> before(bits_, bits_ + kSize * kSize);
  // Besides the pixels just outside each edge, this tries huge coordinates. `1 << 30` times the
  // pitch of 256 does not fit in 32 bits, so the range has to be checked before an offset is
  // computed.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {kSize, 0}, {0, kSize}, {1 << 30, 1 << 30}, {-(1 << 30), 3}})
    c->common.plot_color(&c->common, x, y, kWhite);
  EXPECT_EQ(std::vector<uint32_t>(bits_, bits_ + kSize * kSize), before);
  // The next shape re-acquires the device context with the colour and mode.
  acquires_ = 0;
  DrawBox(10, 10, 3, 3, kGreen);
  EXPECT_EQ(acquires_, 1);
  EXPECT_EQ(c->device_context_state, 1);
  EXPECT_EQ(At(11, 11), kGreen);
  // The background mode and text alignment must still hold after the switch. With TA_UPDATECP,
  // text starts at the current position and moves it along.
  EXPECT_EQ(GetBkMode(dc_), TRANSPARENT);
  EXPECT_EQ(GetTextAlign(dc_) & TA_UPDATECP, static_cast<UINT>(TA_UPDATECP));
}

// Format 2 packs 5-5-5 bits and format 4 packs 5-6-5. Red 0x99 gives 19, green 0x66 gives 12 or,
// with six bits, 25, and blue 0x33 gives 6, so the pixels are 0x4D86 and 0x9B26.
TEST_F(GdiBackendTest, SixteenBitPixelFormats) {
  struct Case {
    int32_t format;
    uint16_t expected;
  } cases[] = {{2, (0x99 >> 3) << 10 | (0x66 >> 3) << 5 | (0x33 >> 3)},
               {4, (0x99 >> 3) << 11 | (0x66 >> 2) << 5 | (0x33 >> 3)}};
  for (const Case& k : cases) {
    Fill(0);
    GdiDrawingContext* c = Start();
    ASSERT_NE(c, nullptr);
    c->pixel_format = k.format;
    c->common.plot_color(&c->common, 3, 2, 0x00336699);  // R 0x99, G 0x66, B 0x33
    // The pitch is still 256 bytes, so row 2 begins at the same address as for 32-bit pixels; only
    // the step within the row shrinks to two bytes.
    auto* row = reinterpret_cast<uint16_t*>(bits_ + 2 * kSize);
    EXPECT_EQ(row[3], k.expected) << k.format;
    // The neighbours stay zero only if exactly two bytes are written.
    EXPECT_EQ(row[2], 0u);
    EXPECT_EQ(row[4], 0u);
    DrawingStop();
  }
}

TEST_F(GdiBackendTest, PlotAndPoint) {
  Fill(0);
  GdiDrawingContext* c = Start();
  ASSERT_NE(c, nullptr);
  DrawBox(0, 0, 1, 1, kBlue);  // sets the front colour
  c->common.plot(&c->common, 7, 8);
  EXPECT_EQ(At(7, 8), kBlue);
  EXPECT_EQ(c->common.point(&c->common, 7, 8), kBlue);
  EXPECT_EQ(c->common.point(&c->common, 8, 8), 0u);
}

TEST_F(GdiBackendTest, GrabImageCopiesTheAreaIntoANewImage) {
  ImageInit();
  Fill(0);
  GdiDrawingContext* c = Start();
  ASSERT_NE(c, nullptr);
  DrawBox(10, 10, 4, 4, kRed);
  // The second pass grabs into the same image number, so it also covers replacing an existing
  // image.
  for (int grab_24 : {0, 1}) {
    c->grab_as_24_bit = grab_24;
    intptr_t handle = c->common.grab_image(&c->common, 3, 8, 8, 6, 6);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(ImageHandle(3)), handle);
    ImageRecord* record = ImageRecordOf(3);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 6);
    EXPECT_EQ(record->height, 6);
    EXPECT_EQ(record->depth, grab_24 ? 24 : 32);
    // Bottom-up rows: the grabbed (2, 2) is row 3 from the bottom.
    DIBSECTION section;
    ASSERT_EQ(GetObjectW(ImageHandle(3), sizeof section, &section), static_cast<int>(sizeof section));
    auto* bytes = static_cast<uint8_t*>(section.dsBm.bmBits);
    int pitch = ImageDibPitch(6, record->depth), step = record->depth / 8;
    EXPECT_EQ(bytes[3 * pitch + 2 * step + 2], 0xFF);  // red byte
    // Row 5 from the bottom is the top row of the grabbed area. Its first pixel comes from (8, 8),
    // outside the red box.
    EXPECT_EQ(bytes[5 * pitch + 0 * step + 2], 0x00);
  }
  // A zero or negative side and a far too wide area are refused: the result is 0, and no image is
  // stored under number 4.
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 5}, {40000, 2}})
    EXPECT_EQ(c->common.grab_image(&c->common, 4, 0, 0, w, h), 0) << w << "x" << h;
  EXPECT_EQ(ImageHandle(4), nullptr);
  ImageFree(3);
}

TEST_F(GdiBackendTest, ShapesAndFontSlotsDrawAndCacheTheRotatedFont) {
  Fill(0);
  GdiDrawingContext* c = Start();
  ASSERT_NE(c, nullptr);
  DrawBox(0, 0, 1, 1, kWhite);
  c->common.circle(&c->common, 20, 20, 5);
  EXPECT_EQ(At(20, 20), kWhite);
  EXPECT_EQ(At(20, 15), kWhite);
  EXPECT_EQ(At(20, 26), 0u);
  c->common.ellipse(&c->common, 45, 10, 6, 3);
  EXPECT_EQ(At(45, 10), kWhite);
  c->common.rounded_box(&c->common, 5, 40, 20, 10, 2, 2);
  EXPECT_EQ(At(15, 45), kWhite);
  // Extreme sizes are clamped, never wrapped.
  c->common.box(&c->common, 60, 60, INT32_MAX, INT32_MAX);
  // 60 + INT32_MAX overflows 32 bits. A wrapped far corner would be negative, and the box would
  // extend up and left, missing this pixel.
  EXPECT_EQ(At(63, 63), kWhite);
  // Rotated text: the font for an angle is made once and reused.
  HFONT font = CreateFontW(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
  ASSERT_NE(font, nullptr);
  c->common.font(&c->common, reinterpret_cast<intptr_t>(font));
  EXPECT_EQ(c->font, font);
  c->common.rotated_text(&c->common, 30, 30, u"A", 450.0f);
  HFONT rotated = c->rotated_font;
  ASSERT_NE(rotated, nullptr);
  // 450 degrees is reduced by a full turn to 90, so the later call with 90 finds the cached font.
  EXPECT_EQ(c->rotated_font_angle, 90.0f);
  LOGFONTW description;
  ASSERT_EQ(GetObjectW(rotated, sizeof description, &description), static_cast<int>(sizeof description));
  // The escapement is given in tenths of a degree.
  EXPECT_EQ(description.lfEscapement, 900);
  c->common.rotated_text(&c->common, 30, 30, u"B", 90.0f);
  EXPECT_EQ(c->rotated_font, rotated);
  // The rotated font is selected only while its text is drawn; afterwards the plain font is back.
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_FONT), font);
  c->common.rotated_text(&c->common, 30, 30, u"C", 0.0f / 0.0f);  // NaN draws nothing
  EXPECT_EQ(c->rotated_font, rotated);
  c->common.font(&c->common, -1);
  // A rotated font is made from the current font, so changing the font has to drop it.
  // GetObjectType below confirms that it is deleted and not just forgotten.
  EXPECT_EQ(c->rotated_font, nullptr);
  EXPECT_EQ(GetObjectType(rotated), 0u);
  EXPECT_EQ(c->font, GetStockObject(SYSTEM_FONT));
  DrawingStop();
  DeleteObject(font);
}

TEST_F(GdiBackendTest, FontSlotIgnoresHandlesThatAreNoFont) {
  HFONT font = CreateFontW(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
  uint32_t* other_bits = nullptr;
  HBITMAP other = MakeDib(4, 4, &other_bits);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  ASSERT_NE(font, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(brush, nullptr);
  Fill(0);
  GdiDrawingContext* c = Start();
  ASSERT_NE(c, nullptr);
  c->common.font(&c->common, reinterpret_cast<intptr_t>(font));
  c->common.rotated_text(&c->common, 30, 30, u"A", 90.0f);
  ASSERT_NE(c->rotated_font, nullptr);
  // Selected, a bitmap would take the target's place and a brush the fill's.
  for (intptr_t handle :
       {reinterpret_cast<intptr_t>(other), reinterpret_cast<intptr_t>(brush), intptr_t{0}, intptr_t{0x12345}}) {
    // A refused handle must change nothing: the font, its cached rotated version and the selected
    // bitmap all stay as they were.
    c->common.font(&c->common, handle);
    EXPECT_EQ(c->font, font) << handle;
    EXPECT_NE(c->rotated_font, nullptr) << handle;
    EXPECT_EQ(GetCurrentObject(dc_, OBJ_FONT), font) << handle;
    EXPECT_EQ(GetCurrentObject(dc_, OBJ_BITMAP), dib_) << handle;
    EXPECT_NE(GetCurrentObject(dc_, OBJ_BRUSH), brush) << handle;
  }
  DrawBox(2, 2, 3, 3, kWhite);
  EXPECT_EQ(At(3, 3), kWhite);
  // The font is still in use by the context here, so drawing stops before it is deleted.
  DrawingStop();
  DeleteObject(brush);
  DeleteObject(other);
  DeleteObject(font);
}

TEST_F(GdiBackendTest, ItalicFontsWidenTheTextByTheirOverhang) {
  HFONT upright = CreateFontW(24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
  HFONT italic = CreateFontW(24, 0, 0, 0, FW_NORMAL, 1, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
  ASSERT_NE(upright, nullptr);
  ASSERT_NE(italic, nullptr);
  GdiDrawingContext* c = Start();
  ASSERT_NE(c, nullptr);
  c->common.font(&c->common, reinterpret_cast<intptr_t>(upright));
  EXPECT_EQ(c->text_overhang, 0);
  // Measured by GDI on the same device context with the same font selected, as the reference for
  // the slot's result.
  SIZE extent;
  GetTextExtentPoint32W(dc_, L"HH", 2, &extent);
  EXPECT_EQ(c->common.text_width(&c->common, u"HH"), extent.cx);
  c->common.font(&c->common, reinterpret_cast<intptr_t>(italic));
  TEXTMETRICW metrics;
  GetTextMetricsW(dc_, &metrics);
  // CreateFontW picks the closest font it can find, so the overhang is checked only if GDI reports
  // the selected font as italic.
  if (metrics.tmItalic) {
    // A slanted H reaches past its advance width on the right.
    EXPECT_GT(c->text_overhang, 0);
    GetTextExtentPoint32W(dc_, L"HH", 2, &extent);
    EXPECT_EQ(c->common.text_width(&c->common, u"HH"), extent.cx + c->text_overhang);
  }
  DrawingStop();
  DeleteObject(upright);
  DeleteObject(italic);
}

// The entry operations on the GDI backend: each shape in its colour, with a
// pixel it covers and one it leaves.
TEST_F(GdiBackendTest, ShapeEntriesDrawInTheirColour) {
  // The outside points sit close to each shape. The circle of radius 5 reaches up to y = 15 and
  // the ellipse left to x = 39, while (5, 40) is the corner that the rounding cuts off.
  struct Case {
    const char* name;
    void (*draw)();
    uint32_t color;
    int inside_x, inside_y, outside_x, outside_y;
  } cases[] = {
      {"circle", [] { DrawCircle(20, 20, 5, kRed); }, kRed, 20, 15, 20, 26},
      {"ellipse", [] { DrawEllipse(45, 10, 6, 3, kGreen); }, kGreen, 39, 10, 45, 14},
      {"rounded box", [] { DrawRoundedBox(5, 40, 20, 10, 4, 4, kBlue); }, kBlue, 15, 40, 5, 40},
      {"plot", [] { DrawPlot(60, 60, kWhite); }, kWhite, 60, 60, 61, 60},
      {"plot in the front colour",
       [] {
         DrawingSetFrontColor(kGreen);
         DrawPlot(3, 3);
       },
       kGreen, 3, 3, 3, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Fill(0);
    ASSERT_NE(Start(), nullptr);
    k.draw();
    EXPECT_EQ(At(k.inside_x, k.inside_y), k.color);
    EXPECT_EQ(At(k.outside_x, k.outside_y), 0u);
    // Reads the same pixel through the backend, which must agree with the value taken from memory.
    EXPECT_EQ(DrawPoint(k.inside_x, k.inside_y), k.color);
    DrawingStop();
  }
}

TEST_F(GdiBackendTest, PointOutsideTheTargetIsZero) {
  Fill(kWhite);
  ASSERT_NE(Start(), nullptr);
  EXPECT_EQ(DrawPoint(0, 0), kWhite);
  // The last valid pixel. The target is white throughout, so a 0 for the points below cannot come
  // from the picture.
  EXPECT_EQ(DrawPoint(kSize - 1, kSize - 1), kWhite);
  // GetPixel would give CLR_INVALID there.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {kSize, 0}, {0, kSize}})
    EXPECT_EQ(DrawPoint(x, y), 0u) << x << "," << y;
}

TEST_F(GdiBackendTest, ImageTextAndBufferEntries) {
  ImageInit();
  uint32_t* source_bits = nullptr;
  HBITMAP source = MakeDib(2, 2, &source_bits);
  ASSERT_NE(source, nullptr);
  for (int i = 0; i < 4; i++) source_bits[i] = 0x0000FF00;
  HFONT font = CreateFontW(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
  ASSERT_NE(font, nullptr);
  Fill(0);
  GdiDrawingContext* c = Start();
  ASSERT_NE(c, nullptr);

  DrawImageScaled(reinterpret_cast<intptr_t>(source), 40, 40, 8, 6);
  EXPECT_EQ(At(40, 40), kGreen);
  // Size 8 x 6 at (40, 40) covers x 40 to 47 and y 40 to 45, so this is the last pixel and the two
  // below lie just outside.
  EXPECT_EQ(At(47, 45), kGreen);
  EXPECT_EQ(At(48, 45), 0u);
  EXPECT_EQ(At(47, 46), 0u);

  DrawSetFont(reinterpret_cast<intptr_t>(font));
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_FONT), font);
  SIZE extent;
  GetTextExtentPoint32W(dc_, L"Hg", 2, &extent);
  EXPECT_EQ(DrawTextWidth(u"Hg"), extent.cx + c->text_overhang);
  EXPECT_EQ(DrawTextHeight(u"Hg"), extent.cy);
  // Turned a quarter: a column of the colour rising from its point.
  DrawRotatedText(5, 30, u"HHH", 90.0f, kRed);
  int red = 0, other = 0, top = kSize;
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < 30; x++) {
      uint32_t p = At(x, y);
      red += p == kRed;
      // Picks out pixels with green or blue in them. The text is red on black, so there should be
      // none.
      other += (p & ~kRed) != 0;  // smoothed edges are darker reds
      if (p == kRed && y < top) top = y;
    }
  EXPECT_GT(red, 20);
  EXPECT_EQ(other, 0);
  // The extent is that of "Hg", so three letters rise by more than one such width and at most
  // three. An upright text would not reach that high.
  EXPECT_LE(30 - top, 3 * extent.cx);
  EXPECT_GT(30 - top, extent.cx);

  intptr_t grabbed = DrawGrabImage(3, 40, 40, 10, 10);
  EXPECT_EQ(grabbed, reinterpret_cast<intptr_t>(ImageHandle(3)));
  ASSERT_NE(ImageRecordOf(3), nullptr);
  EXPECT_EQ(ImageRecordOf(3)->width, 10);

  // The buffer locks the surface; the next shape takes the device context back.
  EXPECT_EQ(DrawingBufferAddress(), reinterpret_cast<uint8_t*>(bits_));
  EXPECT_EQ(c->device_context_state, -1);
  EXPECT_EQ(DrawingBufferPitch(), kSize * 4);
  EXPECT_EQ(DrawingBufferFormat(), kPixelFormat32);
  acquires_ = 0;
  DrawCircle(20, 55, 3, kWhite);
  // Exactly one acquire: the buffer calls above left the surface locked, and the circle needs the
  // device context again.
  EXPECT_EQ(acquires_, 1);
  EXPECT_EQ(At(20, 55), kWhite);
  DrawingStop();
  ImageFree(3);
  DeleteObject(font);
  DeleteObject(source);
}

}  // namespace
