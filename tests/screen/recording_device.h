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

// Stands between the code under test and a real Direct3D 9 device, so a test can check which calls
// were made, in what order and with which arguments, and can make chosen calls fail. Each device
// method hands its name, its member pointer and its arguments to Forward, which logs the text
// built by Call, looks for an injected result and otherwise calls the real device. The IUnknown
// methods skip all that and go straight through. A test steers it through the public calls,
// recording and inject members, which may be changed between calls. Objects the real device
// creates are handed out unwrapped, so calls made on them are not logged.
class RecordingDevice : public IDirect3DDevice9 {
 public:
  // Takes no reference, so the real device must stay alive for as long as calls go through the
  // wrapper.
  explicit RecordingDevice(IDirect3DDevice9* real) : real_(real) {}
  // Release does not delete the wrapper, so whoever created it also ends its life.
  virtual ~RecordingDevice() = default;

  // Lets a test reach the device directly, without a log entry or an injected result, and put it
  // back when the wrapper is taken out.
  IDirect3DDevice9* real() const { return real_; }
  // Oldest call first. Nothing here empties it, so a test clears it before the step it wants to
  // look at.
  std::vector<std::string> calls;
  // Switches off the log alone. Injected results and forwarding work the same either way.
  bool recording = true;
  // Methods answered with a result without reaching the real device.
  std::map<std::string, HRESULT> inject;

  // The text a call is recorded as.
  template <typename... Args>
  static std::string Call(const char* name, Args... args) {
    // Public so that a test can build the text it expects with the same formatting:
    // Call("SetRenderState", 27, 1) gives "SetRenderState(27, 1)". The argument types matter for
    // large values, as an int -1 gives "-1" but a DWORD 0xFFFFFFFF gives "4294967295".
    std::string text = std::string(name) + "(";
    // The fold below runs left to right and clears this flag after the first argument, so a comma
    // comes before each later one. With no arguments it does nothing and the text is
    // "BeginScene()".
    bool first = true;
    ((text += (first ? "" : ", ") + Text(args), first = false), ...);
    return text + ")";
  }

