#pragma once
// The protected file format, the in-place protection of one file, the folder walks and the
// password check.
//
// A protected file is the password's 8-byte check block followed by the plain bytes XOR the
// key bytes 8, 9, ... of the keystream re-keyed from the password; nothing else, so it is
// exactly 8 bytes longer than the plain file.
//
// A file is rewritten through a work file beside it (the path with ".zqt" appended), created
// exclusively, flushed to the device and then renamed over the source in one step, and the
// folder is flushed after the rename. So under the source's name there is always either the
// whole old content or the whole new content, and a reported success survives a power cut.
// Any failure before the rename removes the work file and leaves the source as it was.
//
// The tree walks keep these guarantees at a fraction of the flushes: finished work files wait
// in a group, and each group is made durable with one flush of the file system, renamed in
// walk order and its folders flushed once each (files/replace_queue.h). A walk settles its
// last group before it returns, so its result is final and durable when the caller sees it.
//
// Counters are 64-bit, so files of 4 GiB and more are processed whole.
//
// What this layer does not do: it never shows a result of its own (the caller reports), and
// never undoes what a walk processed before a failure.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/held_events.h"
#include "files/host.h"
#include "platform/system.h"

namespace sorvane::files {

using Password = std::array<std::uint8_t, 8>;

// Bytes of every read request of the chunk loop, and the unit of the bar's movement.
inline constexpr std::uint32_t ChunkSize = 10000;
inline constexpr const char* kWorkSuffix = ".zqt";

// The bar position for the counts: done*100/total for totals up to 10000, done/(total/100)
// above. Unsigned and truncating; it may exceed 100 when more was processed than counted.
// A total of 0 gives 100 (bytes processed of a target that was sized as empty).
[[nodiscard]] std::uint32_t ProgressPercent(std::uint64_t doneBytes, std::uint64_t totalBytes);

enum class ReportWrongPassword { kNo, kYes };

// What the size walk looks for besides the sizes.
enum class Sizing {
  kSizesOnly,
  // Also every file that an encryption would certainly fail on, so that it is refused before
  // anything is written instead of stopping half-way: a work name over the name or path
  // limit or already taken (a file left from an interrupted run), a file with several
  // names, one whose owner and group the process cannot keep, one it may not replace.
  kRefuseCertainFailures,
};

// Files a command processed and files (or folders that could not be listed) it failed on.
struct Tally {
  std::uint64_t done = 0;
  std::uint64_t failed = 0;
};

// The bar's counts over one command: the bytes the size walk counted, and those processed.
struct TreeProgress {
  std::uint64_t totalBytes = 0;
  std::uint64_t doneBytes = 0;
};

// What the first file met in a tree says of the password.
enum class TreeVerdict {
  kProtected,     // it begins with the password's check block
  kNotProtected,  // it does not
  kNoFile,        // the walk met no file
  kUnlistable,    // a folder that cannot be listed came before any file
};

// Verdicts of CheckTree.
inline constexpr int kTreeProtected = 1;
inline constexpr int kTreeNotProtected = -1;
inline constexpr int kTreeNoFile = 0;
// A folder of the tree cannot be listed before a file decided: no verdict can be given.
inline constexpr int kTreeUnlistable = -2;

// The operations of one front end on the files: each moves the bar and tells of refusals and
// failures through the Host. One command at a time; they share the process-wide keystream.
class ReplaceQueue;
class ReadAheadWorker;
enum class FolderLevel;

class Processor {
 public:
  Processor(platform::System& system, Host& host);
  ~Processor();
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  // What became of one file of the single-file operations.
  enum class FileOutcome {
    kLeftAsItWas,  // it failed (reported to the host) and the source is as it was
    kInPlace,      // the new content is in place under the source's name
    kQueued,       // (inside a walk) the work file is complete and waiting in the replace queue
  };

  // The single-file operations with a typed result, kInPlace or kLeftAsItWas: protect or
  // restore the file in place now. `progress.doneBytes` grows by the bytes read (the file's
  // size on success), each chunk shown on the bar against `progress.totalBytes`. A check
  // block that does not match is Host::WrongPassword when `report` is kYes, else a failure.
  [[nodiscard]] FileOutcome ProtectFile(const std::string& path, const Password& password,
                                        TreeProgress& progress);
  [[nodiscard]] FileOutcome RestoreFile(const std::string& path, const Password& password,
                                        TreeProgress& progress, ReportWrongPassword report);

  // 1 when the file was protected in place, 0 when it was left as it was.
  // `doneBytes` grows by the file's size on success.
  [[nodiscard]] int EncryptOneFile(const std::string& path, const Password& password,
                                   std::uint64_t totalBytes, std::uint64_t& doneBytes);
  // 1 when the file was restored in place, 0 when it was left as it was. A check block that
  // does not match is Host::WrongPassword when `report` is kYes, else a failure.
  [[nodiscard]] int DecryptOneFile(const std::string& path, const Password& password,
                                   std::uint64_t totalBytes, std::uint64_t& doneBytes,
                                   ReportWrongPassword report);

