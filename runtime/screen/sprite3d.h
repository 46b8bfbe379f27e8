// Sprite3D: a sprite's texture drawn as a pre-transformed, rotatable quad with
// raw Direct3D 9 blend factors.
//
// A Sprite3D refers to its sprite's texture without owning it; after the
// sprite is freed or re-created it must be created again (until then it draws
// nothing). Rendering happens between Sprite3DBegin and Sprite3DEnd inside a
// frame: Begin opens the screen's scene and sets the 3D sprite state (alpha
// blending, vertex format 0x144, texture times diffuse), Display draws one
// quad, End puts the device back into the screen's 2D state (blending and
// the blend factors stay as they are). The blend factors reach the device
// unchanged and are never validated.
//
// Without an open screen Sprite3DBlendingMode, Begin, Display and End do
// nothing (Begin and Display return 0).
//
// Start-up: RuntimeHeapCreate, then Sprite3DInit; a Sprite3D is made from a
// sprite (sprite.h) while a screen is open.
#pragma once

#include <cstdint>

#include "screen/sprite.h"
#include "screen/sprite3d_geometry.h"

// One per Sprite3D number, in the Sprite3D registry.
struct Sprite3DRecord {
  TextureRecord* texture;       // non-zero while the Sprite3D exists; not owned
  Sprite3DVertex base_quad[4];  // the rotated quad at the origin, rebuilt when quad_valid is 0
  Sprite3DVertex draw_quad[4];  // the quad last handed to the device: base_quad placed
  int32_t width;                // the texture's size in pixels at creation
  int32_t height;               // likewise
  float angle;                  // radians
  int32_t quad_valid;           // 1 while the base quad matches width, height and angle
  intptr_t sprite;              // the sprite number the texture came from
  uint64_t texture_serial;      // the texture's serial: a later texture at the same address has another
};

// Start-up: the registry (growth 64), blend factors 5 and 6. Returns 1.
int32_t Sprite3DInit();
// From a sprite made with mode 4. The record's address (the new number for
// -1), or 0 (RuntimeLastFailure says why): the number then names no
// Sprite3D. Any number of Sprite3Ds may share one sprite, each with its own
// angle.
intptr_t Sprite3DCreate(intptr_t number, intptr_t sprite);
// Degrees; mode 0 sets the angle, any other adds to it.
void Sprite3DRotate(intptr_t number, float degrees, int32_t mode);
// Raw D3DBLEND values for D3DRS_SRCBLEND and D3DRS_DESTBLEND, set at once;
// they may change between two displays of one Begin and End, and each quad
// blends with the factors set when it is displayed.
void Sprite3DBlendingMode(int32_t source, int32_t destination);
// 1 when 3D sprite rendering has begun.
int32_t Sprite3DBegin();
// Applies the 3D sprite state; 0 outside 3D mode or when the device refuses
// the vertex format.
int32_t Sprite3DApplyStates();
// Draws the quad with its unrotated top-left pixel at (x, y) and the
// transparency's low 8 bits as alpha. The draw call's result; 0 when the
// number names no Sprite3D or its sprite is gone.
HRESULT Sprite3DDisplay(intptr_t number, int32_t x, int32_t y, int32_t transparency = 255);
// Puts back the screen's 2D state and leaves 3D mode; the scene stays open
// (ScreenFlip ends it). Nothing outside 3D mode.
void Sprite3DEnd();
// Frees the record only (the texture stays the sprite's); nothing when the
// number names no Sprite3D.
void Sprite3DFree(intptr_t number);
// Frees every Sprite3D; nothing before Sprite3DInit.
void Sprite3DFreeAll();
// The registry (for tests), or 0 before Sprite3DInit.
ObjectRegistry* Sprite3DRegistry();
