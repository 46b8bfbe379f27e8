// The windowed screen on Wine's Direct3D 9: presentation, clears read back
// from the back buffer, device-call sequences through a recording wrapper,
// lost-device recovery, the drawing target, the window hooks, the close hook
// and the one Direct3D interface.
#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "gui/event.h"
#include "gui/event_queue.h"
#include "gui/gadget.h"
#include "gui/window.h"
#include "recording_device.h"
#include "screen/direct3d.h"
#include "screen/multimedia.h"
#include "screen_fixture.h"

namespace {

using screen_test::AsGdi;
using screen_test::ReadBackBuffer;
using screen_test::ScreenTest;

// The recording wrapper with a queue of cooperative-level answers; once the
// queue is empty the real device answers.
class LevelDevice : public RecordingDevice {
 public:
  using RecordingDevice::RecordingDevice;
  // The last entry stays in the queue and answers each later call: {D3DERR_DEVICELOST, D3D_OK}
  // gives lost once and D3D_OK from then on. The real device's answer comes through when levels is
  // left empty.
  std::deque<HRESULT> levels;
  HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override {
    // The real call is made even when its answer is replaced, so that it still lands in the
    // recorded calls, which the tests count.
    HRESULT real = RecordingDevice::TestCooperativeLevel();
    if (levels.empty()) return real;
    HRESULT next = levels.front();
    if (levels.size() > 1) levels.pop_front();
    return next;
  }
};

// Puts a wrapper in place of the screen's device for a scope.
template <typename Device>
struct Wrapped {
  // The member is built from the state's device before the constructor body overwrites that
  // pointer. The destructor writes the real pointer back unconditionally, so the screen must stay
  // open, with the same device, for the whole scope; tests that close it themselves do so after
  // the scope ends.
  Device device;
  Wrapped() : device(ScreenStateGet()->device) { ScreenStateGet()->device = &device; }
  ~Wrapped() { ScreenStateGet()->device = device.real(); }
};

// Counts the calls that start with prefix. Callers include the opening parenthesis, as in
// "Present(", so a longer method name with the same beginning is not counted.
int Count(const std::vector<std::string>& calls, const std::string& prefix) {
  int n = 0;
  for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
  return n;
}

TEST_F(ScreenTest, OpenFillsEveryPresentationParameter) {
  // Zero asks for immediate presentation and any other value, even -7, for one interval. The
  // screen is not closed between rounds, so each open after the first also replaces an open
  // screen.
  for (int32_t flip : {0, 1, 2, -7}) {
    ASSERT_EQ(Open(flip), 1);
    ScreenState* s = ScreenStateGet();
    const D3DPRESENT_PARAMETERS& p = s->presentation;
    EXPECT_EQ(p.BackBufferWidth, static_cast<UINT>(kWidth));
    EXPECT_EQ(p.BackBufferHeight, static_cast<UINT>(kHeight));
    D3DDISPLAYMODE mode;
    // A windowed back buffer is expected in the desktop's current format, so the value is asked of
    // the adapter rather than fixed here.
    ASSERT_EQ(SpriteDirect3D()->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    EXPECT_EQ(p.BackBufferFormat, mode.Format);
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(p.MultiSampleQuality, 0u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(p.hDeviceWindow, s->container_window);
    EXPECT_TRUE(p.Windowed);
    EXPECT_FALSE(p.EnableAutoDepthStencil);
    // Direct3D 9 refuses LockRect on a back buffer made without this flag, and ReadBackBuffer and
    // the drawing target's lock both depend on it.
    EXPECT_EQ(p.Flags, static_cast<DWORD>(D3DPRESENTFLAG_LOCKABLE_BACKBUFFER));
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(p.PresentationInterval, flip ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE) << flip;
    EXPECT_EQ(s->opened, 1);
    EXPECT_EQ(s->active, 1);
    EXPECT_EQ(s->windowed, 1);
  }
}

TEST_F(ScreenTest, ContainerIsAStaticChildAtTheRectangle) {
  ASSERT_EQ(ScreenOpenInWindow(window_, 16, 8, 200, 100, 0, 0, 0, 0), 1);
  HWND container = ScreenStateGet()->container_window;
  ASSERT_TRUE(IsWindow(container));
  EXPECT_EQ(GetParent(container), window_);
  wchar_t name[32] = {};
  GetClassNameW(container, name, 32);
  EXPECT_STREQ(name, L"Static");
  EXPECT_TRUE(GetWindowLongW(container, GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(IsWindowVisible(container));
  RECT r;
  GetWindowRect(container, &r);
  // GetWindowRect answers in screen coordinates. Mapping the rectangle as two points into the
  // parent's client area makes it comparable with the 16, 8, 200, 100 passed to the open.
  MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 16);
  EXPECT_EQ(r.top, 8);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 100);
  // The procedure is read through a LONG, which holds a whole pointer in a 32-bit build only.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongW(container, GWL_WNDPROC)), ScreenContainerProcedure);
}

TEST_F(ScreenTest, DesktopFormatGivesDepthAndPixelFormat) {
  ASSERT_EQ(Open(), 1);
  ScreenState* s = ScreenStateGet();
  EXPECT_EQ(s->depth, Direct3DFormatDepth(s->presentation.BackBufferFormat));
  EXPECT_EQ(s->pixel_format, Direct3DFormatPixelFormat(s->presentation.BackBufferFormat));
  EXPECT_NE(s->depth, 0);
  // By the table in the next test, codes 22, 23 and 24 are the ones with a pixel format other than
  // 0, so this test needs a desktop in one of those three formats.
  EXPECT_NE(s->pixel_format, 0);
}

TEST(Direct3DFormats, DepthAndPixelFormatByCode) {
  struct Case {
    int code, depth, pixel_format;
  };
  // Codes 20 to 36 are covered without a gap, including 32 and 33, which give 0 inside the range.
  // 0, 19 and 37 lie outside it, and -1 and 0x7FFFFFFF check that extreme codes also give 0 for
  // both values.
  const Case cases[] = {{20, 24, 0}, {21, 32, 0}, {22, 32, 64}, {23, 16, 4},       {24, 16, 2}, {25, 16, 0},
                        {26, 16, 0}, {27, 8, 0},  {28, 8, 0},   {29, 16, 0},       {30, 16, 0}, {31, 32, 0},
                        {32, 0, 0},  {33, 0, 0},  {34, 32, 0},  {35, 32, 0},       {36, 64, 0}, {0, 0, 0},
                        {19, 0, 0},  {37, 0, 0},  {-1, 0, 0},   {0x7FFFFFFF, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Direct3DFormatDepth(static_cast<D3DFORMAT>(c.code)), c.depth) << c.code;
    EXPECT_EQ(Direct3DFormatPixelFormat(static_cast<D3DFORMAT>(c.code)), c.pixel_format) << c.code;
  }
}

TEST_F(ScreenTest, ParentIsHookedOnceAndMarked) {
  ASSERT_EQ(Open(), 1);
  EXPECT_EQ(GetPropW(window_, L"qz_dxsize"), reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongW(window_, GWL_WNDPROC)), ScreenParentProcedure);
  // Messages are forwarded to this saved procedure, so it has to be the window's own one, not the
  // hook.
  WNDPROC previous = ScreenStateGet()->previous_parent_procedure;
  EXPECT_EQ(previous, screen_test::TestWindowProcedure);

  // A second open closes the first screen (and its sprites) and hooks nothing again.
  ASSERT_NE(SpriteCreate(3, 8, 8, 4), 0);
  HWND first_container = ScreenStateGet()->container_window;
  // Hooking the same window again would save ScreenParentProcedure as its own predecessor, and
  // forwarding would then call itself without end. The unchanged previous procedure below shows
  // that this does not happen.
  ASSERT_EQ(Open(), 1);
  EXPECT_EQ(SpriteGet(3), nullptr);
  EXPECT_FALSE(IsWindow(first_container));
  EXPECT_EQ(ScreenStateGet()->previous_parent_procedure, previous);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongW(window_, GWL_WNDPROC)), ScreenParentProcedure);
}

