// TotalTreeSize, EncryptTree, DecryptTree and CheckTree: the common walk with each walk's
// action for a file, its combination of sub-folder results and its stop rule.

#include <string>

#include "files/protect.h"
#include "files/replace_queue.h"
#include "files/walk.h"

namespace sorvane::files {

bool VisitedFolders::FirstVisit(const std::optional<platform::FolderId>& folder) {
  if (!folder) return true;
  return seen_.insert(*folder).second;
}

struct Processor::Walk {
  Sizing sizing = Sizing::kSizesOnly;
  // The folder whose writability was last asked, and the answer.
  std::string writableFolder;
  bool folderWritable = true;
  VisitedFolders visited;
  ReplaceQueue* queue = nullptr;  // the processing walks' replace queue
  const Password* password = nullptr;
  TreeProgress* progress = nullptr;
  Tally tally;  // the processing walks' count over the whole tree

  // Readies a processing walk: its replace queue starts a new command.
  void BeginProcessing(ReplaceQueue& replaceQueue, const Password& pw, TreeProgress& counts) {
    queue = &replaceQueue;
    queue->BeginCommand();
    password = &pw;
    progress = &counts;
  }

  // Called when the queue's group is full: the queue settles the group before it and hands
  // this one over (see ReplaceQueue::NextGroup). Files counted as done when queued that were
  // not put in place are taken off `done` again. Gives how many they were; each walk counts
  // its failures by its own rule.
  [[nodiscard]] std::uint64_t NextGroup(ReplaceQueue::AfterFailure rule) {
    return Count(queue->NextGroup(rule));
  }

  // The walk's end: settles what waits in the queue, then waits until every source it
  // replaced is closed, so that the walk leaves no file open behind it.
  [[nodiscard]] std::uint64_t Finish(ReplaceQueue::AfterFailure rule) {
    const std::uint64_t failed = Count(queue->Settle(rule));
    queue->AwaitClosed();
    return failed;
  }

 private:
  // Where a group's failure ended the walk while the next group was being prepared, the
  // bar's count goes back to where the failed group's preparation left it, as if the next
  // group had never been begun (the queue dropped what its preparation told the host).
  std::uint64_t Count(const ReplaceQueue::Settled& settled) {
    const std::uint64_t preparedUpTo = progress->doneBytes;
    if (settled.preparedDropped) progress->doneBytes = handedOverAt;
    handedOverAt = preparedUpTo;
    const auto failed = static_cast<std::uint64_t>(settled.failed);
    tally.done -= failed;
    return failed;
  }

