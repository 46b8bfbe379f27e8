/*
 * Tests the drawing layer's dispatch with a fake backend, and the packing of colours. Prepare
 * fills a context's function slots with lambdas that write each call as text to g_calls, and
 * DrawingStart puts that context to use. A test then draws through the public functions and
 * compares the whole log, which shows calls that were held back as well as those that were made.
 * The fixture empties the log before each test and stops whatever context is left after it.
 */
#include "drawing/drawing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drawing/drawing_modes.h"

namespace {

// A backend that records every slot call as text.
std::vector<std::string> g_calls;
// What the fake start slot returns; 0 makes DrawingStart fail. It is global because a lambda
// stored in a plain function pointer cannot capture.
intptr_t g_start_result = 1;

void Log(const std::string& s) { g_calls.push_back(s); }
// Gives upper-case digits without leading zeros, so 0 is logged as "0" and 0x123456 as "123456".
std::string Hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "%X", v);
  return b;
}

// last_colors is the colour the backend is taken to hold already: with 0, a first draw in colour 0
// sends no colour call, while 0xFFFFFFFF is what allocation itself sets. The alpha_image slot is
// left alone so that a test can see the fallback. The 16 extra bytes stand for a backend's own
// data after the common part.
DrawingContext* Prepare(uint32_t last_colors) {
  DrawingContext* c = DrawingContextAllocate(sizeof(DrawingContext) + 16);
  c->last_front_color = last_colors;
  c->last_back_color = last_colors;
  c->front_color = [](DrawingContext*, uint32_t v) { Log("front " + Hex(v)); };
  c->back_color = [](DrawingContext*, uint32_t v) { Log("back " + Hex(v)); };
  c->box = [](DrawingContext*, int32_t x, int32_t y, int32_t w, int32_t h) {
    Log("box " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h));
  };
  c->line = [](DrawingContext*, int32_t, int32_t, int32_t, int32_t) { Log("line"); };
  c->fill_area = [](DrawingContext*, int32_t, int32_t, int32_t border) { Log("fill " + std::to_string(border)); };
  c->mode = [](DrawingContext*, int32_t m) { Log("mode " + std::to_string(m)); };
  c->image = [](DrawingContext*, intptr_t, int32_t, int32_t) { Log("image"); };
  c->text = [](DrawingContext*, int32_t x, int32_t, const wchar16*) {
    Log("text");
    // Differs from the x passed in, so a test can tell that the slot's result came back: 5 gives
    // 15.
    return x + 10;
  };
  // Logs nothing, which is why no expected list has an entry for the start.
  c->start = [](DrawingContext*) { return g_start_result; };
  c->stop = [](DrawingContext*) { Log("stop"); };
  // The reason tells the two ways out apart: 0 after a failed start, 1 after a stop.
  c->release = [](DrawingContext*, int32_t reason) { Log("release " + std::to_string(reason)); };
  return c;
}

class Dispatch : public testing::Test {
 protected:
  void SetUp() override {
    DrawingInit();
    g_calls.clear();
    g_start_result = 1;
  }
  void TearDown() override { DrawingStop(); }
};

TEST_F(Dispatch, AllocationSetsTheCommonColoursAndIsCurrentAtOnce) {
  DrawingContext* c = DrawingContextAllocate(sizeof(DrawingContext));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(DrawingCurrent(), c);
  EXPECT_EQ(c->front_color_value, 0xFFFFFFu);
  EXPECT_EQ(c->back_color_value, 0u);
  EXPECT_EQ(c->last_front_color, 0xFFFFFFFFu);
  EXPECT_EQ(c->last_back_color, 0xFFFFFFFFu);
  EXPECT_EQ(DrawingContextAllocate(4), nullptr);  // smaller than the common part
}

TEST_F(Dispatch, ColourReachesTheBackendOnlyWhenItChanges) {
  ASSERT_EQ(DrawingStart(Prepare(0)), 1);
  DrawBox(0, 0, 100, 100, 0);  // already held: no front colour call
  DrawBox(1, 2, 3, 4, 0xFF0000FF);
  DrawLine(0, 0, 1, 1, 0xFF0000FF);  // colour form, same value
  // Only stores the colour. The backend hears of it at the next draw that names no colour, which
  // logs "front FFFFFFFF" once for the two lines that follow.
  DrawingSetFrontColor(0xFFFFFFFF);
  DrawLine(0, 0, 1, 1);  // front colour form passes the field through the rule
  DrawLine(0, 0, 1, 1);
  DrawFillArea(5, 5, -1, 0x600000FF);
  DrawLine(0, 0, 1, 1);  // an explicit colour did not change the field
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"box 0,0,100,100", "front FF0000FF", "box 1,2,3,4", "line", "front FFFFFFFF",
                                      "line", "line", "front 600000FF", "fill -1", "front FFFFFFFF", "line"}));
}

