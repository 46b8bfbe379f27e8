// Pixel-GDI backend on image targets: the arrow picture, start and font,
// text through the drawing mode, images drawn into images, alpha images with
// and without AlphaBlend, grabbing; the rotated-font angles through both GDI
// backends.
#include "drawing/pixel_gdi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../run_folder.h"
#include "arrow.h"
#include "core/string_stack.h"
#include "drawing/drawing.h"
#include "drawing/drawing_modes.h"
#include "drawing/gdi_backend.h"
#include "drawing/image_draw_target.h"
#include "image/alpha_image.h"
#include "image/image.h"
#include "image/image_decoder.h"
#include "image/image_encoder.h"
#include "image/png_decoder.h"
#include "image/png_encoder.h"

namespace {

// Runs once before the first test. The tests rely on this shared set-up, so one that undoes part
// of it has to restore it, as the alpha image test does with AlphaImageInit at its end.
class PixelGdiEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    AlphaImageInit();
    ImageInit();
    DrawingInit();
  }
};
// Registered while globals are initialised, so it is in place before the tests are run from main.
// GoogleTest takes ownership of the object, so nothing here deletes it.
testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new PixelGdiEnvironment);

// Pixel (x, y) of an image as a colour value (red low), alpha 255 for 24-bit.
uint32_t Pixel(intptr_t image, int32_t x, int32_t y) {
  // GDI batches calls per thread. Without the flush, drawing still in the queue would be missing
  // from the section's memory read below.
  GdiFlush();
  DIBSECTION dib = {};
  GetObjectW(ImageHandle(image), sizeof(dib), &dib);
  int32_t bytes = dib.dsBm.bmBitsPixel / 8;
  // The section is bottom-up: row y lies at memory row height - 1 - y, so in an 8-row image y = 0
  // is row 7. Nothing checks x and y, so callers must stay inside the image.
  const uint8_t* p = static_cast<const uint8_t*>(dib.dsBm.bmBits) +
                     (dib.dsBm.bmHeight - 1 - y) * ImageDibPitch(dib.dsBm.bmWidth, dib.dsBm.bmBitsPixel) + x * bytes;
  // Memory holds blue, green, red and then alpha. Red goes to the low byte, so the bytes 00 00 FF
  // 80 read back as 0x800000FF.
  return p[2] | p[1] << 8 | p[0] << 16 | static_cast<uint32_t>(bytes == 4 ? p[3] : 255) << 24;
}

// Writes straight into the section's memory with the same addressing and byte order as Pixel, so a
// 32-bit value written here reads back unchanged. It works on 24-bit images too, where the top
// byte of color is dropped.
void SetPixel32(intptr_t image, int32_t x, int32_t y, uint32_t color) {
  DIBSECTION dib = {};
  GetObjectW(ImageHandle(image), sizeof(dib), &dib);
  int32_t bytes = dib.dsBm.bmBitsPixel / 8;
  uint8_t* p = static_cast<uint8_t*>(dib.dsBm.bmBits) +
               (dib.dsBm.bmHeight - 1 - y) * ImageDibPitch(dib.dsBm.bmWidth, dib.dsBm.bmBitsPixel) + x * bytes;
  p[0] = static_cast<uint8_t>(color >> 16);
  p[1] = static_cast<uint8_t>(color >> 8);
  p[2] = static_cast<uint8_t>(color);
  // In a 24-bit image p[3] would already be the blue byte of the next pixel, or lie past the row's
  // pixels.
  if (bytes == 4) p[3] = static_cast<uint8_t>(color >> 24);
}

// Usable only between a successful DrawingStart on an image target and DrawingStop. The cast
// relies on the common part lying at the very start of PixelGdiContext; with a plain GDI context
// running it would be wrong.
PixelGdiContext* Current() { return reinterpret_cast<PixelGdiContext*>(DrawingCurrent()); }

// --- the arrow -------------------------------------------------------------

enum Class { kBackground, kOutline, kLeft, kDivide, kRight };

// Both endpoints, each pixel once; the minor coordinate steps when the error is 0.
template <typename Plot>
void ModelLine(int x1, int y1, int x2, int y2, Plot plot) {
  // Integer error stepping along the longer axis. From (0,0) to (4,2): dx = 4, dy = 2, d starts at
  // 0, and the plotted points are (0,0), (1,1), (2,1), (3,2), (4,2).
  int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  if (dy <= dx) {
    // Always walks left to right. Ties at error 0 would fall on other pixels when walked the other
    // way, so the order in which the endpoints are given must not matter.
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    // For a horizontal line step is -1 but is never applied: dy = 0 makes d = -dx, and adding 2 *
    // dy leaves it negative.
    int step = y2 > y1 ? 1 : -1, d = 2 * dy - dx, y = y1;
    plot(x1, y1);
    for (int x = x1 + 1; x <= x2; ++x) {
      if (d < 0) {
        d += 2 * dy;
      } else {
        y += step;
        d += 2 * (dy - dx);
      }
      plot(x, y);
    }
  } else {
    // The steep case mirrors the branch above with the axes exchanged, walking from top to bottom.
    if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
    int step = x2 > x1 ? 1 : -1, d = 2 * dx - dy, x = x1;
    plot(x1, y1);
    for (int y = y1 + 1; y <= y2; ++y) {
      if (d < 0) {
        d += 2 * dx;
      } else {
        x += step;
        d += 2 * (dx - dy);
      }
      plot(x, y);
    }
  }
}

// 4-connected flood of the cells of one class into another.
void ModelFill(Class (&grid)[100][100], int x, int y, Class into) {
  // The class to replace is taken from the seed cell. It must differ from into: otherwise filled
  // cells would still match and be queued again without end.
  Class from = grid[y][x];
  std::vector<std::pair<int, int>> pending = {{x, y}};
  while (!pending.empty()) {
    auto [px, py] = pending.back();
    pending.pop_back();
    // The bounds are tested before the grid is read. A cell may be queued several times; after its
    // first visit it no longer matches from and is skipped.
    if (px < 0 || py < 0 || px >= 100 || py >= 100 || grid[py][px] != from) continue;
    grid[py][px] = into;
    pending.insert(pending.end(), {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}});
  }
}

