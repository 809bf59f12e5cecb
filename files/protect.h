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

// Verdicts of CheckTree.
inline constexpr int kTreeProtected = 1;
inline constexpr int kTreeNotProtected = -1;
inline constexpr int kTreeNoFile = 0;
// A folder of the tree cannot be listed before a file decided: no verdict can be given.
inline constexpr int kTreeUnlistable = -2;

// The operations of one dialog on the files: each moves the dialog's bar and may show the
// dialog's boxes through the Host. One command at a time; they share the process-wide
// keystream.
class ReplaceQueue;
enum class FolderLevel;

class Processor {
 public:
  Processor(platform::System& system, Host& host);
  ~Processor();
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  // 1 when the file was protected in place, 0 when it was left as it was.
  // `doneBytes` grows by the file's size on success.
  [[nodiscard]] int EncryptOneFile(const std::string& path, const Password& password,
                                   std::uint64_t totalBytes, std::uint64_t& doneBytes);
  // 1 when the file was restored in place, 0 when it was left as it was. A check block that
  // does not match shows "パスワードが違います。" when `report` is kYes.
  [[nodiscard]] int DecryptOneFile(const std::string& path, const Password& password,
                                   std::uint64_t totalBytes, std::uint64_t& doneBytes,
                                   ReportWrongPassword report);

  // The sum of the sizes of every file of the tree, or -1 after an error box naming the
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

 private:
  class Rewrite;
  struct Walk;
  // How a finished work file takes its source's place: at once (flushed, renamed, folder
  // flushed), or handed to the replace queue, which a walk settles.
  enum class Placement { kNow, kQueued };

  // The single-file operations with the choice of placement; with kQueued, 1 means the work
  // file is complete and waiting in the queue.
  int EncryptFile(const std::string& path, const Password& password, std::uint64_t totalBytes,
                  std::uint64_t& doneBytes, Placement placement);
  int DecryptFile(const std::string& path, const Password& password, std::uint64_t totalBytes,
                  std::uint64_t& doneBytes, ReportWrongPassword report, Placement placement);
  // Opens the source of a rewrite and chooses its work file's permission; nothing after
  // reporting the failure.
  std::optional<platform::FileHandle> OpenSource(const std::string& path,
                                                 std::optional<platform::Permission>& permission);
  // The queue of this Processor, made at its first use.
  ReplaceQueue& Queue();

  // The walks' recursions, sharing one Walk (the folders already visited, the queue, the
  // count of files decrypted).
  // `name` is what the sizing box calls the folder.
  std::int64_t SizeTree(const std::string& folder, const std::string& name, FolderLevel level,
                        Walk& walk);
  // The reason text why an encryption would certainly fail on this sized file, or null; the
  // name shown with it is set in `shownName` (the work file's, when that one is in the way).
  const char* CertainFailure(const std::string& folder, const std::string& path,
                             const platform::FolderEntry& entry, const platform::Probe& probe,
                             Walk& walk, std::string& shownName);
  void ShowRefusal(const std::string& name, const char* reason);
  int EncryptTreeIn(const std::string& folder, FolderLevel level, Walk& walk,
                    const Password& password, std::uint64_t totalBytes, std::uint64_t& doneBytes);
  void DecryptTreeIn(const std::string& folder, FolderLevel level, Walk& walk,
                     const Password& password, std::uint64_t totalBytes, std::uint64_t& doneBytes,
                     int& failures);
  int CheckTreeIn(const std::string& folder, FolderLevel level, Walk& walk,
                  const Password& password);
  void ShowSizingError(const std::string& name, platform::ErrorCode error);
  void ShowSizingBox(const std::string& name, const std::string& reason);

  platform::System& system_;
  Host& host_;
  std::vector<std::uint8_t> buffer_;  // the one chunk buffer, allocated once
  std::string workPath_;              // the work path of the file being rewritten, reserved once
  std::unique_ptr<ReplaceQueue> queue_;
};

// 1 when the file begins with the password's check block, otherwise 0 (also for a folder,
// a missing or unreadable file, and a file shorter than 8 bytes). Reads at most 8 bytes.
[[nodiscard]] int CheckOneFile(platform::System& system, const std::string& path,
                               const Password& password);

}  // namespace sorvane::files
