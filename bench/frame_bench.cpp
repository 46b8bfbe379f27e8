// One frame of the blend grid (32 cells, presenting without waiting) drawn by
// the runtime, against a baseline that makes the same Direct3D 9 and GDI
// calls by hand on the same device, in the same run. Windows only: it needs
// a real device, so it runs under Wine and times itself (there is no Google
// Benchmark for the cross build).
//
//   bench_frame.exe [frames per sample] [samples] [results.json]
//
// Prints the median frame time and frames per second of both; the optional
// JSON file has every sample of "frame_grid/ours" and "frame_grid/peer" in
// the form bench/report.py reads.
#include <d3d9.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/heap.h"
#include "core/string_stack.h"
#include "drawing/drawing.h"
#include "drawing/drawing_modes.h"
#include "drawing/gdi_backend.h"
#include "image/alpha_image.h"
#include "screen/screen.h"
#include "screen/screen_regions.h"
#include "screen/screen_state.h"
#include "screen/sprite.h"
#include "screen/sprite3d.h"

namespace {

constexpr int kWidth = 1040, kHeight = 760, kSource = 5;
// Ours records each label and draws it on a copy of its rectangle; the
// baseline takes the whole back buffer's device context for each, as the
// calls stand: ours at least 4x as fast.
constexpr double kGoalRatio = 4.0;

// --- ours: the demo's frame through the runtime ---------------------------------

float g_angle;

void OursFrame(int alpha_selector) {
  ScreenClear(0);
  DrawingStart(ScreenDrawTarget());
  DrawBox(0, 380, 1040, 410, ColorRGB(255, 255, 255));
  DrawingStop();
  for (int band = 0; band <= 1; band++) {
    for (int row = 0; row <= 1; row++) {
      for (int column = 0; column <= 7; column++) {
        int destination = row * 8 + column, x = column * 125, y = row * 170 + band * 390;
        Sprite3DRotate(1, g_angle, 0);
        Sprite3DRotate(2, g_angle, 0);
        Sprite3DBegin();
        Sprite3DBlendingMode(kSource, destination);
        Sprite3DDisplay(alpha_selector + 1, x + 20, y + 30);
        Sprite3DDisplay(alpha_selector + 1, x + 40, y + 50);
        Sprite3DEnd();
        DrawingStart(ScreenDrawTarget());
        DrawingSetMode(kPixelModeTransparent);
        int32_t saved = StringStackPosition();
        NumberToText(kSource, saved);
        StringStackAppend(u" , ");
        NumberToText(destination, StringStackPosition());
        StringStackAdvance();
        auto* label = reinterpret_cast<wchar16*>(reinterpret_cast<char*>(StringStackBase()) + saved);
        DrawTextAt(x + 60, y + 160, label, ColorRGB(255, 255, 255) * (1 - band));
        StringStackSetPosition(saved);
        DrawingStop();
      }
    }
  }
  g_angle = std::fmod(g_angle + 1, 360.0f);
  ScreenFlip();
}

// --- peer: the same calls made by hand ---------------------------------------------

struct Vertex {
  float x, y, z, rhw;
  DWORD diffuse;
  float u, v;
};

struct Peer {
  IDirect3DDevice9* device;
  IDirect3DSurface9* back_buffer;
  IDirect3DTexture9* textures[2];
  HWND container;
  bool scene_open;
  int clear_toggle;
  float angle;
  Vertex base[2][4], draw[2][4];
};

Peer g_peer;

void PeerBeginScene() {
  if (!g_peer.scene_open && g_peer.device->BeginScene() == D3D_OK) g_peer.scene_open = true;
}

void PeerEndScene() {
  if (!g_peer.scene_open) return;
  g_peer.scene_open = false;
  g_peer.device->EndScene();
}

void Peer2DStates() {
  IDirect3DDevice9* d = g_peer.device;
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetSoftwareVertexProcessing(FALSE);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  d->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
}

void PeerQuad(int which, float degrees) {
  Vertex* q = g_peer.base[which];
  const float w = 100, h = 100;
  const float xs[4] = {-0.5f, w - 0.5f, -0.5f, w - 0.5f}, ys[4] = {-0.5f, -0.5f, h - 0.5f, h - 0.5f};
  float radians = static_cast<float>(std::acos(-1.0) * degrees * 2 / 360.0);
  float c = static_cast<float>(std::cos(static_cast<double>(radians)));
  float s = static_cast<float>(std::sin(static_cast<double>(radians)));
  float cx = (xs[0] + xs[1] + xs[2] + xs[3]) / 4, cy = (ys[0] + ys[1] + ys[2] + ys[3]) / 4;
  for (int i = 0; i < 4; i++) {
    q[i] = {xs[i], ys[i], 0, 1, 0x00FFFFFF, (i & 1) ? 1.0f : 0.0f, (i & 2) ? 1.0f : 0.0f};
    if (radians != 0) {
      q[i].x = cx + c * (xs[i] - cx) - s * (ys[i] - cy);
      q[i].y = cy + s * (xs[i] - cx) + c * (ys[i] - cy);
    }
  }
}

void PeerDisplay(int which, int x, int y) {
  Vertex* d = g_peer.draw[which];
  for (int i = 0; i < 4; i++) {
    d[i] = g_peer.base[which][i];
    d[i].x += static_cast<float>(x);
    d[i].y += static_cast<float>(y);
    d[i].diffuse = 0xFFFFFFFF;
  }
  g_peer.device->SetTexture(0, g_peer.textures[which]);
  g_peer.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, d, sizeof(Vertex));
}

