// Windowed screen: a Direct3D 9 device presenting into a child window.
#include "screen/screen.h"

#include <cstddef>
#include <cstring>

#include "drawing/drawing.h"
#include "screen/direct3d.h"

namespace {

ScreenState screen;

constexpr wchar_t kHookProperty[] = L"qz_dxsize";
// Each hooked parent keeps the procedure its hook forwards to.
constexpr wchar_t kPreviousProcedureProperty[] = L"ScreenParentPrevious";

void CallCloseHook() {
  if (screen.close_hook) screen.close_hook();
}

int32_t FailOpen() {
  CallCloseHook();
  return 0;
}

void DrawKept(int32_t (*meets)(const void* data, const RECT* area), const void* data);
void DrawKept() { DrawKept(nullptr, nullptr); }

// --- drawing target callbacks: all on the back buffer ------------------------

HDC ScreenAcquire(GdiDrawingContext* c) {
  if (c->device_context) return c->device_context;
  if (c->locked_pixels) {
    if (screen.back_buffer) screen.back_buffer->UnlockRect();
    c->locked_pixels = nullptr;
  }
  DrawKept();
  HDC dc = nullptr;
  if (screen.back_buffer && screen.back_buffer->GetDC(&dc) == D3D_OK) c->device_context = dc;
  return c->device_context;
}

uint8_t* ScreenLock(GdiDrawingContext* c, int32_t* pitch) {
  if (c->device_context) {
    if (screen.back_buffer) screen.back_buffer->ReleaseDC(c->device_context);
    c->device_context = nullptr;
  }
  DrawKept();
  D3DLOCKED_RECT locked;
  if (screen.back_buffer && screen.back_buffer->LockRect(&locked, nullptr, 0) == D3D_OK) {
    c->locked_pixels = static_cast<uint8_t*>(locked.pBits);
    *pitch = locked.Pitch;
  }
  return c->locked_pixels;
}

// The back buffer is gone when the screen was closed while drawing.
void ScreenRelease(DrawingContext* dc, int32_t) {
  GdiDrawingContext* c = reinterpret_cast<GdiDrawingContext*>(dc);
  if (c->device_context) {
    if (screen.back_buffer) screen.back_buffer->ReleaseDC(c->device_context);
    c->device_context = nullptr;
  }
  if (c->locked_pixels) {
    if (screen.back_buffer) screen.back_buffer->UnlockRect();
    c->locked_pixels = nullptr;
  }
  if (screen.drawing == c) {
    screen.drawing = nullptr;
    screen.recorder = nullptr;
  }
}

// --- recorded drawing's region copies ------------------------------------------

int32_t RoundedSide(int32_t side, int32_t most) {
  int32_t rounded = 32;
  while (rounded < side) rounded *= 2;
  return rounded < most ? rounded : most;
}

void ReleaseRegionTargets() {
  for (ScreenRegionTarget& region : screen.regions) {
    if (region.surface) region.surface->Release();
    region = {};
  }
}

// A region target of at least width x height: one of that size class kept
// from before, else a new one in place of the oldest.
IDirect3DSurface9* RegionTarget(int32_t width, int32_t height) {
  int32_t w = RoundedSide(width, screen.width), h = RoundedSide(height, screen.height);
  ScreenRegionTarget* chosen = &screen.regions[0];
  for (ScreenRegionTarget& region : screen.regions) {
    if (region.surface && region.width == w && region.height == h) {
      region.last_use = ++screen.region_count;
      return region.surface;
    }
    if (!region.surface || (chosen->surface && region.last_use < chosen->last_use)) chosen = &region;
  }
  if (chosen->surface) chosen->surface->Release();
  *chosen = {};
  IDirect3DSurface9* surface = nullptr;
  if (screen.device->CreateRenderTarget(w, h, screen.presentation.BackBufferFormat, D3DMULTISAMPLE_NONE, 0, TRUE,
                                        &surface, nullptr) != D3D_OK ||
      !surface)
    return nullptr;
  *chosen = {surface, w, h, ++screen.region_count};
  return surface;
}

// A device context on a copy of area, its origin moved so that the drawing's
// coordinates stay the back buffer's, clipped to area.
HDC OpenRegion(const RECT* area) {
  if (!screen.device || !screen.back_buffer || screen.region_open) return nullptr;
  int32_t width = area->right - area->left, height = area->bottom - area->top;
  IDirect3DSurface9* surface = RegionTarget(width, height);
  RECT local = {0, 0, width, height};
  HDC dc = nullptr;
  if (!surface || screen.device->StretchRect(screen.back_buffer, area, surface, &local, D3DTEXF_NONE) != D3D_OK ||
      surface->GetDC(&dc) != D3D_OK)
    return nullptr;
  HRGN clip = CreateRectRgn(0, 0, width, height);
  bool ready = clip && SelectClipRgn(dc, clip) != ERROR && SetViewportOrgEx(dc, -area->left, -area->top, nullptr);
  if (clip) DeleteObject(clip);
  if (!ready) {
    SelectClipRgn(dc, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    surface->ReleaseDC(dc);
    return nullptr;
  }
  screen.region_open = surface;
  return dc;
}

int32_t CloseRegion(HDC dc, const RECT* area) {
  IDirect3DSurface9* surface = screen.region_open;
  screen.region_open = nullptr;
  if (!surface) return 0;
  SelectClipRgn(dc, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  surface->ReleaseDC(dc);
  RECT local = {0, 0, area->right - area->left, area->bottom - area->top};
  return screen.device && screen.back_buffer &&
         screen.device->StretchRect(surface, &local, screen.back_buffer, area, D3DTEXF_NONE) == D3D_OK;
}

// --- finished drawings kept to be drawn together -----------------------------

int64_t Area(const RECT& r) { return static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top); }

RECT Joined(const RECT& a, const RECT& b) {
  return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top, a.right > b.right ? a.right : b.right,
          a.bottom > b.bottom ? a.bottom : b.bottom};
}

// Draws kept[first, last) on one copy of area (their joint rectangle); false
// when the back buffer is unchanged.
bool DrawKeptRegion(GdiRecordingContext* const* kept, int32_t count, RECT area) {
  area.left &= ~7;  // as the recording's own copies: GDI's rounding depends on device coordinates
  area.top &= ~7;
  HDC dc = OpenRegion(&area);
  if (!dc) return false;
  for (int32_t i = 0; i < count; i++) GdiRecordingDrawKept(kept[i], dc);
  screen.kept_regions++;
  return CloseRegion(dc, &area) != 0;
}

// Draws kept on the back buffer's whole device context, as a drawing that
// cannot have its copy does.
void DrawKeptWhole(GdiRecordingContext* const* kept, int32_t count) {
  HDC dc = nullptr;
  if (!screen.back_buffer || screen.back_buffer->GetDC(&dc) != D3D_OK) return;
  for (int32_t i = 0; i < count; i++) GdiRecordingDrawKept(kept[i], dc);
  screen.back_buffer->ReleaseDC(dc);
}

// Draws every kept drawing, in order, when meets says that one of their
// rectangles is met (0: always). Neighbours in the order share a copy while
// their joint rectangle is not much larger than their own.
void DrawKept(int32_t (*meets)(const void* data, const RECT* area), const void* data) {
  int32_t count = screen.kept_count;
  if (!count) return;
  if (meets) {
    bool met = false;
    for (int32_t i = 0; i < count && !met; i++) met = meets(data, &screen.kept[i]->bounds) != 0;
    if (!met) {
      screen.kept_waits++;
      return;
    }
  }
  GdiRecordingContext* kept[kScreenKeptDrawings];
  for (int32_t i = 0; i < count; i++) kept[i] = screen.kept[i];
  screen.kept_count = 0;
  for (int32_t first = 0; first < count;) {
    RECT joint = kept[first]->bounds;
    int64_t own = Area(joint);
    int32_t last = first + 1;
    for (; last < count; last++) {
      RECT wider = Joined(joint, kept[last]->bounds);
      int64_t wider_own = own + Area(kept[last]->bounds);
      if (Area(wider) > wider_own + kScreenJointRegionSlack) break;
      joint = wider;
      own = wider_own;
    }
    if (!DrawKeptRegion(kept + first, last - first, joint)) DrawKeptWhole(kept + first, last - first);
    first = last;
  }
  for (int32_t i = 0; i < count; i++) GdiRecordingFreeKept(kept[i]);
}

// --- the recording target ------------------------------------------------------

// A drawing that cannot wait comes after the kept ones.
HDC ScreenOpenRegion(GdiRecordingContext*, const RECT* area) {
  DrawKept();
  return OpenRegion(area);
}

int32_t ScreenCloseRegion(GdiRecordingContext*, HDC dc, const RECT* area) { return CloseRegion(dc, area); }

// Once the program has the device (ScreenDevice), nothing waits: it may draw
// with the pointer at any time, and must find every finished drawing there.
int32_t ScreenKeep(GdiRecordingContext* kept) {
  if (!screen.opened || !screen.device || !screen.back_buffer || screen.device_held) return 0;
  if (screen.kept_count == kScreenKeptDrawings) DrawKept();
  screen.kept[screen.kept_count++] = kept;
  return 1;
}

constexpr GdiRecordingTarget kRegionTarget = {ScreenOpenRegion, ScreenCloseRegion, ScreenKeep};

// Only 32-bit back buffers record. Wine keeps a 16-bit surface's 3D results
// at more than 16 bits until a device context of the whole surface rounds
// them all: a region copy would round its rectangle only, and later blending
// on the rest would differ by a level (measured on R5G6B5).
bool RecordableFormat(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8; }

// A drawing still recording is done now, on the whole device context, before
// anything else touches the back buffer.
void SettleDrawing() {
  if (screen.recorder) GdiRecordingDeviceContext(screen.recorder);
  screen.recorder = nullptr;
}

// A drawing of ScreenDrawTarget still open when something else is to touch
// the back buffer ends first, as DrawingStop ends it but for freeing it:
// what it drew is on the back buffer (or kept), the back buffer is given
// back, and its operation slots are emptied, so that every later operation
// does nothing and returns 0. DrawingStop (or a DrawingStart that then
// fails) frees it. Either way of drawing comes out alike, every time.
void EndOpenDrawing() {
  GdiDrawingContext* c = screen.drawing;
  if (!c) return;
  DrawingContext* common = &c->common;
  if (common->stop) common->stop(common);
  if (common->release) common->release(common, kDrawingReleaseStopped);
  std::memset(static_cast<void*>(common), 0, offsetof(DrawingContext, backend_kind));
  screen.drawing = nullptr;
  screen.recorder = nullptr;
}

}  // namespace