  std::uint64_t handedOverAt = 0;  // the bar's count when the queue's last group was full
};

namespace {

// Whether a folder that was not listed in full is a failure of the walk: every such folder
// is, except the target itself when its path names no folder at all (nothing to process).
bool ListingFailed(const ListingOutcome& outcome, FolderLevel level) {
  if (outcome.listing == Listing::kListed) return false;
  return !(outcome.listing == Listing::kNoFolder && level == FolderLevel::kTarget);
}

Failure ListingFailure(const std::string& folder, const ListingOutcome& outcome) {
  if (outcome.listing == Listing::kTooLong) return {folder, FailureReason::kPathTooLong, 0};
  return {folder, FailureReason::kFolderUnlistable, outcome.error};
}

}  // namespace

std::int64_t Processor::TotalTreeSize(const std::string& folder, Sizing sizing) {
  Walk walk;
  walk.sizing = sizing;
  return SizeTree(folder, folder, FolderLevel::kTarget, walk);
}

std::optional<SizingRefusal> Processor::CertainFailure(const std::string& folder,
                                                       const std::string& path,
                                                       const platform::FolderEntry& entry,
                                                       const platform::Probe& probe, Walk& walk) {
  const auto refuse = [&](SizingProblem problem) {
    return SizingRefusal{entry.name, problem, 0, path};
  };
  workPath_.assign(path).append(kWorkSuffix);
  if (!platform::FitsPathLimit(system_, workPath_.size()) ||
      !system_.FitsNameLimit(std::string_view(workPath_).substr(path.size() - entry.name.size()))) {
    return refuse(SizingProblem::kNameTooLong);
  }
  if (system_.NameTaken(workPath_)) {
    return SizingRefusal{entry.name + kWorkSuffix, SizingProblem::kWorkFileLeft, 0, workPath_};
  }
  if (probe.names > 1) return refuse(SizingProblem::kHardLinked);
  if (!probe.ownerKept) return refuse(SizingProblem::kOwnerNotKept);
  if (probe.pinned != 0) return refuse(SizingProblem::kPinned);
  if (walk.writableFolder != folder) {
    walk.writableFolder = folder;
    walk.folderWritable = system_.Access(folder, platform::AccessMode::Write);
  }
  if (!walk.folderWritable) return refuse(SizingProblem::kFolderNotWritable);
  return std::nullopt;
}

// A folder that cannot be listed refuses the walk like a file that cannot be opened: its refusal
// names it (the target by its path, a sub-folder by its name) with the system's reason.
std::int64_t Processor::SizeTree(const std::string& folder, const std::string& name,
                                 FolderLevel level, Walk& walk) {
  std::int64_t sum = 0;
  bool failed = false;
  const ListingOutcome outcome = ForEachEntry(
      system_, walk.visited, folder,
      [&](const std::string& path, const platform::FolderEntry& entry) {
        if (entry.kind == platform::EntryKind::kFolder) {
          const std::int64_t below = SizeTree(path, entry.name, FolderLevel::kSubFolder, walk);
          if (below < 0) failed = true;
          sum += below;
        } else {
          const platform::Probe probe = system_.ProbeFile(path);
          if (probe.outcome != platform::ProbeOutcome::kFile) {
            host_.RefuseSizing({entry.name, SizingProblem::kCannotSize, probe.error, path});
            failed = true;
          } else if (walk.sizing == Sizing::kRefuseCertainFailures) {
            if (const std::optional<SizingRefusal> refusal =
                    CertainFailure(folder, path, entry, probe, walk)) {
              host_.RefuseSizing(*refusal);
              failed = true;
            }
          }
          sum += static_cast<std::int64_t>(probe.size);
        }
        return failed ? Flow::kStop : Flow::kContinue;
      });
  if (!failed && ListingFailed(outcome, level)) {
    if (outcome.listing == Listing::kTooLong) {
      host_.RefuseSizing({name, SizingProblem::kPathTooLong, 0, folder});
    } else {
      host_.RefuseSizing({name, SizingProblem::kUnlistable, outcome.error, folder});
    }
    failed = true;
  }
  return failed ? -1 : sum;
}

// ProtectTree and RestoreTree hand each finished work file to the replace queue and settle
// it when it is full and before they return. A file that fails while its group is settled
// was already counted on the bar: only in that case may the bar have moved past a file that
// was not done (the files after it, up to the end of the group, are dropped unprocessed by
// ProtectTree, exactly as if its walk had stopped at the failed file).
Tally Processor::ProtectTree(const std::string& folder, const Password& password,
                             TreeProgress& progress) {
  Walk walk;
  walk.BeginProcessing(Queue(), password, progress);
  const bool complete = ProtectTreeIn(folder, FolderLevel::kTarget, walk);
  const bool settled = walk.Finish(ReplaceQueue::AfterFailure::kDropTheRest) == 0;
  // One failure stops the walk: what settling dropped after it was never done.
  walk.tally.failed = complete && settled ? 0 : 1;
  return walk.tally;
}

bool Processor::ProtectTreeIn(const std::string& folder, FolderLevel level, Walk& walk) {
  ReplaceQueue& queue = *walk.queue;
  bool going = true;
  const ListingOutcome outcome =
      ForEachEntry(system_, walk.visited, folder,
                   [&](const std::string& path, const platform::FolderEntry& entry) {
                     if (entry.kind == platform::EntryKind::kFolder) {
                       going = ProtectTreeIn(path, FolderLevel::kSubFolder, walk);
                     } else if (queue.ProducedByThisCommand(path, entry)) {
                       return Flow::kContinue;
                     } else {
                       going = EncryptFile(path, *walk.password, *walk.progress,
                                           Placement::kQueued) == FileOutcome::kQueued;
                       if (going) ++walk.tally.done;
                       if (going && queue.Full()) {
                         going = walk.NextGroup(ReplaceQueue::AfterFailure::kDropTheRest) == 0;
                       }
                     }
                     return going ? Flow::kContinue : Flow::kStop;
                   });
  if (outcome.listing == Listing::kListed) return going;
  if (ListingFailed(outcome, level)) host_.ReportFailure(ListingFailure(folder, outcome));
  return false;
}

Tally Processor::RestoreTree(const std::string& folder, const Password& password,
                             TreeProgress& progress) {
  Walk walk;
  walk.BeginProcessing(Queue(), password, progress);
  RestoreTreeIn(folder, FolderLevel::kTarget, walk);
  walk.tally.failed += walk.Finish(ReplaceQueue::AfterFailure::kSettleTheRest);
  return walk.tally;
}

// A folder that cannot be listed, from its start or midway, is one failure: the files it
// holds (or the rest of them) were not tried.
void Processor::RestoreTreeIn(const std::string& folder, FolderLevel level, Walk& walk) {
  ReplaceQueue& queue = *walk.queue;
  const ListingOutcome outcome = ForEachEntry(
      system_, walk.visited, folder,
      [&](const std::string& path, const platform::FolderEntry& entry) {
        if (entry.kind == platform::EntryKind::kFolder) {
          RestoreTreeIn(path, FolderLevel::kSubFolder, walk);
          return Flow::kContinue;
        }
        if (queue.ProducedByThisCommand(path, entry)) return Flow::kContinue;
        const FileOutcome restored = DecryptFile(path, *walk.password, *walk.progress,
                                                 ReportWrongPassword::kNo, Placement::kQueued);
        if (restored == FileOutcome::kQueued) {
          ++walk.tally.done;
        } else {
          ++walk.tally.failed;
        }
        if (queue.Full()) {
          walk.tally.failed += walk.NextGroup(ReplaceQueue::AfterFailure::kSettleTheRest);
        }
        return Flow::kContinue;
      });
  if (ListingFailed(outcome, level)) {
    host_.ReportFailure(ListingFailure(folder, outcome));
    ++walk.tally.failed;
  }
}

TreeVerdict Processor::JudgeTree(const std::string& folder, const Password& password) {
  Walk walk;
  walk.password = &password;
  return JudgeTreeIn(folder, FolderLevel::kTarget, walk);
}

// A folder that cannot be listed before a file decided leaves the tree without a verdict:
// its files might have come first.
TreeVerdict Processor::JudgeTreeIn(const std::string& folder, FolderLevel level, Walk& walk) {
  TreeVerdict verdict = TreeVerdict::kNoFile;
  const ListingOutcome outcome = ForEachEntry(
      system_, walk.visited, folder,
      [&](const std::string& path, const platform::FolderEntry& entry) {
        if (entry.kind == platform::EntryKind::kFolder) {
          verdict = JudgeTreeIn(path, FolderLevel::kSubFolder, walk);
        } else {
          verdict = CheckOneFile(system_, path, *walk.password) == 1 ? TreeVerdict::kProtected
                                                                     : TreeVerdict::kNotProtected;
        }
        return verdict == TreeVerdict::kNoFile ? Flow::kContinue : Flow::kStop;
      });
  if (ListingFailed(outcome, level)) {
    host_.ReportFailure(ListingFailure(folder, outcome));
    return TreeVerdict::kUnlistable;
  }
  return verdict;
}

// The three walks as their callers have always known them, over the typed ones.
int Processor::EncryptTree(const std::string& folder, const Password& password,
                           std::uint64_t totalBytes, std::uint64_t& doneBytes) {
  TreeProgress progress{totalBytes, doneBytes};
  const Tally tally = ProtectTree(folder, password, progress);
  doneBytes = progress.doneBytes;
  return tally.failed == 0 ? 1 : 0;
}

int Processor::DecryptTree(const std::string& folder, const Password& password,
                           std::uint64_t totalBytes, std::uint64_t& doneBytes, int& failures) {
  TreeProgress progress{totalBytes, doneBytes};
  const Tally tally = RestoreTree(folder, password, progress);
  doneBytes = progress.doneBytes;
  failures += static_cast<int>(tally.failed);
  return static_cast<int>(tally.done);
}

int Processor::CheckTree(const std::string& folder, const Password& password) {
  switch (JudgeTree(folder, password)) {
    case TreeVerdict::kProtected:
      return kTreeProtected;
    case TreeVerdict::kNotProtected:
      return kTreeNotProtected;
    case TreeVerdict::kUnlistable:
      return kTreeUnlistable;
    case TreeVerdict::kNoFile:
      break;
  }
  return kTreeNoFile;
}

}  // namespace sorvane::files
