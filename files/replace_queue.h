#pragma once
// The durable replace of many files at the cost of a few flushes, private to the folder walks.
//
// A single file is made durable by flushing its work file, renaming it over the source and
// flushing the folder: two device flushes, which dominate when a tree holds many small files.
// The walks instead hand each finished work file (written in full, still open) with its
// source (still open and guarded against other programs, untouched) to a ReplaceQueue and go
// on. Settling the queue flushes the whole
// file system once, renames every work file over its source in walk order, and flushes each
// folder that received a rename once. So the guarantees of the single-file replace hold:
// under a source's name there is always its whole old or whole new content, a work file is
// the only debris and only beside an untouched source, a rename is made only after its
// work file's data is on the device, and never over a source that another program opened
// or changed since its rewrite began.
//
// Each source whose work file has taken its name is closed on a second thread
// (files/replaced_closer.h), since that close frees the old content and may wait for the
// device: the next group's work goes on meanwhile. AwaitClosed, which a walk calls at its
// end, returns only when every one of them is closed.
//
// What it does not do: it never moves the bar or shows anything, never decides whether a
// walk goes on (the caller does, by the count Settle gives), and never touches a source
// before its work file is durable.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/host.h"
#include "platform/system.h"

namespace sorvane::files {

class ReplacedCloser;

class ReplaceQueue {
 public:
  // A group is settled when it holds this many files or this many bytes of work files, so
  // that a power cut loses little work; and at the latest when it holds a quarter of the
  // files the process may have open (each waiting file keeps two open: its work file and its
  // source, and the closer holds at most one replaced source per place in a group, three
  // quarters in all), so that no ordinary limit of open files stops a walk.
  static constexpr std::size_t kMaxFiles = 128;
  static constexpr std::uint64_t kMaxBytes = std::uint64_t{64} << 20;

  // Allocates all its storage here, once: nothing is allocated per file. Each file that
  // fails while a group is settled is reported to `host`.
  ReplaceQueue(platform::System& system, Host& host);
  // Removes the work files still waiting (their sources were never touched), and closes every
  // replaced source still open.
  ~ReplaceQueue();
  ReplaceQueue(const ReplaceQueue&) = delete;
  ReplaceQueue& operator=(const ReplaceQueue&) = delete;

  // Starts a command: forgets the files the previous command produced. The queue is empty,
  // and every source replaced before is closed.
  void BeginCommand();

  // Takes over `work`, the open, completely written work file of `source` (the path with the
  // work suffix), `bytes` long, and `sourceFile`, the source's open descriptor with its
  // guard. `workIdentity` is the work file's identity where the caller knows it already;
  // otherwise the queue asks the system. The caller settles the queue when Full() says so.
  void Add(platform::FileHandle work, const std::string& source, std::uint64_t bytes,
           platform::FileHandle sourceFile, const platform::FileWatch& watch,
           std::optional<platform::FolderId> workIdentity = std::nullopt);
  [[nodiscard]] bool Full() const { return count_ == maxFiles_ || bytes_ >= kMaxBytes; }
  [[nodiscard]] bool Empty() const { return count_ == 0; }

  // Whether a listed file is one this command produced: a work file still waiting, or one
  // already renamed over its source (which some file systems list again under the source's
  // name, or still list under its old name from a listing read before the rename). A walk
  // passes over it, so that no file is processed twice by one command.
  [[nodiscard]] bool ProducedByThisCommand(const std::string& path,
                                           const platform::FolderEntry& entry) const;

  enum class AfterFailure {
    kDropTheRest,    // the first failure ends the group: every later work file is removed
    kSettleTheRest,  // each file succeeds or fails on its own
  };
  // Makes every waiting work file durable and renames it over its source, in the order they
  // were added. A file that fails (its data not known to be on the device, its close or its
  // rename failing, its source opened or changed by another program) has its work file
  // removed and its source kept as it was; so have, with
  // kDropTheRest, all files after it. Gives the number of files not put in place; the
  // queue is empty afterwards. A folder flush failing after the renames is not counted: the
  // new content is in place under the source's name, only less durable.
  // The replaced sources are closed on the closer's thread (see AwaitClosed).
  [[nodiscard]] int Settle(AfterFailure rule);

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

  // The work file's path of `pending`, formed in the scratch buffer.
  const std::string& WorkPathOf(const Pending& pending);
  // Closes and removes the work file of an entry that is not to be put in place.
  void Drop(Pending& pending);
  // Closes the source's descriptor, which ends its guard.
  void CloseSource(Pending& pending);
  // Hands the descriptor of a source that its work file has replaced to the closer (closes
  // it at once where the closer's thread cannot be started).
  void HandOverReplacedSource(Pending& pending);
  // Puts one waiting file in place; false (nothing renamed) after reporting why not.
  [[nodiscard]] bool PutInPlace(Pending& pending, bool onDevice);
  // Flushes, once each, the folders that received a rename of this group.
  void FlushRenamedFolders();
  void Remember(const platform::FolderId& id);
  [[nodiscard]] bool Remembers(const platform::FolderId& id) const;

  platform::System& system_;
  Host& host_;
  std::size_t maxFiles_;
  std::vector<Pending> pending_;  // maxFiles_ entries, the first count_ in use
  std::size_t count_ = 0;
  std::uint64_t bytes_ = 0;
  std::string workPath_;  // scratch for a work file's path
  // The identities of the work files of this command: an open-addressed table with room to
  // spare (grown by doubling on the rare command that fills it half).
  std::vector<platform::FolderId> produced_;
  std::size_t producedCount_ = 0;
  // The closer of replaced sources, started at the first of them; last, so that it closes
  // what it holds before anything else of the queue goes.
  bool closerTried_ = false;
  std::unique_ptr<ReplacedCloser> closer_;
};

}  // namespace sorvane::files