ScreenState* ScreenStateGet() { return &screen; }

IDirect3DDevice9* ScreenDevice() {
  if (!screen.opened) return nullptr;
  DrawKept();
  screen.device_held = 1;
  return screen.device;
}

IDirect3DDevice9* ScreenSpriteDevice() { return screen.opened ? screen.device : nullptr; }

void ScreenBeforeDeviceDrawing(int32_t (*meets)(const void* data, const RECT* area), const void* data) {
  EndOpenDrawing();
  DrawKept(meets, data);
}

void ScreenSetCloseHook(void (*hook)()) { screen.close_hook = hook; }

namespace {

// A failed open leaves its container; it goes at the next open. A handle no
// longer naming our child (its parent destroyed it) is left alone.
void DestroyLeftoverContainer() {
  HWND container = screen.container_window;
  screen.container_window = nullptr;
  if (IsWindow(container) && GetParent(container) == screen.parent_window) DestroyWindow(container);
}

// The parent is hooked once for its life; a later screen finds the mark.
void HookParent(HWND parent) {
  if (!GetPropW(parent, kHookProperty)) {
    auto previous =
        reinterpret_cast<WNDPROC>(SetWindowLongW(parent, GWL_WNDPROC, reinterpret_cast<LONG>(ScreenParentProcedure)));
    SetPropW(parent, kPreviousProcedureProperty, reinterpret_cast<HANDLE>(previous));
    SetPropW(parent, kHookProperty, reinterpret_cast<HANDLE>(1));
  }
  screen.previous_parent_procedure = reinterpret_cast<WNDPROC>(GetPropW(parent, kPreviousProcedureProperty));
}

}  // namespace

