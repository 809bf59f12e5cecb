#include "cli/failure_line.h"

#include "resources/texts.h"

namespace sorvane::cli {

namespace {

const char* ReasonText(files::FailureReason reason) {
  using files::FailureReason;
  switch (reason) {
    case FailureReason::kWrongPassword:
      return texts::kReasonWrongPassword;
    case FailureReason::kWorkFileExists:
      return texts::kReasonWorkFileExists;
    case FailureReason::kPathTooLong:
      return texts::kReasonPathTooLong;
    case FailureReason::kNoAccess:
      return texts::kReasonNoAccess;
    case FailureReason::kCannotOpen:
      return texts::kReasonCannotOpen;
    case FailureReason::kCannotRead:
      return texts::kReasonCannotRead;
    case FailureReason::kCannotWrite:
      return texts::kReasonCannotWrite;
    case FailureReason::kCannotReplace:
      return texts::kReasonCannotReplace;
    case FailureReason::kFolderUnlistable:
      return texts::kReasonFolderUnlistable;
    case FailureReason::kChangedMeanwhile:
      return texts::kReasonChangedMeanwhile;
    case FailureReason::kHardLinked:
      return texts::kReasonOtherNames;
    case FailureReason::kOwnerNotKept:
      return texts::kReasonOwnerCannotBeKept;
    case FailureReason::kSystem:
      break;
  }
  return texts::kReasonSystem;
}

}  // namespace

std::string FailureHelp() {
  using files::FailureReason;
  std::string help = texts::kCliHelpFailures;
  for (const FailureReason reason :
       {FailureReason::kCannotOpen, FailureReason::kNoAccess, FailureReason::kCannotRead,
        FailureReason::kCannotWrite, FailureReason::kCannotReplace,
        FailureReason::kChangedMeanwhile, FailureReason::kWorkFileExists,
        FailureReason::kWrongPassword, FailureReason::kFolderUnlistable, FailureReason::kHardLinked,
        FailureReason::kOwnerNotKept, FailureReason::kPathTooLong, FailureReason::kSystem}) {
    help.append("  ").append(ReasonText(reason)).append("\n");
  }
  return help;
}

std::string FailureLine(const files::Failure& failure, const std::string& systemText) {
  std::string line = failure.path + ": " + ReasonText(failure.reason);
  if (failure.error != 0) line += ": " + systemText;
  return line;
}

}  // namespace sorvane::cli
