// Sprites: numbered pictures held in Direct3D 9 textures of the screen's device.
//
// A texture's alpha comes either from a colour key (pixels of the key colour
// transparent, all others opaque) or, with mode 8 (and 4), from the picture.
// GDI drawing on a sprite goes through its texture's device context, which
// keeps no per-pixel alpha.
//
// Sprites need an open screen; closing it frees them all (SpriteInit sets
// the screen's close hook to do so). Sizes whose pixel buffers would not fit
// 32 bits are refused, and a picture that fails to decode makes the load fail.
//
// Start-up: RuntimeHeapCreate, then SpriteInit before the first
// ScreenOpenInWindow: the screen needs the Direct3D 9 it loads, and after a
// ScreenOpenInWindow SpriteInit fails. Sprites are made while a screen is
// open; SpriteLoad and SpriteFromMemory need the decoder registry
// (image_decoder.h), SpriteDrawTarget DrawingInit.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <cstdint>

#include "core/object_registry.h"
#include "drawing/gdi_backend.h"
#include "screen/texture.h"

// Sprite mode flags.
constexpr uint32_t kSpriteModeTexture = 4;        // usable by a Sprite3D
constexpr uint32_t kSpriteModeAlphaBlending = 8;  // keeps per-pixel alpha; only with 4

// One per sprite number; exists while texture is non-zero.
struct SpriteRecord {
  TextureRecord* texture;  // owned
  int32_t width;           // pixels
  int32_t height;          // pixels
  int32_t depth;           // the texture's bits per texel, 16 or 32 (the screen's), not the picture's
  uint32_t mode;           // the mode flags given at creation
};

// Loads Direct3D 9 and creates the sprite registry (the registry even when a
// later step fails). 1 on success; 0 when Direct3D is missing, offers none of
// the display formats, or was already loaded.
int32_t SpriteInit();
// The Direct3D interface loaded by SpriteInit, or 0.
IDirect3D9* SpriteDirect3D();
// The sprite registry, or 0 before SpriteInit.
ObjectRegistry* SpriteRegistry();
// The sprite's record, or 0 when the number names no sprite.
SpriteRecord* SpriteGet(intptr_t number);

// The record's address (the new number for -1), or 0. Mode 4 gives a black,
// wholly transparent sprite; mode 12 a black, opaque one; 8 without 4 fails.
intptr_t SpriteCreate(intptr_t number, int32_t width, int32_t height, uint32_t mode);
// From an image file through the decoder registry: the record's address (the
// new number for -1), or 0 (RuntimeLastFailure says why: the file, an empty
// one, no decoder for it, a truncated or too large picture). A picture
// without alpha (24-bit) gets the colour key, black transparent, even with
// mode 8. A file that cannot be opened leaves an existing sprite under the
// number alone; once it is open, the old sprite is freed before decoding.
intptr_t SpriteLoad(intptr_t number, const wchar16* file_name, uint32_t mode);
// From a whole image file in memory through the decoder registry: the
// record's address (the new number for -1), or 0, after which the number
// names no sprite. Mode 2 is refused; a picture without alpha (24-bit) gets
// the colour key even with mode 8.
intptr_t SpriteFromMemory(intptr_t number, const void* data, int32_t length, uint32_t mode);
// A GDI drawing context on the sprite for DrawingStart (a
// GdiDrawingContext), or 0. Only one sprite target may be in use at a time.
DrawingContext* SpriteDrawTarget(intptr_t number);
// Frees the sprite and its texture; a sprite target in use on it then has no
// texture. Nothing when the number names no sprite.
void SpriteFree(intptr_t number);
// Shutdown: closes the screen (freeing every sprite) and releases Direct3D.
void SpriteFreeAll();

// Fills a sprite record; 0 on failure (mode 8 without 4, no texture).
int32_t SpriteMake(SpriteRecord* sprite, int32_t width, int32_t height, int32_t depth, uint32_t mode);
