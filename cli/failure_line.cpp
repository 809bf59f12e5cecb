/*
 * Words failures, size-walk refusals and the help's list of reasons as text lines. Each failure
 * and refusal becomes one "path: reason" line, plus the system's text for a nonzero error. Reasons
 * map to fixed texts, and refusals reuse the text of the failure with the same cause.
 */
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
      // kSystem, like any value not named, reaches the return after the switch.
      break;
  }
  return texts::kReasonSystem;
}

// The reason of a size walk's refusal, in the words of the failure with the same cause.
const char* RefusalReasonText(files::SizingProblem problem) {
  using files::SizingProblem;
  switch (problem) {
    case SizingProblem::kCannotSize:
      return texts::kReasonCannotOpen;
    case SizingProblem::kUnlistable:
      return texts::kReasonFolderUnlistable;
    case SizingProblem::kPathTooLong:
    // Both length problems share one reason text.
    case SizingProblem::kNameTooLong:
      return texts::kReasonPathTooLong;
    case SizingProblem::kWorkFileLeft:
      return texts::kReasonWorkFileExists;
    case SizingProblem::kHardLinked:
      return texts::kReasonOtherNames;
    case SizingProblem::kOwnerNotKept:
      return texts::kReasonOwnerCannotBeKept;
    case SizingProblem::kPinned:
      return texts::kReasonPinned;
    case SizingProblem::kFolderNotWritable:
      // kFolderNotWritable, like any value not named, reaches the return after the switch.
      break;
  }
  return texts::kReasonFolderNotWritable;
}

// "path: reason", then ": " and the system's text when `error` is not 0.
std::string Line(const std::string& path, const char* reason, platform::ErrorCode error,
                 const std::string& systemText) {
  std::string line = path + ": " + reason;
  if (error != 0) {
    line += ": ";
    // The fallback text stands in when the system gives none. Example: path "a/b" with error 0
    // gives just "a/b: " and the reason.
    line += systemText.empty() ? platform::FallbackErrorText(error) : systemText;
  }
  return line;
}

}  // namespace

std::string FailureHelp() {
  using files::FailureReason;
  std::string help = texts::kCliHelpFailures;
  // This list fixes the order in which the help shows the reasons.
  for (const FailureReason reason :
       {FailureReason::kCannotOpen, FailureReason::kNoAccess, FailureReason::kCannotRead,
        FailureReason::kCannotWrite, FailureReason::kCannotReplace,
        FailureReason::kChangedMeanwhile, FailureReason::kWorkFileExists,
        FailureReason::kWrongPassword, FailureReason::kFolderUnlistable, FailureReason::kHardLinked,
        FailureReason::kOwnerNotKept, FailureReason::kPathTooLong, FailureReason::kSystem}) {
    help.append("  ").append(ReasonText(reason)).append("\n");
  }
  // The reasons only a refusal of the size walk gives.
  for (const files::SizingProblem problem :
       {files::SizingProblem::kPinned, files::SizingProblem::kFolderNotWritable}) {
    help.append("  ").append(RefusalReasonText(problem)).append("\n");
  }
  return help;
}

// The system's text is appended only when failure.error is nonzero.
std::string FailureLine(const files::Failure& failure, const std::string& systemText) {
  return Line(failure.path, ReasonText(failure.reason), failure.error, systemText);
}

// Like FailureLine, but the reason comes from the refusal's problem.
std::string RefusalLine(const files::SizingRefusal& refusal, const std::string& systemText) {
  return Line(refusal.path, RefusalReasonText(refusal.problem), refusal.error, systemText);
}

}  // namespace sorvane::cli
