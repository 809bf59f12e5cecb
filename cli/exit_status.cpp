#include "cli/exit_status.h"

namespace sorvane::cli {

ExitStatus StatusOf(files::CommandStatus status) {
  switch (status) {
    case files::CommandStatus::kDone:
      return ExitStatus::kDone;
    case files::CommandStatus::kFailed:
    case files::CommandStatus::kInUse:
    case files::CommandStatus::kNoFile:
    case files::CommandStatus::kSomeFailed:
    case files::CommandStatus::kRefused:
      // These cases break out and fall to the return below, which also covers any value no case
      // names.
      break;
  }
  return ExitStatus::kFailed;
}

ExitStatus StatusOf(files::Judgement judgement) {
  switch (judgement) {
    case files::Judgement::kProtected:
      return ExitStatus::kDone;
    case files::Judgement::kFileNotProtected:
    case files::Judgement::kFolderNotProtected:
      return ExitStatus::kFailed;
    case files::Judgement::kInUse:
    case files::Judgement::kNothingToJudge:
    case files::Judgement::kCannotJudge:
      // Same pattern: these judgements, and any value not named, give kNothingToJudge.
      break;
  }
  return ExitStatus::kNothingToJudge;
}

}  // namespace sorvane::cli
