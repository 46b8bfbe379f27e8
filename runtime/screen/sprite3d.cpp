// Sprite3D: a sprite's texture drawn as a rotatable quad through the screen's device.
#include "screen/sprite3d.h"

#include <cstring>

#include "core/failure.h"
#include "screen/screen.h"
#include "screen/screen_state.h"

namespace {

// The module's state, shared by the functions below. The blend factors outlast a Begin/End pair
// and go to the device again on each Sprite3DApplyStates. The two flags are separate because Begin
// can enter 3D mode while the device refuses the vertex format; state_applied then stays 0 and
// Sprite3DDisplay retries.
struct Sprite3DModule {
  ObjectRegistry* registry;
  int32_t source_factor;  // raw D3DBLEND values
  int32_t destination_factor;
  int32_t mode_3d;        // 1 between Sprite3DBegin and Sprite3DEnd
  int32_t state_applied;  // 1 once Sprite3DApplyStates succeeded in this mode
};

Sprite3DModule sprite3d = {nullptr, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 0};

Sprite3DRecord* Find(intptr_t number) {
  return static_cast<Sprite3DRecord*>(ObjectRegistryGet(sprite3d.registry, number));
}

// Adapter for ScreenBeforeDeviceDrawing, which hands the quad back untyped; it must point to the
// placed draw_quad, not to base_quad at the origin.
int32_t QuadMeets(const void* quad, const RECT* area) {
  return Sprite3DQuadMeets(static_cast<const Sprite3DVertex*>(quad), area->left, area->top, area->right, area->bottom);
}

}  // namespace

ObjectRegistry* Sprite3DRegistry() { return sprite3d.registry; }

int32_t Sprite3DInit() {
  // A repeated call keeps the registry and its records, but resets the mode flags and blend
  // factors.
  if (!sprite3d.registry) sprite3d.registry = ObjectRegistryCreate(sizeof(Sprite3DRecord), 64, Sprite3DFree);
  sprite3d.mode_3d = 0;
  sprite3d.state_applied = 0;
  sprite3d.source_factor = D3DBLEND_SRCALPHA;
  sprite3d.destination_factor = D3DBLEND_INVSRCALPHA;
  return 1;
}

intptr_t Sprite3DCreate(intptr_t number, intptr_t sprite) {
  auto* record = static_cast<Sprite3DRecord*>(ObjectRegistryAllocate(sprite3d.registry, number));
  if (!record) return 0;
  SpriteRecord* source = SpriteGet(sprite);
  if (!source || !source->texture || !(source->mode & kSpriteModeTexture)) {
    RuntimeFail(source ? "Sprite3DCreate: sprite %ld has no texture (make it with the texture mode)"
                       : "Sprite3DCreate: there is no sprite %ld",
                static_cast<long>(sprite));
    return ObjectRegistryAbandon(sprite3d.registry, number, record);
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
  // Only marks the quad stale: several rotations before a display cost one rebuild.
  record->quad_valid = 0;
  record->angle = Sprite3DAngle(record->angle, degrees, mode);
}

void Sprite3DBlendingMode(int32_t source, int32_t destination) {
  IDirect3DDevice9* device = ScreenSpriteDevice();
  if (!device) return;
  // Stored only while a screen is open; a call without one leaves the earlier factors in force.
  sprite3d.source_factor = source;
  sprite3d.destination_factor = destination;
  device->SetRenderState(D3DRS_SRCBLEND, static_cast<DWORD>(source));
  device->SetRenderState(D3DRS_DESTBLEND, static_cast<DWORD>(destination));
}

int32_t Sprite3DBegin() {
  if (!ScreenSpriteDevice() || !ScreenBeginScene()) return 0;
  // Set before the call below, which returns 0 outside 3D mode.
  sprite3d.mode_3d = 1;
  return Sprite3DApplyStates();
}

// The 3D sprite state, in the order a cell's calls are pinned to: blending
// on, since the factors are what the demo shows; the pre-transformed,
// diffuse, textured vertex of Sprite3DVertex; the chosen factors again (a
// reset device forgot them); software vertex processing (it counts only on
// a mixed-mode device, and the call is part of the pinned sequence); the
// texel times the vertex's diffuse, colour and alpha alike, so a quad's
// transparency scales its alpha.
int32_t Sprite3DApplyStates() {
  IDirect3DDevice9* device = ScreenSpriteDevice();
  if (!sprite3d.mode_3d || !device) return 0;
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Only a refused vertex format is acted on: the next display tries again.
  if (FAILED(device->SetFVF(kSprite3DVertexFormat))) return 0;
  device->SetRenderState(D3DRS_SRCBLEND, static_cast<DWORD>(sprite3d.source_factor));
  device->SetRenderState(D3DRS_DESTBLEND, static_cast<DWORD>(sprite3d.destination_factor));
  device->SetSoftwareVertexProcessing(TRUE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // Texture times vertex colour, for alpha too: an opaque texel (255) drawn with transparency 128
  // gets alpha 128, about half cover with the default factors.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  sprite3d.state_applied = 1;
  return 1;
}

HRESULT Sprite3DDisplay(intptr_t number, int32_t x, int32_t y, int32_t transparency) {
  Sprite3DRecord* record = Find(number);
  IDirect3DDevice9* device = ScreenSpriteDevice();
  if (!record || !device) return 0;
  // The texture belongs to the sprite: once that is freed or re-created this
  // Sprite3D draws nothing. The heap may place the new texture record at the
  // old one's address, so the serial tells them apart.
  SpriteRecord* sprite = SpriteGet(record->sprite);
  if (!sprite || sprite->texture->serial != record->texture_serial) return 0;
  if (!sprite3d.state_applied) Sprite3DApplyStates();
  if (!record->quad_valid) {
    Sprite3DQuadBuild(record->base_quad, record->width, record->height, record->angle);
    record->quad_valid = 1;
  }
  Sprite3DQuadPlace(record->base_quad, record->draw_quad, x, y, transparency);
  device = ScreenDeviceToDraw(QuadMeets, record->draw_quad);
  device->SetTexture(0, record->texture->texture);
  return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, record->draw_quad, sizeof(Sprite3DVertex));
}

// The screen's 2D state, then both samplers' point filtering once more: the
// order a cell's calls are pinned to.
void Sprite3DEnd() {
  if (!sprite3d.mode_3d) return;
  ScreenSetup2DStates();
  if (IDirect3DDevice9* device = ScreenSpriteDevice()) {
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  }
  // Cleared so that the next Begin or display sets the 3D state anew over the 2D state.
  sprite3d.state_applied = 0;
  sprite3d.mode_3d = 0;
}

void Sprite3DFree(intptr_t number) {
  // Also the callback the registry was created with; the texture is left to its sprite.
  if (Find(number)) ObjectRegistryRelease(sprite3d.registry, number);
}

void Sprite3DFreeAll() { ObjectRegistryFreeAll(sprite3d.registry); }
