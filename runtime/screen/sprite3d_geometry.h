// Sprite3D quad geometry: the four pre-transformed vertices of a textured
// quad, rotated about its own centre and placed on the screen.
//
// Vertices are Direct3D's D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
// (0x144), 28 bytes each, in the order top-left, top-right, bottom-left,
// bottom-right: a triangle strip of two triangles that maps the whole texture.
// Corners lie half a pixel up and left of the pixel grid (-0.5 .. w - 0.5),
// so texels land on pixel centres.
//
// Start-up: none; plain computation.
#pragma once

#include <cstdint>

// One pre-transformed, coloured, textured vertex.
struct Sprite3DVertex {
  float x;           // screen pixels
  float y;           // screen pixels, downwards
  float z;           // depth, always 0
  float rhw;         // reciprocal of w, always 1
  uint32_t diffuse;  // A8R8G8B8
  float u;           // texture coordinate, 0 left to 1 right
  float v;           // texture coordinate, 0 top to 1 bottom
};
static_assert(sizeof(Sprite3DVertex) == 28, "one vertex of format 0x144");

constexpr uint32_t kSprite3DVertexFormat = 0x144;  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1

// Clears the quad and sets its constant fields: z 0, rhw 1, diffuse 0x00FFFFFF
// and the texture coordinates of the four corners.
void Sprite3DQuadInit(Sprite3DVertex quad[4]);
// Sets the corners of a width x height quad at the origin, turned by angle
// radians about its centre (clockwise on a screen whose y axis points down).
void Sprite3DQuadBuild(Sprite3DVertex quad[4], int32_t width, int32_t height, float angle);
// Copies base into draw moved by (x, y), with the transparency's low 8 bits
// as the alpha of every diffuse colour.
void Sprite3DQuadPlace(const Sprite3DVertex base[4], Sprite3DVertex draw[4], int32_t x, int32_t y,
                       int32_t transparency);
// 1 when the quad drawn as its triangle strip (corners 0 1 2 and 1 3 2) can
// touch a pixel of [left, right) x [top, bottom): some triangle comes within
// a pixel of a pixel centre there. 0 only when surely not; always 1 for
// corners that are not finite.
int32_t Sprite3DQuadMeets(const Sprite3DVertex quad[4], int32_t left, int32_t top, int32_t right, int32_t bottom);
// The angle after a rotation by degrees: mode 0 sets it, any other mode adds.
float Sprite3DAngle(float current, float degrees, int32_t mode);