// The gui modules the runtime's windows need, started as the program starts them.
void StartWindowModules() {
  static bool started = false;
  if (started) return;
  started = true;
  WindowSetInstance(GetModuleHandleW(nullptr));
  EventQueueInit();
  WindowInit();
  GadgetInit();
}

// Every event WindowPollEvent returns until it returns 0, as (code, window).
std::vector<std::pair<int32_t, intptr_t>> PollEvents() {
  // EventWindow is read straight after each poll, before the next one can replace the current
  // event. Tests also call this just to empty the queue, ignoring the result.
  std::vector<std::pair<int32_t, intptr_t>> events;
  while (int32_t code = WindowPollEvent()) events.emplace_back(code, EventWindow());
  return events;
}

TEST_F(ScreenTest, EveryHookedWindowForwardsToItsOwnProcedure) {
  StartWindowModules();
  // A failed ASSERT returns from the test at once, so the cleanup sits in a destructor. The screen
  // goes before the windows that hold it, and the last poll drops their events so that later tests
  // do not see them.
  struct ClosedAtEnd {
    ~ClosedAtEnd() {
      ScreenClose();
      WindowClose(1);
      WindowClose(2);
      PollEvents();
    }
  } closed_at_end;
  // The two windows' procedure chains differ: only window 2 has a gadget list.
  auto first = reinterpret_cast<HWND>(
      WindowOpen(1, 0, 0, kWidth, kHeight, u"first", WS_CAPTION | kWindowHidden | kWindowNoGadgetList));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(ScreenOpenInWindow(first, 0, 0, kWidth, kHeight, 0, 0, 0, 0), 1);
  // Closing the screen leaves window 1 hooked. With window 2 hooked next, two windows share
  // ScreenParentProcedure while having different procedures to forward to.
  ScreenClose();
  auto second = reinterpret_cast<HWND>(WindowOpen(2, 0, 0, kWidth, kHeight, u"second", WS_CAPTION | kWindowHidden));
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(ScreenOpenInWindow(second, 0, 0, kWidth, kHeight, 0, 0, 0, 0), 1);
  PollEvents();

  // Only the screen's own parent re-presents it when sized.
  {
    Wrapped<RecordingDevice> w;
    SendMessageW(first, WM_SIZE, SIZE_RESTORED, MAKELPARAM(kWidth, kHeight));
    EXPECT_EQ(Count(w.device.calls, "Present("), 0);
    SendMessageW(second, WM_SIZE, SIZE_RESTORED, MAKELPARAM(kWidth, kHeight));
    EXPECT_EQ(Count(w.device.calls, "Present("), 1);
  }
  // Drops whatever the two size messages queued, so that the comparison below sees the close event
  // alone.
  PollEvents();

  // Window 1's close box still reaches window 1's own procedures.
  SendMessageW(first, WM_CLOSE, 0, 0);
  // The close box is reported as an event and does not destroy the window; DefWindowProc alone
  // would have destroyed it.
  EXPECT_TRUE(IsWindow(first));
  const std::vector<std::pair<int32_t, intptr_t>> close = {{kEventClose, 1}};
  EXPECT_EQ(PollEvents(), close);

  // A screen opened in window 1 again finds it hooked in front of its own procedure.
  ASSERT_EQ(ScreenOpenInWindow(first, 0, 0, kWidth, kHeight, 0, 0, 0, 0), 1);
  // The saved procedure has to follow the window: window 2's, left over from the open before,
  // would be wrong here because its chain differs.
  EXPECT_EQ(ScreenStateGet()->previous_parent_procedure, WindowProcedure);
}

