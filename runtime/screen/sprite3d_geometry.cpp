/*
 * Builds a textured quad as four screen-space vertices and tests it against a pixel rectangle. The
 * constant fields are set once, then the corners are built from size and angle into a base quad,
 * and a placed copy is made of it for drawing. The base stays unmoved, so repeated placing adds no
 * rounding drift. Init has to come before Build, which writes x and y alone. The overlap test
 * splits the quad into its two strip triangles and leans towards answering yes.
 */
#include "screen/sprite3d_geometry.h"

#include <cmath>
#include <cstring>

void Sprite3DQuadInit(Sprite3DVertex quad[4]) {
  std::memset(quad, 0, 4 * sizeof(Sprite3DVertex));
  for (int i = 0; i < 4; i++) {
    quad[i].z = 0.0f;
    quad[i].rhw = 1.0f;
    quad[i].diffuse = 0x00FFFFFF;
    quad[i].u = (i & 1) ? 1.0f : 0.0f;
    quad[i].v = (i & 2) ? 1.0f : 0.0f;
  }
}

void Sprite3DQuadBuild(Sprite3DVertex quad[4], int32_t width, int32_t height, float angle) {
  float right = static_cast<float>(width) - 0.5f, bottom = static_cast<float>(height) - 0.5f;
  quad[0].x = -0.5f, quad[0].y = -0.5f;
  quad[1].x = right, quad[1].y = -0.5f;
  quad[2].x = -0.5f, quad[2].y = bottom;
  quad[3].x = right, quad[3].y = bottom;
  // An exact zero keeps the corners exactly on their half-pixel positions, with no rounding from
  // the rotation.
  if (angle == 0.0f) return;
  float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  // The mean of the corners is the centre: for width 64, x runs from -0.5 to 63.5 and cx is 31.5.
  // Both are taken before the loop, which overwrites the corners.
  float cx = (quad[0].x + quad[1].x + quad[2].x + quad[3].x) / 4.0f;
  float cy = (quad[0].y + quad[1].y + quad[2].y + quad[3].y) / 4.0f;
  for (int i = 0; i < 4; i++) {
    float dx = quad[i].x - cx, dy = quad[i].y - cy;
    quad[i].x = cx + c * dx - s * dy;
    quad[i].y = cy + s * dx + c * dy;
  }
}

void Sprite3DQuadPlace(const Sprite3DVertex base[4], Sprite3DVertex draw[4], int32_t x, int32_t y,
                       int32_t transparency) {
  std::memcpy(draw, base, 4 * sizeof(Sprite3DVertex));
  float fx = static_cast<float>(x), fy = static_cast<float>(y);
  // The mask makes values wrap instead of clamping: 255 gives alpha 255, 256 gives 0 and 300 gives
  // 44.
  uint32_t diffuse = (static_cast<uint32_t>(transparency) & 0xFF) << 24 | 0xFFFFFF;
  for (int i = 0; i < 4; i++) {
    draw[i].x += fx;
    draw[i].y += fy;
    draw[i].diffuse = diffuse;
  }
}

float Sprite3DAngle(float current, float degrees, int32_t mode) {
  double radians = std::acos(-1.0) * static_cast<double>(degrees) * 2.0 / 360.0;
  if (mode != 0) radians += static_cast<double>(current);
  return static_cast<float>(radians);
}

namespace {

// Whether the triangle and the box [x0, x1] x [y0, y1] overlap (separating
// axes: the box's two and the triangle's three edge normals).
bool TriangleMeetsBox(const double (*p)[2], double x0, double y0, double x1, double y1) {
  double min_x = p[0][0], max_x = p[0][0], min_y = p[0][1], max_y = p[0][1];
  for (int i = 1; i < 3; i++) {
    min_x = p[i][0] < min_x ? p[i][0] : min_x;
    max_x = p[i][0] > max_x ? p[i][0] : max_x;
    min_y = p[i][1] < min_y ? p[i][1] : min_y;
    max_y = p[i][1] > max_y ? p[i][1] : max_y;
  }
  // Strict comparisons, so a triangle that merely touches the box still counts as meeting it.
  if (max_x < x0 || min_x > x1 || max_y < y0 || min_y > y1) return false;
  const double corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  for (int i = 0; i < 3; i++) {
    const double* a = p[i];
    const double* b = p[(i + 1) % 3];
    const double* c = p[(i + 2) % 3];
    double nx = b[1] - a[1], ny = a[0] - b[0];
    double edge = nx * a[0] + ny * a[1];
    double inside = nx * c[0] + ny * c[1] - edge;  // the third corner's side
    if (inside == 0) continue;                     // a flat triangle: this axis separates nothing
    bool all_outside = true;
    // A negative product puts a box corner across the edge from the third corner. A corner exactly
    // on the edge gives 0 and so prevents a separation. Using the sign of inside makes the test
    // independent of the triangle's winding.
    for (const double* q : corners) all_outside = all_outside && (nx * q[0] + ny * q[1] - edge) * inside < 0;
    if (all_outside) return false;
  }
  return true;
}

}  // namespace

int32_t Sprite3DQuadMeets(const Sprite3DVertex quad[4], int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (left >= right || top >= bottom) return 0;
  double p[4][2];
  for (int i = 0; i < 4; i++) {
    // Comparisons with NaN are false and would make the result meaningless, so such corners are
    // reported as a possible hit.
    if (!std::isfinite(quad[i].x) || !std::isfinite(quad[i].y)) return 1;
    p[i][0] = quad[i].x;
    p[i][1] = quad[i].y;
  }
  // The centres of the box's pixels run from left + 0.5 to right - 0.5; a
  // whole pixel more on every side covers the rasterizer's snapping of the
  // corners and its rounding of edges through centres.
  double x0 = left - 0.5, y0 = top - 0.5, x1 = right + 0.5, y1 = bottom + 0.5;
  const double first[3][2] = {{p[0][0], p[0][1]}, {p[1][0], p[1][1]}, {p[2][0], p[2][1]}};
  // Corners 1 and 2 form the diagonal that both triangles share, so together they cover the whole
  // quad without a gap.
  const double second[3][2] = {{p[1][0], p[1][1]}, {p[3][0], p[3][1]}, {p[2][0], p[2][1]}};
  return TriangleMeetsBox(first, x0, y0, x1, y1) || TriangleMeetsBox(second, x0, y0, x1, y1);
}
