// Sprites on a desktop of 16 bits per pixel (run by depth16.sh on its own
// Xvfb): 16-bit A1R5G5B5 textures, colour keys on 15-bit texels.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "screen_fixture.h"

namespace {

using screen_test::AsGdi;
using screen_test::ReadTexels;

// Checks that on a 16-bit desktop the screen's back buffer is R5G6B5 while sprites get A1R5G5B5
// textures, so their drawing contexts report pixel_format 4 and 2. SetUp opens a screen for each
// test, and a fatal assertion there keeps the test body from running at another depth. The sprite
// tests then draw or load pixels and compare raw texels, where bit 15 is the alpha bit.
class Depth16Test : public screen_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(ScreenStateGet()->depth, 16) << "run on a 16-bit desktop";
  }
};

TEST_F(Depth16Test, ScreenFormatAndDrawTarget) {
  ScreenState* s = ScreenStateGet();
  EXPECT_EQ(s->presentation.BackBufferFormat, D3DFMT_R5G6B5);
  EXPECT_EQ(s->pixel_format, 4);
  GdiDrawingContext* c = AsGdi(ScreenDrawTarget());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pixel_format, 4);
  EXPECT_EQ(c->common.depth, 16);
  ASSERT_NE(DrawingStart(&c->common), 0);
  DrawingStop();
}

TEST_F(Depth16Test, SpritesGet16BitTexturesKeyedOn15Bits) {
  struct Case {
    uint32_t mode;
    uint32_t fresh, white, black;
  };
  // The pairs differ in the alpha bit of black: mode 4 expects 0x0000, mode 12 expects 0x8000.
  // White is 0xFFFF in both.
  const Case cases[] = {{4, 0x0000, 0xFFFF, 0x0000}, {12, 0x8000, 0xFFFF, 0x8000}};
  for (const Case& c : cases) {
    ASSERT_NE(SpriteCreate(1, 20, 10, c.mode), 0);
    SpriteRecord* sprite = SpriteGet(1);
    EXPECT_EQ(sprite->depth, 16);
    EXPECT_EQ(sprite->texture->type, kTextureType16);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(sprite->texture->level_surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A1R5G5B5);
    std::vector<uint32_t> texels = ReadTexels(sprite->texture);
    // 200 is 20 x 10, so no texel may differ from the fresh value.
    EXPECT_EQ(std::count(texels.begin(), texels.end(), c.fresh), 200) << c.mode;

    GdiDrawingContext* context = AsGdi(SpriteDrawTarget(1));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->pixel_format, 2);
    EXPECT_EQ(context->common.depth, 16);
    // 20 texels of 2 bytes need at least 40 bytes a row; padding may add more.
    EXPECT_GE(context->locked_pitch, 40);
    ASSERT_NE(DrawingStart(&context->common), 0);
    DrawBox(0, 0, 10, 10, 0xFFFFFF);
    DrawingStop();
    texels = ReadTexels(sprite->texture);
    EXPECT_EQ(texels[0], c.white) << c.mode;
    EXPECT_EQ(texels[9 * 20 + 9], c.white) << c.mode;
    // Column 10 must stay black because the box's right edge is exclusive.
    EXPECT_EQ(texels[10], c.black) << c.mode;
    EXPECT_EQ(texels[9 * 20 + 19], c.black) << c.mode;
  }
}

TEST_F(Depth16Test, LoadedPicturesBecome15BitTexels) {
  // B, G, R, A bytes of four pixels.
  std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                              0,   0,   0, 2, 0, 0, 0, 2, 0, 0, 0,  1, 0, 24, 0};
  bmp.resize(54, 0);
  // Bottom row first: black, white; then the top row: red, green.
  const uint8_t rows[] = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
  // Two pixels take 6 bytes, padded to 8 as BMP rows need.
  bmp.insert(bmp.end(), rows, rows + sizeof rows);
  ASSERT_NE(SpriteFromMemory(2, bmp.data(), static_cast<int32_t>(bmp.size()), 12), 0);
  // Red is 0x8000 + 0x7C00 and green 0x8000 + 0x03E0; black is expected with its alpha bit clear.
  EXPECT_EQ(ReadTexels(SpriteGet(2)->texture), (std::vector<uint32_t>{0xFC00, 0x83E0, 0x0000, 0xFFFF}));
}

}  // namespace
