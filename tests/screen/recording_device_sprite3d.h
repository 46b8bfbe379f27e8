// A Direct3D 9 device that forwards every call to a real device, recording
// each call with its arguments as text ("SetRenderState(27, 1)") and
// optionally answering chosen methods with an injected result instead.
//
// A test puts it in place of the screen's device and takes it out again
// before the screen is closed; the wrapper holds no reference of its own.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

// Sits between the code under test and a Direct3D 9 device, so that a test can check which calls
// were made, in which order, and can steer the code into its failure paths. A typical method runs
// three steps: Record appends the call's text, Injected looks for a prepared result, and the real
// device is reached if there is none. Methods that return no HRESULT leave out the second step,
// and the IUnknown methods leave out the first two. The public members calls, recording and inject
// are shared by these steps and may be changed by the test between calls; nothing locks them, so
// calls and changes belong on one thread at a time.
class RecordingDevice : public IDirect3DDevice9 {
 public:
  // The pointer is stored without AddRef, so wrapping a device leaves its reference count as it
  // was. The real device has to outlive the calls made through the wrapper.
  explicit RecordingDevice(IDirect3DDevice9* real) : real_(real) {}
  // This destructor is a new virtual method, so its entry follows those of the interface and the
  // COM methods keep their places in the table. It does not release the real device.
  virtual ~RecordingDevice() = default;

  // Calls made on this pointer leave no text and ignore inject. A test can use it to read back
  // device state without disturbing the list it is about to compare.
  IDirect3DDevice9* real() const { return real_; }
  // Texts stand in the order the calls came in. The class only appends, so a test that wants the
  // calls of one step has to clear the list before it.
  std::vector<std::string> calls;
  // Turning this off stops the texts but not the injected results, which are looked up separately.
  // It suits set-up work whose calls would only bury the interesting ones.
  bool recording = true;
  // Methods answered with a result without reaching the real device.
  std::map<std::string, HRESULT> inject;

  // The text a call is recorded as.
  template <typename... Args>
  static std::string Call(const char* name, Args... args) {
    // Being static and public, this also builds the expected text in a test:
    // Call("SetRenderState", D3DRS_ALPHABLENDENABLE, 1) gives "SetRenderState(27, 1)". Both sides
    // then go through the same Text, so pointers and floats are spelled alike.
    std::string text = std::string(name) + "(";
    // The fold runs from left to right, and this flag keeps the separator away from the first
    // argument. For the arguments 27 and 1 the text grows from "SetRenderState(" by "27" and then
    // by ", 1".
    bool first = true;
    ((text += (first ? "" : ", ") + Text(args), first = false), ...);
    // Without arguments the fold does nothing and the result is the name with an empty pair of
    // brackets, such as "BeginScene()".
    return text + ")";
  }

