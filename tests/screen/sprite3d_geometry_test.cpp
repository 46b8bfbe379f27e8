// Quad geometry of the Sprite3D: corners, rotation about the centre,
// placement and transparency.
#include "screen/sprite3d_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

// Checks the quad arithmetic behind the Sprite3D on plain vertex arrays, with no device involved.
// The calls go in a fixed order: Init fills a base quad, Build shapes it for a size and an angle,
// Place writes a moved copy with its alpha into a second array, and Meets compares that copy with
// a box. For random quads a slower point-in-triangle reference supplies the expected answer.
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
  // Corners run top left, top right, bottom left, bottom right, the order of a triangle strip.
  // Each lies half a pixel up and left, since Direct3D 9 puts pixel centres on whole coordinates:
  // 20 becomes 19.5 and the right edge is 19.5 + 100 = 119.5.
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
    // One base quad serves case after case, so each placement must replace the alpha rather than
    // build on the last one. 256 is 0x100 with low byte 0, and -1 has low byte 0xFF.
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
      // The corners' mean is the centre whatever the angle; a width of 200 at x 0 gives 0 + 100 -
      // 0.5 = 99.5.
      EXPECT_NEAR(cx, x + k.width / 2.0 - 0.5, 1e-3) << k.width << "x" << k.height << " @" << k.degrees;
      EXPECT_NEAR(cy, y + k.height / 2.0 - 0.5, 1e-3) << k.width << "x" << k.height << " @" << k.degrees;
      // Edges keep their lengths: top and left.
      EXPECT_NEAR(std::hypot(draw[1].x - draw[0].x, draw[1].y - draw[0].y), k.width, 1e-3);
      EXPECT_NEAR(std::hypot(draw[2].x - draw[0].x, draw[2].y - draw[0].y), k.height, 1e-3);
      // The top edge points along the angle, clockwise on screen.
      double direction = std::atan2(draw[1].y - draw[0].y, draw[1].x - draw[0].x) * 180 / kPi;
      // The remainder folds whole turns away: for 359 degrees atan2 gives about -1, and the
      // difference of -360 becomes 0.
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
  // Seen from the centre, the top left corner is at (-100, -50); a clockwise quarter turn makes
  // that (50, -100), hence (159.5, -30.5).
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(draw[i].x, expected[i][0], 1e-3) << i;
    EXPECT_NEAR(draw[i].y, expected[i][1], 1e-3) << i;
    EXPECT_EQ(draw[i].u, (i & 1) ? 1.0f : 0.0f);  // texture coordinates travel with the corners
    EXPECT_EQ(draw[i].v, (i & 2) ? 1.0f : 0.0f);
  }
}

TEST(Sprite3DGeometry, AnglesAreRadiansSetOrAdded) {
  // Third argument 0 replaces the old angle, so the 5.0 leaves no trace; 1 and 7 below both add to
  // it.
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
    // Just finiteness is asked: floats near 2^31 are too coarse to hold half pixels, and INT32_MAX
    // plus a width would not fit an int32_t.
    for (auto& v : draw) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << side;
  }
}

}  // namespace

// Point in the closed triangle: the reference the meets test must never miss.
bool InTriangle(const Sprite3DVertex& a, const Sprite3DVertex& b, const Sprite3DVertex& c, double x, double y) {
  auto side = [&](const Sprite3DVertex& p, const Sprite3DVertex& q) {
    // Cross product of the edge and the vector to the point: its sign tells the side, and zero
    // means on the edge's line.
    return (double(q.x) - p.x) * (y - p.y) - (double(q.y) - p.y) * (x - p.x);
  };
  double s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
  return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

// Some pixel centre of the box, or a point within one pixel of one, in a triangle of the strip.
bool CoveredNear(const Sprite3DVertex q[4], int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; y++)
    for (int x = left; x < right; x++)
      for (double dy : {-1.0, 0.0, 1.0})
        for (double dx : {-1.0, 0.0, 1.0}) {
          // The margin of one pixel makes the reference ask for more than true overlap, so Meets
          // has to answer 1 for near misses of that size too.
          double px = x + 0.5 + dx, py = y + 0.5 + dy;
          if (InTriangle(q[0], q[1], q[2], px, py) || InTriangle(q[1], q[3], q[2], px, py)) return true;
        }
  return false;
}

