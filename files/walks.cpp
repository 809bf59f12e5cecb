// TotalTreeSize, EncryptTree, DecryptTree and CheckTree: the common walk with each walk's
// action for a file, its combination of sub-folder results and its stop rule.

#include <string>

#include "files/protect.h"
#include "files/replace_queue.h"
#include "files/walk.h"
#include "platform/codepage.h"
#include "resources/texts.h"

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
  int decrypted = 0;              // DecryptTree's count over the whole tree
};

namespace {

// The sizing error box's text: the entry's name, a line break and the system's text, within
// the 255 bytes of the message buffer and never cut inside a character.
constexpr std::size_t kMessageLimit = 255;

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

void Processor::ShowSizingError(const std::string& name, platform::ErrorCode error) {
  std::string reason = system_.ErrorText(error);
  if (reason.empty()) reason = platform::FallbackErrorText(error);
  ShowSizingBox(name, reason);
}

void Processor::ShowSizingBox(const std::string& name, const std::string& reason) {
  const std::string message = name + "\n" + reason;
  host_.ShowError(std::string(platform::CutUtf8(message, kMessageLimit)));
}

void Processor::ShowRefusal(const std::string& name, const char* reason) {
  // The reason is kept whole: a long name is cut instead.
  const std::string_view text = reason;
  const std::size_t room = kMessageLimit > text.size() + 1 ? kMessageLimit - text.size() - 1 : 0;
  std::string message(platform::CutUtf8(name, room));
  message.append("\n").append(text);
  host_.ShowError(std::string(platform::CutUtf8(message, kMessageLimit)));
}

std::int64_t Processor::TotalTreeSize(const std::string& folder, Sizing sizing) {
  Walk walk;
  walk.sizing = sizing;
  return SizeTree(folder, folder, FolderLevel::kTarget, walk);
}

const char* Processor::CertainFailure(const std::string& folder, const std::string& path,
                                      const platform::FolderEntry& entry,
                                      const platform::Probe& probe, Walk& walk,
                                      std::string& shownName) {
  shownName = entry.name;
  workPath_.assign(path).append(kWorkSuffix);
  if (!platform::FitsPathLimit(system_, workPath_.size()) ||
      !system_.FitsNameLimit(std::string_view(workPath_).substr(path.size() - entry.name.size()))) {
    return texts::kReasonNameTooLong;
  }
  if (system_.NameTaken(workPath_)) {
    shownName.append(kWorkSuffix);
    return texts::kReasonWorkFileLeft;
  }
  if (probe.names > 1) return texts::kReasonHardLinked;
  if (!probe.ownerKept) return texts::kReasonOwnerNotKept;
  if (probe.pinned != 0) return texts::kReasonPinned;
  if (walk.writableFolder != folder) {
    walk.writableFolder = folder;
    walk.folderWritable = system_.Access(folder, platform::AccessMode::Write);
  }
  if (!walk.folderWritable) return texts::kReasonFolderNotWritable;
  return nullptr;
}

// A folder that cannot be listed refuses the walk like a file that cannot be opened: its box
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
          std::string shownName;
          if (probe.outcome != platform::ProbeOutcome::kFile) {
            ShowSizingError(entry.name, probe.error);
            failed = true;
          } else if (walk.sizing == Sizing::kRefuseCertainFailures) {
            if (const char* reason = CertainFailure(folder, path, entry, probe, walk, shownName)) {
              ShowRefusal(shownName, reason);
              failed = true;
            }
          }
          sum += static_cast<std::int64_t>(probe.size);
        }
        return failed ? Flow::kStop : Flow::kContinue;
      });
  if (!failed && ListingFailed(outcome, level)) {
    if (outcome.listing == Listing::kTooLong) {
      ShowSizingBox(name, texts::kReasonPathTooLong);
    } else {
      ShowSizingError(name, outcome.error);
    }
    failed = true;
  }
  return failed ? -1 : sum;
}

// EncryptTree and DecryptTree hand each finished work file to the replace queue and settle
// it when it is full and before they return. A file that fails while its group is settled
// was already counted on the bar: only in that case may the bar have moved past a file that
// was not done (the files after it, up to the end of the group, are dropped unprocessed by
// EncryptTree, exactly as if its walk had stopped at the failed file).
int Processor::EncryptTree(const std::string& folder, const Password& password,
                           std::uint64_t totalBytes, std::uint64_t& doneBytes) {
  Walk walk;
  walk.queue = &Queue();
  walk.queue->BeginCommand();
  int result = EncryptTreeIn(folder, FolderLevel::kTarget, walk, password, totalBytes, doneBytes);
  if (walk.queue->Settle(ReplaceQueue::AfterFailure::kDropTheRest) != 0) result = 0;
  return result;
}

