// Windowed screen: a Direct3D 9 device presenting into a child window.
#include "screen/screen.h"

#include <cstddef>
#include <cstring>

#include "core/failure.h"
#include "drawing/drawing.h"
#include "screen/direct3d.h"
#include "screen/screen_regions.h"
#include "screen/screen_state.h"

namespace {

ScreenState screen;

constexpr wchar_t kHookProperty[] = L"qz_dxsize";
// Each hooked parent keeps the procedure its hook forwards to.
constexpr wchar_t kPreviousProcedureProperty[] = L"ScreenParentPrevious";
// How long ScreenFlip waits for a lost device to come back.
constexpr DWORD kLostDeviceWaitMs = 32;

void CallCloseHook() {
  if (screen.close_hook) screen.close_hook();
}

// --- the open drawing -------------------------------------------------------------

// A drawing still recording is done now, on the whole device context.
void SettleDrawing() {
  if (screen.drawing && screen.drawing_records) GdiRecordingDeviceContext(&screen.drawing->common);
  screen.drawing_records = 0;
}

// A drawing of ScreenDrawTarget still open when something else is to touch
// the back buffer ends first, as DrawingStop ends it but for freeing it:
// what it drew is on the back buffer (or waits), the back buffer is given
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
  screen.drawing_records = 0;
}

// --- drawing target callbacks: all on the back buffer ------------------------

HDC ScreenAcquire(GdiDrawingContext* c) {
  if (c->device_context) return c->device_context;
  if (c->locked_pixels) {
    if (screen.back_buffer) screen.back_buffer->UnlockRect();
    c->locked_pixels = nullptr;
  }
  ScreenGate(kScreenUseOwnDrawing);
  HDC dc = nullptr;
  if (screen.back_buffer && screen.back_buffer->GetDC(&dc) == D3D_OK) c->device_context = dc;
  return c->device_context;
}

uint8_t* ScreenLock(GdiDrawingContext* c, int32_t* pitch) {
  if (c->device_context) {
    if (screen.back_buffer) screen.back_buffer->ReleaseDC(c->device_context);
    c->device_context = nullptr;
  }
  ScreenGate(kScreenUseOwnDrawing);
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
    screen.drawing_records = 0;
  }
}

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
  if (screen.presentation.BackBufferFormat != D3DFMT_X8R8G8B8) return;
  if (c->locked_pixels) {
    ClearUnusedBytes(c->locked_pixels, c->locked_pitch, screen.width, screen.height);
  } else if (c->device_context) {
    DIBSECTION dib;
    HGDIOBJ bitmap = GetCurrentObject(c->device_context, OBJ_BITMAP);
    GdiFlush();
    if (bitmap && GetObjectW(bitmap, sizeof dib, &dib) == sizeof dib && dib.dsBm.bmBits && dib.dsBm.bmBitsPixel == 32 &&
        dib.dsBm.bmWidth >= screen.width && dib.dsBm.bmHeight >= screen.height)
      ClearUnusedBytes(static_cast<uint8_t*>(dib.dsBm.bmBits), dib.dsBm.bmWidthBytes, screen.width, screen.height);
  }
}

// The target's fields of a context on the back buffer.
void FillDrawTarget(GdiDrawingContext* c, HDC dc) {
  c->target_kind = kGdiTargetSurface;
  c->device_context = dc;
  c->locked_pixels = nullptr;
  c->pixel_format = screen.pixel_format;
  c->acquire = ScreenAcquire;
  c->lock = ScreenLock;
  c->prepare_fill = ClearUnusedBytesOf;
  c->common.release = ScreenRelease;
  c->grab_as_24_bit = 1;
  c->common.width = screen.width;
  c->common.height = screen.height;
  c->common.depth = screen.depth;
  screen.drawing = c;
}

// 32- and 16-bit back buffers record. On 32 bits the pixels are the whole
// device context's, byte for byte. On 16 bits they cannot be: Wine keeps a
// 16-bit surface's 3D results at more than 16 bits until something reads
// the surface, and a whole-surface device context rounds every pixel at
// every drawing while a region copy rounds only its rectangle. Neither is
// what a 16-bit device does (it rounds after every blend). What the 2D
// drawing writes is still exact (a copy rounds its rectangle as the whole
// device context would), and a 3D result elsewhere may differ by a level of
// its channel, where the whole-surface path had rounded it between blends.
bool RecordableFormat(D3DFORMAT format) {
  return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

// --- opening -------------------------------------------------------------------

// Fails the open with its reason: the close hook frees the sprites.
int32_t FailOpen(const char* format, unsigned long code = 0) {
  RuntimeFail(format, code);
  CallCloseHook();
  return 0;
}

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
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ScreenParentProcedure)));
    SetPropW(parent, kPreviousProcedureProperty, reinterpret_cast<HANDLE>(previous));
    SetPropW(parent, kHookProperty, reinterpret_cast<HANDLE>(1));
  }
  screen.previous_parent_procedure = reinterpret_cast<WNDPROC>(GetPropW(parent, kPreviousProcedureProperty));
}