int32_t ScreenOpenInWindow(HWND parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t auto_stretch,
                           int32_t right_offset, int32_t bottom_offset, int32_t flip_mode) {
  ScreenClose();
  DestroyLeftoverContainer();
  if (!parent) return FailOpen();
  screen.parent_window = parent;
  screen.x = x;
  screen.y = y;
  screen.right_offset = right_offset;
  screen.bottom_offset = bottom_offset;
  screen.auto_stretch = auto_stretch;
  screen.width = width;
  screen.height = height;
  screen.windowed = 1;

  // The container: the child window the device presents into.
  HINSTANCE instance = GetModuleHandleW(nullptr);
  screen.container_window = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                                            nullptr, instance, nullptr);
  if (!screen.container_window) return FailOpen();
  ScreenResizeContainer();

  // Presentation parameters, the back buffer in the desktop's format.
  IDirect3D9* direct3d = Direct3DInterface();
  D3DDISPLAYMODE mode;
  if (!direct3d || direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode) != D3D_OK) return FailOpen();
  D3DPRESENT_PARAMETERS& p = screen.presentation;
  p = {};
  p.BackBufferWidth = width;
  p.BackBufferHeight = height;
  p.BackBufferFormat = mode.Format;
  p.BackBufferCount = 1;
  p.MultiSampleType = D3DMULTISAMPLE_NONE;
  p.MultiSampleQuality = 0;
  p.SwapEffect = D3DSWAPEFFECT_COPY;
  p.hDeviceWindow = screen.container_window;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = FALSE;
  p.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  p.FullScreen_RefreshRateInHz = 0;
  p.PresentationInterval = flip_mode ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

  // The device, with hardware vertex processing where the adapter has it.
  D3DCAPS9 caps;
  if (direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps) != D3D_OK) return FailOpen();
  DWORD behaviour = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                    : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  IDirect3DDevice9* device = nullptr;
  if (direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, screen.container_window, behaviour, &p, &device) !=
          D3D_OK ||
      !device)
    return FailOpen();
  screen.device = device;

  // A format with no drawing pixel format keeps the previous one.
  if (int32_t format = Direct3DFormatPixelFormat(p.BackBufferFormat)) screen.pixel_format = format;
  screen.depth = Direct3DFormatDepth(p.BackBufferFormat);
  screen.back_buffer = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &screen.back_buffer);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0.0f, 0);

  HookParent(parent);
  screen.previous_container_procedure = reinterpret_cast<WNDPROC>(
      SetWindowLongW(screen.container_window, GWL_WNDPROC, reinterpret_cast<LONG>(ScreenContainerProcedure)));

  ScreenSetup2DStates();
  screen.opened = 1;
  screen.active = 1;
  return 1;
}

