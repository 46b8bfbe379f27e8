// The blend-mode demo: start-up, scene, frame loop and shutdown.
#include <windows.h>

#include "core/heap.h"
#include "core/string_stack.h"

namespace {
// The program's variables.
struct Demo {
  HINSTANCE instance;
};
Demo g_demo;
}  // namespace

static void StartUp() {
  g_demo = {};
  g_demo.instance = GetModuleHandleW(nullptr);
  RuntimeHeapCreate();
  StringStackInit();
}

static void ShutDown() { RuntimeHeapDestroy(); }

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  StartUp();
  ShutDown();
  ExitProcess(0);
}
