// The tool's failure lines, in process: the path, the reason and the system's text on one
// line, whatever their length.

#include "cli/failure_line.h"

#include <gtest/gtest.h>

#include <string>

#include "resources/texts.h"

namespace sorvane::cli {
namespace {

using files::FailureReason;
using files::SizingProblem;

TEST(FailureLine, NamesThePathTheReasonAndTheSystemsText) {
  struct Case {
    files::Failure failure;
    std::string systemText;
    std::string line;
  };
  const Case cases[] = {
      {{"/d/f", FailureReason::kCannotRead, 5},
       "I/O error",
       std::string("/d/f: ") + texts::kReasonCannotRead + ": I/O error"},
      // The system has no text for the code: its number stands in for it.
      {{"/d/f", FailureReason::kCannotRead, 5},
       "",
       std::string("/d/f: ") + texts::kReasonCannotRead + ": Error 5"},
      {{"/d/f", FailureReason::kWrongPassword, 0},
       "",
       std::string("/d/f: ") + texts::kReasonWrongPassword},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureLine(c.failure, c.systemText), c.line);
}

// A refusal of the size walk is one line with the whole path, never cut to a box's size: the
// reason in the words of the failure with the same cause, and the system's text where a
// system call failed.
TEST(RefusalLine, NamesTheWholePathOnOneLine) {
  const std::string deep = "/d/" + std::string(300, 'x') + "/f";
  struct Case {
    files::SizingRefusal refusal;
    std::string systemText;
    std::string line;
  };
  const Case cases[] = {
      {{"f", SizingProblem::kCannotSize, 13, deep},
       "Permission denied",
       deep + ": " + texts::kReasonCannotOpen + ": Permission denied"},
      {{"sub", SizingProblem::kUnlistable, 13, "/d/sub"},
       "",
       std::string("/d/sub: ") + texts::kReasonFolderUnlistable + ": Error 13"},
      {{"f.zqt", SizingProblem::kWorkFileLeft, 0, deep + ".zqt"},
       "",
       deep + ".zqt: " + texts::kReasonWorkFileExists},
      {{"f", SizingProblem::kHardLinked, 0, deep}, "", deep + ": " + texts::kReasonOtherNames},
  };
  for (const Case& c : cases) {
    const std::string line = RefusalLine(c.refusal, c.systemText);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

// --help lists every reason a refusal's line can give, as it lists the failures' reasons.
TEST(RefusalLine, EveryReasonIsInTheHelp) {
  const std::string help = FailureHelp();
  for (const SizingProblem problem :
       {SizingProblem::kCannotSize, SizingProblem::kUnlistable, SizingProblem::kPathTooLong,
        SizingProblem::kNameTooLong, SizingProblem::kWorkFileLeft, SizingProblem::kHardLinked,
        SizingProblem::kOwnerNotKept, SizingProblem::kPinned, SizingProblem::kFolderNotWritable}) {
    const std::string reason = RefusalLine({"n", problem, 0, "/p"}, "").substr(4);
    EXPECT_NE(help.find("  " + reason + "\n"), std::string::npos) << reason;
  }
}

}  // namespace
}  // namespace sorvane::cli
