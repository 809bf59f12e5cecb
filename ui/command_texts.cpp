#include "ui/command_texts.h"

#include <string_view>

#include "platform/codepage.h"
#include "resources/fill.h"
#include "resources/texts.h"

namespace sorvane::ui {
namespace {

// The bytes of the message buffer a box's text must fit.
constexpr std::size_t kMessageLimit = 255;

std::string CutToBox(const std::string& message) {
  return std::string(platform::CutUtf8(message, kMessageLimit));
}

// The reason a certain failure is refused for, or null for the problems that are not one.
const char* CertainFailureReason(files::SizingProblem problem) {
  using files::SizingProblem;
  switch (problem) {
    case SizingProblem::kNameTooLong:
      return texts::kReasonNameTooLong;
    case SizingProblem::kWorkFileLeft:
      return texts::kReasonWorkFileLeft;
    case SizingProblem::kHardLinked:
      return texts::kReasonHardLinked;
    case SizingProblem::kOwnerNotKept:
      return texts::kReasonOwnerNotKept;
    case SizingProblem::kPinned:
      return texts::kReasonPinned;
    case SizingProblem::kFolderNotWritable:
      return texts::kReasonFolderNotWritable;
    case SizingProblem::kCannotSize:
    case SizingProblem::kUnlistable:
    case SizingProblem::kPathTooLong:
      break;
  }
  return nullptr;
}

}  // namespace

std::string SizingRefusalText(platform::System& system, const files::SizingRefusal& refusal) {
  if (const char* reason = CertainFailureReason(refusal.problem)) {
    // The reason is kept whole: a long name is cut instead.
    const std::string_view text = reason;
    const std::size_t room = kMessageLimit > text.size() + 1 ? kMessageLimit - text.size() - 1 : 0;
    std::string message(platform::CutUtf8(refusal.name, room));
    message.append("\n").append(text);
    return CutToBox(message);
  }
  if (refusal.problem == files::SizingProblem::kPathTooLong) {
    return CutToBox(refusal.name + "\n" + texts::kReasonPathTooLong);
  }
  std::string reason = system.ErrorText(refusal.error);
  if (reason.empty()) reason = platform::FallbackErrorText(refusal.error);
  return CutToBox(refusal.name + "\n" + reason);
}

std::string ResultText(files::CommandKind command, const files::CommandResult& result) {
  const bool encrypt = command == files::CommandKind::kProtect;
  switch (result.status) {
    case files::CommandStatus::kDone:
      return encrypt ? texts::kEncryptDone : texts::kDecryptDone;
    case files::CommandStatus::kInUse:
      return encrypt ? texts::kEncryptInUse : texts::kDecryptInUse;
    case files::CommandStatus::kNoFile:
      return encrypt ? texts::kEncryptNoFile : texts::kDecryptNoFile;
    case files::CommandStatus::kSomeFailed:
      // The restored count and the failures in place of the two %d.
      return texts::Fill(texts::kDecryptSummaryFormat, "%d",
                         {std::to_string(result.tally.done), std::to_string(result.tally.failed)});
    case files::CommandStatus::kFailed:
    case files::CommandStatus::kRefused:
      break;
  }
  return encrypt ? texts::kEncryptFailed : texts::kDecryptFailed;
}

}  // namespace sorvane::ui
