#include "files/replace_queue.h"

#include <algorithm>
#include <cassert>
#include <string_view>

#include "files/group_syncer.h"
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

ReplaceQueue::ReplaceQueue(platform::System& system, HeldEvents& events)
    : system_(system),
      events_(events),
      host_(events.Receiver()),
      maxFiles_(std::clamp<std::size_t>(system.OpenFileLimit() / 6, 1, kMaxFiles)),
      produced_(kFirstTableSize) {
  const std::size_t longest = system_.PathLimit() + std::char_traits<char>::length(kWorkSuffix);
  for (Group& group : groups_) {
    group.files.resize(maxFiles_);
    for (Pending& pending : group.files) pending.source.reserve(longest);
  }
  workPath_.reserve(longest);
}

ReplaceQueue::~ReplaceQueue() {
  if (flushing_->count != 0) (void)syncer_->Result();
  (void)DropGroup(*flushing_);
  (void)DropGroup(*preparing_);
}

void ReplaceQueue::BeginCommand() {
  AwaitClosed();
  std::fill(produced_.begin(), produced_.end(), platform::FolderId{});
  producedCount_ = 0;
}

void ReplaceQueue::Add(platform::FileHandle work, const std::string& source, std::uint64_t bytes,
                       platform::FileHandle sourceFile, const platform::FileWatch& watch,
                       std::optional<platform::FolderId> workIdentity) {
  assert(preparing_->count < maxFiles_ && "a full group is handed over before the next file");
  Pending& pending = preparing_->files[preparing_->count++];
  pending.work = work;
  pending.sourceFile = sourceFile;
  pending.watch = watch;
  pending.source.assign(source);
  pending.renamed = false;
  preparing_->bytes += bytes;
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
  for (const Group& group : groups_) {
    for (std::size_t i = 0; i < group.count; ++i) {
      if (group.files[i].source == source) return true;
    }
  }
  return false;
}

ReplaceQueue::Settled ReplaceQueue::NextGroup(AfterFailure rule) {
  if (!syncerTried_) {
    syncerTried_ = true;
    syncer_ = GroupSyncer::Start(system_);
  }
  if (!syncer_) return Settle(rule);  // one group at a time
  Settled settled = SettleFlushing(rule);
  if (settled.preparedDropped || preparing_->count == 0) return settled;
  std::swap(preparing_, flushing_);
  // Reported against the first work file, which was opened before any of the group was
  // written.
  syncer_->Begin(flushing_->files[0].work);
  events_.Hold();
  return settled;
}

ReplaceQueue::Settled ReplaceQueue::Settle(AfterFailure rule) {
  Settled settled = SettleFlushing(rule);
  if (settled.preparedDropped || preparing_->count == 0) return settled;
  const platform::ErrorCode synced = system_.SyncFileSystemOf(preparing_->files[0].work);
  settled.failed += PutGroupInPlace(*preparing_, synced, rule);
  return settled;
}

ReplaceQueue::Settled ReplaceQueue::SettleFlushing(AfterFailure rule) {
  Settled settled;
  if (flushing_->count == 0) return settled;
  settled.failed = PutGroupInPlace(*flushing_, syncer_->Result(), rule);
  if (settled.failed != 0 && rule == AfterFailure::kDropTheRest) {
    settled.failed += DropGroup(*preparing_);
    settled.preparedDropped = true;
    events_.Drop();
  } else {
    events_.PassOn();
  }
  return settled;
}

// Where the file-system flush gives no verdict, each file's own flush decides, and tells
// which one failed.
int ReplaceQueue::PutGroupInPlace(Group& group, platform::ErrorCode synced, AfterFailure rule) {
  const bool allOnDevice = synced == 0;
  int failed = 0;
  std::size_t i = 0;
  for (; i < group.count; ++i) {
    Pending& pending = group.files[i];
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
  for (; i < group.count; ++i) {
    Drop(group.files[i]);
    ++failed;
  }
  FlushRenamedFolders(group);
  group.count = 0;
  group.bytes = 0;
  return failed;
}

int ReplaceQueue::DropGroup(Group& group) {
  for (std::size_t i = 0; i < group.count; ++i) Drop(group.files[i]);
  const int dropped = static_cast<int>(group.count);
  group.count = 0;
  group.bytes = 0;
  return dropped;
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

void ReplaceQueue::FlushRenamedFolders(const Group& group) {
  const char separator = system_.Separator();
  const auto files = group.files.begin();
  for (std::size_t i = 0; i < group.count; ++i) {
    if (!group.files[i].renamed) continue;
    const std::string_view folder = FolderPart(group.files[i].source, separator);
    const bool flushedAlready =
        std::any_of(files, files + static_cast<std::ptrdiff_t>(i), [&](const Pending& earlier) {
          return earlier.renamed && FolderPart(earlier.source, separator) == folder;
        });
    // The new content is in place whatever this gives; a failure only leaves the renames
    // less durable, and reporting failure would invite a second run over done files.
    if (!flushedAlready) (void)system_.FlushFolderOf(group.files[i].source);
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
