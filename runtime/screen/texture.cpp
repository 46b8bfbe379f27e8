// Textures: one-level Direct3D 9 textures with alpha from a colour key.
#include "screen/texture.h"

#include <cstring>

#include "core/failure.h"
#include "core/heap.h"
#include "screen/screen.h"
#include "screen/screen_state.h"
#include "screen/texture_rows.h"

namespace {

struct TextureState {
  uint64_t last_serial;  // of the texture made last
};

TextureState state;

// The colour-key copy in KeyRows and the raw copy in TextureGetDC both depend on the texel size:
// type 32 has 4 bytes, so a row of 100 texels is 400 bytes, and any other type has 2, giving 200.
int32_t BytesPerTexel(const TextureRecord* t) { return t->type == kTextureType32 ? 4 : 2; }

// Keys rows of a locked surface into another (or the same) surface.
void KeyRows(const TextureRecord* t, uint8_t* destination, int32_t destination_pitch, const uint8_t* source,
             int32_t source_pitch) {
  // The key is converted once to the texel format, then each row is found by its own pitch, since
  // a locked row may be longer than its texels.
  if (t->type == kTextureType32) {
    uint32_t key = TextureKey32(t->color_key);
    for (int32_t y = 0; y < t->height; y++)
      TextureRowKey32(destination + y * destination_pitch, source + y * source_pitch, t->width, key);
  } else {
    uint32_t key = TextureKey16(t->color_key);
    for (int32_t y = 0; y < t->height; y++)
      TextureRowKey16(destination + y * destination_pitch, source + y * source_pitch, t->width, key);
  }
}

}  // namespace

TextureRecord* TextureCreate(int32_t width, int32_t height, int32_t type) {
  IDirect3DDevice9* device = ScreenSpriteDevice();
  if (!device) {
    RuntimeFail("no screen is open: sprites live on its device");
    return nullptr;
  }
  if (type != kTextureType16 && type != kTextureType32) return nullptr;
  // The check counts 4 bytes per texel for 16-bit textures too, so the same sizes are refused
  // whatever the type.
  if (!TextureSizeFits(width, height, 4)) {
    RuntimeFail("a sprite of %d x %d pixels does not fit (its pixel memory must fit 32 bits)", width, height);
    return nullptr;
  }
  D3DFORMAT format = type == kTextureType32 ? D3DFMT_A8R8G8B8 : D3DFMT_A1R5G5B5;
  IDirect3DTexture9* texture = nullptr;
  HRESULT result = device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr);
  if (result != D3D_OK || !texture) {
    RuntimeFail("Direct3D 9: CreateTexture of %d x %d failed (HRESULT 0x%08lX)", width, height,
                static_cast<unsigned long>(result));
    return nullptr;
  }
  IDirect3DSurface9* level = nullptr;
  D3DSURFACE_DESC desc;
  TextureRecord* t = nullptr;
  // Rows are copied width texels at a time: the level must be that large.
  if (texture->GetSurfaceLevel(0, &level) == D3D_OK && level && level->GetDesc(&desc) == D3D_OK &&
      desc.Width >= static_cast<UINT>(width) && desc.Height >= static_cast<UINT>(height))
    t = static_cast<TextureRecord*>(MemoryAlloc(sizeof(TextureRecord)));
  // Reached when the level, its description, its size or the record's memory fails.
  // GetSurfaceLevel added a reference of its own, so level and texture are released separately.
  if (!t) {
    if (level) level->Release();
    texture->Release();
    return nullptr;
  }
  t->type = type;
  t->width = width;
  t->height = height;
  t->texture = texture;
  t->level_surface = level;
  // -1 stands for no key applied yet, so a first TextureApplyColourKey with black (0) differs from
  // it and does run.
  t->color_key = -1;
  // Incremented before use: the first texture gets 1, and no two textures of one run share a
  // serial, which Sprite3DDisplay relies on.
  t->serial = ++state.last_serial;
  return t;
}

