#include "core/string_stack.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string At(int32_t position) {
  return reinterpret_cast<const char16_t*>(reinterpret_cast<char*>(StringStackBase()) + position);
}

class StringStackTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = StringStackPosition(); }
  void TearDown() override { StringStackSetPosition(saved_); }
  int32_t saved_ = 0;
};

TEST_F(StringStackTest, NumberText) {
  struct Case {
    int64_t value;
    const char16_t* text;
  } cases[] = {
      {0, u"0"},
      {-1, u"-1"},
      {7, u"7"},
      {2147483647, u"2147483647"},
      {-2147483647 - 1, u"-2147483648"},
      {2147483648LL, u"2147483648"},
      {-2147483649LL, u"-2147483649"},
      {9223372036854775807LL, u"9223372036854775807"},
      {INT64_MIN, u"-9223372036854775808"},
  };
  for (const Case& c : cases) {
    int32_t start = StringStackPosition();
    NumberToText(c.value, start);
    std::u16string expected = c.text;
    EXPECT_EQ(At(start), expected) << c.value;
    EXPECT_EQ(StringStackPosition() - start, 2 * static_cast<int32_t>(expected.size())) << c.value;
    StringStackSetPosition(start);
  }
}

TEST_F(StringStackTest, Int32TextExtremes) {
  const int32_t values[] = {INT32_MIN, INT32_MAX, -10, 100};
  const char16_t* texts[] = {u"-2147483648", u"2147483647", u"-10", u"100"};
  for (int i = 0; i < 4; i++) {
    int32_t start = StringStackPosition();
    Int32ToText(values[i], start);
    EXPECT_EQ(At(start), texts[i]);
    EXPECT_EQ(StringStackPosition() - start, 2 * static_cast<int32_t>(std::u16string(texts[i]).size()));
    StringStackSetPosition(start);
  }
}

TEST_F(StringStackTest, EmptyAppendWritesOnlyATerminator) {
  int32_t start = StringStackPosition();
  StringStackAppend(u"xy");
  StringStackSetPosition(start);
  StringStackAppend(nullptr);
  EXPECT_EQ(StringStackPosition(), start);
  EXPECT_EQ(At(start), u"");
  StringStackAppend(u"");
  EXPECT_EQ(StringStackPosition(), start);
}

TEST_F(StringStackTest, PiecesJoinAndAdvanceStartsANewString) {
  int32_t saved = StringStackPosition();
  int32_t start = StringStackPosition();
  NumberToText(5, StringStackPosition());
  StringStackAppend(u" , ");
  NumberToText(12, StringStackPosition());
  StringStackAdvance();
  int32_t second = StringStackPosition();
  StringStackAppend(u"next");
  StringStackAdvance();
  EXPECT_EQ(At(start), u"5 , 12");
  EXPECT_EQ(At(second), u"next");
  StringStackSetPosition(saved);
  EXPECT_EQ(StringStackPosition(), saved);
  StringStackAppend(u"again");
  EXPECT_EQ(At(saved), u"again");
}

TEST_F(StringStackTest, GrowthMovesTheBufferButPositionsStayValid) {
  int32_t start = StringStackPosition();
  std::u16string piece(5000, u'a');
  std::u16string expected;
  for (int i = 0; i < 20; i++) {
    piece[0] = static_cast<char16_t>(u'A' + i);
    StringStackAppend(piece.c_str());
    expected += piece;
  }
  StringStackAdvance();
  EXPECT_EQ(At(start), expected);
  EXPECT_GE(StringStackBase()[0] | 0, 0);
}

TEST_F(StringStackTest, TempDirectoryEndsInASeparatorAndJoinsAFileName) {
  int32_t start = StringStackPosition();
  TempDirectory(StringStackPosition());
  StringStackAppend(u"bug.png");
  StringStackAdvance();
  std::u16string path = At(start);
  ASSERT_GT(path.size(), 7u);
  EXPECT_EQ(path.substr(path.size() - 7), u"bug.png");
  char16_t separator = path[path.size() - 8];
  EXPECT_TRUE(separator == u'\\' || separator == u'/');
  // The directory exists: a file can be written there and deleted again.
  void* f = PlatformFileOpen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  PlatformFileClose(f);
  EXPECT_EQ(PlatformFileDelete(path.c_str()), 1);
}

TEST(Color, PacksComponentsByAddition) {
  EXPECT_EQ(ColorRGB(255, 255, 255), 0xFFFFFFu);
  EXPECT_EQ(ColorRGBA(255, 0, 0, 96), 0x600000FFu);
  EXPECT_EQ(ColorRGBA(255, 255, 255, 255), 0xFFFFFFFFu);
  EXPECT_EQ(ColorRGBA(128, 128, 128, 96), 0x60808080u);
  EXPECT_EQ(ColorRGB(256, 0, 0), 0x100u);
  EXPECT_EQ(ColorRGBA(0, 0, 0, 256), 0u);
  EXPECT_EQ(ColorRGB(-1, 0, 0), 0xFFFFFFFFu);
}

TEST(FormatWideTest, FormatsNames) {
  wchar16 buffer[256];
  EXPECT_EQ(FormatWide(buffer, u"WindowClass_%d", -2147483647 - 1), 23);
  EXPECT_EQ(std::u16string(buffer), u"WindowClass_-2147483648");
  EXPECT_EQ(FormatWide(buffer, u"QZ_GadgetStack_%i", 42), 17);
  EXPECT_EQ(std::u16string(buffer), u"QZ_GadgetStack_42");
}

}  // namespace
