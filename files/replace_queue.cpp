#include "files/replace_queue.h"

#include <algorithm>
#include <cassert>
#include <string_view>

#include "files/guard.h"
#include "files/protect.h"
#include "files/replaced_closer.h"

namespace sorvane::files {

namespace {

constexpr std::size_t kFirstTableSize = 8192;  // a power of two

// Where a path's folder ends: the position of its last separator (npos for a bare name).
std::string_view FolderPart(std::string_view path, char separator) {
  const std::size_t at = path.rfind(separator);
  return at == std::string_view::npos ? std::string_view{} : path.substr(0, at);
}

std::size_t HashOf(const platform::FolderId& id) {
  std::uint64_t h = id.index * 0x9E3779B97F4A7C15ull ^ id.volume * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  return static_cast<std::size_t>(h);
}

bool IsFree(const platform::FolderId& slot) { return slot.index == 0 && slot.volume == 0; }

}  // namespace

ReplaceQueue::ReplaceQueue(platform::System& system, Host& host)
    : system_(system),
      host_(host),
      maxFiles_(std::clamp<std::size_t>(system.OpenFileLimit() / 4, 1, kMaxFiles)),
      pending_(maxFiles_),
      produced_(kFirstTableSize) {
  const std::size_t longest = system_.PathLimit() + std::char_traits<char>::length(kWorkSuffix);
  for (Pending& pending : pending_) pending.source.reserve(longest);
  workPath_.reserve(longest);
}

ReplaceQueue::~ReplaceQueue() {
  for (std::size_t i = 0; i < count_; ++i) Drop(pending_[i]);
}

void ReplaceQueue::BeginCommand() {
  AwaitClosed();
  std::fill(produced_.begin(), produced_.end(), platform::FolderId{});
  producedCount_ = 0;
}

void ReplaceQueue::Add(platform::FileHandle work, const std::string& source, std::uint64_t bytes,
                       platform::FileHandle sourceFile, const platform::FileWatch& watch,
                       std::optional<platform::FolderId> workIdentity) {
  assert(count_ < maxFiles_ && "a full queue is settled before the next file is added");
  Pending& pending = pending_[count_++];
  pending.work = work;
  pending.sourceFile = sourceFile;
  pending.watch = watch;
  pending.source.assign(source);
  pending.renamed = false;
  bytes_ += bytes;
  if (!workIdentity) workIdentity = system_.IdentifyOpenFile(work);
  if (workIdentity) Remember(*workIdentity);
}

bool ReplaceQueue::ProducedByThisCommand(const std::string& path,
                                         const platform::FolderEntry& entry) const {
  if (entry.identity && Remembers(*entry.identity)) return true;
  // Where the listing tells no identity, a waiting work file is still known by its name.
  const std::string_view suffix = kWorkSuffix;
  if (path.size() <= suffix.size() || !path.ends_with(suffix)) return false;
  const std::string_view source = std::string_view(path).substr(0, path.size() - suffix.size());
  for (std::size_t i = 0; i < count_; ++i) {
    if (pending_[i].source == source) return true;
  }
  return false;
}

int ReplaceQueue::Settle(AfterFailure rule) {
  if (count_ == 0) return 0;
  // One flush of the whole file system, reported against the first work file, which was
  // opened before any of the group was written. Where it gives no verdict, each file's own
  // flush decides, and tells which one failed.
  const bool allOnDevice = system_.SyncFileSystemOf(pending_[0].work) == 0;
  int failed = 0;
  std::size_t i = 0;
  for (; i < count_; ++i) {
    Pending& pending = pending_[i];
    if (PutInPlace(pending, allOnDevice)) {
      pending.renamed = true;
      continue;
    }
    Drop(pending);
    ++failed;
    if (rule == AfterFailure::kDropTheRest) {
      ++i;
      break;
    }
  }
  // After a stop: the later work files go, their sources never touched.
  for (; i < count_; ++i) {
    Drop(pending_[i]);
    ++failed;
  }
  FlushRenamedFolders();
  count_ = 0;
  bytes_ = 0;
  return failed;
}

bool ReplaceQueue::PutInPlace(Pending& pending, bool onDevice) {
  const platform::ErrorCode flushed = onDevice ? 0 : system_.FlushData(pending.work);
  const platform::ErrorCode closed = system_.Close(pending.work);
  pending.work = platform::kNoFile;
  if (flushed != 0 || closed != 0) {
    host_.ReportFailure(
        {pending.source, FailureReason::kCannotReplace, flushed != 0 ? flushed : closed});
    return false;
  }
  if (const std::optional<Failure> broken =
          GuardFailure(system_, pending.sourceFile, pending.watch, pending.source)) {
    host_.ReportFailure(*broken);
    return false;
  }
  if (pending.watch.closeBeforeReplace) CloseSource(pending);
  if (const platform::ErrorCode error = system_.Replace(WorkPathOf(pending), pending.source);
      error != 0) {
    host_.ReportFailure({pending.source, FailureReason::kCannotReplace, error});
    return false;
  }
  // The guard has done its part now that the new content has the name. Its close, which
  // ends the guard and frees the old content, goes on beside the work that follows; another
  // program that opened the old file just before the rename waits for it at most until the
  // closer reaches it.
  HandOverReplacedSource(pending);
  return true;
}

void ReplaceQueue::HandOverReplacedSource(Pending& pending) {
  if (pending.sourceFile == platform::kNoFile) return;
  if (!closerTried_) {
    closerTried_ = true;
    closer_ = ReplacedCloser::Start(system_, maxFiles_);
  }
  if (closer_) {
    closer_->Hand(pending.sourceFile);
  } else {
    (void)system_.CloseReplaced(pending.sourceFile);
  }
  pending.sourceFile = platform::kNoFile;
}

void ReplaceQueue::AwaitClosed() {
  if (closer_) closer_->AwaitClosed();
}

void ReplaceQueue::CloseSource(Pending& pending) {
  if (pending.sourceFile != platform::kNoFile) {
    (void)system_.Close(pending.sourceFile);
    pending.sourceFile = platform::kNoFile;
  }
}

const std::string& ReplaceQueue::WorkPathOf(const Pending& pending) {
  workPath_.assign(pending.source).append(kWorkSuffix);
  return workPath_;
}

void ReplaceQueue::Drop(Pending& pending) {
  CloseSource(pending);
  if (pending.work != platform::kNoFile) {
    (void)system_.Close(pending.work);
    pending.work = platform::kNoFile;
  }
  (void)system_.Remove(WorkPathOf(pending));
  pending.renamed = false;
}

void ReplaceQueue::FlushRenamedFolders() {
  const char separator = system_.Separator();
  for (std::size_t i = 0; i < count_; ++i) {
    if (!pending_[i].renamed) continue;
    const std::string_view folder = FolderPart(pending_[i].source, separator);
    const bool flushedAlready =
        std::any_of(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i),
                    [&](const Pending& earlier) {
                      return earlier.renamed && FolderPart(earlier.source, separator) == folder;
                    });
    // The new content is in place whatever this gives; a failure only leaves the renames
    // less durable, and reporting failure would invite a second run over done files.
    if (!flushedAlready) (void)system_.FlushFolderOf(pending_[i].source);
  }
}

void ReplaceQueue::Remember(const platform::FolderId& id) {
  if (IsFree(id) || Remembers(id)) return;
  if ((producedCount_ + 1) * 2 > produced_.size()) {
    std::vector<platform::FolderId> old(produced_.size() * 2);
    old.swap(produced_);
    producedCount_ = 0;
    for (const platform::FolderId& kept : old) {
      if (!IsFree(kept)) Remember(kept);
    }
  }
  const std::size_t mask = produced_.size() - 1;
  for (std::size_t at = HashOf(id) & mask;; at = (at + 1) & mask) {
    if (IsFree(produced_[at])) {
      produced_[at] = id;
      ++producedCount_;
      return;
    }
  }
}

bool ReplaceQueue::Remembers(const platform::FolderId& id) const {
  const std::size_t mask = produced_.size() - 1;
  for (std::size_t at = HashOf(id) & mask;; at = (at + 1) & mask) {
    if (IsFree(produced_[at])) return false;
    if (produced_[at] == id) return true;
  }
}

}  // namespace sorvane::files
