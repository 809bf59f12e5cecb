#pragma once
// The durable replace of many files at the cost of a few flushes, private to the folder walks.
//
// A single file is made durable by flushing its work file, renaming it over the source and
// flushing the folder: two device flushes, which dominate when a tree holds many small files.
// The walks instead hand each finished work file (written in full, still open) with its
// source (still open and guarded against other programs, untouched) to a ReplaceQueue and go
// on. A group of them is settled at a time: one flush of the whole file system, then every
// work file renamed over its source in walk order, then each folder that received a rename
// flushed once. So the guarantees of the single-file replace hold: under a source's name
// there is always its whole old or whole new content, a work file is the only debris and only
// beside an untouched source, a rename is made only after its work file's data is on the
// device, and never over a source that another program opened or changed since its rewrite
// began.
//
// The flush of a full group runs on a second thread (files/group_syncer.h) while the walk
// prepares the next group; the group's renames follow when the next group is full or the
// walk ends. Everything the preparation tells the host meanwhile is held back
// (files/held_events.h) until the group before is settled, and dropped if that group ends the
// walk, together with the prepared work files: the host sees what a walk settling one group
// at a time would show, the same bar positions and failures in the same order.
//
// Each source whose work file has taken its name is closed on the closer's threads
// (files/replaced_closer.h), since that close frees the old content and may wait for the
// device. AwaitClosed, which a walk calls at its end, returns only when every one of them is
// closed.
//
// What it does not do: it never moves the bar or shows anything of its own, never decides
// whether a walk goes on (the caller does, by what settling gives), and never touches a source
// before its work file is durable.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/held_events.h"
#include "platform/system.h"

namespace sorvane::files {

class GroupSyncer;
class ReplacedCloser;

class ReplaceQueue {
 public:
  // A group is settled when it holds this many files or this many bytes of work files, so
  // that a power cut loses little work; and at the latest when it holds a sixth of the files
  // the process may have open (each waiting file keeps two open, its work file and its
  // source, in the group being flushed and in the one being prepared, and the closer holds at
  // most one replaced source per place in a group: five sixths in all), so that no ordinary
  // limit of open files stops a walk.
  static constexpr std::size_t kMaxFiles = 128;
  static constexpr std::uint64_t kMaxBytes = std::uint64_t{64} << 20;
  // The most work files a command keeps at once: a group being flushed and the next one.
  static constexpr std::size_t kMaxWorkFiles = 2 * kMaxFiles;

  // Allocates all its storage here, once: nothing is allocated per file. The host of
  // `events` hears of each file that fails while a group is settled, at once; the queue holds
  // `events` back while a group is being flushed (see above).
  ReplaceQueue(platform::System& system, HeldEvents& events);
  // Waits for a flush under way, removes the work files still waiting (their sources were
  // never touched), and closes every replaced source still open.
  ~ReplaceQueue();
  ReplaceQueue(const ReplaceQueue&) = delete;
  ReplaceQueue& operator=(const ReplaceQueue&) = delete;

  // Starts a command: forgets the files the previous command produced. The queue is empty,
  // and every source replaced before is closed.
  void BeginCommand();

  // Takes over `work`, the open, completely written work file of `source` (the path with the
  // work suffix), `bytes` long, and `sourceFile`, the source's open descriptor with its
  // guard, into the group being prepared. `workIdentity` is the work file's identity where
  // the caller knows it already; otherwise the queue asks the system. The caller calls
  // NextGroup when Full() says so.
  void Add(platform::FileHandle work, const std::string& source, std::uint64_t bytes,
           platform::FileHandle sourceFile, const platform::FileWatch& watch,
           std::optional<platform::FolderId> workIdentity = std::nullopt);
  [[nodiscard]] bool Full() const {
    return preparing_->count == maxFiles_ || preparing_->bytes >= kMaxBytes;
  }

  // Whether a listed file is one this command produced: a work file still waiting, or one
  // already renamed over its source (which some file systems list again under the source's
  // name, or still list under its old name from a listing read before the rename). A walk
  // passes over it, so that no file is processed twice by one command.
  [[nodiscard]] bool ProducedByThisCommand(const std::string& path,
                                           const platform::FolderEntry& entry) const;

