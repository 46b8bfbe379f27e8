// Direct3D 9 loaded at run time, the one interface, and surface formats.
#include "screen/direct3d.h"

#include "drawing/drawing_modes.h"

namespace {

struct Direct3DState {
  // Null until Direct3DOpen succeeds, and again after Direct3DRelease.
  IDirect3D9* direct3d;
};

Direct3DState state;

typedef IDirect3D9*(WINAPI* Direct3DCreate9Function)(UINT sdk_version);

}  // namespace

// Makes a new interface on each call and does not store it, so the caller owns the reference and
// must release it.
IDirect3D9* Direct3DCreate() {
  // The library is kept for the process's life.
  HMODULE library = LoadLibraryW(L"d3d9.dll");
  if (!library) return nullptr;
  auto create =
      reinterpret_cast<Direct3DCreate9Function>(reinterpret_cast<void*>(GetProcAddress(library, "Direct3DCreate9")));
  if (!create) return nullptr;
  return create(D3D_SDK_VERSION);
}

IDirect3D9* Direct3DOpen() {
  // A failed creation leaves the pointer null, so the next call tries again.
  if (!state.direct3d) state.direct3d = Direct3DCreate();
  return state.direct3d;
}

IDirect3D9* Direct3DInterface() { return state.direct3d; }

void Direct3DRelease() {
  if (!state.direct3d) return;
  state.direct3d->Release();
  // Clearing the pointer turns a second release into a no-op and lets Direct3DOpen create a new
  // interface.
  state.direct3d = nullptr;
}

// Counts the whole pixel, unused bits included: X1R5G5B5 gives 16, where Direct3DFormatPixelFormat
// returns kPixelFormat15.
int32_t Direct3DFormatDepth(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R8G8B8:
      return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
      return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
      return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
      return 8;
    case D3DFMT_A16B16G16R16:
      return 64;
    default:  // A8B8G8R8, X8B8G8R8 and every other code
      return 0;
  }
}

// Formats with an alpha channel give 0 here, even where the colour bits match a listed one, as in
// A8R8G8B8.
int32_t Direct3DFormatPixelFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_X8R8G8B8:
      return kPixelFormat32;
    case D3DFMT_R5G6B5:
      return kPixelFormat16;
    case D3DFMT_X1R5G5B5:
      return kPixelFormat15;
    default:
      return 0;
  }
}