TEST_F(Dispatch, FirstColourOfAFreshGdiStyleContextAlwaysPasses) {
  ASSERT_EQ(DrawingStart(Prepare(0xFFFFFFFF)), 1);
  DrawBox(0, 0, 1, 1, 0);
  DrawBox(0, 0, 1, 1, 0xFFFFFFFF);
  DrawingStop();
  ASSERT_EQ(DrawingStart(Prepare(0xFFFFFFFF)), 1);
  // The same colour did reach the backend in the first context, but only because the box before it
  // had changed the held value to 0.
  DrawBox(0, 0, 1, 1, 0xFFFFFFFF);  // equal to the initial -1: not passed
  EXPECT_EQ(g_calls, (std::vector<std::string>{"front 0", "box 0,0,1,1", "front FFFFFFFF", "box 0,0,1,1", "stop",
                                               "release 1", "box 0,0,1,1"}));
}

TEST_F(Dispatch, TextPassesTheBackColourOnceAndReturnsTheSlotsResult) {
  DrawingContext* c = Prepare(0xFFFFFFFF);
  ASSERT_EQ(DrawingStart(c), 1);
  EXPECT_EQ(DrawTextAt(5, 6, u"a", 0xFFFFFF), 15);
  EXPECT_EQ(DrawTextAt(5, 6, u"b", 0xFFFFFF), 15);
  // Sends nothing by itself: the back colour is compared and passed when text is drawn, after the
  // front colour.
  DrawingSetBackColor(0x123456);
  DrawTextAt(0, 0, u"c", 0);
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"front FFFFFF", "back 0", "text", "text", "front 0", "back 123456", "text"}));
}

TEST_F(Dispatch, AlphaImageFallsBackToTheImageSlot) {
  DrawingContext* c = Prepare(0);
  ASSERT_EQ(DrawingStart(c), 1);
  DrawImageAlpha(1, 0, 0);
  // Set after the start and still used by the next call, so the slot is looked up at each draw.
  // DrawImageOpaque keeps to the image slot even now.
  c->alpha_image = [](DrawingContext*, intptr_t, int32_t, int32_t, int32_t opacity) {
    Log("alpha " + std::to_string(opacity));
  };
  DrawImageAlpha(1, 0, 0);
  DrawImageOpaque(1, 0, 0);
  DrawingSetMode(kPixelModeBlend);
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"image", "alpha 255", "image", "mode " + std::to_string(kPixelModeBlend)}));
}

TEST_F(Dispatch, FailedStartReleasesAndFreesTheContext) {
  // A failed start goes straight to release, without a stop. The null context afterwards returns 0
  // and adds nothing to the log.
  g_start_result = 0;
  EXPECT_EQ(DrawingStart(Prepare(0)), 0);
  EXPECT_EQ(DrawingCurrent(), nullptr);
  EXPECT_EQ(DrawingStart(nullptr), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"release 0"}));
}

TEST_F(Dispatch, WithoutAContextEveryEntryDoesNothing) {
  ASSERT_EQ(DrawingStart(Prepare(0)), 1);
  DrawingStop();
  DrawingStop();  // the second does nothing
  DrawingSetMode(kPixelModeTransparent);
  DrawingSetFrontColor(1);
  DrawingSetBackColor(1);
  DrawBox(0, 0, 1, 1, 1);
  DrawLine(0, 0, 1, 1);
  DrawLine(0, 0, 1, 1, 1);
  DrawFillArea(0, 0, -1, 1);
  DrawImageOpaque(1, 0, 0);
  DrawImageAlpha(1, 0, 0);
  EXPECT_EQ(DrawTextAt(0, 0, u"x", 1), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"stop", "release 1"}));
}

TEST(Color, PacksComponentsByAddition) {
  EXPECT_EQ(ColorRGB(255, 255, 255), 0xFFFFFFu);
  EXPECT_EQ(ColorRGBA(255, 0, 0, 96), 0x600000FFu);
  EXPECT_EQ(ColorRGBA(255, 255, 255, 255), 0xFFFFFFFFu);
  EXPECT_EQ(ColorRGBA(128, 128, 128, 96), 0x60808080u);
  // Components are not masked, so one that is too large carries into its neighbour: red 256
  // becomes green 1.
  EXPECT_EQ(ColorRGB(256, 0, 0), 0x100u);
  // Alpha 256 lands on bit 32 and drops out of the 32-bit value.
  EXPECT_EQ(ColorRGBA(0, 0, 0, 256), 0u);
  EXPECT_EQ(ColorRGB(-1, 0, 0), 0xFFFFFFFFu);
}

}  // namespace