  enum class AfterFailure {
    kDropTheRest,    // the first failure ends the walk: every later work file is removed
    kSettleTheRest,  // each file succeeds or fails on its own
  };
  // What settling gave.
  struct Settled {
    int failed = 0;  // files not put in place, the dropped ones included
    // A failure of the group before ended the walk (kDropTheRest) while the next group was
    // being prepared: its work files were dropped, and what its preparation told the host
    // with them. The walk stands where it stood when that group before was full.
    bool preparedDropped = false;
  };

  // Called when Full(): settles the group handed over before, if any, then hands over the
  // group just prepared to be flushed while the walk prepares the next one (where no second
  // thread can be had: settles it at once).
  [[nodiscard]] Settled NextGroup(AfterFailure rule);
  // The walk's end: settles every group still waiting. The queue is empty afterwards.
  [[nodiscard]] Settled Settle(AfterFailure rule);
  // Settling a group: makes every work file durable and renames it over its source, in the
  // order they were added. A file that fails (its data not known to be on the device, its
  // close or its rename failing, its source opened or changed by another program) has its
  // work file removed and its source kept as it was; so have, with kDropTheRest, all files
  // after it. A folder flush failing after the renames is not counted: the new content is
  // in place under the source's name, only less durable. The replaced sources are closed on
  // the closer's threads (see AwaitClosed).

  // Returns when every source replaced so far is closed: a walk calls it after its last
  // Settle, so that it leaves no file open behind it.
  void AwaitClosed();

 private:
  struct Pending {
    platform::FileHandle work = platform::kNoFile;
    platform::FileHandle sourceFile = platform::kNoFile;  // open and guarded until the rename
    platform::FileWatch watch;
    std::string source;  // capacity reserved up to the path limit
    bool renamed = false;
  };
  struct Group {
    std::vector<Pending> files;  // maxFiles_ entries, the first `count` in use
    std::size_t count = 0;
    std::uint64_t bytes = 0;
  };

  // Settles the group handed to the syncer, if any, once its flush has ended; with
  // kDropTheRest, a failure there drops the group being prepared too. The events held
  // meanwhile are passed on, or dropped with that group.
  [[nodiscard]] Settled SettleFlushing(AfterFailure rule);
  // Settles `group` after a flush of the file system that gave `synced`.
  [[nodiscard]] int PutGroupInPlace(Group& group, platform::ErrorCode synced, AfterFailure rule);
  // Removes every work file of `group`; gives how many.
  int DropGroup(Group& group);
  // The work file's path of `pending`, formed in the scratch buffer.
  const std::string& WorkPathOf(const Pending& pending);
  // Closes and removes the work file of an entry that is not to be put in place.
  void Drop(Pending& pending);
  // Closes the source's descriptor, which ends its guard.
  void CloseSource(Pending& pending);
  // Hands the descriptor of a source that its work file has replaced to the closer (closes
  // it at once where no closer thread can be started).
  void HandOverReplacedSource(Pending& pending);
  // Puts one waiting file in place; false (nothing renamed) after reporting why not.
  [[nodiscard]] bool PutInPlace(Pending& pending, bool onDevice);
  // Flushes, once each, the folders that received a rename of `group`.
  void FlushRenamedFolders(const Group& group);
  void Remember(const platform::FolderId& id);
  [[nodiscard]] bool Remembers(const platform::FolderId& id) const;

  platform::System& system_;
  HeldEvents& events_;
  Host& host_;  // where the queue's own failures go, at once: the host of events_
  std::size_t maxFiles_;
  Group groups_[2];
  Group* preparing_ = &groups_[0];  // the group the walk adds to
  Group* flushing_ = &groups_[1];   // the group handed to the syncer; empty when none is
  std::string workPath_;            // scratch for a work file's path
  // The identities of the work files of this command: an open-addressed table with room to
  // spare (grown by doubling on the rare command that fills it half).
  std::vector<platform::FolderId> produced_;
  std::size_t producedCount_ = 0;
  // The syncer, started at the first group handed over.
  bool syncerTried_ = false;
  std::unique_ptr<GroupSyncer> syncer_;
  // The closer of replaced sources, started at the first of them; last, so that it closes
  // what it holds before anything else of the queue goes.
  bool closerTried_ = false;
  std::unique_ptr<ReplacedCloser> closer_;
};

}  // namespace sorvane::files
