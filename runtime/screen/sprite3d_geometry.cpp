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
  if (angle == 0.0f) return;
  float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  float s = static_cast<float>(std::sin(static_cast<double>(angle)));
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