void ScreenResizeContainer() {
  if (!screen.auto_stretch) return;
  RECT client;
  GetClientRect(screen.parent_window, &client);
  SetWindowPos(screen.container_window, nullptr, 0, 0, client.right - screen.right_offset - screen.x,
               client.bottom - screen.bottom_offset - screen.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
}

HRESULT ScreenClear(uint32_t color) {
  if (!screen.device) return 0;
  EndOpenDrawing();
  DrawKept();
  screen.clear_toggle = 1 - screen.clear_toggle;
  // Colour values hold red in the low byte, Direct3D colours blue.
  D3DCOLOR d3d_color =
      static_cast<uint32_t>(screen.clear_toggle) << 24 | (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
  return screen.device->Clear(0, nullptr, D3DCLEAR_TARGET, d3d_color, 0.0f, 0);
}

int32_t ScreenFlip() {
  if (!screen.opened || !screen.device) return 0;
  if (!screen.active) return 1;
  EndOpenDrawing();
  DrawKept();
  IDirect3DDevice9* device = screen.device;
  HRESULT level = device->TestCooperativeLevel();
  if (level == D3DERR_DRIVERINTERNALERROR) {
    screen.active = 0;
    return 0;
  }

  // A lost device gets 32 ms to come back.
  if (level == D3DERR_DEVICELOST) {
    DWORD start = GetTickCount();
    for (;;) {
      Sleep(1);
      level = device->TestCooperativeLevel();
      if (level == D3DERR_DRIVERINTERNALERROR) {
        screen.active = 0;
        return 0;
      }
      if (level == D3D_OK || level == D3DERR_DEVICENOTRESET) break;
      if (GetTickCount() - start >= 32) break;
    }
    if (level == D3DERR_DEVICELOST) {
      screen.active = 0;
      return 0;
    }
  }

  // Managed textures survive a reset; the device's states return to defaults.
  if (level == D3DERR_DEVICENOTRESET) {
    ReleaseRegionTargets();  // default-pool surfaces must go before Reset; made again when next needed
    if (screen.back_buffer) screen.back_buffer->Release();
    screen.back_buffer = nullptr;
    if (device->Reset(&screen.presentation) != D3D_OK) {
      screen.active = 0;
      return 0;
    }
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &screen.back_buffer);
  }

  ScreenEndScene();
  RECT source = {0, 0, screen.width, screen.height};
  RECT destination;
  GetClientRect(screen.container_window, &destination);
  screen.active = device->Present(&source, &destination, nullptr, nullptr) == D3D_OK;
  return 1;
}

// The target's fields of a context on the back buffer.
static void FillDrawTarget(GdiDrawingContext* c, HDC dc) {
  c->target_kind = kGdiTargetSurface;
  c->device_context = dc;
  c->locked_pixels = nullptr;
  c->pixel_format = screen.pixel_format;
  c->acquire = ScreenAcquire;
  c->lock = ScreenLock;
  c->common.release = ScreenRelease;
  c->grab_as_24_bit = 1;
  c->common.width = screen.width;
  c->common.height = screen.height;
  c->common.depth = screen.depth;
  screen.drawing = c;
}

namespace {

// Clears byte 3 of every pixel of a 32-bit surface's rows.
void ClearUnusedBytes(uint8_t* rows, int32_t pitch, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; y++) {
    uint8_t* row = rows + static_cast<intptr_t>(y) * pitch;
    for (int32_t x = 0; x < width; x++) row[4 * x + 3] = 0;
  }
}

// Wine's GDI compares whole 32-bit pixels, the unused byte of X8R8G8B8
// included, which Direct3D leaves 0xFF, GDI 0 and a clear as its alpha byte,
// and which a region copy and the whole surface leave alike only by chance:
// a flood fill would stop at (or run over) pixels by a byte nobody sees.
// That byte is cleared before a fill and before the program gets the device
// context, so that GDI sees the colours alone, as the pixel buffer's fill does.
void ClearUnusedBytesOf(GdiDrawingContext* c) {
  if (screen.presentation.BackBufferFormat == D3DFMT_X8R8G8B8) {
    if (c->locked_pixels) {
      ClearUnusedBytes(c->locked_pixels, c->locked_pitch, screen.width, screen.height);
    } else if (c->device_context) {
      DIBSECTION dib;
      HGDIOBJ bitmap = GetCurrentObject(c->device_context, OBJ_BITMAP);
      GdiFlush();
      if (bitmap && GetObjectW(bitmap, sizeof dib, &dib) == sizeof dib && dib.dsBm.bmBits &&
          dib.dsBm.bmBitsPixel == 32 && dib.dsBm.bmWidth >= screen.width && dib.dsBm.bmHeight >= screen.height)
        ClearUnusedBytes(static_cast<uint8_t*>(dib.dsBm.bmBits), dib.dsBm.bmWidthBytes, screen.width, screen.height);
    }
  }
}

void ScreenFillArea(DrawingContext* context, int32_t x, int32_t y, int32_t border_color) {
  ClearUnusedBytesOf(reinterpret_cast<GdiDrawingContext*>(context));
  screen.gdi_fill_area(context, x, y, border_color);
}

}  // namespace