// GDI on the back buffer as the runtime's backend does it: start objects, a
// brush and pen for each colour passed, and the device context's own objects
// restored at the end.
struct PeerDc {
  HDC dc;
  HBRUSH brush;
  HPEN pen;
};

void PeerColour(PeerDc* p, COLORREF color) {
  if (HBRUSH brush = CreateSolidBrush(color)) {
    SelectObject(p->dc, brush);
    if (p->brush) DeleteObject(p->brush);
    p->brush = brush;
  }
  if (HPEN pen = CreatePen(PS_SOLID, 0, color)) {
    SelectObject(p->dc, pen);
    if (p->pen) DeleteObject(p->pen);
    p->pen = pen;
  }
  SetTextColor(p->dc, color);
}

template <typename Draw>
void PeerGdi(COLORREF color, bool label, Draw draw) {
  PeerEndScene();
  PeerDc p = {};
  if (g_peer.back_buffer->GetDC(&p.dc) != D3D_OK) return;
  HBRUSH start_brush = CreateSolidBrush(0);
  HPEN start_pen = CreatePen(PS_SOLID, 0, 0);
  SetTextAlign(p.dc, TA_UPDATECP);
  HGDIOBJ saved_brush = SelectObject(p.dc, start_brush), saved_pen = SelectObject(p.dc, start_pen);
  p.brush = CreateSolidBrush(0);
  if (label) {  // mode 1, which passes the colour held so far (none yet) again
    SetROP2(p.dc, R2_COPYPEN);
    SelectObject(p.dc, p.brush);
    SetBkMode(p.dc, TRANSPARENT);
    PeerColour(&p, 0xFFFFFFFF);
  }
  PeerColour(&p, color);
  if (label) SetBkColor(p.dc, 0);
  draw(p.dc);
  SelectObject(p.dc, saved_brush);
  SelectObject(p.dc, saved_pen);
  DeleteObject(p.brush);
  DeleteObject(p.pen);
  DeleteObject(start_brush);
  DeleteObject(start_pen);
  g_peer.back_buffer->ReleaseDC(p.dc);
}