TEST_F(ScreenTest, AFailedOpensContainerGoesAtTheNextOpen) {
  // Without Direct3D an open fails after making its container.
  SpriteFreeAll();
  EXPECT_EQ(Open(), 0);
  // The second failure shows that a container left by one failed open does not pile up with the
  // next. The successful open below must then find a single child in the parent.
  EXPECT_EQ(Open(), 0);
  // Also restores Direct3D for the tests that follow, since StartModules calls SpriteInit once per
  // process and would not load it again.
  ASSERT_EQ(SpriteInit(), 1);
  ASSERT_EQ(Open(), 1);
  std::vector<HWND> children;
  for (HWND c = GetWindow(window_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  EXPECT_EQ(children, std::vector<HWND>{ScreenStateGet()->container_window});
}

TEST_F(ScreenTest, NoParentFailsAndFreesEverySprite) {
  ASSERT_EQ(Open(), 1);
  ASSERT_NE(SpriteCreate(1, 8, 8, 4), 0);
  // With -1 the number is chosen by SpriteCreate, and the returned value is what SpriteGet takes.
  // Both a numbered sprite and such a one must go.
  intptr_t dynamic = SpriteCreate(-1, 8, 8, 12);
  ASSERT_NE(dynamic, 0);
  // The open fails for want of a parent, but the screen that was open is closed all the same.
  EXPECT_EQ(ScreenOpenInWindow(nullptr, 0, 0, kWidth, kHeight, 0, 0, 0, 0), 0);
  EXPECT_EQ(SpriteGet(1), nullptr);
  EXPECT_EQ(SpriteGet(dynamic), nullptr);
  EXPECT_EQ(ScreenStateGet()->opened, 0);
  EXPECT_EQ(ScreenDevice(), nullptr);
}

// Calls of the close hook, and how many found the device still there.
int g_hook_calls = 0;
int g_hook_calls_with_device = 0;

// Takes the place of the installed hook and does not call on to it, so the sprite module's own
// cleanup does not run meanwhile; the test using it creates no sprites.
void RecordClose() {
  g_hook_calls++;
  g_hook_calls_with_device += ScreenStateGet()->device != nullptr;
}

// Puts RecordClose in place of the installed close hook for a scope.
struct RecordedCloseHook {
  // The member initializer saves the old hook before the constructor body replaces it. The object
  // dies with the test body, so the ScreenClose in TearDown already runs the installed hook again.
  void (*installed)() = ScreenStateGet()->close_hook;
  RecordedCloseHook() { ScreenSetCloseHook(RecordClose); }
  ~RecordedCloseHook() { ScreenSetCloseHook(installed); }
};

TEST_F(ScreenTest, CloseHookRunsOncePerCloseBeforeTheDeviceGoes) {
  enum Action { kClose, kOpen, kOpenWithoutParent };
  struct Case {
    bool open_first;
    Action action;
    int calls, calls_with_device;
  };
  // Opening without a parent runs the hook twice over an open screen: once closing it, with the
  // device still there, and once more for the failed open, without one. That gives 2 and 1; with
  // no screen open first, just the second run remains, giving 1 and 0.
  const Case cases[] = {{true, kClose, 1, 1},
                        {false, kClose, 0, 0},
                        {true, kOpen, 1, 1},
                        {true, kOpenWithoutParent, 2, 1},
                        {false, kOpenWithoutParent, 1, 0}};
  RecordedCloseHook hook;
  EXPECT_NE(hook.installed, nullptr);  // the sprite module's
  for (const Case& c : cases) {
    // The kOpen row leaves a screen open, so each row starts by closing what the last one left.
    ScreenClose();
    if (c.open_first) {
      ASSERT_EQ(Open(), 1);
    }
    // Zeroed after the setup, because the ScreenClose and Open above can run the hook too.
    g_hook_calls = g_hook_calls_with_device = 0;
    switch (c.action) {
      case kClose:
        ScreenClose();
        break;
      case kOpen:
        EXPECT_EQ(Open(), 1);
        break;
      case kOpenWithoutParent:
        EXPECT_EQ(ScreenOpenInWindow(nullptr, 0, 0, kWidth, kHeight, 0, 0, 0, 0), 0);
        break;
    }
    EXPECT_EQ(g_hook_calls, c.calls) << c.open_first << c.action;
    EXPECT_EQ(g_hook_calls_with_device, c.calls_with_device) << c.open_first << c.action;
  }
}

TEST_F(ScreenTest, ShutdownReleasesTheOneDirect3DAndInitLoadsItAgain) {
  IDirect3D9* direct3d = Direct3DInterface();
  ASSERT_NE(direct3d, nullptr);
  EXPECT_EQ(SpriteDirect3D(), direct3d);
  // Asking to open again hands back the interface already held.
  EXPECT_EQ(Direct3DOpen(), direct3d);  // no second interface
  ASSERT_EQ(Open(), 1);
  ASSERT_NE(SpriteCreate(5, 8, 8, 4), 0);

  // One call closes the screen, frees its sprites and releases Direct3D; a second call further
  // down must do no harm.
  SpriteFreeAll();
  EXPECT_EQ(SpriteGet(5), nullptr);
  EXPECT_EQ(ScreenStateGet()->opened, 0);
  EXPECT_EQ(Direct3DInterface(), nullptr);
  EXPECT_EQ(SpriteDirect3D(), nullptr);
  SpriteFreeAll();  // nothing left to release

  // SpriteInit returns 1 when it loads the interface and 0 when it is already there. Loading it
  // here also leaves it ready for later tests in the same process.
  ASSERT_EQ(SpriteInit(), 1);
  EXPECT_NE(Direct3DInterface(), nullptr);
  EXPECT_EQ(SpriteInit(), 0);  // already loaded
  ASSERT_EQ(Open(), 1);
  EXPECT_NE(SpriteCreate(5, 8, 8, 4), 0);
}

TEST_F(ScreenTest, ClearColoursReadBackFromTheBackBuffer) {
  ASSERT_EQ(Open(), 1);
  struct Case {
    uint32_t color;  // red in bits 0-7
    uint32_t pixel;  // X8R8G8B8
  };
  // Red and blue change places between the two forms: 0x123456 has red 0x56, green 0x34 and blue
  // 0x12, and reads back as 0x563412.
  const Case cases[] = {{0x0000FF, 0xFF0000}, {0x00FF00, 0x00FF00}, {0xFF0000, 0x0000FF},
                        {0x123456, 0x563412}, {0xFFFFFF, 0xFFFFFF}, {0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScreenClear(c.color), D3D_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
    // Samples the first, middle and last pixel, here indexes 0, 38400 and 76799, to show that the
    // clear covers the whole buffer. The top byte is masked off because X8R8G8B8 gives it no
    // meaning.
    for (size_t i : {size_t{0}, pixels.size() / 2, pixels.size() - 1})
      EXPECT_EQ(pixels[i] & 0xFFFFFF, c.pixel) << std::hex << c.color;
  }
}

TEST_F(ScreenTest, ClearAlternatesTheAlphaByte) {
  ASSERT_EQ(Open(), 1);
  // Fixes the starting phase on which the expected list depends: from 0 the top byte goes 01, 00,
  // 01, 00, whether or not the colour changes between clears.
  ScreenStateGet()->clear_toggle = 0;
  Wrapped<RecordingDevice> w;
  ScreenClear(0);
  ScreenClear(0);
  ScreenClear(0x0000FF);
  ScreenClear(0x0000FF);
  const std::vector<std::string> expected = {
      RecordingDevice::Call("Clear", DWORD{0}, static_cast<const D3DRECT*>(nullptr), DWORD{D3DCLEAR_TARGET},
                            D3DCOLOR{0x01000000}, 0.0f, DWORD{0}),
      RecordingDevice::Call("Clear", DWORD{0}, static_cast<const D3DRECT*>(nullptr), DWORD{D3DCLEAR_TARGET},
                            D3DCOLOR{0x00000000}, 0.0f, DWORD{0}),
      RecordingDevice::Call("Clear", DWORD{0}, static_cast<const D3DRECT*>(nullptr), DWORD{D3DCLEAR_TARGET},
                            D3DCOLOR{0x01FF0000}, 0.0f, DWORD{0}),
      RecordingDevice::Call("Clear", DWORD{0}, static_cast<const D3DRECT*>(nullptr), DWORD{D3DCLEAR_TARGET},
                            D3DCOLOR{0x00FF0000}, 0.0f, DWORD{0}),
  };
  // Comparing the whole list also proves that ScreenClear makes no other device call.
  EXPECT_EQ(w.device.calls, expected);
}

TEST_F(ScreenTest, Setup2DStatesSequence) {
  ASSERT_EQ(Open(), 1);
  Wrapped<RecordingDevice> w;
  ScreenSetup2DStates();
  const std::vector<std::string> expected = {
      RecordingDevice::Call("SetTextureStageState", DWORD{0}, D3DTSS_COLOROP, DWORD{D3DTOP_SELECTARG1}),
      RecordingDevice::Call("SetTextureStageState", DWORD{0}, D3DTSS_ALPHAOP, DWORD{D3DTOP_SELECTARG1}),
      RecordingDevice::Call("SetSoftwareVertexProcessing", BOOL{FALSE}),
      RecordingDevice::Call("SetSamplerState", DWORD{0}, D3DSAMP_MAGFILTER, DWORD{D3DTEXF_POINT}),
      RecordingDevice::Call("SetSamplerState", DWORD{0}, D3DSAMP_MINFILTER, DWORD{D3DTEXF_POINT}),
      RecordingDevice::Call("SetRenderState", D3DRS_MULTISAMPLEANTIALIAS, DWORD{FALSE}),
  };
  // Order and number both count: a state set twice, or an extra one, fails the test.
  EXPECT_EQ(w.device.calls, expected);
}

TEST_F(ScreenTest, FlipPresentsTheBackBufferIntoTheContainer) {
  ASSERT_EQ(Open(), 1);
  Wrapped<RecordingDevice> w;
  ASSERT_EQ(ScreenBeginScene(), 1);
  EXPECT_EQ(ScreenFlip(), 1);
  // Stops the test before the indexing below could run past a shorter list.
  ASSERT_EQ(w.device.calls.size(), 4u);
  EXPECT_EQ(w.device.calls[0], "BeginScene()");
  EXPECT_EQ(w.device.calls[1], "TestCooperativeLevel()");
  // The flip closes the scene left open by the caller, and does so before Present, which Direct3D
  // 9 does not allow between BeginScene and EndScene.
  EXPECT_EQ(w.device.calls[2], "EndScene()");
  // Just the name is matched, leaving the arguments unchecked.
  EXPECT_EQ(w.device.calls[3].rfind("Present(", 0), 0u);
  EXPECT_EQ(ScreenStateGet()->scene_open, 0);
  EXPECT_EQ(ScreenStateGet()->active, 1);
}

TEST_F(ScreenTest, FlipRecoversOrGoesInactive) {
  struct Case {
    const char* name;
    std::deque<HRESULT> levels;
    HRESULT present;  // injected Present result, or D3D_OK for the real one
    int32_t result;
    int32_t active;
    int resets;
    int presents;
  };
  // In "lost then resettable" the flip asks again after the lost answer, resets on
  // D3DERR_DEVICENOTRESET, then presents, so resets and presents are both 1. "present fails" still
  // returns 1, since the level was good, but leaves the screen inactive; a level that does not
  // recover returns 0 without presenting.
  const Case cases[] = {
      {"lost then back", {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3D_OK}, D3D_OK, 1, 1, 0, 1},
      {"lost then resettable", {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3D_OK}, D3D_OK, 1, 1, 1, 1},
      {"not reset", {D3DERR_DEVICENOTRESET, D3D_OK}, D3D_OK, 1, 1, 1, 1},
      {"lost for good", {D3DERR_DEVICELOST}, D3D_OK, 0, 0, 0, 0},
      {"lost then internal error", {D3DERR_DEVICELOST, D3DERR_DRIVERINTERNALERROR}, D3D_OK, 0, 0, 0, 0},
      {"internal error", {D3DERR_DRIVERINTERNALERROR}, D3D_OK, 0, 0, 0, 0},
      {"present fails", {D3D_OK}, D3DERR_DEVICELOST, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(), 1);
    {
      Wrapped<LevelDevice> w;
      w.device.levels = c.levels;
      // An injected result replaces what the named call returns, while the call is still recorded;
      // hence one Present is expected in the failing row.
      if (c.present != D3D_OK) w.device.inject["Present"] = c.present;
      DWORD start = GetTickCount();
      EXPECT_EQ(ScreenFlip(), c.result);
      DWORD took = GetTickCount() - start;
      EXPECT_EQ(ScreenStateGet()->active, c.active);
      EXPECT_EQ(Count(w.device.calls, "Reset("), c.resets);
      EXPECT_EQ(Count(w.device.calls, "Present("), c.presents);
      if (std::string(c.name) == "lost for good") {
        // It waited about 32 ms, asking again and again.
        EXPECT_GE(took, 30u);
        // GetTickCount moves in coarse steps, so the lower bound sits a little under the wait, and
        // the upper one leaves ample room for a slow machine.
        EXPECT_LT(took, 1000u);
        EXPECT_GT(Count(w.device.calls, "TestCooperativeLevel("), 2);
      }
      // Direct3D 9 needs the back buffer reference given up before a reset, so a new one must have
      // been fetched. Clearing and reading it back shows that it works with the reset device.
      if (c.resets) {
        EXPECT_NE(ScreenStateGet()->back_buffer, nullptr);
        EXPECT_EQ(ScreenClear(0x00FF00), D3D_OK);
        std::vector<uint32_t> pixels = ReadBackBuffer();
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x00FF00u);
      }

      // An inactive screen presents nothing and reports success.
      if (!c.active) {
        // Forgets the calls of the first flip, so that an empty list means the second made none,
        // not even a level test.
        w.device.calls.clear();
        EXPECT_EQ(ScreenFlip(), 1);
        EXPECT_TRUE(w.device.calls.empty());
      }
    }
    // Comes after the wrapper's scope, so the close works on the real device pointer.
    ScreenClose();
  }
}

TEST_F(ScreenTest, FailedResetMakesTheScreenInactive) {
  ASSERT_EQ(Open(), 1);
  Wrapped<LevelDevice> w;
  w.device.levels = {D3DERR_DEVICENOTRESET};
  w.device.inject["Reset"] = D3DERR_INVALIDCALL;
  // The single queued level repeats, so the device goes on asking for a reset that cannot succeed.
  // The flip returns 0, and the back buffer given up for the reset is not fetched again.
  EXPECT_EQ(ScreenFlip(), 0);
  EXPECT_EQ(ScreenStateGet()->active, 0);
  EXPECT_EQ(ScreenStateGet()->back_buffer, nullptr);
  // Drawing on the back buffer is refused rather than crashing.
  EXPECT_EQ(ScreenDrawTarget(), nullptr);
}

// A white 30 x 40 box at (10, 20) on black, and nothing beside it.
void ExpectBoxAt10x20(const std::vector<uint32_t>& pixels, int width) {
  // An ASSERT in a helper returns from the helper alone, which is enough to keep the lambda below
  // from indexing an empty vector.
  ASSERT_FALSE(pixels.empty());
  // Rows lie one after another without padding, so in a 320-pixel row (10, 20) is index 6410. The
  // box covers x 10 to 39 and y 20 to 59; the checks take its first and last pixel and neighbours
  // just past its edges.
  auto at = [&](int x, int y) { return pixels[y * width + x] & 0xFFFFFF; };
  EXPECT_EQ(at(10, 20), 0xFFFFFFu);
  EXPECT_EQ(at(39, 59), 0xFFFFFFu);
  EXPECT_EQ(at(40, 59), 0u);
  EXPECT_EQ(at(39, 60), 0u);
  EXPECT_EQ(at(9, 20), 0u);
}

TEST_F(ScreenTest, DrawTargetEndsTheSceneAndDrawsIntoTheBackBuffer) {
  ASSERT_EQ(Open(), 1);
  ScreenClear(0);
  {
    Wrapped<RecordingDevice> w;
    ASSERT_EQ(ScreenBeginScene(), 1);
    GdiDrawingContext* c = AsGdi(ScreenDrawTarget());
    ASSERT_NE(c, nullptr);
    // Asking for the target ends the open scene by itself, so the caller need not call
    // ScreenEndScene first.
    EXPECT_EQ(w.device.calls, (std::vector<std::string>{"BeginScene()", "EndScene()"}));
    EXPECT_EQ(ScreenStateGet()->scene_open, 0);
    EXPECT_EQ(c->target_kind, 7);
    EXPECT_EQ(c->pixel_format, ScreenStateGet()->pixel_format);
    EXPECT_EQ(c->grab_as_24_bit, 1);
    EXPECT_EQ(c->common.width, kWidth);
    EXPECT_EQ(c->common.height, kHeight);
    EXPECT_EQ(c->common.depth, ScreenStateGet()->depth);
    EXPECT_EQ(c->locked_pixels, nullptr);
    ASSERT_NE(DrawingStart(&c->common), 0);
    DrawBox(10, 20, 30, 40, 0xFFFFFF);
    DrawingStop();
    // The next scene begins anew.
    EXPECT_EQ(ScreenBeginScene(), 1);
    ScreenEndScene();
  }
  // Read once the wrapper is gone; a drawing kept after DrawingStop is put on the back buffer by
  // ReadBackBuffer before it locks.
  std::vector<uint32_t> pixels = ReadBackBuffer();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  ExpectBoxAt10x20(pixels, kWidth);
}

TEST_F(ScreenTest, DrawTargetCallbacksSwitchBetweenDeviceContextAndLock) {
  ScreenSetRecordedDrawing(0);  // the device context is taken at once
  ASSERT_EQ(Open(), 1);
  ScreenClear(0x0000FF);
  GdiDrawingContext* c = AsGdi(ScreenDrawTarget());
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->device_context, nullptr);
  EXPECT_EQ(c->acquire(c), c->device_context);  // held: the same one

  int32_t pitch = 0;
  // A surface cannot be locked while its device context is out, so lock gives the context up
  // first, and acquire later undoes the lock in the same way.
  uint8_t* pixels = c->lock(c, &pitch);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(c->device_context, nullptr);
  // The pitch may exceed the 1280 bytes that 320 four-byte pixels need, so it is checked as a
  // minimum. The casts below take the back buffer as 32-bit.
  EXPECT_GE(pitch, kWidth * 4);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(pixels)[0] & 0xFFFFFF, 0xFF0000u);
  reinterpret_cast<uint32_t*>(pixels)[0] = 0x00ABCDEF;

  HDC dc = c->acquire(c);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(c->locked_pixels, nullptr);
  // Shows that the word written through the lock is seen by GDI: 0x00ABCDEF has red 0xAB, which
  // RGB puts in the low byte.
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0xAB, 0xCD, 0xEF));

  c->common.release(&c->common, kDrawingReleaseStopped);
  EXPECT_EQ(c->device_context, nullptr);
  EXPECT_EQ(c->locked_pixels, nullptr);
  // Released: the back buffer can be locked again.
  EXPECT_EQ(ReadBackBuffer()[0] & 0xFFFFFF, 0xABCDEFu);
  // Without a device context the start fails and frees the context.
  EXPECT_EQ(DrawingStart(&c->common), 0);
  EXPECT_EQ(DrawingCurrent(), nullptr);
}

