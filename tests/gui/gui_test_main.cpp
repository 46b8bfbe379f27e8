// Test entry for the window tests: the start-up steps the program runs
// before its window exists.
#include <gtest/gtest.h>

#include "core/heap.h"
#include "core/string_stack.h"
#include "gui/event_queue.h"
#include "gui/gadget.h"
#include "gui/window.h"

int main(int argc, char** argv) {
  WindowSetInstance(GetModuleHandleW(nullptr));
  RuntimeHeapCreate();
  StringStackInit();
  EventQueueInit();
  WindowInit();
  GadgetInit();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
