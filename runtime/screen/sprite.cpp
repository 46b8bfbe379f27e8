// Sprites: numbered pictures held in Direct3D 9 textures of the screen's device.
#include "screen/sprite.h"

#include <cstring>

#include "core/heap.h"
#include "image/image_decoder.h"
#include "screen/direct3d.h"
#include "screen/multimedia.h"
#include "screen/screen.h"
#include "screen/texture_rows.h"

namespace {

struct SpriteModule {
  ObjectRegistry* registry;
  IDirect3D9* direct3d;
  int32_t initialised;
  int32_t transparent_color;       // black; nothing changes it
  TextureRecord* drawing_texture;  // of the sprite last given to SpriteDrawTarget
  uint64_t last_serial;            // of the texture made last
};

SpriteModule sprites;

int32_t BytesPerTexel(const TextureRecord* t) { return t->type == kTextureType32 ? 4 : 2; }

// A failed creation under -1 gives its dynamic record back.
intptr_t Abandon(intptr_t number, SpriteRecord* record) {
  if (number == -1) ObjectRegistryRelease(sprites.registry, reinterpret_cast<intptr_t>(record));
  return 0;
}

// A half-made sprite is freed, so a 0 result always leaves the number free.
intptr_t AbandonMade(intptr_t number, SpriteRecord* record) {
  TextureFree(record->texture);
  record->texture = nullptr;
  ObjectRegistryRelease(sprites.registry, number == -1 ? reinterpret_cast<intptr_t>(record) : number);
  return 0;
}

// Keys rows of a locked surface into another (or the same) surface.
void KeyRows(const TextureRecord* t, uint8_t* destination, int32_t destination_pitch, const uint8_t* source,
             int32_t source_pitch) {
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

// --- drawing target callbacks: on the current drawing texture ----------------
// A sprite freed while its target is in use leaves no current texture.

HDC SpriteAcquire(GdiDrawingContext* c) {
  TextureRecord* t = sprites.drawing_texture;
  if (c->locked_pixels) {
    if (t) TextureUnlock(t);
    c->locked_pixels = nullptr;
  }
  c->device_context = t ? TextureGetDC(t) : nullptr;
  return c->device_context;
}

uint8_t* SpriteLock(GdiDrawingContext* c, int32_t* pitch) {
  TextureRecord* t = sprites.drawing_texture;
  if (c->device_context) {
    if (t) TextureReleaseDC(t);
    c->device_context = nullptr;
  }
  c->locked_pixels = t ? TextureLock(t, 0, pitch) : nullptr;
  return c->locked_pixels;
}

void SpriteRelease(DrawingContext* dc, int32_t) {
  GdiDrawingContext* c = reinterpret_cast<GdiDrawingContext*>(dc);
  TextureRecord* t = sprites.drawing_texture;
  if (c->device_context) {
    if (t) TextureReleaseDC(t);
    c->device_context = nullptr;
  }
  if (c->locked_pixels) {
    if (t) TextureUnlock(t);
    c->locked_pixels = nullptr;
  }
}

}  // namespace

int32_t SpriteInit() {
  // The registry exists even when Direct3D does not; a second call keeps it.
  if (!sprites.registry) sprites.registry = ObjectRegistryCreate(sizeof(SpriteRecord), 64, SpriteFree);
  if (!MultimediaBaseInit()) return 0;
  if (sprites.initialised) return 0;
  IDirect3D9* direct3d = Direct3DCreate();
  if (!direct3d) return 0;
  UINT modes = direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X1R5G5B5) +
               direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_R5G6B5) +
               direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
  if (modes == 0) {
    direct3d->Release();
    return 0;
  }
  sprites.direct3d = direct3d;
  sprites.initialised = 1;
  return 1;
}

IDirect3D9* SpriteDirect3D() { return sprites.direct3d; }

ObjectRegistry* SpriteRegistry() { return sprites.registry; }

SpriteRecord* SpriteGet(intptr_t number) {
  return static_cast<SpriteRecord*>(ObjectRegistryGet(sprites.registry, number));
}

void SpriteFreeAll() {
  if (!sprites.initialised) return;
  ScreenClose();
  sprites.direct3d->Release();
  sprites.direct3d = nullptr;
  sprites.initialised = 0;
}

// --- textures ----------------------------------------------------------------

