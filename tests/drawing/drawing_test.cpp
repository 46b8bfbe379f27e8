/*
 * Calls the drawing entries on a context whose slots write their arguments to a shared text log,
 * then compares that log with the expected calls. A test builds a context with Prepare, hands it
 * to DrawingStart, draws, and reads the log; DrawingStop adds the stop and release entries. The
 * log is global because the slot lambdas capture nothing. The fixture resets it before each test
 * and stops drawing afterwards, so no test sees another's calls or context. The colour packing
 * test at the end needs no context.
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
// What the start slot returns: 0 makes DrawingStart fail. SetUp puts back 1, so a test that
// changes it does not affect the next.
intptr_t g_start_result = 1;

void Log(const std::string& s) { g_calls.push_back(s); }
// Upper case with no prefix or padding: 0xAB becomes "AB" and 0 becomes "0". Expected lists must
// spell colours this way.
std::string Hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "%X", v);
  return b;
}

// last_colors is the colour the context claims to hold already. With 0, drawing in colour 0 logs
// no "front" entry; with 0xFFFFFFFF, colour 0 does log one. Slots not assigned here, such as
// alpha_image, are left for the tests that need them.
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
    // Depends on x, so a test can tell that the entry returned the slot's own result: text at x 5
    // gives 15.
    return x + 10;
  };
  c->start = [](DrawingContext*) { return g_start_result; };
  c->stop = [](DrawingContext*) { Log("stop"); };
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
  // The remembered colours differ from the current ones above, so the first use of either default
  // colour counts as a change and reaches the backend.
  EXPECT_EQ(c->last_front_color, 0xFFFFFFFFu);
  EXPECT_EQ(c->last_back_color, 0xFFFFFFFFu);
  EXPECT_EQ(DrawingContextAllocate(4), nullptr);  // smaller than the common part
}

TEST_F(Dispatch, ColourReachesTheBackendOnlyWhenItChanges) {
  ASSERT_EQ(DrawingStart(Prepare(0)), 1);
  DrawBox(0, 0, 100, 100, 0);  // already held: no front colour call
  DrawBox(1, 2, 3, 4, 0xFF0000FF);
  DrawLine(0, 0, 1, 1, 0xFF0000FF);  // colour form, same value
  // Setting the front colour logs nothing by itself. The next draw that uses the field passes it
  // on, hence a single "front FFFFFFFF" before two lines.
  DrawingSetFrontColor(0xFFFFFFFF);
  DrawLine(0, 0, 1, 1);  // front colour form passes the field through the rule
  DrawLine(0, 0, 1, 1);
  DrawFillArea(5, 5, -1, 0x600000FF);
  // The fill made 600000FF the last colour passed, while the field still holds FFFFFFFF. The two
  // differ, so the colour is passed again.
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
  // The remembered colour belongs to the context. The one before ended on FFFFFFFF after two
  // changes; this one starts afresh, so its only box logs no colour.
  ASSERT_EQ(DrawingStart(Prepare(0xFFFFFFFF)), 1);
  DrawBox(0, 0, 1, 1, 0xFFFFFFFF);  // equal to the initial -1: not passed
  EXPECT_EQ(g_calls, (std::vector<std::string>{"front 0", "box 0,0,1,1", "front FFFFFFFF", "box 0,0,1,1", "stop",
                                               "release 1", "box 0,0,1,1"}));
}

// Text uses two colours: the front one from the argument and the back one from the context's
// field. The first call passes both, since the remembered values are FFFFFFFF. The second passes
// neither. The third passes both again, because the front argument is now 0 and the field was set
// to 123456.
TEST_F(Dispatch, TextPassesTheBackColourOnceAndReturnsTheSlotsResult) {
  DrawingContext* c = Prepare(0xFFFFFFFF);
  ASSERT_EQ(DrawingStart(c), 1);
  EXPECT_EQ(DrawTextAt(5, 6, u"a", 0xFFFFFF), 15);
  EXPECT_EQ(DrawTextAt(5, 6, u"b", 0xFFFFFF), 15);
  DrawingSetBackColor(0x123456);
  DrawTextAt(0, 0, u"c", 0);
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"front FFFFFF", "back 0", "text", "text", "front 0", "back 123456", "text"}));
}

TEST_F(Dispatch, AlphaImageFallsBackToTheImageSlot) {
  DrawingContext* c = Prepare(0);
  ASSERT_EQ(DrawingStart(c), 1);
  DrawImageAlpha(1, 0, 0);
  // Filled in while the context is running: the entry looks at the slot on each call, so the same
  // DrawImageAlpha call now logs "alpha 255", 255 being the opacity when none is given.
  // DrawImageOpaque keeps to the image slot even so.
  c->alpha_image = [](DrawingContext*, intptr_t, int32_t, int32_t, int32_t opacity) {
    Log("alpha " + std::to_string(opacity));
  };
  DrawImageAlpha(1, 0, 0);
  DrawImageOpaque(1, 0, 0);
  DrawingSetMode(kPixelModeBlend);
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"image", "alpha 255", "image", "mode " + std::to_string(kPixelModeBlend)}));
}

// A start slot that returns 0 leads to release with reason 0 and no "stop", whereas a normal
// DrawingStop logs "stop" and then "release 1". A null context fails too, but logs nothing.
TEST_F(Dispatch, FailedStartReleasesAndFreesTheContext) {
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
  // With no slot to ask, the result is 0 and not the x passed in plus some width.
  EXPECT_EQ(DrawTextAt(0, 0, u"x", 1), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"stop", "release 1"}));
}

// The slots of the entries that have no DrawingContext field of their own
// above, on a 10 x 8 target.
std::string Text(const wchar16* text) {
  // Keeps the low byte of each character, which is enough for the ASCII texts used here. A null
  // text gives an empty string.
  std::string s;
  for (; text && *text; ++text) s += static_cast<char>(*text);
  return s;
}
// Only the address is compared, to show that the buffer entry returns the slot's pointer
// unchanged.
uint8_t g_pixels[4];

// Fills the slots that Prepare leaves out. Each slot with a result returns a different value, so a
// result taken from the wrong slot fails the comparison. The target size makes x 0 to 9 and y 0 to
// 7 valid: (9, 7) is the last pixel inside, while (10, 0) and (0, 8) are just outside.
void AddShapeAndQuerySlots(DrawingContext* c) {
  c->width = 10;
  c->height = 8;
  c->rounded_box = [](DrawingContext*, int32_t x, int32_t y, int32_t w, int32_t h, int32_t rx, int32_t ry) {
    Log("rounded " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) +
        "," + std::to_string(rx) + "," + std::to_string(ry));
  };
  c->circle = [](DrawingContext*, int32_t x, int32_t y, int32_t r) {
    Log("circle " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(r));
  };
  c->ellipse = [](DrawingContext*, int32_t x, int32_t y, int32_t rx, int32_t ry) {
    Log("ellipse " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(rx) + "," + std::to_string(ry));
  };
  c->font = [](DrawingContext*, intptr_t font) { Log("font " + std::to_string(font)); };
  c->scaled_image = [](DrawingContext*, intptr_t image, int32_t x, int32_t y, int32_t w, int32_t h) {
    Log("scaled " + std::to_string(image) + "," + std::to_string(x) + "," + std::to_string(y) + "," +
        std::to_string(w) + "," + std::to_string(h));
  };
  c->rotated_text = [](DrawingContext*, int32_t x, int32_t y, const wchar16* text, float angle) {
    Log("rotated " + std::to_string(x) + "," + std::to_string(y) + "," + Text(text) + "," + std::to_string(angle));
  };
  c->grab_image = [](DrawingContext*, intptr_t image, int32_t x, int32_t y, int32_t w, int32_t h) -> intptr_t {
    Log("grab " + std::to_string(image) + "," + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
        "," + std::to_string(h));
    return 4321;
  };
  c->plot = [](DrawingContext*, int32_t x, int32_t y) { Log("plot " + std::to_string(x) + "," + std::to_string(y)); };
  // No expected list contains this text, so a DrawPlot that used this slot would fail. With a
  // colour it must set the front colour and then call the plain plot slot.
  c->plot_color = [](DrawingContext*, int32_t, int32_t, uint32_t) { Log("plot colour"); };
  c->point = [](DrawingContext*, int32_t x, int32_t y) -> uint32_t {
    Log("point " + std::to_string(x) + "," + std::to_string(y));
    return 0x112233;
  };
  c->text_width = [](DrawingContext*, const wchar16* text) -> int32_t {
    Log("width " + Text(text));
    return 30;
  };
  c->text_height = [](DrawingContext*, const wchar16* text) -> int32_t {
    Log("height " + Text(text));
    return 12;
  };
  c->buffer_address = [](DrawingContext*) -> uint8_t* {
    Log("address");
    return g_pixels;
  };
  c->buffer_pitch = [](DrawingContext*) -> int32_t {
    Log("pitch");
    return 40;
  };
  c->buffer_format = [](DrawingContext*) -> int32_t {
    Log("format");
    return kPixelFormat32;
  };
}

// Each entry: its slot with its arguments, the colour through the colour rule
// (so a second call passes no colour again), the slot's result; without a
// context or without the slot nothing at all happens and the result is 0.
TEST_F(Dispatch, EntriesReachTheirSlotsWithTheirArgumentsAndColours) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing. Entries without a result use the
    // comma operator to return 0, which lets one loop check them all.
    intptr_t (*call)();
    // The log expected from the first call on a fresh context; the loop derives the second call's
    // log from it.
    std::vector<std::string> calls;
    intptr_t result;
  } cases[] = {
      {"rounded box",
       [] { return DrawRoundedBox(1, 2, 3, -4, 5, 6, 0xAB), intptr_t{0}; },
       {"front AB", "rounded 1,2,3,-4,5,6"},
       0},
      {"circle", [] { return DrawCircle(7, 8, 9, 0xAB), intptr_t{0}; }, {"front AB", "circle 7,8,9"}, 0},
      {"ellipse", [] { return DrawEllipse(1, 2, 3, 4, 0xAB), intptr_t{0}; }, {"front AB", "ellipse 1,2,3,4"}, 0},
      {"font", [] { return DrawSetFont(77), intptr_t{0}; }, {"font 77"}, 0},
      {"system font", [] { return DrawSetFont(-1), intptr_t{0}; }, {"font -1"}, 0},
      {"scaled image", [] { return DrawImageScaled(5, -1, 2, 3, 4), intptr_t{0}; }, {"scaled 5,-1,2,3,4"}, 0},
      {"image at its size", [] { return DrawImageScaled(5, 1, 2, 0, 0), intptr_t{0}; }, {"scaled 5,1,2,0,0"}, 0},
      {"image of negative width", [] { return DrawImageScaled(5, 1, 2, -3, 4), intptr_t{0}; }, {}, 0},
      {"image of negative height", [] { return DrawImageScaled(5, 1, 2, 3, -4), intptr_t{0}; }, {}, 0},
      {"rotated text",
       [] { return DrawRotatedText(3, 4, u"ab", 45.5f, 0xAB), intptr_t{0}; },
       {"front AB", "rotated 3,4,ab,45.500000"},
       0},
      {"grab", [] { return DrawGrabImage(-1, 1, 2, 3, 4); }, {"grab -1,1,2,3,4"}, 4321},
      {"plot in the front colour",
       [] {
         // Runs again on the second call, but the value is the same then, so no further "front CD"
         // is expected.
         DrawingSetFrontColor(0xCD);
         return DrawPlot(3, 4), intptr_t{0};
       },
       {"front CD", "plot 3,4"},
       0},
      {"plot in a colour", [] { return DrawPlot(9, 7, 0xAB), intptr_t{0}; }, {"front AB", "plot 9,7"}, 0},
      {"plot left of the target", [] { return DrawPlot(-1, 0, 0xAB), intptr_t{0}; }, {}, 0},
      {"plot above the target", [] { return DrawPlot(0, -1, 0xAB), intptr_t{0}; }, {}, 0},
      {"plot right of the target", [] { return DrawPlot(10, 0, 0xAB), intptr_t{0}; }, {}, 0},
      {"plot below the target", [] { return DrawPlot(0, 8), intptr_t{0}; }, {}, 0},
      {"point", [] { return static_cast<intptr_t>(DrawPoint(9, 7)); }, {"point 9,7"}, 0x112233},
      {"point outside", [] { return static_cast<intptr_t>(DrawPoint(10, 7) + DrawPoint(9, -1)); }, {}, 0},
      {"text width", [] { return intptr_t{DrawTextWidth(u"abc")}; }, {"width abc"}, 30},
      {"text height", [] { return intptr_t{DrawTextHeight(u"abc")}; }, {"height abc"}, 12},
      {"buffer address",
       [] { return reinterpret_cast<intptr_t>(DrawingBufferAddress()); },
       {"address"},
       reinterpret_cast<intptr_t>(g_pixels)},
      {"buffer pitch", [] { return intptr_t{DrawingBufferPitch()}; }, {"pitch"}, 40},
      {"buffer format", [] { return intptr_t{DrawingBufferFormat()}; }, {"format"}, kPixelFormat32},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh context for each case, holding colour 0, so that AB or CD counts as a change
    // whatever the case before drew.
    DrawingContext* c = Prepare(0);
    AddShapeAndQuerySlots(c);
    ASSERT_EQ(DrawingStart(c), 1);
    g_calls.clear();
    EXPECT_EQ(k.call(), k.result);
    std::vector<std::string> twice = k.calls;
    // Leaves out the colour entries for the second call. For the circle the full log is "front
    // AB", "circle 7,8,9", "circle 7,8,9". Searching backwards from position 0 can match only
    // there, which makes rfind a prefix test.
    for (const std::string& call : k.calls)
      if (call.rfind("front ", 0) != 0) twice.push_back(call);
    EXPECT_EQ(k.call(), k.result);
    EXPECT_EQ(g_calls, twice);

    // The same context without the entries' slots; the colour slots stay.
    g_calls.clear();
    c->rounded_box = nullptr, c->circle = nullptr, c->ellipse = nullptr, c->font = nullptr;
    c->scaled_image = nullptr, c->rotated_text = nullptr, c->grab_image = nullptr, c->plot = nullptr;
    c->point = nullptr, c->text_width = nullptr, c->text_height = nullptr, c->buffer_address = nullptr;
    c->buffer_pitch = nullptr, c->buffer_format = nullptr;
    // The calls above left AB or CD as the held colour, and an entry that passed its colour before
    // looking for its slot would go unnoticed. Going back to 0 makes such a call show up as "front
    // AB".
    c->last_front_color = 0;
    EXPECT_EQ(k.call(), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{});

    DrawingStop();
    // Drops the "stop" and "release 1" entries that DrawingStop has just logged, so the empty log
    // below speaks for the entry alone.
    g_calls.clear();
    EXPECT_EQ(k.call(), 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{});
  }
}

// Red is the lowest byte and alpha the highest: alpha 96 is 0x60, giving 0x600000FF with red 255.
// Components are neither masked nor clamped, so one out of range runs into its neighbours. Red 256
// carries into green as 0x100, alpha 256 wraps past 32 bits to 0, and red -1 sets all bits.
TEST(Color, PacksComponentsByAddition) {
  EXPECT_EQ(ColorRGB(255, 255, 255), 0xFFFFFFu);
  EXPECT_EQ(ColorRGBA(255, 0, 0, 96), 0x600000FFu);
  EXPECT_EQ(ColorRGBA(255, 255, 255, 255), 0xFFFFFFFFu);
  EXPECT_EQ(ColorRGBA(128, 128, 128, 96), 0x60808080u);
  EXPECT_EQ(ColorRGB(256, 0, 0), 0x100u);
  EXPECT_EQ(ColorRGBA(0, 0, 0, 256), 0u);
  EXPECT_EQ(ColorRGB(-1, 0, 0), 0xFFFFFFFFu);
}

}  // namespace