// The presentation parameters: a lockable back buffer of the size in the
// desktop's format, copied to the container when presented.
void FillPresentation(const D3DDISPLAYMODE& mode, int32_t width, int32_t height, int32_t flip_mode) {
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
}

// The device on the container, with hardware vertex processing where the
// adapter has it; 0 (with the failure's reason) when it cannot be made.
int32_t CreateScreenDevice(IDirect3D9* direct3d, int32_t width, int32_t height, int32_t flip_mode) {
  D3DDISPLAYMODE mode;
  HRESULT result = direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
  if (result != D3D_OK) return FailOpen("Direct3D 9: GetAdapterDisplayMode failed (HRESULT 0x%08lX)", result);
  FillPresentation(mode, width, height, flip_mode);
  D3DCAPS9 caps;
  result = direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
  if (result != D3D_OK) return FailOpen("Direct3D 9: GetDeviceCaps failed (HRESULT 0x%08lX)", result);
  DWORD behaviour = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                    : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  IDirect3DDevice9* device = nullptr;
  result = direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, screen.container_window, behaviour,
                                  &screen.presentation, &device);
  if (result != D3D_OK || !device)
    return FailOpen("Direct3D 9: CreateDevice failed (HRESULT 0x%08lX)", result != D3D_OK ? result : E_FAIL);
  screen.device = device;
  return 1;
}

// The back buffer and its format; a format with no drawing pixel format
// keeps the previous one.
void TakeBackBuffer() {
  if (int32_t format = Direct3DFormatPixelFormat(screen.presentation.BackBufferFormat)) screen.pixel_format = format;
  screen.depth = Direct3DFormatDepth(screen.presentation.BackBufferFormat);
  screen.back_buffer = nullptr;
  screen.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &screen.back_buffer);
}

// --- flipping ------------------------------------------------------------------

// The device found unusable: the screen presents nothing until opened again.
int32_t Deactivate(const char* call, HRESULT result) {
  screen.active = 0;
  return RuntimeFail("Direct3D 9: the device is unusable (%s: HRESULT 0x%08lX)", call,
                     static_cast<unsigned long>(result));
}

// The device's cooperative level, a lost device given kLostDeviceWaitMs to
// come back (to D3D_OK, or to D3DERR_DEVICENOTRESET).
HRESULT WaitForDevice(IDirect3DDevice9* device) {
  HRESULT level = device->TestCooperativeLevel();
  if (level != D3DERR_DEVICELOST) return level;
  DWORD start = GetTickCount();
  while (level == D3DERR_DEVICELOST && GetTickCount() - start < kLostDeviceWaitMs) {
    Sleep(1);
    level = device->TestCooperativeLevel();
  }
  return level;
}

// Resets a device that can be reset. Managed textures survive; the device's
// states return to their defaults and the next Sprite3DBegin and
// Sprite3DEnd set them again. Default-pool surfaces go first (the region
// targets are made again when next needed).
int32_t ResetDevice(IDirect3DDevice9* device) {
  ScreenRegionsRelease();
  if (screen.back_buffer) screen.back_buffer->Release();
  screen.back_buffer = nullptr;
  HRESULT result = device->Reset(&screen.presentation);
  if (result != D3D_OK) return Deactivate("Reset", result);
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &screen.back_buffer);
  return 1;
}

// The back buffer into the container's client area, stretched to it.
void Present(IDirect3DDevice9* device) {
  ScreenEndScene();
  RECT source = {0, 0, screen.width, screen.height};
  RECT destination;
  GetClientRect(screen.container_window, &destination);
  HRESULT result = device->Present(&source, &destination, nullptr, nullptr);
  if (result != D3D_OK) Deactivate("Present", result);
}

}  // namespace

// --- the gate ------------------------------------------------------------------------

void ScreenGate(int32_t use, int32_t (*meets)(const void* data, const RECT* area), const void* data) {
  if (use == kScreenUseDraw || use == kScreenUseWhole || use == kScreenUseBegin) EndOpenDrawing();
  if (use == kScreenUseBegin) return;
  if (use == kScreenUseHandOut) ScreenRegionsStateGet()->no_waiting = 1;
  ScreenRegionsDrawWaiting(use == kScreenUseDraw ? meets : nullptr, data);
}

ScreenState* ScreenStateGet() { return &screen; }

IDirect3DDevice9* ScreenDevice() {
  if (!screen.opened) return nullptr;
  ScreenGate(kScreenUseHandOut);
  return screen.device;
}

IDirect3DDevice9* ScreenSpriteDevice() { return screen.opened ? screen.device : nullptr; }

