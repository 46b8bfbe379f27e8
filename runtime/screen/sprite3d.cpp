#include "screen/sprite3d.h"

#include <cstring>

#include "screen/screen.h"

static ObjectRegistry* g_registry;
static int32_t g_source_factor = D3DBLEND_SRCALPHA;
static int32_t g_destination_factor = D3DBLEND_INVSRCALPHA;
static int32_t g_3d_mode;
static int32_t g_state_applied;

static Sprite3DRecord* Find(intptr_t number) {
  return static_cast<Sprite3DRecord*>(ObjectRegistryGet(g_registry, number));
}

ObjectRegistry* Sprite3DRegistry() { return g_registry; }

int32_t Sprite3DInit() {
  if (!g_registry) g_registry = ObjectRegistryCreate(sizeof(Sprite3DRecord), 64, Sprite3DFree);
  g_3d_mode = 0;
  g_state_applied = 0;
  g_source_factor = D3DBLEND_SRCALPHA;
  g_destination_factor = D3DBLEND_INVSRCALPHA;
  return 1;
}

intptr_t Sprite3DCreate(intptr_t number, intptr_t sprite) {
  auto* record = static_cast<Sprite3DRecord*>(ObjectRegistryAllocate(g_registry, number));
  if (!record) return 0;
  SpriteRecord* source = SpriteGet(sprite);
  if (!source || !source->texture || !(source->mode & kSpriteModeTexture)) {
    // A dynamic record that names nothing is not kept.
    if (number == -1) ObjectRegistryRelease(g_registry, reinterpret_cast<intptr_t>(record));
    return 0;
  }
  record->texture = source->texture;
  record->width = source->texture->width;
  record->height = source->texture->height;
  record->sprite = sprite;
  record->texture_serial = source->texture->serial;
  std::memset(record->draw_quad, 0, sizeof record->draw_quad);
  Sprite3DQuadInit(record->base_quad);
  record->angle = 0.0f;
  record->quad_valid = 0;
  return reinterpret_cast<intptr_t>(record);
}

void Sprite3DRotate(intptr_t number, float degrees, int32_t mode) {
  Sprite3DRecord* record = Find(number);
  if (!record) return;
  record->quad_valid = 0;
  record->angle = Sprite3DAngle(record->angle, degrees, mode);
}

void Sprite3DBlendingMode(int32_t source, int32_t destination) {
  IDirect3DDevice9* device = ScreenDevice();
  if (!device) return;
  g_source_factor = source;
  g_destination_factor = destination;
  device->SetRenderState(D3DRS_SRCBLEND, static_cast<DWORD>(source));
  device->SetRenderState(D3DRS_DESTBLEND, static_cast<DWORD>(destination));
}

int32_t Sprite3DBegin() {
  if (!ScreenDevice() || !ScreenBeginScene()) return 0;
  g_3d_mode = 1;
  return Sprite3DApplyStates();
}

int32_t Sprite3DApplyStates() {
  IDirect3DDevice9* device = ScreenDevice();
  if (!g_3d_mode || !device) return 0;
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Only a refused vertex format is acted on: the next display tries again.
  if (FAILED(device->SetFVF(kSprite3DVertexFormat))) return 0;
  device->SetRenderState(D3DRS_SRCBLEND, static_cast<DWORD>(g_source_factor));
  device->SetRenderState(D3DRS_DESTBLEND, static_cast<DWORD>(g_destination_factor));
  device->SetSoftwareVertexProcessing(TRUE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  g_state_applied = 1;
  return 1;
}

HRESULT Sprite3DDisplay(intptr_t number, int32_t x, int32_t y, int32_t transparency) {
  Sprite3DRecord* record = Find(number);
  IDirect3DDevice9* device = ScreenDevice();
  if (!record || !device) return 0;
  // The texture belongs to the sprite: once that is freed or re-created this
  // Sprite3D draws nothing. The heap may place the new texture record at the
  // old one's address, so the serial tells them apart.
  SpriteRecord* sprite = SpriteGet(record->sprite);
  if (!sprite || sprite->texture->serial != record->texture_serial) return 0;
  if (!g_state_applied) Sprite3DApplyStates();
  if (!record->quad_valid) {
    Sprite3DQuadBuild(record->base_quad, record->width, record->height, record->angle);
    record->quad_valid = 1;
  }
  Sprite3DQuadPlace(record->base_quad, record->draw_quad, x, y, transparency);
  device->SetTexture(0, record->texture->texture);
  return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, record->draw_quad, sizeof(Sprite3DVertex));
}

void Sprite3DEnd() {
  if (!g_3d_mode) return;
  ScreenSetup2DStates();
  if (IDirect3DDevice9* device = ScreenDevice()) {
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  }
  g_state_applied = 0;
  g_3d_mode = 0;
}

void Sprite3DFree(intptr_t number) {
  if (Find(number)) ObjectRegistryRelease(g_registry, number);
}

void Sprite3DFreeAll() { ObjectRegistryFreeAll(g_registry); }