// Rebuilds the picture as a grid of classes with its own line and fill code, then compares all
// 10000 pixels of the drawn image with the colour of their class.
TEST(PixelGdiArrow, DrawsTheWholeArrowPicture) {
  DrawArrowImage(1);
  // Zero initialisation makes every cell kBackground, the first enumerator.
  Class grid[100][100] = {};
  // Four edges, each given twice with a shift of one pixel: in x for the two long sides, in y for
  // the two lower ones. This makes the outline two pixels thick and leaves no gap for the
  // 4-connected fill.
  const int outline[8][4] = {{4, 95, 49, 5},   {5, 95, 50, 5},   {50, 5, 95, 95}, {51, 5, 96, 95},
                             {95, 95, 50, 85}, {95, 96, 50, 86}, {50, 85, 5, 95}, {50, 86, 5, 96}};
  for (const auto& l : outline) ModelLine(l[0], l[1], l[2], l[3], [&](int x, int y) { grid[y][x] = kOutline; });
  // Fills the whole interior first, on both sides of column 50. The right part gets its class only
  // after the dividing column has been put in.
  ModelFill(grid, 45, 20, kLeft);
  int divided = 0;
  // Rows 6 to 84 lie between the outline's tip at row 5 and its notch at row 85, which gives the
  // 79 cells checked below.
  for (int y = 6; y <= 84; ++y) {
    ASSERT_EQ(grid[y][50], kLeft) << y;  // the dividing line lies inside the red region
    grid[y][50] = kDivide;
    ++divided;
  }
  // The column of kDivide cells stops the fill, since it moves only to the four direct neighbours.
  // Seeded at x = 55, it turns just the cells right of column 50 into kRight.
  ModelFill(grid, 55, 20, kRight);
  // Indexed by Class, so the order must follow the enum. Red is the low byte: 0x600000FF, the left
  // half, is pure red at alpha 0x60.
  const uint32_t expected[] = {0x00000000, 0xFFFFFFFF, 0x600000FF, 0x9B4E4EB0, 0xFF808080};
  int counts[5] = {};
  int wrong = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      ++counts[grid[y][x]];
      uint32_t pixel = Pixel(1, x, y);
      // The short circuit increments wrong for mismatches only. All of them are counted, but just
      // the first ten are printed.
      if (pixel != expected[grid[y][x]] && ++wrong <= 10) {
        ADD_FAILURE() << "pixel " << x << "," << y << " class " << grid[y][x] << " is " << std::hex << pixel;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(divided, 79);
  // These floors keep the comparison meaningful: a model whose fills had covered next to nothing
  // would fail here.
  EXPECT_GT(counts[kLeft], 1000);
  EXPECT_GT(counts[kRight], 1000);
  EXPECT_GT(counts[kBackground], 3000);
  ImageFree(1);
}

// Saves the arrow as PNG, decodes the file and compares all pixels with the image still in memory.
// The picture has several alpha levels, so lost or premultiplied alpha would show up.
TEST(PixelGdiArrow, SurvivesThePngRoundTrip) {
  DrawArrowImage(1);
  PngEncoderRegister();
  ImageDecoderInit();
  PngDecoderRegister();
  ASSERT_FALSE(test_files::RunFolder().empty());
  std::wstring path = (test_files::RunFolder() / "pixel_gdi_arrow.png").wstring();
  ASSERT_NE(ImageSave(1, reinterpret_cast<const wchar16*>(path.c_str()), kImageFormatPng), 0);
  std::vector<uint8_t> file;
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    // ch is an int so that the byte 0xFF stays distinct from EOF. If the file can't be opened,
    // file stays empty and the decoder check below fails the test.
    for (int ch; (ch = fgetc(f)) != EOF;) file.push_back(static_cast<uint8_t>(ch));
    fclose(f);
  }
  // Deleted before the next assertions, because a failing ASSERT leaves the test at once and the
  // file would remain in the run folder.
  DeleteFileW(path.c_str());
  ASSERT_NE(ImageDecoderCheck(file.data(), static_cast<int32_t>(file.size())), 0);
  ASSERT_EQ(ImageDecoderWidth(), 100);
  ASSERT_EQ(ImageDecoderHeight(), 100);
  ASSERT_EQ(ImageDecoderDepth(), 32);
  // 100 rows of 400 bytes, which is 100 pixels of 4 bytes with no padding.
  std::vector<uint8_t> rows(100 * 400);
  ASSERT_NE(ImageDecoderDecode(rows.data(), 400, 0), 0);  // top row first
  int wrong = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      // Rows are addressed from the top here, without the flip in Pixel, because the decoder was
      // asked for the top row first. The channel order is the same, so the two values compare
      // directly.
      const uint8_t* p = &rows[y * 400 + x * 4];
      uint32_t decoded = p[2] | p[1] << 8 | p[0] << 16 | static_cast<uint32_t>(p[3]) << 24;
      wrong += decoded != Pixel(1, x, y);
    }
  }
  EXPECT_EQ(wrong, 0);
  ImageFree(1);
}

// --- start, stop and the font slot ---------------------------------------------

int32_t g_releases[2];
void CountRelease(DrawingContext*, int32_t reason) { ++g_releases[reason]; }

TEST(PixelGdiStart, FailsWithoutPixelMemoryAndReleasesOnly) {
  // Cleared here so that the counts belong to this test alone, whatever ran before it.
  g_releases[0] = g_releases[1] = 0;
  PixelGdiContext* c = PixelGdiPrepare(kPixelFormat32);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pixels.common.circle, nullptr);
  // The context gets a size but no pixel memory. The start must fail, call release exactly once
  // with reason 0, and leave no current drawing behind.
  c->pixels.common.width = c->pixels.common.height = 10;
  c->pixels.common.release = CountRelease;
  EXPECT_EQ(DrawingStart(&c->pixels.common), 0);
  EXPECT_EQ(g_releases[0], 1);
  EXPECT_EQ(g_releases[1], 0);
  EXPECT_EQ(DrawingCurrent(), nullptr);
}

