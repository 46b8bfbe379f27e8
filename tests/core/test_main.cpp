// Test entry: the runtime heap and the string stack exist as in the program.
#include <gtest/gtest.h>

#include "core/heap.h"
#include "core/string_stack.h"

int main(int argc, char** argv) {
  RuntimeHeapCreate();
  StringStackInit();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