// Recording changes what the drawing costs, not what it draws: the whole
// back buffer's device context is still taken wherever the pixels could
// otherwise differ.
DrawingContext* ScreenDrawTarget() {
  if (!screen.opened || !screen.back_buffer) return nullptr;
  ScreenEndScene();
  EndOpenDrawing();
  if (!screen.whole_surface_drawing && RecordableFormat(screen.presentation.BackBufferFormat)) {
    GdiRecordingContext* r = GdiRecordingPrepare(&kRegionTarget);
    if (!r) return nullptr;
    FillDrawTarget(&r->gdi, nullptr);
    screen.gdi_fill_area = r->backend.fill_area;
    r->backend.fill_area = ScreenFillArea;  // what the drawing gets once it stops recording
    screen.recorder = r;
    return &r->gdi.common;
  }
  DrawKept();
  HDC dc = nullptr;
  if (screen.back_buffer->GetDC(&dc) != D3D_OK) return nullptr;
  GdiDrawingContext* c = GdiBackendPrepare();
  if (!c) {
    screen.back_buffer->ReleaseDC(dc);
    return nullptr;
  }
  FillDrawTarget(c, dc);
  screen.gdi_fill_area = c->common.fill_area;
  c->common.fill_area = ScreenFillArea;
  return &c->common;
}