TEST(PixelGdiStart, ReturnsTheBuffersDeviceContextAndGrowsTheTextBitmap) {
  ASSERT_NE(ImageCreate(1, 64, 20, 32), 0);
  auto dc = reinterpret_cast<HDC>(DrawingStart(ImageDrawTarget(1)));
  ASSERT_NE(dc, nullptr);
  // The returned device context has the image's own bitmap selected, so GDI calls on it draw
  // directly into the image.
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), ImageHandle(1));
  PixelGdiContext* c = Current();
  ASSERT_NE(c->text_bitmap, nullptr);
  // Start has already made a text bitmap as wide as the image, 64, and at least 50 rows high,
  // although the image has only 20 rows.
  EXPECT_GE(c->text_buffer_height, 50);
  EXPECT_EQ(c->current_font, GetStockObject(SYSTEM_FONT));
  BITMAP text = {};
  GetObjectW(c->text_bitmap, sizeof(text), &text);
  EXPECT_EQ(text.bmWidth, 64);
  EXPECT_EQ(text.bmHeight, c->text_buffer_height);

  // A negative height asks for the character height without internal leading. The line height of
  // this font therefore exceeds 120, which forces a taller text bitmap.
  HFONT large = CreateFontW(-120, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
  HFONT small = CreateFontW(-10, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
  c->pixels.common.font(&c->pixels.common, reinterpret_cast<intptr_t>(large));
  HBITMAP grown = c->text_bitmap;
  int32_t grown_height = c->text_buffer_height;
  EXPECT_GT(grown_height, 120);
  EXPECT_EQ(c->current_font, large);
  // Going back to a small font keeps the larger bitmap: the same handle and height prove that it
  // grows but doesn't shrink.
  c->pixels.common.font(&c->pixels.common, reinterpret_cast<intptr_t>(small));
  EXPECT_EQ(c->text_bitmap, grown);
  EXPECT_EQ(c->text_buffer_height, grown_height);
  EXPECT_EQ(c->current_font, small);
  // A handle that is no font changes nothing.
  c->pixels.common.font(&c->pixels.common, reinterpret_cast<intptr_t>(ImageHandle(1)));
  EXPECT_EQ(c->current_font, small);
  EXPECT_EQ(c->text_bitmap, grown);
  // Must come before the fonts are deleted, since GDI refuses to delete a font that is still
  // selected into a device context.
  DrawingStop();
  DeleteObject(large);
  DeleteObject(small);
  ImageFree(1);
}

TEST(PixelGdiStart, ItalicFontsWidenTextByTheirOverhang) {
  ASSERT_NE(ImageCreate(1, 200, 20, 32), 0);
  ASSERT_NE(DrawingStart(ImageDrawTarget(1)), 0);
  PixelGdiContext* c = Current();
  DrawingContext* common = &c->pixels.common;
  EXPECT_EQ(c->text_overhang, 0);  // the system font is upright
  HFONT italic = CreateFontW(-40, 0, 0, 0, FW_NORMAL, TRUE, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
  common->font(common, reinterpret_cast<intptr_t>(italic));
  // Measured from the rendered "H": where its slant ends against its advance.
  EXPECT_NE(c->text_overhang, 0);
  // The overhang may have either sign but stays smaller than the font's character height of 40.
  EXPECT_GT(c->text_overhang, -40);
  EXPECT_LT(c->text_overhang, 40);
  SIZE extent = {};
  // GDI's extent is the sum of the advances and leaves out the slant. The slot has to add the
  // overhang, and the end position DrawTextAt returns has to include it too.
  GetTextExtentPoint32W(c->text_dc, L"Hf", 2, &extent);
  EXPECT_EQ(common->text_width(common, u"Hf"), extent.cx + c->text_overhang);
  EXPECT_EQ(common->text_height(common, u"Hf"), extent.cy);
  EXPECT_EQ(DrawTextAt(3, 0, u"Hf", 0xFFFFFFFF), 3 + extent.cx + c->text_overhang);
  DrawingStop();
  DeleteObject(italic);
  ImageFree(1);
}

// --- text ------------------------------------------------------------------------

// Brightness of the system font's rendering of text at column x, white on
// black, in a top-down 24-bit buffer of width columns: the glyph coverage.
std::vector<std::vector<int>> Coverage(const wchar_t* text, int32_t x, int32_t width, int32_t rows) {
  // Renders with plain GDI in a device context of its own, so the reference does not pass through
  // the backend under test.
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info = {};
  // The negative height makes the section top-down, so row y starts at y * pitch with no flip.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -rows, 1, 24, BI_RGB};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  // The same font the backend selects at start. The tests that compare coverage must therefore not
  // set another one.
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, 0);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  TextOutW(dc, x, 0, text, static_cast<int>(wcslen(text)));
  GdiFlush();
  std::vector<std::vector<int>> coverage(static_cast<size_t>(rows), std::vector<int>(static_cast<size_t>(width)));
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = static_cast<uint8_t*>(bits) + y * ImageDibPitch(width, 24);
    for (int32_t column = 0; column < width; ++column) {
      // The mean of the three channels reaches 255 only if all of them do, so a pixel with
      // coloured edge smoothing never counts as fully covered.
      coverage[y][column] = (row[column * 3] + row[column * 3 + 1] + row[column * 3 + 2]) / 3;
    }
  }
  // The old objects go back before the deletes, because a bitmap that is still selected can't be
  // deleted.
  SelectObject(dc, old_font);
  SelectObject(dc, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return coverage;
}

// Draws the same text in four modes and checks it against the coverage from plain GDI. Outside the
// text cell the new image must still be opaque black.
TEST(PixelGdiText, BlendsGlyphsThroughTheMode) {
  const int32_t width = 120, height = 40, tx = 7, ty = 5;
  // In the copy cases the colours carry alpha 7 and 9, yet the expected pixels keep 0xFF: copying
  // without all channels leaves the target's alpha as it was.
  struct Case {
    const char* name;
    int32_t mode;
    uint32_t back, front;
    uint32_t full, none_in_cell;  // expected at full and at zero coverage inside the cell
  } cases[] = {
      // Blend: red at 128 over opaque black; the background is transparent.
      {"blend", kPixelModeBlend | kPixelModeTransparent, 0xFFFFFFFF, ColorRGBA(255, 0, 0, 128), 0xFF000080, 0xFF000000},
      // Alpha only: glyphs clear the alpha, colours stay.
      {"alpha only", kPixelModeAlphaOnly | kPixelModeTransparent, 0xFFFFFFFF, ColorRGBA(255, 255, 255, 0), 0x00000000,
       0xFF000000},
      // Copy with an opaque background: white behind blue glyphs.
      {"copy", 0, ColorRGBA(255, 255, 255, 7), ColorRGBA(0, 0, 255, 9), 0xFFFF0000, 0xFFFFFFFF},
      // Copy with a transparent background: only the glyphs change.
      {"copy transparent", kPixelModeTransparent, ColorRGBA(255, 255, 255, 7), ColorRGBA(0, 0, 255, 9), 0xFFFF0000,
       0xFF000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(ImageCreate(1, width, height, 32), 0);
    ASSERT_NE(DrawingStart(ImageDrawTarget(1)), 0);
    DrawingSetMode(c.mode);
    DrawingSetBackColor(c.back);
    const char16_t* text = u"HxH";
    DrawingContext* context = DrawingCurrent();
    int32_t text_width = context->text_width(context, text);
    int32_t text_height = context->text_height(context, text);
    ASSERT_GT(text_width, 0);
    ASSERT_GT(text_height, 0);
    EXPECT_EQ(DrawTextAt(tx, ty, text, c.front), tx + text_width);
    DrawingStop();
    // Rendered at the same column tx, not at 0, so coverage is indexed by the image's x directly
    // while its rows count from ty.
    auto coverage = Coverage(L"HxH", tx, width, text_height);
    int full = 0, wrong = 0;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        bool in_cell = x >= tx && x < tx + text_width && y >= ty && y < ty + text_height;
        int cover = in_cell ? coverage[y - ty][x] : 0;
        uint32_t pixel = Pixel(1, x, y);
        // Only the two ends are pinned down. For partial coverage the pixel is compared with
        // itself, so the exact rounding of glyph edges is left open.
        uint32_t expected = !in_cell ? 0xFF000000 : cover == 255 ? c.full : cover == 0 ? c.none_in_cell : pixel;
        full += cover == 255;
        if (pixel != expected && ++wrong <= 5) {
          ADD_FAILURE() << x << "," << y << " coverage " << cover << ": " << std::hex << pixel << " not " << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    // Makes sure that enough fully covered pixels were compared; with no glyph at all the check
    // above would say little.
    EXPECT_GT(full, 10);
  }
  ImageFree(1);
}

TEST(PixelGdiText, MeasuresNothingForEmptyTextAndClipsAtTheEdges) {
  // A small 24-bit image, 30 x 12, so that the text is cut at several edges.
  ASSERT_NE(ImageCreate(1, 30, 12, 24), 0);
  ASSERT_NE(DrawingStart(ImageDrawTarget(1)), 0);
  DrawingContext* c = DrawingCurrent();
  // Empty and null text draw nothing and return the starting x, here 3.
  EXPECT_EQ(DrawTextAt(3, 4, u"", 0xFFFFFF), 3);
  EXPECT_EQ(DrawTextAt(3, 4, nullptr, 0xFFFFFF), 3);
  EXPECT_EQ(c->text_width(c, u""), 0);
  EXPECT_EQ(c->text_height(c, nullptr), 0);
  int32_t width = c->text_width(c, u"WWWW");
  // Partly or wholly outside: only what lies inside is drawn, the result still advances.
  struct At {
    int32_t x, y;
  } places[] = {{-10, -6}, {20, 8}, {-1000, 0}, {1000, 0}, {0, 1000}, {0, -1000}, {INT32_MAX - 5, 0}};
  for (const At& at : places) {
    // Added in 64 bits, because INT32_MAX - 5 plus the width overflows int32_t. In that case the
    // result must stop at INT32_MAX instead of wrapping.
    int64_t end = static_cast<int64_t>(at.x) + width;
    EXPECT_EQ(DrawTextAt(at.x, at.y, u"WWWW", 0xFFFFFF), end > INT32_MAX ? INT32_MAX : end);
  }
  DrawingStop();
  int lit = 0;
  for (int32_t y = 0; y < 12; ++y) {
    for (int32_t x = 0; x < 30; ++x) lit += Pixel(1, x, y) != 0xFF000000;
  }
  // The two partly visible places must have left some pixels. The far ones only have to return the
  // right position without touching memory outside the image.
  EXPECT_GT(lit, 0);
  ImageFree(1);
}

TEST(PixelGdiText, RotatedTextRunsUpwardFromItsPoint) {
  ASSERT_NE(ImageCreate(1, 100, 100, 32), 0);
  ASSERT_NE(DrawingStart(ImageDrawTarget(1)), 0);
  DrawingSetMode(kPixelModeTransparent);
  DrawingContext* c = DrawingCurrent();
  // The colour slot is called directly here, so last_front_color is set by hand to keep both on
  // the same colour.
  c->front_color(c, 0xFFFFFFFF);
  c->last_front_color = 0xFFFFFFFF;
  c->rotated_text(c, 30, 80, u"HHHHH", 90.0f);
  // Empty and null text must add nothing; any stray pixels would enter the bounding box measured
  // below.
  c->rotated_text(c, 30, 80, u"", 90.0f);
  c->rotated_text(c, 30, 80, nullptr, 45.0f);
  DrawingStop();
  // Starts as an inverted box: if nothing was drawn, max_x stays at -1 and the assertion after the
  // loops catches it.
  int min_x = 100, max_x = -1, min_y = 100, max_y = -1;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      if (Pixel(1, x, y) == 0xFF000000) continue;
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
  }
  ASSERT_GE(max_x, 0) << "nothing drawn";
  EXPECT_GT(max_y - min_y, max_x - min_x);  // taller than wide
  EXPECT_LE(max_y, 81);                     // above the reference point
  EXPECT_GE(min_x, 29);                     // to its right
  ImageFree(1);
}

// What turning "H" by an angle left behind in one backend.
struct Turned {
  bool drawn;       // some pixel of the image changed
  bool cached;      // the backend holds a rotated font
  float angle;      // its angle
  LONG escapement;  // its escapement, tenths of a degree
};

// Draws "H" white on a fresh black image 1, turned by angle with font, through
// the pixel-GDI backend or the GDI backend (on a memory device context holding
// the image); reads the rotated-font cache before stopping.
Turned Turn(bool pixel_gdi, HFONT font, float angle) {
  // Everything starts as false or zero, which is also the expected result for a rejected angle.
  Turned turned = {};
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and don't compile
  // in a function that returns one.
  EXPECT_NE(ImageCreate(1, 64, 64, 32), 0);
  HDC memory = nullptr;
  HGDIOBJ previous = nullptr;
  DrawingContext* c = nullptr;
  // Point at the cache fields of whichever context is in use, so that the drawing and checking
  // below are the same for both backends.
  HFONT* rotated_font = nullptr;
  float* rotated_angle = nullptr;
  uint32_t white = 0xFFFFFFFF;
  if (pixel_gdi) {
    auto* p = reinterpret_cast<PixelGdiContext*>(ImageDrawTarget(1));
    c = &p->pixels.common;
    rotated_font = &p->rotated_font;
    rotated_angle = &p->rotated_font_angle;
  } else {
    memory = CreateCompatibleDC(nullptr);
    previous = SelectObject(memory, ImageHandle(1));
    // Unlike ImageDrawTarget, this context comes without a target, so kind, device context, size
    // and depth must be filled in before DrawingStart.
    GdiDrawingContext* g = GdiBackendPrepare();
    g->target_kind = kGdiTargetSurface;
    g->device_context = memory;
    c = &g->common;
    c->width = c->height = 64;
    c->depth = 32;
    rotated_font = &g->rotated_font;
    rotated_angle = &g->rotated_font_angle;
    // A GDI colour has a zero top byte. 0xFFFFFFFF would be CLR_INVALID, not white.
    white = RGB(255, 255, 255);
  }
  EXPECT_NE(DrawingStart(c), 0);
  DrawingSetMode(kPixelModeTransparent);
  c->front_color(c, white);
  c->last_front_color = white;
  c->font(c, reinterpret_cast<intptr_t>(font));
  c->rotated_text(c, 32, 32, u"H", angle);
  GdiFlush();
  turned.cached = *rotated_font != nullptr;
  if (turned.cached) {
    turned.angle = *rotated_angle;
    // For a font handle GetObjectW fills a LOGFONTW, which shows the escapement the backend really
    // asked GDI for.
    LOGFONTW description = {};
    GetObjectW(*rotated_font, sizeof description, &description);
    turned.escapement = description.lfEscapement;
  }
  DrawingStop();
  if (memory) {
    // The image must be out of the memory device context before that is deleted and the image is
    // freed.
    SelectObject(memory, previous);
    DeleteDC(memory);
  }
  for (int32_t y = 0; y < 64 && !turned.drawn; ++y) {
    // Alpha is masked off, since plain GDI text doesn't maintain that byte. Only a change of
    // colour counts as drawn.
    for (int32_t x = 0; x < 64; ++x) turned.drawn |= (Pixel(1, x, y) & 0xFFFFFF) != 0;
  }
  ImageFree(1);
  return turned;
}

TEST(GdiTextRotatedFont, BothBackendsRejectNonFiniteAnglesAndReduceTheRest) {
  HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
  ASSERT_NE(font, nullptr);
  const float infinity = std::numeric_limits<float>::infinity();
  // Angles are reduced by whole turns with their sign kept: -370.25 becomes -10.25 and -102.5
  // tenths, cut to -102. For 0.7f the product with 10 must not be rounded to float, as that would
  // give 7 instead of 6.
  struct Case {
    float angle;
    bool drawn;
    float reduced;
    LONG escapement;
  } cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), false, 0, 0},
      {infinity, false, 0, 0},
      {-infinity, false, 0, 0},
      {360.0f, true, 0.0f, 0},
      {-1.0f, true, -1.0f, -10},
      {720.5f, true, 0.5f, 5},
      {-370.25f, true, -10.25f, -102},  // the sign stays, tenths truncate towards 0
      {0.7f, true, 0.7f, 6},            // 0.7f lies below 0.7: tenths of the exact value
  };
  for (bool pixel_gdi : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pixel_gdi ? "pixel GDI" : "GDI") + " at " + std::to_string(c.angle));
      Turned turned = Turn(pixel_gdi, font, c.angle);
      EXPECT_EQ(turned.drawn, c.drawn);
      EXPECT_EQ(turned.cached, c.drawn);
      // A rejected angle leaves no cached font, so there is no angle or escapement to compare.
      if (!c.drawn) continue;
      // Exact comparison is right here: taking whole turns off these values, such as 720.5 - 720,
      // loses nothing in a float.
      EXPECT_EQ(turned.angle, c.reduced);
      EXPECT_EQ(turned.escapement, c.escapement);
    }
  }
  DeleteObject(font);
}

