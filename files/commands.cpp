// Commands: a target probed once, then one file rewritten or a tree sized and walked.

#include "files/commands.h"

#include <utility>

namespace sorvane::files {

// Only the first event after Begin is kept. A single file's wrong password counts as a failure
// with no system code, so the result can name it; later events are only passed on.
void Commands::Recorder::WrongPassword(const std::string& path) {
  if (!first_) first_ = Failure{path, FailureReason::kWrongPassword, 0};
  host_.WrongPassword(path);
}

void Commands::Recorder::ReportFailure(const Failure& failure) {
  if (!first_) first_ = failure;
  host_.ReportFailure(failure);
}

// The processor is given the recorder, not the host, so each of its events passes through the
// recorder. `recorder_` is declared before `processor_`, which makes it exist when `processor_`
// takes it.
Commands::Commands(platform::System& system, Host& host)
    : system_(system), recorder_(host), processor_(system, recorder_) {}

// Called right after Begin, so a link that leads nowhere becomes the command's first failure.
std::optional<std::string> Commands::Resolved(const std::string& target) {
  platform::Result<std::string> resolved = system_.ResolveLink(target);
  if (!resolved.ok()) {
    recorder_.ReportFailure({target, FailureReason::kCannotOpen, resolved.error});
    return std::nullopt;
  }
  return std::move(resolved.value);
}

CommandResult Commands::Run(CommandKind command, const std::string& target,
                            const Password& password) {
  // Clears the previous command's first failure, so each result names only its own.
  recorder_.Begin();
  const platform::CommandScope scope(system_);
  CommandResult result;
  const std::optional<std::string> resolved = Resolved(target);
  if (!resolved) {
    result.status = CommandStatus::kNoFile;
    result.firstFailure = recorder_.First();
    return result;
  }
  const platform::Probe probe = system_.ProbeFile(*resolved);
  switch (probe.outcome) {
    case platform::ProbeOutcome::kFile: {
      // A single file's bar runs over its probed size, from nothing done.
      TreeProgress progress{probe.size, 0};
      // Only kInPlace counts as done. Any other outcome gives a tally of one failed file. A
      // restore tells the host about a wrong password at once.
      const bool done =
          (command == CommandKind::kProtect ? processor_.ProtectFile(*resolved, password, progress)
                                            : processor_.RestoreFile(*resolved, password, progress,
                                                                     ReportWrongPassword::kYes)) ==
          Processor::FileOutcome::kInPlace;
      result.status = done ? CommandStatus::kDone : CommandStatus::kFailed;
      result.tally = done ? Tally{1, 0} : Tally{0, 1};
      break;
    }
    case platform::ProbeOutcome::kInUse:
      // The tally stays empty and firstFailure stays empty, since nothing was reported.
      result.status = CommandStatus::kInUse;
      break;
    case platform::ProbeOutcome::kNotAFile:
      // RunOnTree gives no first failure of its own. The line after the switch fills it from the
      // recorder, so failures reported during the walk still reach the result.
      result = RunOnTree(command, *resolved, password);
      break;
  }
  result.firstFailure = recorder_.First();
  return result;
}

CommandResult Commands::RunOnTree(CommandKind command, const std::string& target,
                                  const Password& password) {
  const bool protect = command == CommandKind::kProtect;
  // A protection also refuses there every file it would certainly fail on, so that it never
  // stops half-way through a tree for a reason known before the first write.
  const std::int64_t total = processor_.TotalTreeSize(
      target, protect ? Sizing::kRefuseCertainFailures : Sizing::kSizesOnly);
  // A negative total is a refusal already told through RefuseSizing. A zero total means nothing to
  // process. Both return before any file is written.
  if (total < 0) return {CommandStatus::kRefused, {}, std::nullopt};
  if (total == 0) return {CommandStatus::kNoFile, {}, std::nullopt};

  TreeProgress progress{static_cast<std::uint64_t>(total), 0};
  if (protect) {
    const Tally tally = processor_.ProtectTree(target, password, progress);
    // A failed protection is kFailed, while a restoration with failures is kSomeFailed, so a front
    // end can tell the two apart.
    return {tally.failed == 0 ? CommandStatus::kDone : CommandStatus::kFailed, tally, std::nullopt};
  }
  const Tally tally = processor_.RestoreTree(target, password, progress);
  return {tally.failed == 0 ? CommandStatus::kDone : CommandStatus::kSomeFailed, tally,
          std::nullopt};
}

Judgement Commands::Judge(const std::string& target, const Password& password) {
  // The first failure is not part of a verdict. A link leading nowhere is still reported to the
  // host before the kNothingToJudge return.
  recorder_.Begin();
  const platform::CommandScope scope(system_);
  const std::optional<std::string> found = Resolved(target);
  if (!found) return Judgement::kNothingToJudge;
  const std::string& resolved = *found;
  const platform::Probe probe = system_.ProbeFile(resolved);
  switch (probe.outcome) {
    case platform::ProbeOutcome::kFile:
      // CheckOneFile gives 1 only when the first 8 bytes match. An unreadable, shorter or
      // inaccessible file is judged not protected.
      return CheckOneFile(system_, resolved, password) == 1 ? Judgement::kProtected
                                                            : Judgement::kFileNotProtected;
    case platform::ProbeOutcome::kInUse:
      return Judgement::kInUse;
    case platform::ProbeOutcome::kNotAFile:
      break;
  }
  // The total only decides whether the tree is checked.
  const std::int64_t total = processor_.TotalTreeSize(resolved);
  // Only the default sizing is asked for, so a refusal here comes from an unsizable file or an
  // unlistable folder.
  if (total < 0) return Judgement::kCannotJudge;
  if (total == 0) return Judgement::kNothingToJudge;
  switch (processor_.JudgeTree(resolved, password)) {
    case TreeVerdict::kProtected:
      return Judgement::kProtected;
    case TreeVerdict::kNotProtected:
      return Judgement::kFolderNotProtected;
    case TreeVerdict::kUnlistable:
      return Judgement::kCannotJudge;
    // A tree whose walk met no file falls through to kNothingToJudge, as a zero total does.
    case TreeVerdict::kNoFile:
      break;
  }
  return Judgement::kNothingToJudge;
}

}  // namespace sorvane::files