int Processor::EncryptTreeIn(const std::string& folder, FolderLevel level, Walk& walk,
                             const Password& password, std::uint64_t totalBytes,
                             std::uint64_t& doneBytes) {
  ReplaceQueue& queue = *walk.queue;
  int result = 1;
  const ListingOutcome outcome = ForEachEntry(
      system_, walk.visited, folder,
      [&](const std::string& path, const platform::FolderEntry& entry) {
        if (entry.kind == platform::EntryKind::kFolder) {
          result =
              EncryptTreeIn(path, FolderLevel::kSubFolder, walk, password, totalBytes, doneBytes);
        } else if (queue.ProducedByThisCommand(path, entry)) {
          return Flow::kContinue;
        } else {
          result = EncryptFile(path, password, totalBytes, doneBytes, Placement::kQueued);
          if (result == 1 && queue.Full() &&
              queue.Settle(ReplaceQueue::AfterFailure::kDropTheRest) != 0) {
            result = 0;
          }
        }
        return result == 0 ? Flow::kStop : Flow::kContinue;
      });
  if (outcome.listing == Listing::kListed) return result;
  if (ListingFailed(outcome, level)) host_.ReportFailure(ListingFailure(folder, outcome));
  return 0;
}

int Processor::DecryptTree(const std::string& folder, const Password& password,
                           std::uint64_t totalBytes, std::uint64_t& doneBytes, int& failures) {
  Walk walk;
  walk.queue = &Queue();
  walk.queue->BeginCommand();
  DecryptTreeIn(folder, FolderLevel::kTarget, walk, password, totalBytes, doneBytes, failures);
  const int failed = walk.queue->Settle(ReplaceQueue::AfterFailure::kSettleTheRest);
  walk.decrypted -= failed;
  failures += failed;
  return walk.decrypted;
}

// A folder that cannot be listed, from its start or midway, is one failure: the files it
// holds (or the rest of them) were not tried.
void Processor::DecryptTreeIn(const std::string& folder, FolderLevel level, Walk& walk,
                              const Password& password, std::uint64_t totalBytes,
                              std::uint64_t& doneBytes, int& failures) {
  ReplaceQueue& queue = *walk.queue;
  const ListingOutcome outcome =
      ForEachEntry(system_, walk.visited, folder,
                   [&](const std::string& path, const platform::FolderEntry& entry) {
                     if (entry.kind == platform::EntryKind::kFolder) {
                       DecryptTreeIn(path, FolderLevel::kSubFolder, walk, password, totalBytes,
                                     doneBytes, failures);
                       return Flow::kContinue;
                     }
                     if (queue.ProducedByThisCommand(path, entry)) return Flow::kContinue;
                     if (DecryptFile(path, password, totalBytes, doneBytes,
                                     ReportWrongPassword::kNo, Placement::kQueued) == 1) {
                       ++walk.decrypted;
                     } else {
                       ++failures;
                     }
                     if (queue.Full()) {
                       // Files counted as decrypted when queued that could not be put in
                       // place are failures after all.
                       const int failed = queue.Settle(ReplaceQueue::AfterFailure::kSettleTheRest);
                       walk.decrypted -= failed;
                       failures += failed;
                     }
                     return Flow::kContinue;
                   });
  if (ListingFailed(outcome, level)) {
    host_.ReportFailure(ListingFailure(folder, outcome));
    ++failures;
  }
}

int Processor::CheckTree(const std::string& folder, const Password& password) {
  Walk walk;
  return CheckTreeIn(folder, FolderLevel::kTarget, walk, password);
}

// A folder that cannot be listed before a file decided leaves the tree without a verdict:
// its files might have come first.
int Processor::CheckTreeIn(const std::string& folder, FolderLevel level, Walk& walk,
                           const Password& password) {
  int verdict = kTreeNoFile;
  const ListingOutcome outcome = ForEachEntry(
      system_, walk.visited, folder,
      [&](const std::string& path, const platform::FolderEntry& entry) {
        if (entry.kind == platform::EntryKind::kFolder) {
          verdict = CheckTreeIn(path, FolderLevel::kSubFolder, walk, password);
        } else {
          verdict = CheckOneFile(system_, path, password) == 1 ? kTreeProtected : kTreeNotProtected;
        }
        return verdict == kTreeNoFile ? Flow::kContinue : Flow::kStop;
      });
  if (ListingFailed(outcome, level)) {
    host_.ReportFailure(ListingFailure(folder, outcome));
    return kTreeUnlistable;
  }
  return verdict;
}

}  // namespace sorvane::files