// --- images into images ------------------------------------------------------------

// Image n with w x h pixels (x, y) -> Color(x, y).
uint32_t Color(int32_t x, int32_t y) { return ColorRGBA(10 + 20 * x, 100 + 30 * y, 7 * x + 3 * y, 16 + x + y); }

void MakePattern(intptr_t image, int32_t width, int32_t height, int32_t depth) {
  // A failing ASSERT leaves only this helper, not the test that called it.
  ASSERT_NE(ImageCreate(image, width, height, depth), 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) SetPixel32(image, x, y, Color(x, y));
  }
}

// Draws into 8 x 8 image 1 (filled with fill) and checks every pixel against
// expected(x, y), which returns fill where nothing is drawn.
template <typename Draw, typename Expected>
void CheckDrawing(int32_t depth, int32_t mode, uint32_t fill, Draw draw, Expected expected) {
  // Makes image 1 anew on each call, so results don't carry over. It is not freed here; that is
  // left to the caller or to the next ImageCreate.
  ASSERT_NE(ImageCreate(1, 8, 8, depth), 0);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) SetPixel32(1, x, y, fill);
  }
  ASSERT_NE(DrawingStart(ImageDrawTarget(1)), 0);
  DrawingSetMode(mode);
  // Runs with the drawing started and the mode set, so draw may use the entry functions or the
  // slots of the context it gets.
  draw(DrawingCurrent());
  DrawingStop();
  int wrong = 0;
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      uint32_t want = expected(x, y);
      // Pixel reports alpha 255 for 24-bit images, so expected values may carry any alpha there.
      if (depth == 24) want |= 0xFF000000;
      if (Pixel(1, x, y) != want && ++wrong <= 5) {
        ADD_FAILURE() << x << "," << y << ": " << std::hex << Pixel(1, x, y) << " not " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PixelGdiImage, CopiesSectionsThroughTheModeWithClipping) {
  const uint32_t fill = 0x11223344;
  struct Case {
    const char* name;
    // The positions cut the 3 x 4 source at different edges: (-1, -1) loses its first row and
    // column, while (6, 5) keeps 2 columns and 3 rows.
    int32_t source_depth, target_depth, mode, x, y;
  } cases[] = {
      {"24 into 32, copy keeps alpha", 24, 32, 0, 2, 3},
      {"32 into 32, copy keeps alpha", 32, 32, 0, -1, -1},
      {"32 into 32, all channels", 32, 32, kPixelModeAllChannels, 6, 5},
      {"32 into 24", 32, 24, 0, 1, 6},
      {"24 into 24, XOR", 24, 24, kPixelModeXor, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakePattern(2, 3, 4, c.source_depth);
    CheckDrawing(
        c.target_depth, c.mode, fill,
        [&](DrawingContext*) { DrawImageOpaque(reinterpret_cast<intptr_t>(ImageHandle(2)), c.x, c.y); },
        [&](int32_t x, int32_t y) {
          // Maps the target pixel back to the source. With the image at (-1, -1), target (0, 0)
          // shows source (1, 1).
          int32_t sx = x - c.x, sy = y - c.y;
          uint32_t base = c.target_depth == 24 ? fill | 0xFF000000 : fill;
          if (sx < 0 || sy < 0 || sx >= 3 || sy >= 4) return base;
          uint32_t source = Color(sx, sy);
          // XOR changes the colour channels only; the alpha of the target remains.
          if (c.mode == kPixelModeXor) return base ^ (source & 0xFFFFFF);
          if (c.mode == kPixelModeAllChannels) return source;
          return (source & 0xFFFFFF) | (base & 0xFF000000);
        });
  }
  ImageFree(2);
  ImageFree(1);
}

TEST(PixelGdiImage, ScalesConvertsBitmapsAndIcons) {
  const uint32_t fill = 0xFF000000;
  MakePattern(2, 2, 1, 24);
  // Scaled to 4 x 2: each source pixel covers a 2 x 2 block.
  CheckDrawing(
      32, 0, fill,
      [](DrawingContext* c) { c->scaled_image(c, reinterpret_cast<intptr_t>(ImageHandle(2)), 1, 1, 4, 2); },
      [&](int32_t x, int32_t y) {
        if (x < 1 || x >= 5 || y < 1 || y >= 3) return fill;
        return (Color((x - 1) / 2, 0) & 0xFFFFFF) | fill;
      });

  // A device-dependent bitmap.
  std::vector<uint32_t> ddb_pixels = {0x00102030, 0x00405060, 0x00708090, 0x00A0B0C0};  // 0xAARRGGBB
  HBITMAP ddb = CreateBitmap(2, 2, 1, 32, ddb_pixels.data());
  CheckDrawing(
      32, 0, fill, [&](DrawingContext*) { DrawImageOpaque(reinterpret_cast<intptr_t>(ddb), 3, 4); },
      [&](int32_t x, int32_t y) {
        if (x < 3 || x >= 5 || y < 4 || y >= 6) return fill;
        uint32_t v = ddb_pixels[(y - 4) * 2 + (x - 3)];
        // The bitmap value has red in bits 16 to 23 and the colour value has it lowest, so red and
        // blue change places: 0x00102030 is expected as 0xFF302010.
        return 0xFF000000 | (v >> 16 & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16;
      });
  DeleteObject(ddb);

  // An icon: pixels under a set mask bit are left alone.
  std::vector<uint32_t> colour = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  HBITMAP colour_bitmap = CreateBitmap(2, 2, 1, 32, colour.data());
  // Monochrome rows are padded to 16 bits, and the leftmost pixel is the top bit of the first
  // byte. Little-endian, 0x40 is stored as 40 00 and marks the second pixel.
  const uint16_t mask_rows[2] = {0x40, 0x80};  // row 0: second pixel transparent; row 1: first
  HBITMAP mask = CreateBitmap(2, 2, 1, 1, mask_rows);
  // CreateIconIndirect copies both bitmaps, so they still belong to the test and are deleted below
  // along with the icon.
  ICONINFO info = {TRUE, 0, 0, mask, colour_bitmap};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  CheckDrawing(
      32, 0, 0x11223344, [&](DrawingContext*) { DrawImageOpaque(reinterpret_cast<intptr_t>(icon), 0, 0); },
      [&](int32_t x, int32_t y) -> uint32_t {
        if (x == 0 && y == 0) return 0x110000FF;  // red, alpha kept
        if (x == 1 && y == 1) return 0x11FFFFFF;
        return 0x11223344;
      });
  DestroyIcon(icon);
  DeleteObject(colour_bitmap);
  DeleteObject(mask);

  // Handles that are no image draw nothing.
  CheckDrawing(
      32, 0, fill,
      [](DrawingContext* c) {
        DrawImageOpaque(0, 0, 0);
        DrawImageOpaque(12345, 0, 0);
        c->scaled_image(c, reinterpret_cast<intptr_t>(ImageHandle(2)), 0, 0, -3, 2);
      },
      [&](int32_t, int32_t) { return fill; });
  ImageFree(2);
}

TEST(PixelGdiImage, DrawsTheTargetIntoItself) {
  CheckDrawing(
      32, kPixelModeAllChannels, 0,
      [](DrawingContext*) {
        // The pattern is written inside the drawing because CheckDrawing fills the image with one
        // colour, which could not show an overlapping copy going wrong.
        for (int32_t y = 0; y < 8; ++y) {
          for (int32_t x = 0; x < 8; ++x) SetPixel32(1, x, y, Color(x, y));
        }
        // Source and target overlap. Pixel (4, 2) must get the old (2, 1), which itself is
        // replaced by Color(0, 0); copying in place from the top left would pick up the new value.
        DrawImageOpaque(reinterpret_cast<intptr_t>(ImageHandle(1)), 2, 1);
      },
      [](int32_t x, int32_t y) { return x >= 2 && y >= 1 ? Color(x - 2, y - 1) : Color(x, y); });
}

// --- alpha images --------------------------------------------------------------------

TEST(PixelGdiAlphaImage, BlendsWithAlphaAndFallsBackWithoutAlphaBlend) {
  // Source pixels (200, 100, 50) at alpha 128 and 0, over opaque black.
  ASSERT_NE(ImageCreate(2, 2, 1, 32), 0);
  SetPixel32(2, 0, 0, ColorRGBA(200, 100, 50, 128));
  SetPixel32(2, 1, 0, ColorRGBA(200, 100, 50, 0));
  intptr_t source = reinterpret_cast<intptr_t>(ImageHandle(2));
  const uint32_t black = 0xFF000000;
  // Builds the expected picture: first at (3, 2), second at (4, 2), black elsewhere. The inner
  // lambda captures by value because it outlives this call and its parameters.
  auto only = [&](uint32_t first, uint32_t second) {
    return [=](int32_t x, int32_t y) { return y == 2 && x == 3 ? first : y == 2 && x == 4 ? second : black; };
  };
  // (200 x 128 x 255) / (127 x 255 + 128 x 255) per channel; alpha stays 255.
  CheckDrawing(
      32, 0, black, [&](DrawingContext*) { DrawImageAlpha(source, 3, 2); }, only(ColorRGBA(100, 50, 25, 255), black));
  // Half opacity: alpha 64.
  CheckDrawing(
      32, 0, black, [&](DrawingContext* c) { c->alpha_image(c, source, 3, 2, 128); },
      only(ColorRGBA(50, 25, 12, 255), black));
  // Opacity 0 leaves the target untouched, even under the half-opaque pixel.
  CheckDrawing(
      32, 0, black, [&](DrawingContext* c) { c->alpha_image(c, source, 3, 2, 0); }, only(black, black));
  // Over a transparent pixel the colour is the source's own.
  CheckDrawing(
      32, 0, 0, [&](DrawingContext*) { DrawImageAlpha(source, 3, 2); },
      [&](int32_t x, int32_t y) { return y == 2 && x == 3 ? ColorRGBA(200, 100, 50, 128) : 0u; });

  // A 24-bit image has no alpha: a copy at full opacity, a constant blend below.
  MakePattern(3, 2, 1, 24);
  intptr_t opaque = reinterpret_cast<intptr_t>(ImageHandle(3));
  CheckDrawing(
      32, 0, black, [&](DrawingContext*) { DrawImageAlpha(opaque, 3, 2); },
      only(Color(0, 0) | black, Color(1, 0) | black));
  // 51 of 255 is one fifth: Color(0, 0) = (10, 100, 0) gives (2, 20, 0), and Color(1, 0) = (30,
  // 100, 7) gives (6, 20, 1), with 1.4 cut to 1.
  CheckDrawing(
      32, 0, black, [&](DrawingContext* c) { c->alpha_image(c, opaque, 3, 2, 51); },
      only(ColorRGBA(2, 20, 0, 255), ColorRGBA(6, 20, 1, 255)));

  // Without AlphaBlend the 32-bit image is copied: colours in, alpha kept.
  AlphaImageEnd();
  // Source alpha is not consulted in this copy, so the second pixel appears in full colour
  // although its alpha is 0.
  CheckDrawing(
      32, 0, black, [&](DrawingContext*) { DrawImageAlpha(source, 3, 2); },
      only(ColorRGBA(200, 100, 50, 255), ColorRGBA(200, 100, 50, 255)));
  // Switches AlphaBlend back on for the tests that follow, since the environment initialises it
  // only once.
  AlphaImageInit();
  ImageFree(2);
  ImageFree(3);
}

// --- grab --------------------------------------------------------------------------

TEST(PixelGdiGrab, CopiesTheOverlapIntoANewImage) {
  for (int32_t depth : {32, 24}) {
    SCOPED_TRACE(depth);
    MakePattern(1, 10, 10, depth);
    ASSERT_NE(DrawingStart(ImageDrawTarget(1)), 0);
    DrawingContext* c = DrawingCurrent();
    // Asks for columns 7 to 11 and rows -2 to 1 of a 10 x 10 image. Only 3 columns and 2 rows
    // exist, and they land at rows 2 and 3 of the 5 x 4 result.
    intptr_t grabbed = c->grab_image(c, 9, 7, -2, 5, 4);
    // With -1 the grab makes an image of its own and returns that image's number, not a bitmap
    // handle as for image 9. The test must free it.
    intptr_t dynamic = c->grab_image(c, -1, 0, 0, 2, 2);
    // A width of 0 or 40000 is refused with 0, and image 8 must not come into being.
    EXPECT_EQ(c->grab_image(c, 8, 0, 0, 0, 5), 0);
    EXPECT_EQ(c->grab_image(c, 8, 0, 0, 40000, 5), 0);
    DrawingStop();
    EXPECT_EQ(grabbed, reinterpret_cast<intptr_t>(ImageHandle(9)));
    ASSERT_NE(ImageRecordOf(9), nullptr);
    EXPECT_EQ(ImageRecordOf(9)->width, 5);
    EXPECT_EQ(ImageRecordOf(9)->height, 4);
    EXPECT_EQ(ImageRecordOf(9)->depth, depth);
    EXPECT_EQ(ImageHandle(8), nullptr);
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 5; ++x) {
        int32_t sx = 7 + x, sy = y - 2;
        // Parts of the grabbed area outside the source stay 0, transparent black in 32 bits.
        uint32_t want = sx < 10 && sy >= 0 ? Color(sx, sy) : 0;
        if (depth == 24) want |= 0xFF000000;
        EXPECT_EQ(Pixel(9, x, y), want) << x << "," << y;
      }
    }
    // The number of such an image is the address of its record, so looking it up returns the same
    // value.
    EXPECT_EQ(reinterpret_cast<intptr_t>(ImageRecordOf(dynamic)), dynamic);
    EXPECT_EQ(Pixel(dynamic, 1, 1), depth == 24 ? Color(1, 1) | 0xFF000000 : Color(1, 1));
    ImageFree(dynamic);
  }
  ImageFree(9);
  ImageFree(1);
}