  // --- IUnknown ---
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // The pointer handed out belongs to the real device, not to the wrapper. Calls through it are
    // neither recorded nor open to injection.
    return real_->QueryInterface(riid, object);
  }
  // The count is the real device's own, so the returned number includes references held elsewhere.
  // Reference traffic leaves no text in calls.
  ULONG STDMETHODCALLTYPE AddRef() override { return real_->AddRef(); }
  // Dropping the last reference here destroys the real device but not the wrapper, which still
  // holds the old pointer. The wrapper's own lifetime is not counted, so its owner has to end it.
  ULONG STDMETHODCALLTYPE Release() override { return real_->Release(); }

  // --- IDirect3DDevice9, in the interface's order ---
  HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override {
    // Recording comes before the injection test, so a call that is answered with a prepared result
    // still shows up in the list. A test can therefore count how often a failing call was tried
    // again.
    Record("TestCooperativeLevel");
    // Left without a value on purpose of the pattern below: Injected fills it exactly when it
    // returns true, and it is read in that case alone.
    HRESULT injected;
    // With D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET injected here, the caller sees a lost device
    // while the real one keeps working.
    if (Injected("TestCooperativeLevel", &injected)) return injected;
    return real_->TestCooperativeLevel();
  }
  UINT STDMETHODCALLTYPE GetAvailableTextureMem() override {
    Record("GetAvailableTextureMem");
    // The return value is a number of bytes and not an HRESULT, so an entry in inject under this
    // name has no effect.
    return real_->GetAvailableTextureMem();
  }
  HRESULT STDMETHODCALLTYPE EvictManagedResources() override {
    Record("EvictManagedResources");
    HRESULT injected;
    if (Injected("EvictManagedResources", &injected)) return injected;
    return real_->EvictManagedResources();
  }
  HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** a0) override {
    Record("GetDirect3D", a0);
    HRESULT injected;
    if (Injected("GetDirect3D", &injected)) return injected;
    // The object returned is the one that made the real device, with a reference the caller must
    // release. Devices created from it are not wrapped.
    return real_->GetDirect3D(a0);
  }
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* a0) override {
    Record("GetDeviceCaps", a0);
    HRESULT injected;
    // An injected result leaves the caller's structure unfilled, even if that result is a success
    // code. Injection can make the query fail but cannot present other capabilities.
    if (Injected("GetDeviceCaps", &injected)) return injected;
    return real_->GetDeviceCaps(a0);
  }
  HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT a0, D3DDISPLAYMODE* a1) override {
    Record("GetDisplayMode", a0, a1);
    HRESULT injected;
    if (Injected("GetDisplayMode", &injected)) return injected;
    return real_->GetDisplayMode(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* a0) override {
    Record("GetCreationParameters", a0);
    HRESULT injected;
    if (Injected("GetCreationParameters", &injected)) return injected;
    return real_->GetCreationParameters(a0);
  }
  HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT a0, UINT a1, IDirect3DSurface9* a2) override {
    Record("SetCursorProperties", a0, a1, a2);
    HRESULT injected;
    if (Injected("SetCursorProperties", &injected)) return injected;
    return real_->SetCursorProperties(a0, a1, a2);
  }
  void STDMETHODCALLTYPE SetCursorPosition(int a0, int a1, DWORD a2) override {
    Record("SetCursorPosition", a0, a1, a2);
    // There is no result to replace, so this call reaches the real device whatever inject holds.
    real_->SetCursorPosition(a0, a1, a2);
  }
  WINBOOL STDMETHODCALLTYPE ShowCursor(WINBOOL a0) override {
    // WINBOOL is a plain int, so TRUE is recorded as 1. The returned value is the cursor's
    // previous visibility and comes from the real device.
    Record("ShowCursor", a0);
    return real_->ShowCursor(a0);
  }
  HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* a0, IDirect3DSwapChain9** a1) override {
    Record("CreateAdditionalSwapChain", a0, a1);
    HRESULT injected;
    if (Injected("CreateAdditionalSwapChain", &injected)) return injected;
    return real_->CreateAdditionalSwapChain(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetSwapChain(UINT a0, IDirect3DSwapChain9** a1) override {
    Record("GetSwapChain", a0, a1);
    HRESULT injected;
    if (Injected("GetSwapChain", &injected)) return injected;
    // The swap chain is the real device's object. Presenting through it goes past the wrapper, so
    // no "Present" text appears for it.
    return real_->GetSwapChain(a0, a1);
  }
  UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override {
    Record("GetNumberOfSwapChains");
    return real_->GetNumberOfSwapChains();
  }
  HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* a0) override {
    Record("Reset", a0);
    HRESULT injected;
    // An injected failure keeps the real device in its present mode with its resources intact, so
    // the caller's recovery path can be run repeatedly. An injected success also changes nothing
    // on the device.
    if (Injected("Reset", &injected)) return injected;
    // A successful reset puts render states back to their defaults inside the real device, which
    // adds no texts. Calls with which the program restores its states afterwards do appear in the
    // list.
    return real_->Reset(a0);
  }
  HRESULT STDMETHODCALLTYPE Present(const RECT* a0, const RECT* a1, HWND a2, const RGNDATA* a3) override {
    // A plain present with four null arguments matches Call("Present", nullptr, nullptr, nullptr,
    // nullptr). The window handle is a pointer type and is written as an address like the
    // rectangles.
    Record("Present", a0, a1, a2, a3);
    HRESULT injected;
    // With D3DERR_DEVICELOST injected, the frame is not shown and the back buffer is not swapped.
    if (Injected("Present", &injected)) return injected;
    return real_->Present(a0, a1, a2, a3);
  }
  HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT a0, UINT a1, D3DBACKBUFFER_TYPE a2, IDirect3DSurface9** a3) override {
    Record("GetBackBuffer", a0, a1, a2, a3);
    HRESULT injected;
    if (Injected("GetBackBuffer", &injected)) return injected;
    // On success the surface comes with an added reference that the caller releases. An injected
    // answer writes no surface and adds no reference, so the caller's variable keeps what it held.
    return real_->GetBackBuffer(a0, a1, a2, a3);
  }
  HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT a0, D3DRASTER_STATUS* a1) override {
    Record("GetRasterStatus", a0, a1);
    HRESULT injected;
    if (Injected("GetRasterStatus", &injected)) return injected;
    return real_->GetRasterStatus(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetDialogBoxMode(WINBOOL a0) override {
    Record("SetDialogBoxMode", a0);
    HRESULT injected;
    if (Injected("SetDialogBoxMode", &injected)) return injected;
    return real_->SetDialogBoxMode(a0);
  }
  void STDMETHODCALLTYPE SetGammaRamp(UINT a0, DWORD a1, const D3DGAMMARAMP* a2) override {
    Record("SetGammaRamp", a0, a1, a2);
    real_->SetGammaRamp(a0, a1, a2);
  }
  void STDMETHODCALLTYPE GetGammaRamp(UINT a0, D3DGAMMARAMP* a1) override {
    Record("GetGammaRamp", a0, a1);
    real_->GetGammaRamp(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE CreateTexture(UINT a0, UINT a1, UINT a2, DWORD a3, D3DFORMAT a4, D3DPOOL a5,
                                          IDirect3DTexture9** a6, HANDLE* a7) override {
    // Formats and pools are recorded as their numbers: D3DFMT_A8R8G8B8 is 21 and D3DPOOL_MANAGED
    // is 1. A four-character format becomes a large number, for instance 827611204 for
    // D3DFMT_DXT1. The last two arguments are the addresses of the caller's variables, not the
    // texture made.
    Record("CreateTexture", a0, a1, a2, a3, a4, a5, a6, a7);
    HRESULT injected;
    // An injected failure such as D3DERR_OUTOFVIDEOMEMORY returns before anything is allocated and
    // leaves the texture pointer unwritten. Injecting a success code would do the same, so the
    // caller would then use a pointer that was not set.
    if (Injected("CreateTexture", &injected)) return injected;
    return real_->CreateTexture(a0, a1, a2, a3, a4, a5, a6, a7);
  }
  HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT a0, UINT a1, UINT a2, UINT a3, DWORD a4, D3DFORMAT a5, D3DPOOL a6,
                                                IDirect3DVolumeTexture9** a7, HANDLE* a8) override {
    Record("CreateVolumeTexture", a0, a1, a2, a3, a4, a5, a6, a7, a8);
    HRESULT injected;
    if (Injected("CreateVolumeTexture", &injected)) return injected;
    return real_->CreateVolumeTexture(a0, a1, a2, a3, a4, a5, a6, a7, a8);
  }
  HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT a0, UINT a1, DWORD a2, D3DFORMAT a3, D3DPOOL a4,
                                              IDirect3DCubeTexture9** a5, HANDLE* a6) override {
    Record("CreateCubeTexture", a0, a1, a2, a3, a4, a5, a6);
    HRESULT injected;
    if (Injected("CreateCubeTexture", &injected)) return injected;
    return real_->CreateCubeTexture(a0, a1, a2, a3, a4, a5, a6);
  }
  HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT a0, DWORD a1, DWORD a2, D3DPOOL a3, IDirect3DVertexBuffer9** a4,
                                               HANDLE* a5) override {
    Record("CreateVertexBuffer", a0, a1, a2, a3, a4, a5);
    HRESULT injected;
    if (Injected("CreateVertexBuffer", &injected)) return injected;
    // The buffer returned is the real one, so locking and filling it happens out of the wrapper's
    // sight.
    return real_->CreateVertexBuffer(a0, a1, a2, a3, a4, a5);
  }
  HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT a0, DWORD a1, D3DFORMAT a2, D3DPOOL a3, IDirect3DIndexBuffer9** a4,
                                              HANDLE* a5) override {
    Record("CreateIndexBuffer", a0, a1, a2, a3, a4, a5);
    HRESULT injected;
    if (Injected("CreateIndexBuffer", &injected)) return injected;
    return real_->CreateIndexBuffer(a0, a1, a2, a3, a4, a5);
  }
  HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT a0, UINT a1, D3DFORMAT a2, D3DMULTISAMPLE_TYPE a3, DWORD a4,
                                               WINBOOL a5, IDirect3DSurface9** a6, HANDLE* a7) override {
    Record("CreateRenderTarget", a0, a1, a2, a3, a4, a5, a6, a7);
    HRESULT injected;
    if (Injected("CreateRenderTarget", &injected)) return injected;
    return real_->CreateRenderTarget(a0, a1, a2, a3, a4, a5, a6, a7);
  }
  HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT a0, UINT a1, D3DFORMAT a2, D3DMULTISAMPLE_TYPE a3, DWORD a4,
                                                      WINBOOL a5, IDirect3DSurface9** a6, HANDLE* a7) override {
    Record("CreateDepthStencilSurface", a0, a1, a2, a3, a4, a5, a6, a7);
    HRESULT injected;
    if (Injected("CreateDepthStencilSurface", &injected)) return injected;
    return real_->CreateDepthStencilSurface(a0, a1, a2, a3, a4, a5, a6, a7);
  }
  HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* a0, const RECT* a1, IDirect3DSurface9* a2,
                                          const POINT* a3) override {
    Record("UpdateSurface", a0, a1, a2, a3);
    HRESULT injected;
    if (Injected("UpdateSurface", &injected)) return injected;
    return real_->UpdateSurface(a0, a1, a2, a3);
  }
  HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* a0, IDirect3DBaseTexture9* a1) override {
    Record("UpdateTexture", a0, a1);
    HRESULT injected;
    if (Injected("UpdateTexture", &injected)) return injected;
    return real_->UpdateTexture(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* a0, IDirect3DSurface9* a1) override {
    // Source and destination appear as addresses. With an injected result no pixels are copied and
    // the destination surface keeps its earlier contents.
    Record("GetRenderTargetData", a0, a1);
    HRESULT injected;
    if (Injected("GetRenderTargetData", &injected)) return injected;
    return real_->GetRenderTargetData(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT a0, IDirect3DSurface9* a1) override {
    Record("GetFrontBufferData", a0, a1);
    HRESULT injected;
    if (Injected("GetFrontBufferData", &injected)) return injected;
    return real_->GetFrontBufferData(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* a0, const RECT* a1, IDirect3DSurface9* a2, const RECT* a3,
                                        D3DTEXTUREFILTERTYPE a4) override {
    // The filter comes last as a number, D3DTEXF_POINT as 1 and D3DTEXF_LINEAR as 2. The
    // rectangles are known by address alone, so their edges cannot be checked from the text.
    Record("StretchRect", a0, a1, a2, a3, a4);
    HRESULT injected;
    if (Injected("StretchRect", &injected)) return injected;
    return real_->StretchRect(a0, a1, a2, a3, a4);
  }
  HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9* a0, const RECT* a1, D3DCOLOR a2) override {
    Record("ColorFill", a0, a1, a2);
    HRESULT injected;
    if (Injected("ColorFill", &injected)) return injected;
    return real_->ColorFill(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT a0, UINT a1, D3DFORMAT a2, D3DPOOL a3,
                                                        IDirect3DSurface9** a4, HANDLE* a5) override {
    Record("CreateOffscreenPlainSurface", a0, a1, a2, a3, a4, a5);
    HRESULT injected;
    if (Injected("CreateOffscreenPlainSurface", &injected)) return injected;
    return real_->CreateOffscreenPlainSurface(a0, a1, a2, a3, a4, a5);
  }
  HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD a0, IDirect3DSurface9* a1) override {
    Record("SetRenderTarget", a0, a1);
    HRESULT injected;
    if (Injected("SetRenderTarget", &injected)) return injected;
    // Setting target 0 makes the real device reset its viewport to the whole target. That happens
    // inside the device, so no "SetViewport" text follows; with an injected result the old
    // viewport stays.
    return real_->SetRenderTarget(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD a0, IDirect3DSurface9** a1) override {
    Record("GetRenderTarget", a0, a1);
    HRESULT injected;
    if (Injected("GetRenderTarget", &injected)) return injected;
    return real_->GetRenderTarget(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* a0) override {
    // A null surface, which switches the depth buffer off, is recorded like any other null pointer
    // and matches Call with nullptr.
    Record("SetDepthStencilSurface", a0);
    HRESULT injected;
    if (Injected("SetDepthStencilSurface", &injected)) return injected;
    return real_->SetDepthStencilSurface(a0);
  }
  HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** a0) override {
    Record("GetDepthStencilSurface", a0);
    // The real device answers D3DERR_NOTFOUND when no depth surface is set; injecting that result
    // lets a test take the same branch while one is set.
    HRESULT injected;
    if (Injected("GetDepthStencilSurface", &injected)) return injected;
    return real_->GetDepthStencilSurface(a0);
  }
  HRESULT STDMETHODCALLTYPE BeginScene() override {
    Record("BeginScene");
    HRESULT injected;
    // If this is answered by injection, the real device does not enter a scene. An EndScene that
    // still reaches it would then be refused as an invalid call.
    if (Injected("BeginScene", &injected)) return injected;
    return real_->BeginScene();
  }
  HRESULT STDMETHODCALLTYPE EndScene() override {
    Record("EndScene");
    HRESULT injected;
    // An injected answer here leaves the real device inside its scene, so the next BeginScene
    // forwarded to it fails. The test has to end the scene through real() before drawing goes on.
    if (Injected("EndScene", &injected)) return injected;
    return real_->EndScene();
  }
  HRESULT STDMETHODCALLTYPE Clear(DWORD a0, const D3DRECT* a1, DWORD a2, D3DCOLOR a3, float a4, DWORD a5) override {
    // The colour is unsigned and printed in decimal, so opaque black 0xFF000000 reads 4278190080.
    // A depth of 1.0f reads 1.
    Record("Clear", a0, a1, a2, a3, a4, a5);
    HRESULT injected;
    if (Injected("Clear", &injected)) return injected;
    return real_->Clear(a0, a1, a2, a3, a4, a5);
  }
  HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE a0, const D3DMATRIX* a1) override {
    // The matrix is recorded by its address. Two calls that pass the same variable with different
    // contents give the same text, so the values have to be read back with GetTransform on real().
    Record("SetTransform", a0, a1);
    HRESULT injected;
    if (Injected("SetTransform", &injected)) return injected;
    return real_->SetTransform(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE a0, D3DMATRIX* a1) override {
    Record("GetTransform", a0, a1);
    HRESULT injected;
    if (Injected("GetTransform", &injected)) return injected;
    return real_->GetTransform(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE a0, const D3DMATRIX* a1) override {
    Record("MultiplyTransform", a0, a1);
    HRESULT injected;
    if (Injected("MultiplyTransform", &injected)) return injected;
    return real_->MultiplyTransform(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* a0) override {
    // The viewport's numbers are not in the text, just the address of the structure. If that was a
    // local variable of the caller, it is gone by the time the list is examined.
    Record("SetViewport", a0);
    HRESULT injected;
    if (Injected("SetViewport", &injected)) return injected;
    return real_->SetViewport(a0);
  }
  HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* a0) override {
    Record("GetViewport", a0);
    HRESULT injected;
    if (Injected("GetViewport", &injected)) return injected;
    return real_->GetViewport(a0);
  }
  HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* a0) override {
    Record("SetMaterial", a0);
    HRESULT injected;
    if (Injected("SetMaterial", &injected)) return injected;
    return real_->SetMaterial(a0);
  }
  HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* a0) override {
    Record("GetMaterial", a0);
    HRESULT injected;
    if (Injected("GetMaterial", &injected)) return injected;
    return real_->GetMaterial(a0);
  }
  HRESULT STDMETHODCALLTYPE SetLight(DWORD a0, const D3DLIGHT9* a1) override {
    // The light's index is readable in the text; its colour and position are behind the address.
    Record("SetLight", a0, a1);
    HRESULT injected;
    if (Injected("SetLight", &injected)) return injected;
    return real_->SetLight(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetLight(DWORD a0, D3DLIGHT9* a1) override {
    Record("GetLight", a0, a1);
    HRESULT injected;
    if (Injected("GetLight", &injected)) return injected;
    return real_->GetLight(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE LightEnable(DWORD a0, WINBOOL a1) override {
    // A light switched on reads "LightEnable(0, 1)" for index 0, since the flag is an int.
    Record("LightEnable", a0, a1);
    HRESULT injected;
    if (Injected("LightEnable", &injected)) return injected;
    return real_->LightEnable(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD a0, WINBOOL* a1) override {
    Record("GetLightEnable", a0, a1);
    HRESULT injected;
    if (Injected("GetLightEnable", &injected)) return injected;
    return real_->GetLightEnable(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD a0, const float* a1) override {
    // The four plane coefficients are passed by pointer, so the text tells which plane was set but
    // not where it lies.
    Record("SetClipPlane", a0, a1);
    HRESULT injected;
    if (Injected("SetClipPlane", &injected)) return injected;
    return real_->SetClipPlane(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD a0, float* a1) override {
    Record("GetClipPlane", a0, a1);
    HRESULT injected;
    if (Injected("GetClipPlane", &injected)) return injected;
    return real_->GetClipPlane(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE a0, DWORD a1) override {
    // States that carry a float are passed as its bits: D3DRS_FOGSTART with 1.0f gives
    // "SetRenderState(36, 1065353216)", which is 0x3F800000 in decimal.
    Record("SetRenderState", a0, a1);
    HRESULT injected;
    // The answer holds for whichever state is being set, because inject is looked up by method
    // name without the arguments. A single state cannot be singled out this way.
    if (Injected("SetRenderState", &injected)) return injected;
    return real_->SetRenderState(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE a0, DWORD* a1) override {
    // The text shows where the value will be written, not the value, which is known after the real
    // device has answered.
    Record("GetRenderState", a0, a1);
    HRESULT injected;
    if (Injected("GetRenderState", &injected)) return injected;
    return real_->GetRenderState(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE a0, IDirect3DStateBlock9** a1) override {
    Record("CreateStateBlock", a0, a1);
    HRESULT injected;
    if (Injected("CreateStateBlock", &injected)) return injected;
    // The block works on the real device directly. Applying it changes many states at once without
    // any "SetRenderState" or "SetTexture" text.
    return real_->CreateStateBlock(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE BeginStateBlock() override {
    Record("BeginStateBlock");
    HRESULT injected;
    if (Injected("BeginStateBlock", &injected)) return injected;
    // From here to EndStateBlock the real device gathers state calls into a block instead of
    // applying them. A call answered by injection in between does not reach the device and is
    // missing from the block.
    return real_->BeginStateBlock();
  }
  HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** a0) override {
    Record("EndStateBlock", a0);
    HRESULT injected;
    if (Injected("EndStateBlock", &injected)) return injected;
    return real_->EndStateBlock(a0);
  }
  HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9* a0) override {
    Record("SetClipStatus", a0);
    HRESULT injected;
    if (Injected("SetClipStatus", &injected)) return injected;
    return real_->SetClipStatus(a0);
  }
  HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* a0) override {
    Record("GetClipStatus", a0);
    HRESULT injected;
    if (Injected("GetClipStatus", &injected)) return injected;
    return real_->GetClipStatus(a0);
  }
  HRESULT STDMETHODCALLTYPE GetTexture(DWORD a0, IDirect3DBaseTexture9** a1) override {
    Record("GetTexture", a0, a1);
    HRESULT injected;
    if (Injected("GetTexture", &injected)) return injected;
    // A texture handed back carries an added reference, which the caller has to release. An
    // injected answer adds none.
    return real_->GetTexture(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetTexture(DWORD a0, IDirect3DBaseTexture9* a1) override {
    // The texture is identified by its address, so a list kept past a texture's release may show
    // the same address for a later one.
    Record("SetTexture", a0, a1);
    HRESULT injected;
    // An injected result leaves the texture bound before in place, and the real device keeps its
    // reference to it.
    if (Injected("SetTexture", &injected)) return injected;
    return real_->SetTexture(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD a0, D3DTEXTURESTAGESTATETYPE a1, DWORD* a2) override {
    Record("GetTextureStageState", a0, a1, a2);
    HRESULT injected;
    if (Injected("GetTextureStageState", &injected)) return injected;
    return real_->GetTextureStageState(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD a0, D3DTEXTURESTAGESTATETYPE a1, DWORD a2) override {
    // Stage, state and value are all plain numbers here, so modulation on stage 0 reads
    // "SetTextureStageState(0, 1, 4)", from D3DTSS_COLOROP and D3DTOP_MODULATE.
    Record("SetTextureStageState", a0, a1, a2);
    HRESULT injected;
    if (Injected("SetTextureStageState", &injected)) return injected;
    return real_->SetTextureStageState(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD a0, D3DSAMPLERSTATETYPE a1, DWORD* a2) override {
    Record("GetSamplerState", a0, a1, a2);
    HRESULT injected;
    if (Injected("GetSamplerState", &injected)) return injected;
    return real_->GetSamplerState(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD a0, D3DSAMPLERSTATETYPE a1, DWORD a2) override {
    // Linear magnification on sampler 0 reads "SetSamplerState(0, 5, 2)", from D3DSAMP_MAGFILTER
    // and D3DTEXF_LINEAR.
    Record("SetSamplerState", a0, a1, a2);
    HRESULT injected;
    if (Injected("SetSamplerState", &injected)) return injected;
    return real_->SetSamplerState(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* a0) override {
    Record("ValidateDevice", a0);
    HRESULT injected;
    // The pass count is not written when the result is injected, so a caller that reads it after
    // an injected success sees its own old value.
    if (Injected("ValidateDevice", &injected)) return injected;
    return real_->ValidateDevice(a0);
  }
  HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT a0, const PALETTEENTRY* a1) override {
    Record("SetPaletteEntries", a0, a1);
    HRESULT injected;
    if (Injected("SetPaletteEntries", &injected)) return injected;
    return real_->SetPaletteEntries(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT a0, PALETTEENTRY* a1) override {
    Record("GetPaletteEntries", a0, a1);
    HRESULT injected;
    if (Injected("GetPaletteEntries", &injected)) return injected;
    return real_->GetPaletteEntries(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT a0) override {
    Record("SetCurrentTexturePalette", a0);
    HRESULT injected;
    if (Injected("SetCurrentTexturePalette", &injected)) return injected;
    return real_->SetCurrentTexturePalette(a0);
  }
  HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* a0) override {
    Record("GetCurrentTexturePalette", a0);
    HRESULT injected;
    if (Injected("GetCurrentTexturePalette", &injected)) return injected;
    return real_->GetCurrentTexturePalette(a0);
  }
  HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* a0) override {
    // To check the edges of the rectangle, ask real() with GetScissorRect after the call; the text
    // holds no more than its address.
    Record("SetScissorRect", a0);
    HRESULT injected;
    if (Injected("SetScissorRect", &injected)) return injected;
    return real_->SetScissorRect(a0);
  }
  HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* a0) override {
    Record("GetScissorRect", a0);
    HRESULT injected;
    if (Injected("GetScissorRect", &injected)) return injected;
    return real_->GetScissorRect(a0);
  }
  HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(WINBOOL a0) override {
    Record("SetSoftwareVertexProcessing", a0);
    HRESULT injected;
    if (Injected("SetSoftwareVertexProcessing", &injected)) return injected;
    return real_->SetSoftwareVertexProcessing(a0);
  }
  WINBOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override {
    Record("GetSoftwareVertexProcessing");
    // Reads the real device's mode. If the matching setter was answered by injection, the mode
    // reported here is still the old one.
    return real_->GetSoftwareVertexProcessing();
  }
  HRESULT STDMETHODCALLTYPE SetNPatchMode(float a0) override {
    // The float branch of Text drops trailing zeros, so 0.0f is recorded as 0 and 1.5f as 1.5.
    Record("SetNPatchMode", a0);
    HRESULT injected;
    if (Injected("SetNPatchMode", &injected)) return injected;
    return real_->SetNPatchMode(a0);
  }
  float STDMETHODCALLTYPE GetNPatchMode() override {
    Record("GetNPatchMode");
    return real_->GetNPatchMode();
  }
  HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE a0, UINT a1, UINT a2) override {
    // The last number counts primitives, not vertices. A quad drawn as a strip of two triangles
    // reads "DrawPrimitive(5, 0, 2)", though it uses four vertices.
    Record("DrawPrimitive", a0, a1, a2);
    HRESULT injected;
    if (Injected("DrawPrimitive", &injected)) return injected;
    return real_->DrawPrimitive(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE a0, INT a1, UINT a2, UINT a3, UINT a4,
                                                 UINT a5) override {
    // The second argument is signed, so a negative base vertex keeps its minus sign in the text;
    // the other numbers are unsigned.
    Record("DrawIndexedPrimitive", a0, a1, a2, a3, a4, a5);
    HRESULT injected;
    if (Injected("DrawIndexedPrimitive", &injected)) return injected;
    return real_->DrawIndexedPrimitive(a0, a1, a2, a3, a4, a5);
  }
  HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE a0, UINT a1, const void* a2, UINT a3) override {
    // The vertices are not copied into the record. The address often points into a local array of
    // the caller, so it must not be followed later; primitive type, count and stride are what a
    // test can compare.
    Record("DrawPrimitiveUP", a0, a1, a2, a3);
    HRESULT injected;
    if (Injected("DrawPrimitiveUP", &injected)) return injected;
    // The real device clears the source of stream 0 after such a draw without a "SetStreamSource"
    // text. An injected answer skips that too, so the stream stays bound.
    return real_->DrawPrimitiveUP(a0, a1, a2, a3);
  }
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE a0, UINT a1, UINT a2, UINT a3, const void* a4,
                                                   D3DFORMAT a5, const void* a6, UINT a7) override {
    Record("DrawIndexedPrimitiveUP", a0, a1, a2, a3, a4, a5, a6, a7);
    HRESULT injected;
    if (Injected("DrawIndexedPrimitiveUP", &injected)) return injected;
    // Besides stream 0, the real device also drops its index buffer after this call. Code that
    // goes on with buffered drawing has to set both again, and those calls are then visible in the
    // list.
    return real_->DrawIndexedPrimitiveUP(a0, a1, a2, a3, a4, a5, a6, a7);
  }
  HRESULT STDMETHODCALLTYPE ProcessVertices(UINT a0, UINT a1, UINT a2, IDirect3DVertexBuffer9* a3,
                                            IDirect3DVertexDeclaration9* a4, DWORD a5) override {
    Record("ProcessVertices", a0, a1, a2, a3, a4, a5);
    HRESULT injected;
    if (Injected("ProcessVertices", &injected)) return injected;
    return real_->ProcessVertices(a0, a1, a2, a3, a4, a5);
  }
  HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9* a0,
                                                    IDirect3DVertexDeclaration9** a1) override {
    Record("CreateVertexDeclaration", a0, a1);
    HRESULT injected;
    if (Injected("CreateVertexDeclaration", &injected)) return injected;
    return real_->CreateVertexDeclaration(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* a0) override {
    // The declaration is shown by address, so its elements cannot be told from the text. Compare
    // with the pointer that CreateVertexDeclaration returned.
    Record("SetVertexDeclaration", a0);
    HRESULT injected;
    if (Injected("SetVertexDeclaration", &injected)) return injected;
    return real_->SetVertexDeclaration(a0);
  }
  HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** a0) override {
    Record("GetVertexDeclaration", a0);
    HRESULT injected;
    if (Injected("GetVertexDeclaration", &injected)) return injected;
    return real_->GetVertexDeclaration(a0);
  }
  HRESULT STDMETHODCALLTYPE SetFVF(DWORD a0) override {
    // The flags are written as one decimal number: D3DFVF_XYZRHW, D3DFVF_DIFFUSE and D3DFVF_TEX1
    // are 0x004 + 0x040 + 0x100 = 0x144, recorded as "SetFVF(324)".
    Record("SetFVF", a0);
    HRESULT injected;
    if (Injected("SetFVF", &injected)) return injected;
    return real_->SetFVF(a0);
  }
  HRESULT STDMETHODCALLTYPE GetFVF(DWORD* a0) override {
    Record("GetFVF", a0);
    HRESULT injected;
    if (Injected("GetFVF", &injected)) return injected;
    return real_->GetFVF(a0);
  }
  HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* a0, IDirect3DVertexShader9** a1) override {
    // The first argument is the address of the shader's code, the second that of the caller's
    // variable. Neither identifies the shader created, which is known once the call has returned.
    Record("CreateVertexShader", a0, a1);
    HRESULT injected;
    if (Injected("CreateVertexShader", &injected)) return injected;
    return real_->CreateVertexShader(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* a0) override {
    Record("SetVertexShader", a0);
    HRESULT injected;
    if (Injected("SetVertexShader", &injected)) return injected;
    return real_->SetVertexShader(a0);
  }
  HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** a0) override {
    Record("GetVertexShader", a0);
    HRESULT injected;
    if (Injected("GetVertexShader", &injected)) return injected;
    return real_->GetVertexShader(a0);
  }
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT a0, const float* a1, UINT a2) override {
    // Start register and register count are readable, the values are not. The count is in
    // registers of four floats, so a whole 4 x 4 matrix at register 0 has 0 and 4 around the
    // address.
    Record("SetVertexShaderConstantF", a0, a1, a2);
    HRESULT injected;
    if (Injected("SetVertexShaderConstantF", &injected)) return injected;
    return real_->SetVertexShaderConstantF(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT a0, float* a1, UINT a2) override {
    Record("GetVertexShaderConstantF", a0, a1, a2);
    HRESULT injected;
    if (Injected("GetVertexShaderConstantF", &injected)) return injected;
    return real_->GetVertexShaderConstantF(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT a0, const int* a1, UINT a2) override {
    Record("SetVertexShaderConstantI", a0, a1, a2);
    HRESULT injected;
    if (Injected("SetVertexShaderConstantI", &injected)) return injected;
    return real_->SetVertexShaderConstantI(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT a0, int* a1, UINT a2) override {
    Record("GetVertexShaderConstantI", a0, a1, a2);
    HRESULT injected;
    if (Injected("GetVertexShaderConstantI", &injected)) return injected;
    return real_->GetVertexShaderConstantI(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT a0, const WINBOOL* a1, UINT a2) override {
    // Unlike the float and integer constants, a register here is a single WINBOOL, so the count
    // equals the number of values at the address.
    Record("SetVertexShaderConstantB", a0, a1, a2);
    HRESULT injected;
    if (Injected("SetVertexShaderConstantB", &injected)) return injected;
    return real_->SetVertexShaderConstantB(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT a0, WINBOOL* a1, UINT a2) override {
    Record("GetVertexShaderConstantB", a0, a1, a2);
    HRESULT injected;
    if (Injected("GetVertexShaderConstantB", &injected)) return injected;
    return real_->GetVertexShaderConstantB(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE SetStreamSource(UINT a0, IDirect3DVertexBuffer9* a1, UINT a2, UINT a3) override {
    // Offset and stride are in bytes. Vertices with the 324 format of SetFVF are 16 + 4 + 8 = 28
    // bytes long, so their call ends in "0, 28)" when they begin at the start of the buffer.
    Record("SetStreamSource", a0, a1, a2, a3);
    HRESULT injected;
    if (Injected("SetStreamSource", &injected)) return injected;
    return real_->SetStreamSource(a0, a1, a2, a3);
  }
  HRESULT STDMETHODCALLTYPE GetStreamSource(UINT a0, IDirect3DVertexBuffer9** a1, UINT* a2, UINT* a3) override {
    Record("GetStreamSource", a0, a1, a2, a3);
    HRESULT injected;
    if (Injected("GetStreamSource", &injected)) return injected;
    return real_->GetStreamSource(a0, a1, a2, a3);
  }
  HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT a0, UINT a1) override {
    // The instancing flags sit in the top bits, and the unsigned type keeps the number positive:
    // D3DSTREAMSOURCE_INSTANCEDATA with a divider of 1 reads 2147483649.
    Record("SetStreamSourceFreq", a0, a1);
    HRESULT injected;
    if (Injected("SetStreamSourceFreq", &injected)) return injected;
    return real_->SetStreamSourceFreq(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT a0, UINT* a1) override {
    Record("GetStreamSourceFreq", a0, a1);
    HRESULT injected;
    if (Injected("GetStreamSourceFreq", &injected)) return injected;
    return real_->GetStreamSourceFreq(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* a0) override {
    Record("SetIndices", a0);
    HRESULT injected;
    // With an injected result the index buffer set before remains in force, and a later
    // DrawIndexedPrimitive that reaches the device still uses it.
    if (Injected("SetIndices", &injected)) return injected;
    return real_->SetIndices(a0);
  }
  HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** a0) override {
    Record("GetIndices", a0);
    HRESULT injected;
    if (Injected("GetIndices", &injected)) return injected;
    return real_->GetIndices(a0);
  }
  HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* a0, IDirect3DPixelShader9** a1) override {
    Record("CreatePixelShader", a0, a1);
    HRESULT injected;
    if (Injected("CreatePixelShader", &injected)) return injected;
    return real_->CreatePixelShader(a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* a0) override {
    // A null shader, which returns the device to its fixed texture stages, is compared with
    // Call("SetPixelShader", nullptr). The type of the null pointer makes no difference to the
    // text.
    Record("SetPixelShader", a0);
    HRESULT injected;
    if (Injected("SetPixelShader", &injected)) return injected;
    return real_->SetPixelShader(a0);
  }
  HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** a0) override {
    Record("GetPixelShader", a0);
    HRESULT injected;
    if (Injected("GetPixelShader", &injected)) return injected;
    return real_->GetPixelShader(a0);
  }
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT a0, const float* a1, UINT a2) override {
    // These registers are separate from the vertex shader's, and so are the names: an entry in
    // inject for SetVertexShaderConstantF does not touch this method.
    Record("SetPixelShaderConstantF", a0, a1, a2);
    HRESULT injected;
    if (Injected("SetPixelShaderConstantF", &injected)) return injected;
    return real_->SetPixelShaderConstantF(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT a0, float* a1, UINT a2) override {
    Record("GetPixelShaderConstantF", a0, a1, a2);
    HRESULT injected;
    if (Injected("GetPixelShaderConstantF", &injected)) return injected;
    return real_->GetPixelShaderConstantF(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT a0, const int* a1, UINT a2) override {
    Record("SetPixelShaderConstantI", a0, a1, a2);
    HRESULT injected;
    if (Injected("SetPixelShaderConstantI", &injected)) return injected;
    return real_->SetPixelShaderConstantI(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT a0, int* a1, UINT a2) override {
    Record("GetPixelShaderConstantI", a0, a1, a2);
    HRESULT injected;
    if (Injected("GetPixelShaderConstantI", &injected)) return injected;
    return real_->GetPixelShaderConstantI(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT a0, const WINBOOL* a1, UINT a2) override {
    Record("SetPixelShaderConstantB", a0, a1, a2);
    HRESULT injected;
    if (Injected("SetPixelShaderConstantB", &injected)) return injected;
    return real_->SetPixelShaderConstantB(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT a0, WINBOOL* a1, UINT a2) override {
    Record("GetPixelShaderConstantB", a0, a1, a2);
    HRESULT injected;
    if (Injected("GetPixelShaderConstantB", &injected)) return injected;
    return real_->GetPixelShaderConstantB(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT a0, const float* a1, const D3DRECTPATCH_INFO* a2) override {
    // The patch's number is the one readable argument. Segment counts and patch description are
    // optional pointers and appear as addresses or as null.
    Record("DrawRectPatch", a0, a1, a2);
    HRESULT injected;
    if (Injected("DrawRectPatch", &injected)) return injected;
    return real_->DrawRectPatch(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT a0, const float* a1, const D3DTRIPATCH_INFO* a2) override {
    Record("DrawTriPatch", a0, a1, a2);
    HRESULT injected;
    if (Injected("DrawTriPatch", &injected)) return injected;
    return real_->DrawTriPatch(a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE DeletePatch(UINT a0) override {
    Record("DeletePatch", a0);
    HRESULT injected;
    if (Injected("DeletePatch", &injected)) return injected;
    return real_->DeletePatch(a0);
  }
  HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE a0, IDirect3DQuery9** a1) override {
    // Callers may pass a null second argument merely to ask whether a query type is supported.
    // Such a probe is recorded too and can be told from a real creation by the null pointer.
    Record("CreateQuery", a0, a1);
    HRESULT injected;
    if (Injected("CreateQuery", &injected)) return injected;
    // Issuing the query and fetching its data are methods of the returned object, so they leave no
    // text here.
    return real_->CreateQuery(a0, a1);
  }

 private:
  // Chooses the spelling by the argument's static type at compile time. Structures behind pointers
  // are not opened, which keeps this usable for each argument type of the interface but limits
  // what a text can prove.
  template <typename T>
  static std::string Text(T value) {
    // The longest text is a negative 64-bit number, 20 characters and the closing zero, so 32
    // bytes suffice for the formats below.
    char buffer[32];
    if constexpr (std::is_floating_point_v<T>) {
      // %g keeps six significant digits, so 0.1234567f becomes 0.123457. Floats that differ
      // further down produce the same text.
      std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
      // The cast to const void* is what %p expects, and it also accepts nullptr itself. An
      // expected null must be given as nullptr, since a literal 0 would take the integer branch.
      std::snprintf(buffer, sizeof buffer, "%p", static_cast<const void*>(value));
    } else if constexpr (std::is_enum_v<T>) {
      // The enumerator is written by value, so a test may pass either the enumerator or its number
      // to Call and get the same text.
      std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    } else {
      // Widening keeps the sign of the argument's own type: a DWORD of 0xFFFFFFFF gives 4294967295
      // but an int of -1 gives -1. Expected arguments therefore need the same signedness as the
      // method's parameters.
      std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    }
    // The conversion to std::string copies the characters before the local buffer goes out of
    // scope.
    return buffer;
  }
  // Takes its arguments by value, so the types Text sees are the parameter types of the device
  // method, and what is recorded is their state before the real device runs.
  template <typename... Args>
  void Record(const char* name, Args... args) {
    // With recording off, no text is built at all, so the call costs little more than the
    // forwarding.
    if (recording) calls.push_back(Call(name, args...));
  }
  // Does not consult recording and does not remove the entry it finds. A prepared result is thus
  // given again at each call until the test erases it, for example to let a retry succeed.
  bool Injected(const char* name, HRESULT* result) {
    // The whole name has to match: an entry for "SetTexture" does not answer SetTextureStageState,
    // and a misspelled one is silently ignored. find is used because operator[] would insert a
    // zero entry, which is S_OK, and the next call would then be answered without reaching the
    // device.
    auto found = inject.find(name);
    // Any entry counts, including one that holds a success code, so presence in the map decides
    // and not the value. Without an entry the caller's result stays unwritten.
    if (found == inject.end()) return false;
    *result = found->second;
    return true;
  }

  // A borrowed pointer, set once by the constructor and not replaced afterwards. A test that makes
  // a new device needs a new wrapper for it.
  IDirect3DDevice9* real_;
};
