// Quad geometry of the Sprite3D: corners, rotation about the centre,
// placement and transparency.
#include "screen/sprite3d_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

const double kPi = std::acos(-1.0);

struct Corner {
  float x, y, u, v;
};

TEST(Sprite3DGeometry, VertexLayoutIsTheFlexibleFormat0x144) {
  EXPECT_EQ(sizeof(Sprite3DVertex), 28u);
  EXPECT_EQ(offsetof(Sprite3DVertex, z), 8u);
  EXPECT_EQ(offsetof(Sprite3DVertex, rhw), 12u);
  EXPECT_EQ(offsetof(Sprite3DVertex, diffuse), 16u);
  EXPECT_EQ(offsetof(Sprite3DVertex, u), 20u);
  EXPECT_EQ(offsetof(Sprite3DVertex, v), 24u);
  EXPECT_EQ(kSprite3DVertexFormat, 0x144u);
}

TEST(Sprite3DGeometry, UnrotatedQuadCoversTheSpriteFromItsTopLeftPixel) {
  Sprite3DVertex base[4], draw[4];
  Sprite3DQuadInit(base);
  Sprite3DQuadBuild(base, 100, 100, 0.0f);
  Sprite3DQuadPlace(base, draw, 20, 30, 255);
  const Corner expected[4] = {
      {19.5f, 29.5f, 0, 0}, {119.5f, 29.5f, 1, 0}, {19.5f, 129.5f, 0, 1}, {119.5f, 129.5f, 1, 1}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(draw[i].x, expected[i].x) << i;
    EXPECT_EQ(draw[i].y, expected[i].y) << i;
    EXPECT_EQ(draw[i].u, expected[i].u) << i;
    EXPECT_EQ(draw[i].v, expected[i].v) << i;
    EXPECT_EQ(draw[i].z, 0.0f);
    EXPECT_EQ(draw[i].rhw, 1.0f);
    EXPECT_EQ(draw[i].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(base[i].diffuse, 0x00FFFFFFu) << "the base quad keeps its diffuse";
  }
}

TEST(Sprite3DGeometry, TransparencyGivesTheLowByteAsAlpha) {
  struct Case {
    int32_t transparency;
    uint32_t diffuse;
  } cases[] = {{255, 0xFFFFFFFF}, {0, 0x00FFFFFF}, {256, 0x00FFFFFF}, {128, 0x80FFFFFF}, {-1, 0xFFFFFFFF}};
  Sprite3DVertex base[4], draw[4];
  Sprite3DQuadInit(base);
  Sprite3DQuadBuild(base, 8, 8, 0.0f);
  for (const Case& k : cases) {
    Sprite3DQuadPlace(base, draw, 0, 0, k.transparency);
    for (int i = 0; i < 4; i++) EXPECT_EQ(draw[i].diffuse, k.diffuse) << k.transparency;
  }
}

TEST(Sprite3DGeometry, RotatedQuadKeepsItsCentreAndShape) {
  struct Case {
    int32_t width, height;
    float degrees;
  } cases[] = {{200, 100, 90}, {100, 100, 45}, {37, 11, 1}, {200, 100, -30}, {64, 16, 359}, {5, 300, 180}};
  for (const Case& k : cases) {
    Sprite3DVertex base[4], draw[4];
    Sprite3DQuadInit(base);
    Sprite3DQuadBuild(base, k.width, k.height, Sprite3DAngle(0, k.degrees, 0));
    // Twice at different places: the same quad, moved.
    for (auto [x, y] : {std::pair{0, 0}, {300, -40}}) {
      Sprite3DQuadPlace(base, draw, x, y, 255);
      double cx = 0, cy = 0;
      for (auto& v : draw) cx += v.x / 4.0, cy += v.y / 4.0;
      EXPECT_NEAR(cx, x + k.width / 2.0 - 0.5, 1e-3) << k.width << "x" << k.height << " @" << k.degrees;
      EXPECT_NEAR(cy, y + k.height / 2.0 - 0.5, 1e-3) << k.width << "x" << k.height << " @" << k.degrees;
      // Edges keep their lengths: top and left.
      EXPECT_NEAR(std::hypot(draw[1].x - draw[0].x, draw[1].y - draw[0].y), k.width, 1e-3);
      EXPECT_NEAR(std::hypot(draw[2].x - draw[0].x, draw[2].y - draw[0].y), k.height, 1e-3);
      // The top edge points along the angle, clockwise on screen.
      double direction = std::atan2(draw[1].y - draw[0].y, draw[1].x - draw[0].x) * 180 / kPi;
      EXPECT_NEAR(std::remainder(direction - k.degrees, 360.0), 0.0, 1e-3);
    }
  }
}

TEST(Sprite3DGeometry, QuarterTurnOf200By100) {
  Sprite3DVertex base[4], draw[4];
  Sprite3DQuadInit(base);
  Sprite3DQuadBuild(base, 200, 100, Sprite3DAngle(0, 90, 0));
  Sprite3DQuadPlace(base, draw, 10, 20, 255);
  // Centre (109.5, 69.5); the top-left corner turns to the top right.
  const float expected[4][2] = {{159.5f, -30.5f}, {159.5f, 169.5f}, {59.5f, -30.5f}, {59.5f, 169.5f}};
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(draw[i].x, expected[i][0], 1e-3) << i;
    EXPECT_NEAR(draw[i].y, expected[i][1], 1e-3) << i;
    EXPECT_EQ(draw[i].u, (i & 1) ? 1.0f : 0.0f);  // texture coordinates travel with the corners
    EXPECT_EQ(draw[i].v, (i & 2) ? 1.0f : 0.0f);
  }
}

TEST(Sprite3DGeometry, AnglesAreRadiansSetOrAdded) {
  EXPECT_EQ(Sprite3DAngle(5.0f, 90.0f, 0), static_cast<float>(kPi / 2));
  EXPECT_EQ(Sprite3DAngle(Sprite3DAngle(0, 90.0f, 0), 90.0f, 1), static_cast<float>(kPi));
  EXPECT_EQ(Sprite3DAngle(1.0f, -180.0f, 7), static_cast<float>(1.0 - kPi));
  // Never reduced to a range.
  EXPECT_EQ(Sprite3DAngle(0, 720.0f, 0), static_cast<float>(4 * kPi));
  EXPECT_EQ(Sprite3DAngle(0, 0.0f, 0), 0.0f);
}

TEST(Sprite3DGeometry, ExtremeSizesStayFinite) {
  for (int32_t side : {0, -5, 1, INT32_MAX, INT32_MIN}) {
    Sprite3DVertex base[4], draw[4];
    Sprite3DQuadInit(base);
    Sprite3DQuadBuild(base, side, side, 0.3f);
    Sprite3DQuadPlace(base, draw, INT32_MAX, INT32_MIN, 255);
    for (auto& v : draw) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << side;
  }
}

}  // namespace