TextureRecord* TextureCreate(int32_t width, int32_t height, int32_t type) {
  IDirect3DDevice9* device = ScreenDevice();
  if (!device || (type != kTextureType16 && type != kTextureType32)) return nullptr;
  if (!TextureSizeFits(width, height, 4)) return nullptr;
  D3DFORMAT format = type == kTextureType32 ? D3DFMT_A8R8G8B8 : D3DFMT_A1R5G5B5;
  IDirect3DTexture9* texture = nullptr;
  if (device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK || !texture)
    return nullptr;
  IDirect3DSurface9* level = nullptr;
  D3DSURFACE_DESC desc;
  TextureRecord* t = nullptr;
  // Rows are copied width texels at a time: the level must be that large.
  if (texture->GetSurfaceLevel(0, &level) == D3D_OK && level && level->GetDesc(&desc) == D3D_OK &&
      desc.Width >= static_cast<UINT>(width) && desc.Height >= static_cast<UINT>(height))
    t = static_cast<TextureRecord*>(MemoryAlloc(sizeof(TextureRecord)));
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
  t->color_key = -1;
  t->serial = ++sprites.last_serial;
  return t;
}

void TextureFree(TextureRecord* t) {
  if (!t) return;
  if (sprites.drawing_texture == t) sprites.drawing_texture = nullptr;
  if (t->locked) TextureUnlock(t);
  if (t->device_context && t->dc_surface) t->dc_surface->ReleaseDC(t->device_context);
  if (t->texture) t->texture->Release();
  if (t->level_surface) t->level_surface->Release();
  if (t->dc_surface) t->dc_surface->Release();
  MemoryFree(t);
}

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
  if (t->device_context) return t->device_context;
  if (!t->dc_surface) {
    IDirect3DDevice9* device = ScreenDevice();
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
  HDC dc = nullptr;
  if (t->dc_surface->GetDC(&dc) == D3D_OK) t->device_context = dc;
  return t->device_context;
}

void TextureReleaseDC(TextureRecord* t) {
  if (!t->device_context) return;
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
  t->color_key = color;
  uint8_t* pixels = static_cast<uint8_t*>(level.pBits);
  KeyRows(t, pixels, level.Pitch, pixels, level.Pitch);
  t->level_surface->UnlockRect();
}

// --- sprites -----------------------------------------------------------------

int32_t SpriteMake(SpriteRecord* sprite, int32_t width, int32_t height, int32_t depth, uint32_t mode) {
  if ((mode & 12) == 8) return 0;
  int32_t type = depth > 16 ? kTextureType32 : kTextureType16;
  TextureRecord* texture = TextureCreate(width, height, type);
  if (!texture) return 0;
  sprite->texture = texture;
  sprite->width = width;
  sprite->height = height;
  sprite->depth = type == kTextureType32 ? 32 : 16;
  sprite->mode = mode;
  return 1;
}

intptr_t SpriteCreate(intptr_t number, int32_t width, int32_t height, uint32_t mode) {
  auto* sprite = static_cast<SpriteRecord*>(ObjectRegistryAllocate(sprites.registry, number));
  if (!sprite) return 0;
  if (!SpriteMake(sprite, width, height, ScreenStateGet()->depth, mode)) return Abandon(number, sprite);

  // Black through the device context: opaque once the key -1 is applied.
  TextureRecord* t = sprite->texture;
  if (HDC dc = TextureGetDC(t)) {
    if (HBRUSH black = CreateSolidBrush(0)) {
      RECT all = {0, 0, width, height};
      FillRect(dc, &all, black);
      DeleteObject(black);
    }
  }
  TextureReleaseDC(t);
  if (!(mode & kSpriteModeAlphaBlending)) TextureApplyColourKey(t, sprites.transparent_color);
  return reinterpret_cast<intptr_t>(sprite);
}

intptr_t SpriteLoad(intptr_t number, const wchar16* file_name, uint32_t mode) {
  HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(file_name), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // A picture file is held whole in memory; its length must fit 31 bits.
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  void* bytes = nullptr;
  if (size != INVALID_FILE_SIZE && high == 0 && size <= 0x7FFFFFFF) bytes = MemoryAllocRaw(size ? size : 1);
  if (!bytes) {
    CloseHandle(file);
    return 0;
  }
  DWORD read = 0;
  if (!ReadFile(file, bytes, size, &read, nullptr)) read = 0;
  intptr_t result = SpriteFromMemory(number, bytes, static_cast<int32_t>(read), mode);
  MemoryFree(bytes);
  CloseHandle(file);
  return result;
}