  // --- IUnknown ---
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // The caller gets the real object's interface, so calls made through a pointer obtained here
    // go past the wrapper and are missing from the log.
    return real_->QueryInterface(riid, object);
  }
  // References are counted on the real device alone, so the count returned is the one the caller
  // would see without the wrapper.
  ULONG STDMETHODCALLTYPE AddRef() override { return real_->AddRef(); }
  // Like AddRef, it is neither logged nor open to injection. An unbalanced Release therefore takes
  // a reference from the real device.
  ULONG STDMETHODCALLTYPE Release() override { return real_->Release(); }

  // --- IDirect3DDevice9, in the interface's order ---
  using Device = IDirect3DDevice9;
  // Injecting D3DERR_DEVICELOST here shows the caller a lost device while the real one keeps
  // working.
  HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override {
    return Forward("TestCooperativeLevel", &Device::TestCooperativeLevel);
  }
  // Returns a UINT and not an HRESULT, so an entry under this name in inject has no effect.
  UINT STDMETHODCALLTYPE GetAvailableTextureMem() override {
    return Forward("GetAvailableTextureMem", &Device::GetAvailableTextureMem);
  }
  HRESULT STDMETHODCALLTYPE EvictManagedResources() override {
    return Forward("EvictManagedResources", &Device::EvictManagedResources);
  }
  // An output argument is logged as the address of the caller's variable. The pointer stored there
  // cannot be shown, as the log entry is written before the call.
  HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** a0) override {
    return Forward("GetDirect3D", &Device::GetDirect3D, a0);
  }
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* a0) override {
    return Forward("GetDeviceCaps", &Device::GetDeviceCaps, a0);
  }
  HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT a0, D3DDISPLAYMODE* a1) override {
    return Forward("GetDisplayMode", &Device::GetDisplayMode, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* a0) override {
    return Forward("GetCreationParameters", &Device::GetCreationParameters, a0);
  }
  HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT a0, UINT a1, IDirect3DSurface9* a2) override {
    return Forward("SetCursorProperties", &Device::SetCursorProperties, a0, a1, a2);
  }
  // Forward returns void for this method, and returning a void expression from a void function is
  // legal, so these methods need no special form.
  void STDMETHODCALLTYPE SetCursorPosition(int a0, int a1, DWORD a2) override {
    return Forward("SetCursorPosition", &Device::SetCursorPosition, a0, a1, a2);
  }
  // WINBOOL is an int and HRESULT a long, which are different types to the check in Forward, so
  // this result cannot be injected.
  WINBOOL STDMETHODCALLTYPE ShowCursor(WINBOOL a0) override { return Forward("ShowCursor", &Device::ShowCursor, a0); }
  // The swap chain that comes back is the real one. A Present called on it does not show up in
  // calls.
  HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* a0, IDirect3DSwapChain9** a1) override {
    return Forward("CreateAdditionalSwapChain", &Device::CreateAdditionalSwapChain, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetSwapChain(UINT a0, IDirect3DSwapChain9** a1) override {
    return Forward("GetSwapChain", &Device::GetSwapChain, a0, a1);
  }
  UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override {
    return Forward("GetNumberOfSwapChains", &Device::GetNumberOfSwapChains);
  }
  // Only the address of the parameters is logged, not the size or format in them. With an injected
  // result the real device is not reset and the parameters are not filled in.
  HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* a0) override { return Forward("Reset", &Device::Reset, a0); }
  // HWND is a pointer type, so the window is logged as an address like the rectangles. An injected
  // result means that nothing is shown on the screen.
  HRESULT STDMETHODCALLTYPE Present(const RECT* a0, const RECT* a1, HWND a2, const RGNDATA* a3) override {
    return Forward("Present", &Device::Present, a0, a1, a2, a3);
  }
  // On success the real device adds a reference to the surface, which the caller must release.
  // With an injected result there is no such reference and the caller's pointer is left untouched.
  HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT a0, UINT a1, D3DBACKBUFFER_TYPE a2, IDirect3DSurface9** a3) override {
    return Forward("GetBackBuffer", &Device::GetBackBuffer, a0, a1, a2, a3);
  }
  HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT a0, D3DRASTER_STATUS* a1) override {
    return Forward("GetRasterStatus", &Device::GetRasterStatus, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetDialogBoxMode(WINBOOL a0) override {
    return Forward("SetDialogBoxMode", &Device::SetDialogBoxMode, a0);
  }
  void STDMETHODCALLTYPE SetGammaRamp(UINT a0, DWORD a1, const D3DGAMMARAMP* a2) override {
    return Forward("SetGammaRamp", &Device::SetGammaRamp, a0, a1, a2);
  }
  void STDMETHODCALLTYPE GetGammaRamp(UINT a0, D3DGAMMARAMP* a1) override {
    return Forward("GetGammaRamp", &Device::GetGammaRamp, a0, a1);
  }
  // A managed 256 by 256 texture in A8R8G8B8 with one level is logged as "CreateTexture(256, 256,
  // 1, 0, 21, 1, ...)", ending in the two addresses. An injected failure leaves the output pointer
  // as the caller set it, which is how a test can see whether the caller copes with that.
  HRESULT STDMETHODCALLTYPE CreateTexture(UINT a0, UINT a1, UINT a2, DWORD a3, D3DFORMAT a4, D3DPOOL a5,
                                          IDirect3DTexture9** a6, HANDLE* a7) override {
    return Forward("CreateTexture", &Device::CreateTexture, a0, a1, a2, a3, a4, a5, a6, a7);
  }
  HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT a0, UINT a1, UINT a2, UINT a3, DWORD a4, D3DFORMAT a5, D3DPOOL a6,
                                                IDirect3DVolumeTexture9** a7, HANDLE* a8) override {
    return Forward("CreateVolumeTexture", &Device::CreateVolumeTexture, a0, a1, a2, a3, a4, a5, a6, a7, a8);
  }
  HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT a0, UINT a1, DWORD a2, D3DFORMAT a3, D3DPOOL a4,
                                              IDirect3DCubeTexture9** a5, HANDLE* a6) override {
    return Forward("CreateCubeTexture", &Device::CreateCubeTexture, a0, a1, a2, a3, a4, a5, a6);
  }
  // Locking and filling happen on the buffer object and not on the device, so the log shows the
  // creation but not the vertices written.
  HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT a0, DWORD a1, DWORD a2, D3DPOOL a3, IDirect3DVertexBuffer9** a4,
                                               HANDLE* a5) override {
    return Forward("CreateVertexBuffer", &Device::CreateVertexBuffer, a0, a1, a2, a3, a4, a5);
  }
  HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT a0, DWORD a1, D3DFORMAT a2, D3DPOOL a3, IDirect3DIndexBuffer9** a4,
                                              HANDLE* a5) override {
    return Forward("CreateIndexBuffer", &Device::CreateIndexBuffer, a0, a1, a2, a3, a4, a5);
  }
  // The multisample type is an enum and the lockable flag a WINBOOL, and both are logged as plain
  // integers.
  HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT a0, UINT a1, D3DFORMAT a2, D3DMULTISAMPLE_TYPE a3, DWORD a4,
                                               WINBOOL a5, IDirect3DSurface9** a6, HANDLE* a7) override {
    return Forward("CreateRenderTarget", &Device::CreateRenderTarget, a0, a1, a2, a3, a4, a5, a6, a7);
  }
  HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT a0, UINT a1, D3DFORMAT a2, D3DMULTISAMPLE_TYPE a3, DWORD a4,
                                                      WINBOOL a5, IDirect3DSurface9** a6, HANDLE* a7) override {
    return Forward("CreateDepthStencilSurface", &Device::CreateDepthStencilSurface, a0, a1, a2, a3, a4, a5, a6, a7);
  }
  // The surfaces are real objects, as the wrapper hands out no others, so they can be passed on
  // unchanged.
  HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* a0, const RECT* a1, IDirect3DSurface9* a2,
                                          const POINT* a3) override {
    return Forward("UpdateSurface", &Device::UpdateSurface, a0, a1, a2, a3);
  }
  HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* a0, IDirect3DBaseTexture9* a1) override {
    return Forward("UpdateTexture", &Device::UpdateTexture, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* a0, IDirect3DSurface9* a1) override {
    return Forward("GetRenderTargetData", &Device::GetRenderTargetData, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT a0, IDirect3DSurface9* a1) override {
    return Forward("GetFrontBufferData", &Device::GetFrontBufferData, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* a0, const RECT* a1, IDirect3DSurface9* a2, const RECT* a3,
                                        D3DTEXTUREFILTERTYPE a4) override {
    return Forward("StretchRect", &Device::StretchRect, a0, a1, a2, a3, a4);
  }
  // A D3DCOLOR is a DWORD and is logged in decimal: opaque black, 0xFF000000, reads 4278190080.
  HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9* a0, const RECT* a1, D3DCOLOR a2) override {
    return Forward("ColorFill", &Device::ColorFill, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT a0, UINT a1, D3DFORMAT a2, D3DPOOL a3,
                                                        IDirect3DSurface9** a4, HANDLE* a5) override {
    return Forward("CreateOffscreenPlainSurface", &Device::CreateOffscreenPlainSurface, a0, a1, a2, a3, a4, a5);
  }
  // A null surface is passed on like any other argument. What it means for the given index is left
  // to the real device.
  HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD a0, IDirect3DSurface9* a1) override {
    return Forward("SetRenderTarget", &Device::SetRenderTarget, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD a0, IDirect3DSurface9** a1) override {
    return Forward("GetRenderTarget", &Device::GetRenderTarget, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* a0) override {
    return Forward("SetDepthStencilSurface", &Device::SetDepthStencilSurface, a0);
  }
  HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** a0) override {
    return Forward("GetDepthStencilSurface", &Device::GetDepthStencilSurface, a0);
  }
  // If only BeginScene has an injected failure, the real device has no scene open, yet a following
  // EndScene still reaches it. A test that wants both to fail needs an entry for each.
  HRESULT STDMETHODCALLTYPE BeginScene() override { return Forward("BeginScene", &Device::BeginScene); }
  HRESULT STDMETHODCALLTYPE EndScene() override { return Forward("EndScene", &Device::EndScene); }
  // The depth is a float and is logged in its short form, so 1.0f reads "1". The rectangles appear
  // as an address, with their count before it.
  HRESULT STDMETHODCALLTYPE Clear(DWORD a0, const D3DRECT* a1, DWORD a2, D3DCOLOR a3, float a4, DWORD a5) override {
    return Forward("Clear", &Device::Clear, a0, a1, a2, a3, a4, a5);
  }
  // The state is logged by number, 256 for D3DTS_WORLD, and the matrix by address. Two calls with
  // different matrices kept in the same variable therefore look alike in the log.
  HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE a0, const D3DMATRIX* a1) override {
    return Forward("SetTransform", &Device::SetTransform, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE a0, D3DMATRIX* a1) override {
    return Forward("GetTransform", &Device::GetTransform, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE a0, const D3DMATRIX* a1) override {
    return Forward("MultiplyTransform", &Device::MultiplyTransform, a0, a1);
  }
  // The fields of the viewport are not logged. A test can read them back with GetViewport on
  // real(), provided the call was not answered by an injected result.
  HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* a0) override {
    return Forward("SetViewport", &Device::SetViewport, a0);
  }
  HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* a0) override {
    return Forward("GetViewport", &Device::GetViewport, a0);
  }
  HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* a0) override {
    return Forward("SetMaterial", &Device::SetMaterial, a0);
  }
  HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* a0) override {
    return Forward("GetMaterial", &Device::GetMaterial, a0);
  }
  HRESULT STDMETHODCALLTYPE SetLight(DWORD a0, const D3DLIGHT9* a1) override {
    return Forward("SetLight", &Device::SetLight, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetLight(DWORD a0, D3DLIGHT9* a1) override {
    return Forward("GetLight", &Device::GetLight, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE LightEnable(DWORD a0, WINBOOL a1) override {
    return Forward("LightEnable", &Device::LightEnable, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD a0, WINBOOL* a1) override {
    return Forward("GetLightEnable", &Device::GetLightEnable, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD a0, const float* a1) override {
    return Forward("SetClipPlane", &Device::SetClipPlane, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD a0, float* a1) override {
    return Forward("GetClipPlane", &Device::GetClipPlane, a0, a1);
  }
  // Some states carry a float's bits in the DWORD, and those are logged as an integer: 1.0f,
  // 0x3F800000, reads 1065353216.
  HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE a0, DWORD a1) override {
    return Forward("SetRenderState", &Device::SetRenderState, a0, a1);
  }
  // Answers from the real device's state. After a SetRenderState with an injected result it still
  // gives the old value, as that call never arrived.
  HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE a0, DWORD* a1) override {
    return Forward("GetRenderState", &Device::GetRenderState, a0, a1);
  }
  // Applying the block is a call on the block object, so the states it changes on the device leave
  // no entries in the log.
  HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE a0, IDirect3DStateBlock9** a1) override {
    return Forward("CreateStateBlock", &Device::CreateStateBlock, a0, a1);
  }
  // Between this and EndStateBlock the state calls are still logged, but the real device captures
  // them in the block instead of applying them.
  HRESULT STDMETHODCALLTYPE BeginStateBlock() override { return Forward("BeginStateBlock", &Device::BeginStateBlock); }
  HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** a0) override {
    return Forward("EndStateBlock", &Device::EndStateBlock, a0);
  }
  HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9* a0) override {
    return Forward("SetClipStatus", &Device::SetClipStatus, a0);
  }
  HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* a0) override {
    return Forward("GetClipStatus", &Device::GetClipStatus, a0);
  }
  HRESULT STDMETHODCALLTYPE GetTexture(DWORD a0, IDirect3DBaseTexture9** a1) override {
    return Forward("GetTexture", &Device::GetTexture, a0, a1);
  }
  // A texture is logged by its address, so a test can match it by giving the same pointer to Call.
  // Null, which unbinds the stage, matches a nullptr given to Call.
  HRESULT STDMETHODCALLTYPE SetTexture(DWORD a0, IDirect3DBaseTexture9* a1) override {
    return Forward("SetTexture", &Device::SetTexture, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD a0, D3DTEXTURESTAGESTATETYPE a1, DWORD* a2) override {
    return Forward("GetTextureStageState", &Device::GetTextureStageState, a0, a1, a2);
  }
  // The stage, the state and the value are all logged as integers, so a test can compare a whole
  // setup sequence as text.
  HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD a0, D3DTEXTURESTAGESTATETYPE a1, DWORD a2) override {
    return Forward("SetTextureStageState", &Device::SetTextureStageState, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD a0, D3DSAMPLERSTATETYPE a1, DWORD* a2) override {
    return Forward("GetSamplerState", &Device::GetSamplerState, a0, a1, a2);
  }
  // Logged under a name of its own, apart from texture stage states, so entries with the same
  // numbers cannot be confused.
  HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD a0, D3DSAMPLERSTATETYPE a1, DWORD a2) override {
    return Forward("SetSamplerState", &Device::SetSamplerState, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* a0) override {
    return Forward("ValidateDevice", &Device::ValidateDevice, a0);
  }
  HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT a0, const PALETTEENTRY* a1) override {
    return Forward("SetPaletteEntries", &Device::SetPaletteEntries, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT a0, PALETTEENTRY* a1) override {
    return Forward("GetPaletteEntries", &Device::GetPaletteEntries, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT a0) override {
    return Forward("SetCurrentTexturePalette", &Device::SetCurrentTexturePalette, a0);
  }
  HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* a0) override {
    return Forward("GetCurrentTexturePalette", &Device::GetCurrentTexturePalette, a0);
  }
  HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* a0) override {
    return Forward("SetScissorRect", &Device::SetScissorRect, a0);
  }
  // The rectangle is filled by the real device after the log entry is made. With an injected
  // result it stays as the caller left it.
  HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* a0) override {
    return Forward("GetScissorRect", &Device::GetScissorRect, a0);
  }
  HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(WINBOOL a0) override {
    return Forward("SetSoftwareVertexProcessing", &Device::SetSoftwareVertexProcessing, a0);
  }
  WINBOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override {
    return Forward("GetSoftwareVertexProcessing", &Device::GetSoftwareVertexProcessing);
  }
  HRESULT STDMETHODCALLTYPE SetNPatchMode(float a0) override {
    return Forward("SetNPatchMode", &Device::SetNPatchMode, a0);
  }
  // A float result cannot be injected, so the value is the real device's.
  float STDMETHODCALLTYPE GetNPatchMode() override { return Forward("GetNPatchMode", &Device::GetNPatchMode); }
  // A triangle strip of two triangles from vertex 0 is logged as "DrawPrimitive(5, 0, 2)". The
  // last number counts primitives, not vertices.
  HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE a0, UINT a1, UINT a2) override {
    return Forward("DrawPrimitive", &Device::DrawPrimitive, a0, a1, a2);
  }
  // The base vertex index is signed, so a negative one is logged with its minus sign, unlike the
  // UINT arguments after it.
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE a0, INT a1, UINT a2, UINT a3, UINT a4,
                                                 UINT a5) override {
    return Forward("DrawIndexedPrimitive", &Device::DrawIndexedPrimitive, a0, a1, a2, a3, a4, a5);
  }
  // The vertices are in the caller's memory and only their address is logged, so a test that
  // checks their contents needs another way to them. Direct3D also unbinds stream 0 after such a
  // draw, which leaves no entry of its own.
  HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE a0, UINT a1, const void* a2, UINT a3) override {
    return Forward("DrawPrimitiveUP", &Device::DrawPrimitiveUP, a0, a1, a2, a3);
  }
  // Index and vertex data are both logged as addresses. After the draw Direct3D unbinds the index
  // buffer as well as stream 0, again with no entry.
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE a0, UINT a1, UINT a2, UINT a3, const void* a4,
                                                   D3DFORMAT a5, const void* a6, UINT a7) override {
    return Forward("DrawIndexedPrimitiveUP", &Device::DrawIndexedPrimitiveUP, a0, a1, a2, a3, a4, a5, a6, a7);
  }
  HRESULT STDMETHODCALLTYPE ProcessVertices(UINT a0, UINT a1, UINT a2, IDirect3DVertexBuffer9* a3,
                                            IDirect3DVertexDeclaration9* a4, DWORD a5) override {
    return Forward("ProcessVertices", &Device::ProcessVertices, a0, a1, a2, a3, a4, a5);
  }
  HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9* a0,
                                                    IDirect3DVertexDeclaration9** a1) override {
    return Forward("CreateVertexDeclaration", &Device::CreateVertexDeclaration, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* a0) override {
    return Forward("SetVertexDeclaration", &Device::SetVertexDeclaration, a0);
  }
  HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** a0) override {
    return Forward("GetVertexDeclaration", &Device::GetVertexDeclaration, a0);
  }
  // The format is a set of flags logged as one decimal number: XYZRHW, DIFFUSE and TEX1 are 0x4,
  // 0x40 and 0x100, together 0x144, which reads 324.
  HRESULT STDMETHODCALLTYPE SetFVF(DWORD a0) override { return Forward("SetFVF", &Device::SetFVF, a0); }
  HRESULT STDMETHODCALLTYPE GetFVF(DWORD* a0) override { return Forward("GetFVF", &Device::GetFVF, a0); }
  HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* a0, IDirect3DVertexShader9** a1) override {
    return Forward("CreateVertexShader", &Device::CreateVertexShader, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* a0) override {
    return Forward("SetVertexShader", &Device::SetVertexShader, a0);
  }
  HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** a0) override {
    return Forward("GetVertexShader", &Device::GetVertexShader, a0);
  }
  // The last argument counts registers of four floats, so a 2 covers eight floats at the address.
  // The log shows the address and the count, not the values.
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT a0, const float* a1, UINT a2) override {
    return Forward("SetVertexShaderConstantF", &Device::SetVertexShaderConstantF, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT a0, float* a1, UINT a2) override {
    return Forward("GetVertexShaderConstantF", &Device::GetVertexShaderConstantF, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT a0, const int* a1, UINT a2) override {
    return Forward("SetVertexShaderConstantI", &Device::SetVertexShaderConstantI, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT a0, int* a1, UINT a2) override {
    return Forward("GetVertexShaderConstantI", &Device::GetVertexShaderConstantI, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT a0, const WINBOOL* a1, UINT a2) override {
    return Forward("SetVertexShaderConstantB", &Device::SetVertexShaderConstantB, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT a0, WINBOOL* a1, UINT a2) override {
    return Forward("GetVertexShaderConstantB", &Device::GetVertexShaderConstantB, a0, a1, a2);
  }
  // Offset and stride are logged in bytes, after the buffer's address.
  HRESULT STDMETHODCALLTYPE SetStreamSource(UINT a0, IDirect3DVertexBuffer9* a1, UINT a2, UINT a3) override {
    return Forward("SetStreamSource", &Device::SetStreamSource, a0, a1, a2, a3);
  }
  HRESULT STDMETHODCALLTYPE GetStreamSource(UINT a0, IDirect3DVertexBuffer9** a1, UINT* a2, UINT* a3) override {
    return Forward("GetStreamSource", &Device::GetStreamSource, a0, a1, a2, a3);
  }
  HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT a0, UINT a1) override {
    return Forward("SetStreamSourceFreq", &Device::SetStreamSourceFreq, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT a0, UINT* a1) override {
    return Forward("GetStreamSourceFreq", &Device::GetStreamSourceFreq, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* a0) override {
    return Forward("SetIndices", &Device::SetIndices, a0);
  }
  HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** a0) override {
    return Forward("GetIndices", &Device::GetIndices, a0);
  }
  // The shader code is logged as an address. An injected failure keeps the code from reaching the
  // real device and leaves the output pointer alone.
  HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* a0, IDirect3DPixelShader9** a1) override {
    return Forward("CreatePixelShader", &Device::CreatePixelShader, a0, a1);
  }
  HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* a0) override {
    return Forward("SetPixelShader", &Device::SetPixelShader, a0);
  }
  HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** a0) override {
    return Forward("GetPixelShader", &Device::GetPixelShader, a0);
  }
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT a0, const float* a1, UINT a2) override {
    return Forward("SetPixelShaderConstantF", &Device::SetPixelShaderConstantF, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT a0, float* a1, UINT a2) override {
    return Forward("GetPixelShaderConstantF", &Device::GetPixelShaderConstantF, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT a0, const int* a1, UINT a2) override {
    return Forward("SetPixelShaderConstantI", &Device::SetPixelShaderConstantI, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT a0, int* a1, UINT a2) override {
    return Forward("GetPixelShaderConstantI", &Device::GetPixelShaderConstantI, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT a0, const WINBOOL* a1, UINT a2) override {
    return Forward("SetPixelShaderConstantB", &Device::SetPixelShaderConstantB, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT a0, WINBOOL* a1, UINT a2) override {
    return Forward("GetPixelShaderConstantB", &Device::GetPixelShaderConstantB, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT a0, const float* a1, const D3DRECTPATCH_INFO* a2) override {
    return Forward("DrawRectPatch", &Device::DrawRectPatch, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT a0, const float* a1, const D3DTRIPATCH_INFO* a2) override {
    return Forward("DrawTriPatch", &Device::DrawTriPatch, a0, a1, a2);
  }
  HRESULT STDMETHODCALLTYPE DeletePatch(UINT a0) override { return Forward("DeletePatch", &Device::DeletePatch, a0); }
  // A null output pointer asks whether the query type is supported and makes no query. When one is
  // made, its Issue and GetData calls go to the real object and are not logged.
  HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE a0, IDirect3DQuery9** a1) override {
    return Forward("CreateQuery", &Device::CreateQuery, a0, a1);
  }

 private:
  // Picks the format by the argument's type at compile time, so one template serves the numbers,
  // enums, handles and pointers of the interface.
  template <typename T>
  static std::string Text(T value) {
    // Enough for the longest result of the three formats: a 64-bit integer takes at most 20
    // characters with its sign, plus the terminator.
    char buffer[32];
    // Floats must be split off first, as the cast to long long in the last branch would cut 0.5
    // down to 0. With %g, 0.5 reads "0.5", but only six significant digits are kept, so 1234567.0f
    // reads "1.23457e+06".
    if constexpr (std::is_floating_point_v<T>) {
      std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
      // The cast to const void* is what %p expects, and it also lets a bare nullptr print like a
      // typed null pointer. How an address looks is up to the C library, so expected texts should
      // come from Call and not be typed by hand.
      std::snprintf(buffer, sizeof buffer, "%p", static_cast<const void*>(value));
    } else {
      // long long holds every DWORD and UINT value, so large unsigned ones do not turn negative.
      // Enums reach this branch too and are logged by number.
      std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    }
    // Becomes a std::string here, which copies the characters before the local buffer goes away.
    return buffer;
  }
  // Records the call, then answers it with the injected result, for the
  // methods that return one, or with the real device's.
  template <typename Method, typename... Args>
  std::invoke_result_t<Method, IDirect3DDevice9*, Args...> Forward(const char* name, Method method, Args... args) {
    // Comes before the lookup, so a call with an injected result is logged like one that reached
    // the device.
    if (recording) calls.push_back(Call(name, args...));
    // Decided at compile time: returning an HRESULT would not compile in the methods that return
    // void, and in those that return a UINT, WINBOOL or float it would pass for a value.
    if constexpr (std::is_same_v<std::invoke_result_t<Method, IDirect3DDevice9*, Args...>, HRESULT>) {
      // The key must be spelled exactly as the method's name, such as "Present". A misspelt one
      // matches nothing, and the call goes to the real device without notice.
      auto found = inject.find(name);
      // An entry is not used up: it answers every call of that method until the test removes it. A
      // success code works the same way and also keeps the call from the device.
      if (found != inject.end()) return found->second;
    }
    // The member pointer names a virtual method of the interface, so the call runs the real
    // device's own version and not the override in this class.
    return (real_->*method)(args...);
  }

  // Set once in the constructor and not owned. Nothing here checks it for null, so the wrapper
  // needs an existing device.
  IDirect3DDevice9* real_;
};
