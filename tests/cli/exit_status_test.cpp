// The tool's exit status for each result of the command core.

#include "cli/exit_status.h"

#include <gtest/gtest.h>

namespace sorvane::cli {
namespace {

using files::CommandStatus;
using files::Judgement;

TEST(ExitStatus, FollowsTheCommandsStatus) {
  // Only kDone maps to success. Every other command status, including kSomeFailed and kRefused, is
  // a plain failure.
  const std::pair<CommandStatus, ExitStatus> cases[] = {
      {CommandStatus::kDone, ExitStatus::kDone},
      {CommandStatus::kFailed, ExitStatus::kFailed},
      {CommandStatus::kInUse, ExitStatus::kFailed},
      {CommandStatus::kNoFile, ExitStatus::kFailed},
      {CommandStatus::kSomeFailed, ExitStatus::kFailed},
      {CommandStatus::kRefused, ExitStatus::kFailed},
  };
  for (const auto& [status, exit] : cases) {
    // The cast puts the enum's number into a failure message to name the case.
    EXPECT_EQ(StatusOf(status), exit) << static_cast<int>(status);
  }
}

TEST(ExitStatus, FollowsTheJudgement) {
  // Being in use and being unable to judge share the nothing-to-judge exit. In this table, kFailed
  // means only that a file or folder is not protected.
  const std::pair<Judgement, ExitStatus> cases[] = {
      {Judgement::kProtected, ExitStatus::kDone},
      {Judgement::kFileNotProtected, ExitStatus::kFailed},
      {Judgement::kFolderNotProtected, ExitStatus::kFailed},
      {Judgement::kInUse, ExitStatus::kNothingToJudge},
      {Judgement::kNothingToJudge, ExitStatus::kNothingToJudge},
      {Judgement::kCannotJudge, ExitStatus::kNothingToJudge},
  };
  for (const auto& [judgement, exit] : cases) {
    EXPECT_EQ(StatusOf(judgement), exit) << static_cast<int>(judgement);
  }
}

}  // namespace
}  // namespace sorvane::cli