// --- entry operations on image targets ----------------------------------------------

TEST(PixelGdiEntries, ShapesAndPlotsGoThroughTheModeAndStayInside) {
  const uint32_t black = 0xFF000000;
  // Red at alpha 128 blended over opaque black.
  const uint32_t blended = 0xFF000080;
  CheckDrawing(
      32, kPixelModeBlend, black,
      [](DrawingContext*) {
        DrawPlot(3, 2, ColorRGBA(255, 0, 0, 128));
        // Outside: (8, 1) would be (0, 0) in the memory of 8-pixel rows.
        for (auto [x, y] : {std::pair{8, 1}, {-1, 3}, {0, 8}, {0, -1}, {INT32_MAX, 0}})
          DrawPlot(x, y, ColorRGBA(255, 0, 0, 128));
      },
      [&](int32_t x, int32_t y) { return x == 3 && y == 2 ? blended : black; });
  CheckDrawing(
      32, 0, black,
      [](DrawingContext*) {
        // The plot without a colour argument below takes this front colour.
        DrawingSetFrontColor(ColorRGBA(0, 255, 0, 255));
        DrawPlot(0, 0);
        // With both radii 1 the ellipse is a filled plus sign of five pixels, those at most one
        // step from (5, 5).
        DrawEllipse(5, 5, 1, 1, ColorRGBA(0, 0, 255, 255));
        // Corner radii of 0 give a plain filled box, columns 0 to 2 and rows 6 to 7.
        DrawRoundedBox(0, 6, 3, 2, 0, 0, ColorRGBA(255, 255, 255, 255));
        DrawCircle(5, 1, 1, ColorRGBA(255, 0, 0, 255));  // no circle slot here: nothing
      },
      [&](int32_t x, int32_t y) -> uint32_t {
        if (x == 0 && y == 0) return 0xFF00FF00;
        if (std::abs(x - 5) + std::abs(y - 5) <= 1) return 0xFFFF0000;
        if (x < 3 && y >= 6) return 0xFFFFFFFF;
        return black;
      });
}

