// The password field's CP932 fit: what survives a change, where the caret lands, and that a
// double-byte character is never split.

#include "ui/win32/password_fit.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvane::ui::win32 {
namespace {

// Cp932CharBytes gives the bytes one code point takes in CP932: 1 for ASCII and half-width
// katakana, 2 for kanji and the wave dash, and 0 when CP932 has no form. The fit drops characters
// that count 0, as unmappable_dropped shows.
TEST(Cp932CharBytesTest, CountsSingleAndDoubleBytesAndRefusesWhatCp932CannotWrite) {
  EXPECT_EQ(Cp932CharBytes(U'a'), 1);
  EXPECT_EQ(Cp932CharBytes(U'ｱ'), 1);  // half-width katakana
  EXPECT_EQ(Cp932CharBytes(U'漢'), 2);
  EXPECT_EQ(Cp932CharBytes(U'〜'), 2);  // U+301C, the wave dash of Japanese Windows
  EXPECT_EQ(Cp932CharBytes(U'é'), 0);
  EXPECT_EQ(Cp932CharBytes(U'😀'), 0);
}

// A text as it stands after an edit with its caret, and the text and caret that fitting it to 8
// bytes must give.
struct FitCase {
  const char* name;
  std::u16string text;
  std::size_t caret;
  std::u16string fitted;
  std::size_t fittedCaret;
};

class FitTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitTest, KeepsAtMostEightBytesCuttingBeforeTheCaret) {
  const FitCase& c = GetParam();
  const FittedText result = FitToCp932Limit(c.text, c.caret, 8);
  EXPECT_EQ(result.text, c.fitted);
  EXPECT_EQ(result.caret, c.fittedCaret);
  EXPECT_EQ(result.changed, c.text != c.fitted);
}

// Worked case paste_in_middle: "abcdXYZefgh" is 11 bytes, 3 over, and the 3 units just before
// caret 7 go, leaving abcd + efgh with the caret at 4. With the caret at 0 nothing precedes it, so
// the cut falls at the end. Dropping a pair before caret 3 moves it to 1.
INSTANTIATE_TEST_SUITE_P(
    Changes, FitTest,
    testing::Values(FitCase{"fits", u"abc", 3, u"abc", 3},
                    FitCase{"eight_single_bytes", u"abcdefgh", 8, u"abcdefgh", 8},
                    FitCase{"ninth_typed_at_end", u"abcdefghi", 9, u"abcdefgh", 8},
                    FitCase{"paste_in_middle_keeps_its_head", u"abcdXYZefgh", 7, u"abcdefgh", 4},
                    FitCase{"four_kanji_fit", u"漢字漢字", 4, u"漢字漢字", 4},
                    FitCase{"kanji_after_seven_bytes_is_not_split", u"abcdefg漢", 8, u"abcdefg", 7},
                    FitCase{"half_width_kana_count_one", u"ｱｲｳｴｵｶｷｸ", 8, u"ｱｲｳｴｵｶｷｸ", 8},
                    FitCase{"unmappable_dropped", u"aéb", 2, u"ab", 1},
                    FitCase{"surrogate_pair_dropped_whole", u"a😀b", 3, u"ab", 1},
                    FitCase{"lone_surrogate_dropped",
                            std::u16string(u"a") + char16_t{0xD800} + u"b", 3, u"ab", 2},
                    FitCase{"caret_at_start_cuts_from_the_end", u"abcdefghij", 0, u"abcdefgh", 0}),
    [](const testing::TestParamInfo<FitCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace sorvane::ui::win32