intptr_t SpriteFromMemory(intptr_t number, const void* data, int32_t length, uint32_t mode) {
  auto* sprite = static_cast<SpriteRecord*>(ObjectRegistryAllocate(sprites.registry, number));
  if (!sprite) return 0;
  if (!ImageDecoderCheck(data, length)) return Abandon(number, sprite);

  // Decoded rows top-down; 24-bit rows padded to 4 bytes.
  int32_t width = ImageDecoderWidth();
  int32_t height = ImageDecoderHeight();
  int32_t depth = ImageDecoderDepth();
  int32_t row_bytes = TexturePictureRowBytes(width, depth);
  size_t buffer_bytes = TexturePictureBufferBytes(row_bytes, height);
  uint8_t* buffer = nullptr;
  if ((depth == 24 || depth == 32) && buffer_bytes) buffer = static_cast<uint8_t*>(MemoryAllocRaw(buffer_bytes));
  if (!buffer) {
    ImageDecoderCleanup();
    return Abandon(number, sprite);
  }
  if (!ImageDecoderDecode(buffer, row_bytes, 0)) {
    MemoryFree(buffer);
    return Abandon(number, sprite);
  }

  // Mode 2 is refused; the number is then free, as after any failure.
  int32_t target_depth = ScreenStateGet()->depth <= 16 ? 16 : 32;
  if (mode == 2 || !SpriteMake(sprite, width, height, target_depth, mode)) {
    MemoryFree(buffer);
    return Abandon(number, sprite);
  }
  // A 24-bit picture has no alpha to keep; the record keeps the mode given.
  uint32_t load_mode = mode;
  if ((load_mode & kSpriteModeAlphaBlending) && depth < 32) load_mode &= ~kSpriteModeAlphaBlending;
  TextureRecord* t = sprite->texture;
  int32_t pitch = 0;
  uint8_t* texels = TextureLock(t, 0, &pitch);
  if (!texels) {
    MemoryFree(buffer);
    return AbandonMade(number, sprite);
  }
  int32_t keep_alpha = (load_mode & kSpriteModeAlphaBlending) != 0;
  for (int32_t y = 0; y < height; y++) {
    const uint8_t* source = buffer + static_cast<size_t>(y) * row_bytes;
    uint8_t* row = texels + static_cast<size_t>(y) * pitch;
    if (t->type == kTextureType32)
      TextureRowFromPicture32(row, source, width, depth, keep_alpha);
    else
      TextureRowFromPicture16(row, source, width, depth, keep_alpha);
  }
  TextureUnlock(t);
  if (!keep_alpha) TextureApplyColourKey(t, sprites.transparent_color);
  MemoryFree(buffer);
  return reinterpret_cast<intptr_t>(sprite);
}

GdiDrawingContext* SpriteDrawTarget(intptr_t number) {
  SpriteRecord* sprite = SpriteGet(number);
  if (!sprite) return nullptr;
  TextureRecord* t = sprite->texture;
  sprites.drawing_texture = t;
  GdiDrawingContext* c = GdiBackendPrepare();
  if (!c) return nullptr;
  int32_t pitch = 0;
  if (TextureLock(t, 0, &pitch)) TextureUnlock(t);
  c->locked_pitch = pitch;
  // Without a device context DrawingStart refuses the context.
  c->device_context = TextureGetDC(t);
  if (!c->device_context) return c;
  c->target_kind = kGdiTargetSurface;
  c->pixel_format = t->type == kTextureType16 ? kPixelFormat15 : kPixelFormat32;
  c->grab_as_24_bit = 0;
  c->acquire = SpriteAcquire;
  c->lock = SpriteLock;
  c->common.release = SpriteRelease;
  c->common.width = t->width;
  c->common.height = t->height;
  c->common.depth = t->type == kTextureType16 ? 16 : 32;
  return c;
}

void SpriteFree(intptr_t number) {
  SpriteRecord* sprite = SpriteGet(number);
  if (!sprite) return;
  TextureFree(sprite->texture);
  ObjectRegistryRelease(sprites.registry, number);
}