  // The sum of the sizes of every file of the tree, or -1 after a Host::RefuseSizing naming the
  // first file that cannot be opened or is in use, or the first folder that cannot be
  // listed (from its start or midway); with kRefuseCertainFailures, also the first file an
  // encryption would certainly fail on, and why. A target that names no folder at all gives 0.
  [[nodiscard]] std::int64_t TotalTreeSize(const std::string& folder,
                                           Sizing sizing = Sizing::kSizesOnly);
  // 1 when every file of the tree was protected; 0 at the first failure (a file, or a folder
  // that cannot be listed). Each failure is reported to the host as it happens.
  [[nodiscard]] int EncryptTree(const std::string& folder, const Password& password,
                                std::uint64_t totalBytes, std::uint64_t& doneBytes);
  // The number of files restored; every file is tried, each failure adds 1 to `failures`,
  // and so does each folder below the target that cannot be listed (from its start or midway).
  [[nodiscard]] int DecryptTree(const std::string& folder, const Password& password,
                                std::uint64_t totalBytes, std::uint64_t& doneBytes, int& failures);
  // kTreeProtected / kTreeNotProtected by the first file met in the tree, kTreeNoFile when
  // the walk meets no file, kTreeUnlistable when a folder that cannot be listed comes first.
  [[nodiscard]] int CheckTree(const std::string& folder, const Password& password);

  // The walks with typed results, under the three above. ProtectTree's tally counts the files
  // put in place; `failed` is 1 when it stopped (at a failure, or a target that names no
  // folder). RestoreTree tries every file: each failure counts, and so does each folder below
  // the target that cannot be listed.
  [[nodiscard]] Tally ProtectTree(const std::string& folder, const Password& password,
                                  TreeProgress& progress);
  [[nodiscard]] Tally RestoreTree(const std::string& folder, const Password& password,
                                  TreeProgress& progress);
  [[nodiscard]] TreeVerdict JudgeTree(const std::string& folder, const Password& password);

 private:
  class Rewrite;
  struct Walk;
  // How a finished work file takes its source's place: at once (flushed, renamed, folder
  // flushed), or handed to the replace queue, which a walk settles.
  enum class Placement { kNow, kQueued };

  // A source opened for a rewrite: its handle, what the open learnt of it, and the permission
  // its work file is made with.
  struct OpenedSource {
    platform::FileHandle handle;
    platform::SourceStatus status;
    platform::Permission permission;
  };

  // The single-file operations with the choice of placement; `progress.doneBytes` grows by
  // the bytes read, each chunk shown on the bar against `progress.totalBytes`.
  [[nodiscard]] FileOutcome EncryptFile(const std::string& path, const Password& password,
                                        TreeProgress& progress, Placement placement);
  [[nodiscard]] FileOutcome DecryptFile(const std::string& path, const Password& password,
                                        TreeProgress& progress, ReportWrongPassword report,
                                        Placement placement);
  // Opens the source of a rewrite after choosing its work file's permission; nothing after
  // reporting the failure.
  [[nodiscard]] std::optional<OpenedSource> OpenSource(const std::string& path);
  // The queue of this Processor, made at its first use.
  ReplaceQueue& Queue();
  // The read-ahead thread of this Processor, started at the first file that fills a block;
  // null when it cannot be started.
  ReadAheadWorker* Worker();

  // The walks' recursions, sharing one Walk (the folders already visited, the queue, the
  // password, the bar's counts and the tally).
  // `name` is what a sizing refusal calls the folder.
  std::int64_t SizeTree(const std::string& folder, const std::string& name, FolderLevel level,
                        Walk& walk);
  // Why an encryption would certainly fail on this sized file, or nothing; the refusal names
  // the work file when that one is in the way.
  std::optional<SizingRefusal> CertainFailure(const std::string& folder, const std::string& path,
                                              const platform::FolderEntry& entry,
                                              const platform::Probe& probe, Walk& walk);
  // False when the walk is to stop.
  bool ProtectTreeIn(const std::string& folder, FolderLevel level, Walk& walk);
  void RestoreTreeIn(const std::string& folder, FolderLevel level, Walk& walk);
  TreeVerdict JudgeTreeIn(const std::string& folder, FolderLevel level, Walk& walk);

  platform::System& system_;
  // Every event goes to the caller's host through this, which the replace queue holds back
  // while it flushes one group of a walk and the walk prepares the next.
  HeldEvents events_;
  Host& host_;                        // events_
  std::vector<std::uint8_t> buffer_;  // the one chunk buffer, allocated once
  std::string workPath_;              // the work path of the file being rewritten, reserved once
  std::unique_ptr<ReplaceQueue> queue_;
  std::unique_ptr<ReadAheadWorker> worker_;
  bool workerTried_ = false;  // Worker() tries to start the thread once
};

// 1 when the file begins with the password's check block, otherwise 0 (also for a folder,
// a missing or unreadable file, and a file shorter than 8 bytes). Reads at most 8 bytes.
[[nodiscard]] int CheckOneFile(platform::System& system, const std::string& path,
                               const Password& password);

}  // namespace sorvane::files