TEST(Sprite3DGeometry, QuadMeetsEveryBoxItsTrianglesReachAndLeavesFarOnesAlone) {
  uint32_t seed = 12345;
  auto next = [&seed](int range) {
    // Unsigned wrap-around is defined, and the fixed seed repeats the same number sequence on each
    // run. The result is taken from bit 8 up because the low bits of such a generator repeat
    // quickly.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  int met = 0, apart = 0;
  for (int i = 0; i < 4000; i++) {
    Sprite3DVertex base[4], draw[4];
    Sprite3DQuadInit(base);
    Sprite3DQuadBuild(base, 1 + next(120), 1 + next(120), Sprite3DAngle(0, static_cast<float>(next(3600)) / 10, 0));
    Sprite3DQuadPlace(base, draw, next(200) - 50, next(200) - 50, 255);
    int left = next(260) - 60, top = next(260) - 60;
    int right = left + 1 + next(40), bottom = top + 1 + next(40);
    bool meets = Sprite3DQuadMeets(draw, left, top, right, bottom) != 0;
    if (CoveredNear(draw, left, top, right, bottom)) {
      EXPECT_TRUE(meets) << "quad " << i << " box " << left << "," << top << "-" << right << "," << bottom;
      met++;
    } else {
      // Two pixels or more away on both sides of a box's axis: surely apart.
      float min_x = draw[0].x, max_x = draw[0].x, min_y = draw[0].y, max_y = draw[0].y;
      for (auto& v : draw) min_x = std::fmin(min_x, v.x), max_x = std::fmax(max_x, v.x);
      for (auto& v : draw) min_y = std::fmin(min_y, v.y), max_y = std::fmax(max_y, v.y);
      // Cases between near and clearly apart are not judged, because Meets may answer either way
      // there.
      if (max_x < left - 2 || min_x > right + 2 || max_y < top - 2 || min_y > bottom + 2) {
        EXPECT_FALSE(meets) << "quad " << i;
        apart++;
      }
    }
  }
  // Guards against a run in which hardly any quad reached one of the two checks.
  EXPECT_GT(met, 300);
  EXPECT_GT(apart, 300);
}

TEST(Sprite3DGeometry, QuadMeetsOnlyWhatTheTurnedQuadReaches) {
  // A square turned by 45 degrees leaves its bounding box's corners free: a
  // label box there is apart, one on the tip is met.
  Sprite3DVertex base[4], draw[4];
  Sprite3DQuadInit(base);
  Sprite3DQuadBuild(base, 100, 100, Sprite3DAngle(0, 45, 0));
  Sprite3DQuadPlace(base, draw, 0, 0, 255);  // centre 49.5, 49.5; tips 70.7 away
  // A point is inside when its x and y distances from the centre add up to at most 70.7; the box's
  // nearest corner (0, 0) gives 49.5 + 49.5 = 99.
  EXPECT_EQ(Sprite3DQuadMeets(draw, -21, -21, 0, 0), 0) << "the top left corner of the box";
  EXPECT_EQ(Sprite3DQuadMeets(draw, 110, 110, 125, 125), 0) << "the bottom right corner";
  EXPECT_EQ(Sprite3DQuadMeets(draw, 45, -25, 55, -19), 1) << "the top tip";
  EXPECT_EQ(Sprite3DQuadMeets(draw, 40, 40, 41, 41), 1) << "inside";
  EXPECT_EQ(Sprite3DQuadMeets(draw, 40, 40, 40, 60), 0) << "an empty box";
  Sprite3DVertex far[4];
  Sprite3DQuadPlace(base, far, 0, 0, 255);
  // With a corner that is not a number no separation can be shown, so the answer must be 1 even
  // for a box this far off.
  far[2].x = std::nanf("");
  EXPECT_EQ(Sprite3DQuadMeets(far, 1000, 1000, 1001, 1001), 1) << "a corner that is not a number";
}

// A box that only touches the quad, on a side or at a corner, is met: the
// separating axes are closed, and the corners of the widened box that lie on
// an edge's line keep the edge from parting them. One pixel further it is
// apart. The 10x10 quad at (0, 0) spans -0.5 .. 9.5; a box's pixel centres
// are met within one pixel, so a box from x 10 reaches back to 9.5.
TEST(Sprite3DGeometry, QuadMeetsABoxThatJustTouchesItOnEverySideAndCorner) {
  Sprite3DVertex base[4], draw[4];
  Sprite3DQuadInit(base);
  Sprite3DQuadBuild(base, 10, 10, 0.0f);
  Sprite3DQuadPlace(base, draw, 0, 0, 255);
  struct Case {
    const char* where;
    int32_t left, top, right, bottom;
    int32_t meets;
  } cases[] = {
      {"right", 10, 0, 20, 10, 1},
      {"left", -10, 0, -1, 10, 1},
      {"above", 0, -10, 10, -1, 1},
      {"below", 0, 10, 10, 20, 1},
      {"bottom right", 10, 10, 20, 20, 1},
      {"top left", -10, -10, -1, -1, 1},
      {"top right", 10, -10, 20, -1, 1},
      {"bottom left", -10, 10, -1, 20, 1},
      {"right, apart", 11, 0, 21, 10, 0},
      {"left, apart", -11, 0, -2, 10, 0},
      {"above, apart", 0, -11, 10, -2, 0},
      {"below, apart", 0, 11, 10, 21, 0},
      {"bottom right, apart", 11, 11, 21, 21, 0},
      {"top left, apart", -11, -11, -2, -2, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(Sprite3DQuadMeets(draw, k.left, k.top, k.right, k.bottom), k.meets) << k.where;
}