TEST(PixelGdiEntries, PointReadsThePixelAsTheModeDoes) {
  ASSERT_NE(ImageCreate(1, 8, 8, 32), 0);
  SetPixel32(1, 3, 2, ColorRGBA(10, 20, 30, 40));
  ASSERT_NE(DrawingStart(ImageDrawTarget(1)), 0);
  // In copy mode the alpha of 40 is left out of the result; only a mode that works with alpha
  // reports it.
  EXPECT_EQ(DrawPoint(3, 2), ColorRGB(10, 20, 30));
  DrawingSetMode(kPixelModeBlend);  // reads alpha
  EXPECT_EQ(DrawPoint(3, 2), ColorRGBA(10, 20, 30, 40));
  // Points outside the image read as 0. Column 8 must not run on into a neighbouring row.
  for (auto [x, y] : {std::pair{8, 1}, {-1, 3}, {0, 8}, {0, -1}}) EXPECT_EQ(DrawPoint(x, y), 0u) << x << "," << y;
  DrawingStop();
  ImageFree(1);
}

TEST(PixelGdiEntries, BufferIsTheImagesSection) {
  for (int32_t depth : {32, 24}) {
    SCOPED_TRACE(depth);
    ASSERT_NE(ImageCreate(1, 5, 3, depth), 0);
    int32_t pitch = 0;
    // Taken before the start, so the comparison shows that drawing uses the image's own memory and
    // not a copy of it.
    uint8_t* bits = ImageDibBits(1, &pitch);
    ASSERT_NE(DrawingStart(ImageDrawTarget(1)), 0);
    EXPECT_EQ(DrawingBufferAddress(), bits);
    EXPECT_EQ(DrawingBufferPitch(), pitch);
    // The format must carry the bottom-up flag, because the first row in memory is the lowest row
    // of the image.
    EXPECT_EQ(DrawingBufferFormat(), (depth == 32 ? kPixelFormat32 : kPixelFormat24) | kPixelFormatBottomUp);
    DrawingStop();
  }
  ImageFree(1);
}

