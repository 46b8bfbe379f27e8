// Sprites: numbered pictures held in Direct3D 9 textures of the screen's device.
#include "screen/sprite.h"

#include "core/failure.h"
#include "core/heap.h"
#include "image/image.h"
#include "image/image_decoder.h"
#include "screen/direct3d.h"
#include "screen/multimedia.h"
#include "screen/screen.h"
#include "screen/screen_state.h"
#include "screen/texture_rows.h"

namespace {

struct SpriteModule {
  ObjectRegistry* registry;
  int32_t initialised;
  int32_t transparent_color;       // black; nothing changes it
  TextureRecord* drawing_texture;  // of the sprite last given to SpriteDrawTarget
};

SpriteModule sprites;

// Frees a sprite's texture; a sprite target in use on it then has none.
void FreeTexture(TextureRecord* t) {
  if (sprites.drawing_texture == t) sprites.drawing_texture = nullptr;
  TextureFree(t);
}

// The screen's close hook: its textures go with the device.
void FreeAllSprites() {
  if (sprites.registry) ObjectRegistryFreeAll(sprites.registry);
}

// A failed creation gives its record back, so a 0 result always leaves the
// number free.
intptr_t Abandon(intptr_t number, SpriteRecord* record) {
  return ObjectRegistryAbandon(sprites.registry, number, record);
}

// A half-made sprite's texture goes too.
intptr_t AbandonMade(intptr_t number, SpriteRecord* record) {
  FreeTexture(record->texture);
  record->texture = nullptr;
  return Abandon(number, record);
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
  ScreenSetCloseHook(FreeAllSprites);
  if (!MultimediaBaseInit())
    return RuntimeFail("SpriteInit: the hidden window could not be made (error %lu)", GetLastError());
  if (sprites.initialised) return RuntimeFail("SpriteInit: already started");
  IDirect3D9* direct3d = Direct3DOpen();
  if (!direct3d) return RuntimeFail("SpriteInit: Direct3D 9 could not be loaded (d3d9.dll, Direct3DCreate9)");
  UINT modes = direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X1R5G5B5) +
               direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_R5G6B5) +
               direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
  if (modes == 0) {
    Direct3DRelease();
    return RuntimeFail("SpriteInit: the display adapter has no 16- or 32-bit mode");
  }
  sprites.initialised = 1;
  return 1;
}

IDirect3D9* SpriteDirect3D() { return Direct3DInterface(); }

ObjectRegistry* SpriteRegistry() { return sprites.registry; }

SpriteRecord* SpriteGet(intptr_t number) {
  return static_cast<SpriteRecord*>(ObjectRegistryGet(sprites.registry, number));
}

void SpriteFreeAll() {
  if (!sprites.initialised) return;
  ScreenClose();
  Direct3DRelease();
  sprites.initialised = 0;
}

// --- sprites -----------------------------------------------------------------

int32_t SpriteMake(SpriteRecord* sprite, int32_t width, int32_t height, int32_t depth, uint32_t mode) {
  if ((mode & 12) == 8) return RuntimeFail("sprite mode 8 (alpha blending) needs mode 4 (texture) with it");
  int32_t type = depth > 16 ? kTextureType32 : kTextureType16;
  TextureRecord* texture = TextureCreate(width, height, type);  // says why it cannot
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
  int32_t length = 0;
  void* bytes = ImageReadFile(file_name, &length);
  if (!bytes) return 0;
  intptr_t result = SpriteFromMemory(number, bytes, length, mode);
  MemoryFree(bytes);
  return result ? result : RuntimeFailIn(file_name);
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
    RuntimeFail("out of memory for a picture of %d x %d pixels", width, height);
    ImageDecoderCleanup();
    return Abandon(number, sprite);
  }
  if (!ImageDecoderDecode(buffer, row_bytes, 0)) {
    MemoryFree(buffer);
    return Abandon(number, sprite);
  }

  // Mode 2 is refused; the number is then free, as after any failure.
  int32_t target_depth = ScreenStateGet()->depth <= 16 ? 16 : 32;
  if (mode == 2) RuntimeFail("sprite mode 2 is refused for a loaded picture");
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

DrawingContext* SpriteDrawTarget(intptr_t number) {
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
  if (!c->device_context) return &c->common;
  c->target_kind = kGdiTargetSurface;
  c->pixel_format = t->type == kTextureType16 ? kPixelFormat15 : kPixelFormat32;
  c->grab_as_24_bit = 0;
  c->acquire = SpriteAcquire;
  c->lock = SpriteLock;
  c->common.release = SpriteRelease;
  c->common.width = t->width;
  c->common.height = t->height;
  c->common.depth = t->type == kTextureType16 ? 16 : 32;
  return &c->common;
}

void SpriteFree(intptr_t number) {
  SpriteRecord* sprite = SpriteGet(number);
  if (!sprite) return;
  FreeTexture(sprite->texture);
  ObjectRegistryRelease(sprites.registry, number);
}