IDirect3DDevice9* ScreenDeviceToDraw(int32_t (*meets)(const void* data, const RECT* area), const void* data) {
  if (!screen.opened) return nullptr;
  ScreenGate(kScreenUseDraw, meets, data);
  return screen.device;
}

void ScreenSetCloseHook(void (*hook)()) { screen.close_hook = hook; }

int32_t ScreenOpenInWindow(HWND parent, int32_t x, int32_t y, int32_t width, int32_t height, int32_t auto_stretch,
                           int32_t right_offset, int32_t bottom_offset, int32_t flip_mode) {
  ScreenClose();
  DestroyLeftoverContainer();
  if (!parent) return FailOpen("ScreenOpenInWindow: no parent window");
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
  screen.container_window = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                                            nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!screen.container_window)
    return FailOpen("ScreenOpenInWindow: the screen's child window could not be made (error %lu)", GetLastError());
  ScreenResizeContainer();

  IDirect3D9* direct3d = Direct3DInterface();
  if (!direct3d) return FailOpen("ScreenOpenInWindow: Direct3D 9 is not loaded (SpriteInit loads it)");
  if (!CreateScreenDevice(direct3d, width, height, flip_mode)) return 0;
  TakeBackBuffer();
  screen.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0.0f, 0);

  HookParent(parent);
  screen.previous_container_procedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(screen.container_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ScreenContainerProcedure)));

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
  ScreenGate(kScreenUseWhole);
  screen.clear_toggle = 1 - screen.clear_toggle;
  // Colour values hold red in the low byte, Direct3D colours blue.
  D3DCOLOR d3d_color =
      static_cast<uint32_t>(screen.clear_toggle) << 24 | (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
  return screen.device->Clear(0, nullptr, D3DCLEAR_TARGET, d3d_color, 0.0f, 0);
}

// The steps: the back buffer complete, the device ready (a lost one waited
// for, one that can be reset reset), the present.
int32_t ScreenFlip() {
  if (!screen.opened || !screen.device) return 0;
  if (!screen.active) return 1;
  ScreenGate(kScreenUseWhole);
  IDirect3DDevice9* device = screen.device;
  HRESULT level = WaitForDevice(device);
  if (level == D3DERR_DRIVERINTERNALERROR || level == D3DERR_DEVICELOST)
    return Deactivate("TestCooperativeLevel", level);
  if (level == D3DERR_DEVICENOTRESET && !ResetDevice(device)) return 0;
  Present(device);
  return 1;
}

// Recording changes what the drawing costs, not what it draws: the whole
// back buffer's device context is still taken wherever the pixels could
// otherwise differ.
DrawingContext* ScreenDrawTarget() {
  if (!screen.opened || !screen.back_buffer) return nullptr;
  ScreenEndScene();
  bool records = !screen.whole_surface_drawing && RecordableFormat(screen.presentation.BackBufferFormat);
  ScreenGate(records ? kScreenUseBegin : kScreenUseWhole);
  if (records) {
    GdiDrawingContext* c = ScreenRegionsPrepare();
    if (!c) return nullptr;
    FillDrawTarget(c, nullptr);
    screen.drawing_records = 1;
    return &c->common;
  }
  HDC dc = nullptr;
  if (screen.back_buffer->GetDC(&dc) != D3D_OK) return nullptr;
  GdiDrawingContext* c = GdiBackendPrepare();
  if (!c) {
    screen.back_buffer->ReleaseDC(dc);
    return nullptr;
  }
  FillDrawTarget(c, dc);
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
  ScreenGate(kScreenUseWhole);
  CallCloseHook();
  if (screen.device) {
    ScreenEndScene();
    ScreenRegionsRelease();
    if (screen.back_buffer) screen.back_buffer->Release();
    screen.device->Release();
    screen.back_buffer = nullptr;
    screen.device = nullptr;
  }
  ScreenRegionsStateGet()->no_waiting = 0;
  screen.width = 0;
  screen.height = 0;
  screen.windowed = 0;
  DestroyWindow(screen.container_window);
  screen.container_window = nullptr;
  InvalidateRect(screen.parent_window, nullptr, TRUE);
  screen.opened = 0;
}

int32_t ScreenBeginScene() {
  if (!screen.opened || !screen.device) return 0;
  if (screen.scene_open) return 1;
  ScreenGate(kScreenUseBegin);
  if (screen.device->BeginScene() == D3D_OK) screen.scene_open = 1;
  return screen.scene_open;
}

void ScreenEndScene() {
  if (!screen.scene_open) return;
  screen.scene_open = 0;
  if (screen.device) screen.device->EndScene();
}

// The screen's 2D state, in the order a cell's calls are pinned to (also
// through Sprite3DEnd): the texture's colour and alpha alone, since a 2D
// sprite draws its texels as they are; vertices on the hardware path the
// device was made with; point sampling, so that a texel maps to a pixel
// unblurred; no multisampling, which would soften edges.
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
