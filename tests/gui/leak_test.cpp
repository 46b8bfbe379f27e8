// Windows with both gadget kinds, and shared brushes, made and freed more
// often than the process's USER and GDI handle tables could hold if anything
// were kept: every creation must still succeed.
#include <gtest/gtest.h>

#include <set>

#include "core/heap.h"
#include "gui/button.h"
#include "gui/event.h"
#include "gui/gadget.h"
#include "gui/spin.h"
#include "gui/window.h"
#include "gui_test_support.h"

namespace {

// USER handle tables hold at most about 32 700 entries (Wine; Windows' quota
// is 10 000), GDI ones fewer than 65 536: handle values carry a 16-bit index.
constexpr int kUserHandleTable = 32768;
constexpr int kGdiHandleTable = 65536;

// Bytes in use in the runtime heap.
size_t RuntimeHeapInUse() {
  size_t used = 0;
  PROCESS_HEAP_ENTRY entry = {};
  HeapLock(RuntimeHeap());
  while (HeapWalk(RuntimeHeap(), &entry))
    if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) used += entry.cbData;
  HeapUnlock(RuntimeHeap());
  return used;
}

TEST(GuiLeakTest, WindowsWithGadgetsCanBeMadeAndFreedWithoutEnd) {
  // Each cycle takes a window, a button, an edit field, an up-down and a
  // shortcut table: five USER handles.
  const int cycles = kUserHandleTable / 5 + 500;
  std::set<uint32_t> indices;
  size_t heap_before = 0;
  for (int i = 0; i < cycles; i++) {
    if (i == 2) heap_before = RuntimeHeapInUse();  // the numbers' records exist from here on
    auto window = reinterpret_cast<HWND>(WindowOpen(1, 0, 0, 200, 100, u"cycle", WS_CAPTION | 0x10000000));
    ASSERT_NE(window, nullptr) << "cycle " << i;
    ASSERT_NE(GadgetCreateButton(2, 0, 0, 50, 30, u"Alpha", 0x1003), 0) << "cycle " << i;
    ASSERT_NE(GadgetCreateSpin(1, 60, 0, 50, 30, 0, 15, 2), 0) << "cycle " << i;
    GadgetChangeColor(1, 2, 0x00FF00);
    indices.insert(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window) & 0xFFFF));
    if (i % 2) WindowClose(1);  // otherwise the next WindowOpen(1) closes it
    if (i % 64 == 0) DrainEvents(0);
  }
  WindowClose(1);
  EXPECT_EQ(SharedBrushCount(), 0);
  EXPECT_EQ(GadgetRecordOf(1), nullptr);
  EXPECT_LT(indices.size(), 64u);                     // window handle slots are reused
  EXPECT_LE(RuntimeHeapInUse(), heap_before + 4096);  // nothing of the runtime's own piles up
}

TEST(GuiLeakTest, SharedBrushesOfEveryColourAreDeletedWithTheirLastUser) {
  const int cycles = kGdiHandleTable + 1000;
  std::set<uint32_t> indices;
  for (int i = 0; i < cycles; i++) {
    auto color = static_cast<uint32_t>(i);
    HBRUSH a = SharedBrushAcquire(color);
    HBRUSH b = SharedBrushAcquire(color);
    ASSERT_NE(a, nullptr) << "cycle " << i;
    ASSERT_EQ(a, b);
    SharedBrushRelease(a);
    SharedBrushRelease(b);
    indices.insert(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a) & 0xFFFF));
  }
  EXPECT_EQ(SharedBrushCount(), 0);
  EXPECT_LT(indices.size(), 64u);
}

}  // namespace