TEST_F(ScreenTest, RecordedDrawingCopiesOnlyItsRectangleThroughAKeptTarget) {
  ASSERT_EQ(Open(), 1);
  ScreenClear(0);
  Wrapped<RecordingDevice> w;
  for (int round = 0; round < 2; round++) {
    // Two drawings wait after DrawingStop and then share one copy of their
    // rectangle, there and back; the second round reuses the region target.
    for (int drawing = 0; drawing < 2; drawing++) {
      DrawingContext* c = ScreenDrawTarget();
      ASSERT_NE(DrawingStart(c), 0);
      // The boxes are 15 wide, at x 10 and x 25, and so join into the 30 x 40 box checked below.
      DrawBox(10 + drawing * 15, 20, 15, 40, 0xFFFFFF);
      EXPECT_EQ(AsGdi(c)->device_context, nullptr);
      DrawingStop();
    }
    EXPECT_EQ(Count(w.device.calls, "StretchRect("), 2 * round) << "nothing drawn yet";
    EXPECT_EQ(ScreenRegionsStateGet()->kept_count, 2);
    ScreenDeviceToDraw(nullptr, nullptr);
    EXPECT_EQ(ScreenRegionsStateGet()->kept_count, 0);
    EXPECT_EQ(Count(w.device.calls, "CreateRenderTarget("), 1);
    // Each round adds two copies, one to the region target and one back: 2 after the first round
    // and 4 after the second. The single CreateRenderTarget above holds for both rounds.
    EXPECT_EQ(Count(w.device.calls, "StretchRect("), 2 * round + 2);
    ExpectBoxAt10x20(ReadBackBuffer(), kWidth);
  }
  // A drawing with an image is drawn at DrawingStop (its copy of the image
  // goes then), after the drawing kept before it.
  HBITMAP image = CreateBitmap(2, 2, 1, 32, nullptr);
  // The bitmap's pixels are left unset, which does not matter: it is drawn at (200, 200), away
  // from the points checked, and is there to end the waiting.
  ASSERT_NE(image, nullptr);
  DrawingStart(ScreenDrawTarget());
  DrawBox(100, 100, 10, 10, 0x00FF00);
  DrawingStop();
  EXPECT_EQ(ScreenRegionsStateGet()->kept_count, 1);
  DrawingStart(ScreenDrawTarget());
  DrawBox(105, 105, 10, 10, 0x0000FF);
  DrawImageOpaque(reinterpret_cast<intptr_t>(image), 200, 200);
  DrawingStop();
  // The image is deleted before the back buffer is read, so the result must not depend on the
  // caller's bitmap outliving DrawingStop.
  DeleteObject(image);
  EXPECT_EQ(ScreenRegionsStateGet()->kept_count, 0);
  std::vector<uint32_t> pixels = ReadBackBuffer();
  ASSERT_FALSE(pixels.empty());
  // The green box covers 100 to 109 and the red one 105 to 114 both ways. (101, 101) lies in the
  // green alone and (106, 106) in both, so the second point shows the order of drawing.
  EXPECT_EQ(pixels[101 * kWidth + 101] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(pixels[106 * kWidth + 106] & 0xFFFFFF, 0xFF0000u) << "the later drawing over the earlier";
}

TEST_F(ScreenTest, RecordedDrawingFallsBackToTheWholeBackBuffer) {
  struct Case {
    const char* name;
    const char* refused;  // the device call that fails, or 0
    bool read_pixel;      // a point read in the middle of the drawing
  };
  const Case cases[] = {
      {"no region target", "CreateRenderTarget", false},
      {"no copy", "StretchRect", false},
      {"a pixel read", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(), 1);
    ScreenClear(0);
    {
      Wrapped<RecordingDevice> w;
      // The fallback must give the same picture whichever device call is refused, so all rows end
      // in the same box check.
      if (c.refused) w.device.inject[c.refused] = D3DERR_INVALIDCALL;
      DrawingContext* context = ScreenDrawTarget();
      ASSERT_NE(DrawingStart(context), 0);
      DrawBox(10, 20, 15, 40, 0xFFFFFF);
      if (c.read_pixel) {
        // What was recorded is drawn first, then the rest goes straight on.
        EXPECT_EQ(context->point(context, 24, 59), 0xFFFFFFu);
        EXPECT_NE(AsGdi(context)->device_context, nullptr);
      }
      DrawBox(25, 20, 15, 40, 0xFFFFFF);
      DrawingStop();
      ScreenDeviceToDraw(nullptr, nullptr);  // a drawing kept for later is drawn now, while the call is refused
    }
    ExpectBoxAt10x20(ReadBackBuffer(), kWidth);
    ScreenClose();
  }
}

// Region targets are in the default pool: a reset with one alive fails.
TEST_F(ScreenTest, ResetGivesRegionTargetsBackAndDrawingMakesThemAgain) {
  ASSERT_EQ(Open(), 1);
  ScreenClear(0);
  DrawingStart(ScreenDrawTarget());
  DrawBox(0, 0, 4, 4, 0x00FF00);
  DrawingStop();
  ScreenDeviceToDraw(nullptr, nullptr);  // the drawing kept for later is drawn now
  auto kept = [] {
    int n = 0;
    for (const ScreenRegionTarget& region : ScreenRegionsStateGet()->regions) n += region.surface != nullptr;
    return n;
  };
  // Without a region target alive before the flip, the reset below would prove nothing.
  ASSERT_EQ(kept(), 1);
  {
    Wrapped<LevelDevice> w;
    w.device.levels = {D3DERR_DEVICENOTRESET, D3D_OK};
    EXPECT_EQ(ScreenFlip(), 1);
    EXPECT_EQ(Count(w.device.calls, "Reset("), 1);
    EXPECT_EQ(ScreenStateGet()->active, 1);
  }
  // The surfaces were given up for the reset, and the drawing below has to make a new target.
  EXPECT_EQ(kept(), 0);
  ScreenClear(0);
  DrawingStart(ScreenDrawTarget());
  DrawBox(10, 20, 30, 40, 0xFFFFFF);
  DrawingStop();
  ExpectBoxAt10x20(ReadBackBuffer(), kWidth);
}

TEST_F(ScreenTest, AutoStretchFollowsTheParentLessTheOffsets) {
  // Arguments are flip mode 0, stretching on and a bottom offset of 40, so a client area of 800 x
  // 600 leaves a container of 800 x 560.
  ASSERT_EQ(Open(0, 1, 40), 1);
  Wrapped<RecordingDevice> w;
  RECT frame = {0, 0, 800, 600};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
  RECT client;
  GetClientRect(window_, &client);
  // Guards against a system that limits the window's size, which would make the container's
  // expected numbers meaningless.
  ASSERT_EQ(client.right, 800);
  ASSERT_EQ(client.bottom, 600);
  RECT container;
  GetClientRect(ScreenStateGet()->container_window, &container);
  EXPECT_EQ(container.right, 800);
  EXPECT_EQ(container.bottom, 560);
  // The back buffer keeps its size and was presented again.
  EXPECT_EQ(ScreenStateGet()->width, kWidth);
  // A minimum rather than an exact count, as resizing may bring paint messages that present too.
  EXPECT_GE(Count(w.device.calls, "Present("), 1);
}

TEST_F(ScreenTest, WithoutAutoStretchTheContainerKeepsItsSize) {
  ASSERT_EQ(Open(), 1);
  SetWindowPos(window_, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
  RECT container;
  GetClientRect(ScreenStateGet()->container_window, &container);
  EXPECT_EQ(container.right, kWidth);
  EXPECT_EQ(container.bottom, kHeight);
}

TEST_F(ScreenTest, ContainerPaintPresentsAgain) {
  ASSERT_EQ(Open(), 1);
  // Handles paints still waiting from the open, so that the one forced below is the only one
  // counted.
  screen_test::PumpMessages();
  Wrapped<RecordingDevice> w;
  // RDW_UPDATENOW has the paint handled before the call returns, so no message loop is needed
  // here.
  RedrawWindow(ScreenStateGet()->container_window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(Count(w.device.calls, "Present("), 1);
}

TEST_F(ScreenTest, CloseUndoesTheScreenAndLeavesTheHook) {
  ASSERT_EQ(Open(), 1);
  ASSERT_NE(SpriteCreate(2, 16, 16, 12), 0);
  HWND container = ScreenStateGet()->container_window;
  ScreenClose();
  ScreenState* s = ScreenStateGet();
  EXPECT_EQ(SpriteGet(2), nullptr);
  EXPECT_FALSE(IsWindow(container));
  EXPECT_EQ(s->container_window, nullptr);
  EXPECT_EQ(s->device, nullptr);
  EXPECT_EQ(s->back_buffer, nullptr);
  EXPECT_EQ(s->width, 0);
  EXPECT_EQ(s->height, 0);
  EXPECT_EQ(s->opened, 0);
  EXPECT_EQ(s->windowed, 0);
  // The mark stays together with the hook; a later open in this window finds it and does not hook
  // again.
  EXPECT_EQ(GetPropW(window_, L"qz_dxsize"), reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongW(window_, GWL_WNDPROC)), ScreenParentProcedure);

  // The hook now only forwards; nothing is presented or touched.
  int before = screen_test::g_size_messages;
  SendMessageW(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
  // Exactly one more: the message reaches the window's own procedure, and not twice.
  EXPECT_EQ(screen_test::g_size_messages, before + 1);

  // Every operation on a closed screen returns at once.
  EXPECT_EQ(ScreenClear(0), 0);
  // A closed screen answers 0, unlike an open but inactive one, whose flip returns 1.
  EXPECT_EQ(ScreenFlip(), 0);
  EXPECT_EQ(ScreenDrawTarget(), nullptr);
  EXPECT_EQ(ScreenBeginScene(), 0);
  ScreenEndScene();
  ScreenSetup2DStates();
  ScreenClose();
}

TEST_F(ScreenTest, HiddenWindowActivationTouchesOnlyANonWindowedScreen) {
  ASSERT_EQ(MultimediaBaseInit(), 1);
  HWND hidden = MultimediaBaseWindow();
  ASSERT_TRUE(IsWindow(hidden));
  ASSERT_EQ(Open(), 1);
  SendMessageW(hidden, WM_ACTIVATE, WA_INACTIVE, 0);
  // An open windowed screen ignores the hidden window's activation. Once closed, its windowed flag
  // is 0, and active follows the messages both ways.
  EXPECT_EQ(ScreenStateGet()->active, 1);
  ScreenClose();
  SendMessageW(hidden, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(ScreenStateGet()->active, 0);
  SendMessageW(hidden, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(ScreenStateGet()->active, 1);
}

TEST(MultimediaBase, OneHiddenWindowThatStays) {
  // A plain TEST has no SetUp to start the modules, so it does so itself and can run alone.
  screen_test::StartModules();
  ASSERT_EQ(MultimediaBaseInit(), 1);
  HWND hidden = MultimediaBaseWindow();
  EXPECT_EQ(MultimediaBaseInit(), 1);
  EXPECT_EQ(MultimediaBaseWindow(), hidden);
  EXPECT_EQ(FindWindowW(L"MultimediaBase Class", nullptr), hidden);
  wchar_t title[8] = {1};
  // The title must be empty: the returned length is 0, while the buffer starts with a nonzero
  // character.
  EXPECT_EQ(GetWindowTextW(hidden, title, 8), 0);
  EXPECT_EQ(GetWindowLongW(hidden, GWL_STYLE) & (WS_POPUP | WS_VISIBLE), static_cast<LONG>(WS_POPUP));
  RECT r;
  GetWindowRect(hidden, &r);
  EXPECT_EQ(r.right - r.left, 1);
  EXPECT_EQ(r.bottom - r.top, 1);

  struct Case {
    UINT message;
    LRESULT result;
  };
  // WM_CLOSE has to be swallowed, because the default handling would destroy a window that lasts
  // for the process; the IsWindow check after the loop confirms it. WM_ERASEBKGND answers 1, which
  // tells Windows that the background is dealt with.
  const Case cases[] = {{WM_CLOSE, 0},       {WM_ERASEBKGND, 1}, {WM_KEYUP, 0},       {WM_SYSKEYUP, 0},
                        {WM_LBUTTONDOWN, 0}, {WM_LBUTTONUP, 0},  {WM_RBUTTONDOWN, 0}, {WM_RBUTTONUP, 0}};
  for (const Case& c : cases) EXPECT_EQ(SendMessageW(hidden, c.message, 0, 0), c.result) << c.message;
  EXPECT_TRUE(IsWindow(hidden));
}

TEST(MultimediaBase, InputInterfaceIsSharedByAUseCount) {
  // Other code in the process may already hold the interface, so the counts are checked against
  // this starting value, not against 0.
  int32_t users = MultimediaInputUsers();
  IDirectInput7A* first = MultimediaInputOpen();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(MultimediaInputOpen(), first);
  EXPECT_EQ(MultimediaInputUsers(), users + 2);
  MultimediaInputClose();
  EXPECT_EQ(MultimediaInputUsers(), users + 1);
  // Still usable: a keyboard device can be made from it.
  IDirectInputDevice7A* device = nullptr;
  EXPECT_EQ(
      first->CreateDeviceEx(GUID_SysKeyboard, IID_IDirectInputDevice7A, reinterpret_cast<void**>(&device), nullptr),
      DI_OK);
  if (device) device->Release();
  MultimediaInputClose();
  EXPECT_EQ(MultimediaInputUsers(), users);
  // The last close releases the interface only if there was no user at the start, so loading it
  // anew can be tried in that case alone.
  if (users == 0) {
    // Released with its library: the next open loads it anew.
    IDirectInput7A* again = MultimediaInputOpen();
    EXPECT_NE(again, nullptr);
    MultimediaInputClose();
  }
}

}  // namespace
