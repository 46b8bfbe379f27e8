// The blend-mode demo: start-up, scene, frame loop and shutdown.
#include <windows.h>

#include "core/heap.h"
#include "core/string_stack.h"
#include "gui/button.h"
#include "gui/event.h"
#include "gui/event_queue.h"
#include "gui/gadget.h"
#include "gui/spin.h"
#include "gui/window.h"

namespace {
// The program's variables.
struct Demo {
  HINSTANCE instance;
  int32_t event;
  intptr_t event_gadget;
  int32_t source_factor;   // the spin field's value
  int32_t alpha_selector;  // the toggle's state: 0 colour-keyed arrow, 1 per-pixel alpha
  int32_t angle;
};
Demo g_demo;

constexpr int32_t kIdleWaitMs = 100;
}  // namespace

static void StartUp() {
  g_demo = {};
  g_demo.instance = GetModuleHandleW(nullptr);
  WindowSetInstance(g_demo.instance);
  RuntimeHeapCreate();
  StringStackInit();
  EventQueueInit();
  WindowInit();
  GadgetInit();
}

static void SetUpScene() {
  WindowOpen(1, 10, 10, 1040, 800, u"Sprite3DBlendingMode()", 0xC80001);
  GadgetCreateButton(2, 930, 765, 50, 30, u"Alpha", 0x1003);
  GadgetCreateSpin(1, 985, 765, 50, 30, 0, 15, 2);
  GadgetSetState(1, 5);
  g_demo.source_factor = 5;
  g_demo.alpha_selector = 0;
}

// One loop iteration's events: the gadgets choose the source factor and the sprite.
static void HandleEvent() {
  g_demo.event_gadget = EventSourceGadget();
  if (g_demo.event != kEventGadget) return;
  if (g_demo.event_gadget == 1)
    g_demo.source_factor = GadgetGetState(1);
  else if (g_demo.event_gadget == 2)
    g_demo.alpha_selector = GadgetGetState(2);
}

static void RunLoop() {
  do {
    // No frame can be drawn yet, so an idle iteration waits for the next
    // message instead of polling at full speed.
    g_demo.event = WindowWaitEvent(kIdleWaitMs);
    HandleEvent();
  } while (g_demo.event != kEventClose);
}

static void ShutDown() {
  WindowClose(1);
  WindowFreeAll();
  RuntimeHeapDestroy();
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  StartUp();
  SetUpScene();
  RunLoop();
  ShutDown();
  ExitProcess(0);
}