void PeerFrame(int alpha_selector) {
  IDirect3DDevice9* d = g_peer.device;
  g_peer.clear_toggle = 1 - g_peer.clear_toggle;
  d->Clear(0, nullptr, D3DCLEAR_TARGET, static_cast<D3DCOLOR>(g_peer.clear_toggle) << 24, 0.0f, 0);
  PeerGdi(0xFFFFFF, false, [](HDC dc) { Rectangle(dc, 0, 380, 1040, 790); });
  for (int band = 0; band <= 1; band++) {
    for (int row = 0; row <= 1; row++) {
      for (int column = 0; column <= 7; column++) {
        int destination = row * 8 + column, x = column * 125, y = row * 170 + band * 390;
        PeerQuad(0, g_peer.angle);
        PeerQuad(1, g_peer.angle);
        PeerBeginScene();
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        d->SetRenderState(D3DRS_SRCBLEND, kSource);
        d->SetRenderState(D3DRS_DESTBLEND, 6);
        d->SetSoftwareVertexProcessing(TRUE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetRenderState(D3DRS_SRCBLEND, kSource);
        d->SetRenderState(D3DRS_DESTBLEND, static_cast<DWORD>(destination));
        PeerDisplay(alpha_selector, x + 20, y + 30);
        PeerDisplay(alpha_selector, x + 40, y + 50);
        Peer2DStates();
        d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        wchar_t label[32];
        int length = _snwprintf(label, 32, L"%d , %d", kSource, destination);
        PeerGdi(band ? 0 : 0xFFFFFF, true, [&](HDC dc) {
          MoveToEx(dc, x + 60, y + 160, nullptr);
          TextOutW(dc, 0, 0, label, length);
          POINT reached;
          MoveToEx(dc, 0, 0, &reached);
        });
      }
    }
  }
  g_peer.angle = std::fmod(g_peer.angle + 1, 360.0f);
  if (d->TestCooperativeLevel() != D3D_OK) return;
  PeerEndScene();
  RECT source = {0, 0, kWidth, kHeight}, client;
  GetClientRect(g_peer.container, &client);
  d->Present(&source, &client, nullptr, nullptr);
}

// --- timing ----------------------------------------------------------------------

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Seconds per frame of one sample.
template <typename Frame>
double Sample(Frame frame, int frames) {
  Pump();
  double start = Now();
  for (int i = 0; i < frames; i++) frame(i & 1);
  // Wait for the device to finish, so queued work is not left to the next sample.
  D3DLOCKED_RECT locked;
  if (ScreenStateGet()->back_buffer->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK)
    ScreenStateGet()->back_buffer->UnlockRect();
  return (Now() - start) / frames;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A solid 100 x 100 texture for each sprite: colour-keyed and with alpha.
bool MakeSprites() {
  const uint32_t texels[2] = {0xFF808080, 0x600000FF};
  for (int i = 0; i < 2; i++) {
    if (!SpriteCreate(i + 1, 100, 100, i ? 12 : 4)) return false;
    SpriteRecord* sprite = SpriteGet(i + 1);
    int32_t pitch = 0;
    uint8_t* rows = TextureLock(sprite->texture, 0, &pitch);
    if (!rows) return false;
    for (int y = 0; y < 100; y++)
      for (int x = 0; x < 100; x++) reinterpret_cast<uint32_t*>(rows + y * pitch)[x] = (x + y) % 7 ? texels[i] : 0;
    TextureUnlock(sprite->texture);
    if (!Sprite3DCreate(i + 1, i + 1)) return false;
    g_peer.textures[i] = sprite->texture->texture;
  }
  return true;
}

// Each sample with the time it ended ("ended_s"), by which the report pairs
// neighbouring samples of the two sides.
struct Samples {
  std::vector<double> seconds;  // per frame
  std::vector<double> ended;    // Now() at the end of the sample
  void Add(double per_frame) {
    seconds.push_back(per_frame);
    ended.push_back(Now());
  }
};

void WriteJson(const char* path, const Samples& ours, const Samples& peer) {
  FILE* file = std::fopen(path, "w");
  if (!file) return;
  std::fputs("{\"benchmarks\": [\n", file);
  for (size_t i = 0; i < ours.seconds.size(); i++) {
    const unsigned index = static_cast<unsigned>(i);
    std::fprintf(file,
                 "  {\"name\": \"frame_grid/ours\", \"run_type\": \"iteration\", \"repetition_index\": %u, "
                 "\"real_time\": %.1f, \"time_unit\": \"ns\", \"ended_s\": %.6f, \"goal_ratio\": %.4f},\n"
                 "  {\"name\": \"frame_grid/peer\", \"run_type\": \"iteration\", \"repetition_index\": %u, "
                 "\"real_time\": %.1f, \"time_unit\": \"ns\", \"ended_s\": %.6f, "
                 "\"label\": \"raw Direct3D 9 + GDI calls\"}%s\n",
                 index, ours.seconds[i] * 1e9, ours.ended[i], kGoalRatio, index, peer.seconds[i] * 1e9, peer.ended[i],
                 i + 1 < ours.seconds.size() ? "," : "");
  }
  std::fputs("]}\n", file);
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  int samples = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  RuntimeHeapCreate();
  StringStackInit();
  AlphaImageInit();
  DrawingInit();
  if (!SpriteInit() || !Sprite3DInit()) return std::puts("no Direct3D 9"), 1;
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"FrameBench";
  RegisterClassW(&window_class);
  RECT frame = {0, 0, 1040, 800};
  AdjustWindowRect(&frame, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, FALSE);
  HWND window = CreateWindowExW(0, L"FrameBench", L"frame bench", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                0, 0, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                window_class.hInstance, nullptr);
  if (!window || !ScreenOpenInWindow(window, 0, 0, kWidth, kHeight, 0, 0, 0, 0)) return std::puts("no screen"), 1;
  if (!MakeSprites()) return std::puts("no sprites"), 1;
  ScreenState* screen = ScreenStateGet();
  g_peer.device = screen->device;
  g_peer.back_buffer = screen->back_buffer;
  g_peer.container = screen->container_window;

  // Warm up both, then alternate samples so that both see the same machine.
  Sample(OursFrame, 20);
  Sample(PeerFrame, 20);
  Samples ours, peer;
  for (int i = 0; i < samples; i++) {
    ours.Add(Sample(OursFrame, frames));
    // The runtime and the peer share the device: the peer's scene flag
    // follows the screen's, which ScreenFlip leaves closed.
    g_peer.scene_open = screen->scene_open != 0;
    peer.Add(Sample(PeerFrame, frames));
    if (g_peer.scene_open) {
      g_peer.scene_open = false;
      g_peer.device->EndScene();
    }
  }
  double ours_median = Median(ours.seconds), peer_median = Median(peer.seconds);
  std::printf("frame_grid/ours  %8.3f ms  %7.1f frames/s\n", ours_median * 1e3, 1 / ours_median);
  std::printf("frame_grid/peer  %8.3f ms  %7.1f frames/s  (raw Direct3D 9 + GDI calls)\n", peer_median * 1e3,
              1 / peer_median);
  std::printf("ours / peer      %8.3f      (goal: at most %.3f)\n", ours_median / peer_median, 1 / kGoalRatio);
  if (argc > 3) WriteJson(argv[3], ours, peer);
  ScreenClose();
  SpriteFreeAll();
  Sprite3DFreeAll();
  DestroyWindow(window);
  return 0;
}