TEST(PixelGdiEntries, TextImagesAndGrabs) {
  const uint32_t black = 0xFF000000;
  MakePattern(2, 2, 1, 24);
  intptr_t pattern = reinterpret_cast<intptr_t>(ImageHandle(2));
  CheckDrawing(
      32, 0, black, [&](DrawingContext*) { DrawImageScaled(pattern, 2, 3, 4, 2); },
      [&](int32_t x, int32_t y) {
        if (x < 2 || x >= 6 || y < 3 || y >= 5) return black;
        return (Color((x - 2) / 2, 0) & 0xFFFFFF) | black;
      });
  // Through this entry a size of 0 x 0 means the image's own size, so the 2 x 1 pattern appears
  // unscaled.
  CheckDrawing(
      32, 0, black, [&](DrawingContext*) { DrawImageScaled(pattern, 2, 3, 0, 0); },
      [&](int32_t x, int32_t y) { return y == 3 && (x == 2 || x == 3) ? (Color(x - 2, 0) | black) : black; });

  ASSERT_NE(ImageCreate(1, 100, 60, 32), 0);
  ASSERT_NE(DrawingStart(ImageDrawTarget(1)), 0);
  HFONT font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
  DrawSetFont(reinterpret_cast<intptr_t>(font));
  PixelGdiContext* c = Current();
  EXPECT_EQ(c->current_font, font);
  SIZE extent = {};
  GetTextExtentPoint32W(c->text_dc, L"Hg", 2, &extent);
  EXPECT_EQ(DrawTextWidth(u"Hg"), extent.cx + c->text_overhang);
  EXPECT_EQ(DrawTextHeight(u"Hg"), extent.cy);
  DrawingSetMode(kPixelModeTransparent);
  DrawRotatedText(10, 50, u"H", 90.0f, ColorRGBA(0, 0, 255, 255));
  // Grabbed while the drawing is still running, so the text just drawn must already be in the
  // copy.
  intptr_t grabbed = DrawGrabImage(-1, 0, 0, 100, 60);
  DrawingStop();
  DeleteObject(font);
  // Drawn in the colour given, shaded only by coverage.
  int full = 0, other = 0;
  for (int32_t y = 0; y < 60; ++y) {
    for (int32_t x = 0; x < 100; ++x) {
      uint32_t p = Pixel(1, x, y);
      full += p == 0xFFFF0000;
      // Blue over black can only change the blue byte, even at half-covered edges. Any red or
      // green would mean that the text was drawn in a wrong colour.
      other += (p & 0x0000FFFF) != 0;
    }
  }
  EXPECT_GT(full, 5);
  EXPECT_EQ(other, 0);
  ASSERT_NE(ImageRecordOf(grabbed), nullptr);
  int differ = 0;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 100; ++x) differ += Pixel(grabbed, x, y) != Pixel(1, x, y);
  // The grab covers the whole image, so it must match in all channels, alpha included.
  EXPECT_EQ(differ, 0);
  ImageFree(grabbed);
  ImageFree(2);
  ImageFree(1);
}

}  // namespace
