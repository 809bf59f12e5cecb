// The size walk's refusal worded for a box: the name, a line break and why, within the 255
// bytes of the message buffer.

#include "ui/command_texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "platform/codepage.h"
#include "platform/native.h"
#include "resources/texts.h"

namespace sorvane::ui {
namespace {

using files::SizingProblem;
using files::SizingRefusal;

TEST(SizingRefusalText, NameThenWhy) {
  const std::unique_ptr<platform::System> system = platform::MakeNativeSystem();
  struct Case {
    SizingRefusal refusal;
    std::string text;
  };
  const Case cases[] = {
      {{"held", SizingProblem::kCannotSize, EACCES}, "held\n" + system->ErrorText(EACCES)},
      {{"/t/sub", SizingProblem::kUnlistable, EIO}, "/t/sub\n" + system->ErrorText(EIO)},
      {{"deeper", SizingProblem::kPathTooLong, 0},
       std::string("deeper\n") + texts::kReasonPathTooLong},
      {{"doc.zqt", SizingProblem::kWorkFileLeft, 0},
       std::string("doc.zqt\n") + texts::kReasonWorkFileLeft},
      {{"h", SizingProblem::kHardLinked, 0}, std::string("h\n") + texts::kReasonHardLinked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal.name);
    EXPECT_EQ(SizingRefusalText(*system, c.refusal), c.text);
  }
}

// A long name is cut at a character boundary within the buffer; a certain failure's reason
// is kept whole and the name cut instead.
TEST(SizingRefusalText, CutWithinTheBufferAtACharacterBoundary) {
  const std::unique_ptr<platform::System> system = platform::MakeNativeSystem();
  std::string name;
  for (int i = 0; i < 84; ++i) name += "暗";  // 252 bytes
  const std::string cut = SizingRefusalText(*system, {name, SizingProblem::kCannotSize, EACCES});
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut.rfind(name + "\n", 0), 0u);

  // 255 bytes end two bytes into the 85th "暗" after the "a": that character goes whole.
  std::string longer = "a";
  for (int i = 0; i < 90; ++i) longer += "暗";
  std::string wholeCharacters = "a";
  for (int i = 0; i < 84; ++i) wholeCharacters += "暗";
  EXPECT_EQ(SizingRefusalText(*system, {longer, SizingProblem::kCannotSize, EACCES}),
            wholeCharacters);

  const std::string reason = texts::kReasonNameTooLong;
  const std::string kept = SizingRefusalText(*system, {name, SizingProblem::kNameTooLong, 0});
  EXPECT_LE(kept.size(), 255u);
  EXPECT_EQ(kept.substr(kept.size() - reason.size() - 1), "\n" + reason);
  EXPECT_EQ(kept.rfind(std::string(platform::CutUtf8(name, 255 - reason.size() - 1)) + "\n", 0),
            0u);
}

}  // namespace
}  // namespace sorvane::ui
