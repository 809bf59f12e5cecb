// CP932 conversion of passwords and the UTF-8 cut of settings values.

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sorvane::platform {
namespace {

struct Cp932Case {
  const char* name;
  std::string utf8;
  std::optional<std::string> cp932;
};

TEST(Cp932, EncodesAsJapaneseWindowsDoes) {
  const Cp932Case cases[] = {
      {"ascii", "Pass1234", "Pass1234"},
      {"kanji, two bytes each", "漢字", "\x8a\xbf\x8e\x9a"},
      {"hiragana", "あ", "\x82\xa0"},
      {"half-width kana, one byte each", "ｱｲｳ", "\xb1\xb2\xb3"},
      {"wave dash U+301C", "\xe3\x80\x9c", "\x81\x60"},
      {"full-width tilde U+FF5E", "\xef\xbd\x9e", "\x81\x60"},
      {"minus sign U+2212", "\xe2\x88\x92", "\x81\x7c"},
      {"NEC special, circled one", "①", "\x87\x40"},
      {"emoji has no CP932 form", "ab😀", std::nullopt},
      {"invalid UTF-8", "a\xff", std::nullopt},
      {"cut-off UTF-8 sequence", "a\xe6\xbc", std::nullopt},
      {"empty", "", ""},
  };
  for (const Cp932Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932);
  }
}

TEST(Cp932, DecodesAndRefusesInvalidBytes) {
  EXPECT_EQ(Cp932ToUtf8("\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68"), "パスワード");
  EXPECT_EQ(Cp932ToUtf8("\xb1"), "ｱ");
  EXPECT_EQ(Cp932ToUtf8("\x81\x60"), "\xef\xbd\x9e");  // Microsoft's reading: U+FF5E
  EXPECT_EQ(Cp932ToUtf8("a\x81"), std::nullopt);       // lead byte without its trail byte
  EXPECT_EQ(Cp932ToUtf8("\x81\x20"), std::nullopt);    // no such trail byte
}

TEST(CutUtf8, SmallCases) {
  EXPECT_EQ(CutUtf8("abc", 5), "abc");
  EXPECT_EQ(CutUtf8("abc", 2), "ab");
  EXPECT_EQ(CutUtf8("a\xc3\xa9", 2), "a");  // é would be split
  EXPECT_EQ(CutUtf8("漢a", 2), "");
  EXPECT_EQ(CutUtf8("漢a", 3), "漢");
  EXPECT_EQ(CutUtf8("😀", 3), "");
  EXPECT_EQ(CutUtf8("abc", 0), "");
}

// At every cut of a text mixing characters of one to four bytes, the result is the longest
// prefix within the limit that ends between two characters.
TEST(CutUtf8, NeverSplitsACharacterAndKeepsAllThatFits) {
  const std::string text = "aé漢😀bｱ字\xef\xbd\x9e!";
  std::vector<std::size_t> boundaries;  // offsets where a character starts, and the end
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) {
      boundaries.push_back(i);
    }
  }
  for (std::size_t max = 0; max <= text.size() + 1; ++max) {
    std::size_t expected = 0;
    for (std::size_t b : boundaries) {
      if (b <= max) expected = b;
    }
    EXPECT_EQ(CutUtf8(text, max), text.substr(0, expected)) << "max " << max;
  }
}

}  // namespace
}  // namespace sorvane::platform
