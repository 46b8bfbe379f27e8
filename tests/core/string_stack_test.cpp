#include "core/string_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

std::u16string At(int32_t position) {
  return reinterpret_cast<const char16_t*>(reinterpret_cast<char*>(StringStackBase()) + position);
}

// Paths of these tests are ASCII.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += static_cast<char>(c);
  return out;
}
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A name part no other run picks: 64 random bits.
std::string RunToken() {
  std::random_device device;
  return std::to_string(static_cast<uint64_t>(device()) << 32 | device());
}

// Points the temporary directory at dir while it lives: the host reads
// TMPDIR, Windows TMP first. putenv may keep the very text it is given, so
// every text stays in a list that is never freed.
class TempDirectoryVariables {
 public:
  explicit TempDirectoryVariables(const std::string& dir) {
    for (const char* name : {"TMPDIR", "TMP"}) {
      const char* old = std::getenv(name);
      restore_.push_back(std::string(name) + "=" + (old ? old : ""));
      Put(std::string(name) + "=" + dir);
    }
  }
  ~TempDirectoryVariables() {
    for (const std::string& text : restore_) Put(text);
  }

 private:
  static void Put(const std::string& text) {
    static auto* kept = new std::list<std::string>;
    kept->push_back(text);
    putenv(kept->back().data());
  }
  std::vector<std::string> restore_;
};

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
  int32_t before = StringStackPosition();
  StringStackAppend(u"before");
  StringStackAdvance();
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
  // Text written before the growth is read through the new base.
  EXPECT_EQ(At(before), u"before");
}

// A thread that already has its stack keeps it, with what it holds.
TEST_F(StringStackTest, SecondThreadInitKeepsTheStack) {
  int32_t start = StringStackPosition();
  StringStackAppend(u"kept");
  wchar16* base = StringStackBase();
  int32_t position = StringStackPosition();
  StringStackThreadInit();
  EXPECT_EQ(StringStackBase(), base);
  EXPECT_EQ(StringStackPosition(), position);
  EXPECT_EQ(At(start), u"kept");
}

TEST_F(StringStackTest, TempDirectoryEndsInASeparatorAndJoinsAFileName) {
  // A name of this run's own: runs side by side delete only their own file.
  const std::u16string name = Wide("string_stack_" + RunToken() + ".png");
  int32_t start = StringStackPosition();
  TempDirectory(StringStackPosition());
  StringStackAppend(name.c_str());
  StringStackAdvance();
  std::u16string path = At(start);
  ASSERT_GT(path.size(), name.size());
  EXPECT_EQ(path.substr(path.size() - name.size()), name);
  char16_t separator = path[path.size() - name.size() - 1];
  EXPECT_TRUE(separator == u'\\' || separator == u'/');
  // The directory exists: a file can be written there and deleted again.
  void* f = PlatformFileOpen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  PlatformFileClose(f);
  EXPECT_EQ(PlatformFileDelete(path.c_str()), 1);
}

std::u16string CurrentTempDirectory() {
  int32_t start = StringStackPosition();
  TempDirectory(start);
  std::u16string dir = At(start);
  StringStackSetPosition(start);
  return dir;
}

// A temporary directory of 260 characters or more is fetched again with the
// room the platform asks for. It comes out whole, or empty where the system
// refuses one that long (Wine does past 259).
TEST_F(StringStackTest, LongTempDirectoryComesOutWhole) {
  std::u16string base = CurrentTempDirectory();
  ASSERT_FALSE(base.empty());
  char separator = static_cast<char>(base.back());
  std::string root = Narrow(base) + "string_stack_" + RunToken();
  std::error_code error;
  for (size_t length : {259u, 260u, 700u}) {  // with the closing separator
    SCOPED_TRACE(length);
    std::string dir = root;
    while (dir.size() + 1 < length) {
      size_t room = length - 2 - dir.size();  // after the next separator
      size_t piece = std::min<size_t>(room, 100);
      if (room - piece == 1) piece--;  // the last piece needs a separator and a name
      dir += separator + std::string(piece, 'd');
    }
    ASSERT_TRUE(std::filesystem::create_directories(dir, error)) << error.message();
    TempDirectoryVariables variables(dir);
    std::u16string expected = Wide(dir) + static_cast<char16_t>(separator);
    std::vector<wchar16> reported(2 * length);
    if (PlatformTempPath(static_cast<uint32_t>(reported.size()), reported.data()) == 0) expected.clear();

    int32_t start = StringStackPosition();
    StringStackAppend(u"<");
    TempDirectory(StringStackPosition());
    StringStackAppend(u"x.txt");
    StringStackAdvance();
    EXPECT_EQ(At(start), u"<" + expected + u"x.txt");
    if (!expected.empty()) {
      std::u16string file = expected + u"x.txt";
      void* f = PlatformFileOpen(file.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      PlatformFileClose(f);
      EXPECT_EQ(PlatformFileDelete(file.c_str()), 1);
    }
    StringStackSetPosition(start);
    // Deepest first: walking a tree this deep fails on Windows.
    for (; dir.size() > root.size(); dir.resize(dir.rfind(separator))) std::filesystem::remove(dir, error);
  }
  EXPECT_TRUE(std::filesystem::remove(root, error)) << error.message();
}

// A directory that does not exist has no long form to convert to: the path
// stays as the platform gave it.
TEST_F(StringStackTest, TempDirectoryWithoutALongFormKeepsThePath) {
  std::u16string base = CurrentTempDirectory();
  ASSERT_FALSE(base.empty());
  std::string missing = Narrow(base) + "string_stack_missing_" + RunToken();
  TempDirectoryVariables variables(missing);
  EXPECT_EQ(CurrentTempDirectory(), Wide(missing) + base.back());
}

TEST(FormatWideTest, FormatsNames) {
  wchar16 buffer[256];
  EXPECT_EQ(FormatWide(buffer, u"WindowClass_%d", -2147483647 - 1), 23);
  EXPECT_EQ(std::u16string(buffer), u"WindowClass_-2147483648");
  EXPECT_EQ(FormatWide(buffer, u"QZ_GadgetStack_%i", 42), 17);
  EXPECT_EQ(std::u16string(buffer), u"QZ_GadgetStack_42");
}

}  // namespace