void ScreenSetRecordedDrawing(int32_t on) { screen.whole_surface_drawing = !on; }

HDC ScreenDrawingDeviceContext() {
  SettleDrawing();
  if (!screen.drawing) return nullptr;
  ClearUnusedBytesOf(screen.drawing);
  return screen.drawing->device_context;
}

void ScreenClose() {
  if (!screen.opened) return;
  EndOpenDrawing();
  DrawKept();
  CallCloseHook();
  if (screen.device) {
    ScreenEndScene();
    ReleaseRegionTargets();
    if (screen.back_buffer) screen.back_buffer->Release();
    screen.device->Release();
    screen.back_buffer = nullptr;
    screen.device = nullptr;
  }
  screen.width = 0;
  screen.height = 0;
  screen.windowed = 0;
  screen.device_held = 0;
  DestroyWindow(screen.container_window);
  screen.container_window = nullptr;
  InvalidateRect(screen.parent_window, nullptr, TRUE);
  screen.opened = 0;
}

int32_t ScreenBeginScene() {
  if (!screen.opened || !screen.device) return 0;
  if (screen.scene_open) return 1;
  EndOpenDrawing();
  if (screen.device->BeginScene() == D3D_OK) screen.scene_open = 1;
  return screen.scene_open;
}

void ScreenEndScene() {
  if (!screen.scene_open) return;
  screen.scene_open = 0;
  if (screen.device) screen.device->EndScene();
}

void ScreenSetup2DStates() {
  IDirect3DDevice9* device = screen.device;
  if (!device) return;
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetSoftwareVertexProcessing(FALSE);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
}

LRESULT CALLBACK ScreenParentProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Every window hooked by an earlier screen stays hooked: only the open
  // screen's own parent resizes it.
  if (screen.opened && window == screen.parent_window && message == WM_SIZE) {
    ScreenResizeContainer();
    if (screen.width) ScreenFlip();
  }
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, kPreviousProcedureProperty));
  if (message == WM_NCDESTROY) {
    RemovePropW(window, kPreviousProcedureProperty);
    RemovePropW(window, kHookProperty);
  }
  if (!previous) return DefWindowProcW(window, message, wparam, lparam);
  return CallWindowProcW(previous, window, message, wparam, lparam);
}

LRESULT CALLBACK ScreenContainerProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (screen.opened && message == WM_PAINT) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    if (screen.width) ScreenFlip();
    return 0;
  }
  if (!screen.previous_container_procedure) return DefWindowProcW(window, message, wparam, lparam);
  return CallWindowProcW(screen.previous_container_procedure, window, message, wparam, lparam);
}
