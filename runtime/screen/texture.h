// Textures: one-level Direct3D 9 textures of the screen's device, 16 or 32
// bits per texel, with alpha from a colour key.
//
// GDI drawing goes through a system-memory copy of the texture: TextureGetDC
// copies the texels into it and hands out its device context; TextureReleaseDC
// copies them back, alpha taken from the texture's colour key. The key is -1
// at creation, which keys white texels on a 32-bit texture and none on a
// 16-bit one; a sprite applies its transparent colour, black, at once
// (sprite.h). A held device context therefore keeps no per-pixel alpha.
//
// Start-up: as sprite.h; textures are made on the open screen's device.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <cstdint>

// Texture types.
constexpr int32_t kTextureType16 = 2;  // D3DFMT_A1R5G5B5
constexpr int32_t kTextureType32 = 3;  // D3DFMT_A8R8G8B8

// A texture made by TextureCreate, on the runtime heap.
struct TextureRecord {
  int32_t type;                      // kTextureType16 or kTextureType32
  int32_t width;                     // texels
  int32_t height;                    // texels
  int32_t locked;                    // 1 while TextureLock holds the level surface
  int32_t color_key;                 // colour value last applied; -1 at creation
  IDirect3DTexture9* texture;        // one level, managed pool
  IDirect3DSurface9* level_surface;  // level 0
  IDirect3DSurface9* dc_surface;     // system-memory copy, made at the first TextureGetDC
  HDC device_context;                // while held, else 0
  uint64_t serial;                   // given once per texture: a new one never repeats it
};

// A texture of exactly width x height of type 2 or 3, or 0. Each has a
// serial of its own, so a record found at a freed texture's address is
// told apart from it.
TextureRecord* TextureCreate(int32_t width, int32_t height, int32_t type);
// Unlocks, drops a held device context (its pixels are not copied back) and
// releases the Direct3D objects and the record; nothing for 0.
void TextureFree(TextureRecord* texture);
// Locks the level surface; the first row's address (rows top-down, pitch
// bytes apart) or 0.
uint8_t* TextureLock(TextureRecord* texture, int32_t read_only, int32_t* pitch);
// Unlocks the level surface; nothing while it is not locked.
void TextureUnlock(TextureRecord* texture);
// The device context of the texture's system-memory copy, holding the
// texture's current pixels, or 0.
HDC TextureGetDC(TextureRecord* texture);
// Gives the device context back and copies its pixels into the texture with
// alpha from the colour key.
void TextureReleaseDC(TextureRecord* texture);
// Recomputes alpha from a colour value (red in bits 0-7); nothing when that
// key is already applied.
void TextureApplyColourKey(TextureRecord* texture, int32_t color);