void TextureFree(TextureRecord* t) {
  if (!t) return;
  if (t->locked) TextureUnlock(t);
  // Released directly, not through TextureReleaseDC, which would copy and key pixels into a
  // texture about to go.
  if (t->device_context && t->dc_surface) t->dc_surface->ReleaseDC(t->device_context);
  if (t->texture) t->texture->Release();
  if (t->level_surface) t->level_surface->Release();
  if (t->dc_surface) t->dc_surface->Release();
  MemoryFree(t);
}

// Locks the whole level. On failure pitch is left untouched, so callers set it beforehand.
uint8_t* TextureLock(TextureRecord* t, int32_t read_only, int32_t* pitch) {
  D3DLOCKED_RECT locked;
  if (t->level_surface->LockRect(&locked, nullptr, read_only ? D3DLOCK_READONLY : 0) != D3D_OK) return nullptr;
  t->locked = 1;
  *pitch = locked.Pitch;
  return static_cast<uint8_t*>(locked.pBits);
}

void TextureUnlock(TextureRecord* t) {
  if (!t->locked) return;
  t->level_surface->UnlockRect();
  t->locked = 0;
}

HDC TextureGetDC(TextureRecord* t) {
  // A context still out is returned as it is, without copying the texels again.
  if (t->device_context) return t->device_context;
  if (!t->dc_surface) {
    IDirect3DDevice9* device = ScreenSpriteDevice();
    // Direct3D 9 gives no device context for formats with alpha, so GDI draws on a system-memory
    // surface of the same texel size without alpha. It is kept for later calls until TextureFree.
    D3DFORMAT format = t->type == kTextureType32 ? D3DFMT_X8R8G8B8 : D3DFMT_X1R5G5B5;
    if (device)
      device->CreateOffscreenPlainSurface(t->width, t->height, format, D3DPOOL_SYSTEMMEM, &t->dc_surface, nullptr);
  }
  if (!t->dc_surface) return nullptr;
  // The device context starts with the texture's current pixels.
  D3DLOCKED_RECT level, copy;
  if (t->level_surface->LockRect(&level, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    if (t->dc_surface->LockRect(&copy, nullptr, 0) == D3D_OK) {
      size_t row = static_cast<size_t>(t->width) * BytesPerTexel(t);
      for (int32_t y = 0; y < t->height; y++)
        std::memcpy(static_cast<uint8_t*>(copy.pBits) + y * copy.Pitch,
                    static_cast<const uint8_t*>(level.pBits) + y * level.Pitch, row);
      t->dc_surface->UnlockRect();
    }
    t->level_surface->UnlockRect();
  }
  // Both locks must have ended by here, because GetDC fails on a locked surface.
  HDC dc = nullptr;
  if (t->dc_surface->GetDC(&dc) == D3D_OK) t->device_context = dc;
  return t->device_context;
}

void TextureReleaseDC(TextureRecord* t) {
  if (!t->device_context) return;
  // The surface can't be locked while its context is out, so the release comes first. The drawn
  // pixels then go back through KeyRows, which sets alpha anew from the current key, as GDI
  // doesn't maintain it.
  if (t->dc_surface->ReleaseDC(t->device_context) == D3D_OK) {
    D3DLOCKED_RECT level, copy;
    if (t->level_surface->LockRect(&level, nullptr, 0) == D3D_OK) {
      if (t->dc_surface->LockRect(&copy, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        KeyRows(t, static_cast<uint8_t*>(level.pBits), level.Pitch, static_cast<const uint8_t*>(copy.pBits),
                copy.Pitch);
        t->dc_surface->UnlockRect();
      }
      t->level_surface->UnlockRect();
    }
  }
  t->device_context = nullptr;
}

void TextureApplyColourKey(TextureRecord* t, int32_t color) {
  if (color == t->color_key) return;
  D3DLOCKED_RECT level;
  if (t->level_surface->LockRect(&level, nullptr, 0) != D3D_OK) return;
  // Stored only once the lock has succeeded, so a failed call can be repeated with the same
  // colour. Later TextureReleaseDC calls key with it too.
  t->color_key = color;
  uint8_t* pixels = static_cast<uint8_t*>(level.pBits);
  KeyRows(t, pixels, level.Pitch, pixels, level.Pitch);
  t->level_surface->UnlockRect();
}
