// The password field's CP932 fit that every front end uses: the byte count of one character,
// and what survives a change, where the caret lands, and that a double-byte character is
// never split (the cases of password_fit_cases.h).

#include "ui/password_fit.h"

#include <gtest/gtest.h>

#include <string>

#include "password_fit_cases.h"

namespace sorvane::ui {
namespace {

using test::Change;
using test::kPasswordFitCases;
using test::PasswordFitCase;

TEST(Cp932CharBytesTest, CountsSingleAndDoubleBytesAndRefusesWhatCp932CannotWrite) {
  EXPECT_EQ(Cp932CharBytes(U'a'), 1);
  EXPECT_EQ(Cp932CharBytes(U'ｱ'), 1);  // half-width katakana
  EXPECT_EQ(Cp932CharBytes(U'漢'), 2);
  EXPECT_EQ(Cp932CharBytes(U'〜'), 2);  // U+301C, the wave dash of Japanese Windows
  EXPECT_EQ(Cp932CharBytes(U'é'), 0);
  EXPECT_EQ(Cp932CharBytes(U'😀'), 0);
}

class FitTest : public testing::TestWithParam<PasswordFitCase> {};

TEST_P(FitTest, KeepsAtMostEightBytesCuttingBeforeTheCaret) {
  const PasswordFitCase& c = GetParam();
  if (c.change == Change::kInsert) {
    const std::size_t at = c.cursor < 0 ? c.before.size() : static_cast<std::size_t>(c.cursor);
    const std::u16string text = c.before.substr(0, at) + c.input + c.before.substr(at);
    const FittedText result = FitToCp932Limit(text, at + c.input.size(), 8);
    EXPECT_EQ(result.text, c.fitted);
    EXPECT_EQ(result.caret, c.caret < 0 ? c.fitted.size() : static_cast<std::size_t>(c.caret));
    EXPECT_EQ(result.changed, text != c.fitted);
    return;
  }
  // A set text leaves the caret at its end in Qt and at its start in a Win32 edit field:
  // both keep the head of the text.
  for (const std::size_t caret : {c.input.size(), std::size_t{0}}) {
    const FittedText result = FitToCp932Limit(c.input, caret, 8);
    EXPECT_EQ(result.text, c.fitted) << "caret " << caret;
    EXPECT_EQ(result.caret, caret == 0 ? 0 : c.fitted.size()) << "caret " << caret;
    EXPECT_EQ(result.changed, c.input != c.fitted);
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, FitTest, testing::ValuesIn(kPasswordFitCases),
                         [](const testing::TestParamInfo<PasswordFitCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace sorvane::ui
