#pragma once
// Whether another process holds a file open, on Linux. Private to the POSIX System; the tests
// include it to drive the /proc scan and the decision directly.
//
// The first answer comes from the kernel: a write lease is granted only while no other
// descriptor of the file is open. Where the kernel will not say (no lease for files of other
// owners without CAP_LEASE, file systems without leases), the descriptors of every other
// process are scanned under /proc. What this does not see: descriptors of processes this user
// may not inspect (the scan skips them), and mappings that outlive their descriptor.

#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "platform/system.h"

namespace sorvane::platform::posix {

// Identity of a file on the machine: st_dev and st_ino, as the seam's FolderId holds them.
using FileKey = FolderId;

using OpenFileSet = std::set<FileKey>;

// The regular files that processes other than this one hold open, read from /proc/<pid>/fd.
// Processes whose descriptors cannot be read (other users' without privilege, processes that
// end meanwhile) are left out.
[[nodiscard]] OpenFileSet ScanOtherProcesses();

enum class LeaseAnswer {
  kFree,     // the lease was granted: no other descriptor of the file is open
  kHeld,     // refused because another descriptor of the file is open
  kUnknown,  // refused for another reason: the kernel cannot tell
};

// How the signal that tells of a lease being broken is kept from ending the process. The
// kernel sends SIGIO unless the descriptor names another signal, and SIGIO's default action
// ends the process.
enum class BreakSignal {
  kSetOnDescriptor,   // the descriptor is told to send SIGURG, ignored unless handled
  kIgnoredByProcess,  // SIGIO is ignored by the whole process: nothing to tell the descriptor
};

// Whether this process ignores SIGIO (see PrepareProcessLimits), so that a lease needs no
// signal of its own: kIgnoredByProcess then, else kSetOnDescriptor.
[[nodiscard]] BreakSignal BreakSignalOfProcess();

// When the lease that AskByLease took is given up.
enum class LeaseRelease {
  kAtOnce,
  kOnClose,  // the caller closes `fd` right after: the close ends the lease, one call less
};

// Asks the kernel by taking a write lease on `fd`, a read-only descriptor of a regular file,
// and gives it up again. Another descriptor of this process counts as well.
[[nodiscard]] LeaseAnswer AskByLease(int fd, BreakSignal signal = BreakSignal::kSetOnDescriptor,
                                     LeaseRelease release = LeaseRelease::kAtOnce);

// Takes a write lease on `fd`, a read-only descriptor of a regular file, and keeps it until
// the descriptor is closed. False when the kernel refuses it (another descriptor of the file
// is open, the file is another owner's without CAP_LEASE, the file system has no leases).
[[nodiscard]] bool HoldLease(int fd, BreakSignal signal = BreakSignal::kSetOnDescriptor);
// Whether the lease that HoldLease took is whole: no open or truncate by another has begun
// to break it (a lease being broken reports the type it is going down to). The query's
// error when it fails (value false then).
[[nodiscard]] Result<bool> LeaseUnbroken(int fd);

// The in-use decision with its per-command cache of the scan: between BeginCommand and
// EndCommand the scan is made at most once, when first needed, and reused; outside a command
// every fallback check scans anew.
class InUseDetector {
 public:
  using Scanner = std::function<OpenFileSet()>;
  explicit InUseDetector(Scanner scan = ScanOtherProcesses) : scan_(std::move(scan)) {}

  void BeginCommand();
  void EndCommand();

  // The decision for the file `key` given the kernel's answer: the scan decides only when
  // the kernel could not.
  [[nodiscard]] bool IsInUse(LeaseAnswer lease, FileKey key);
  // The fallback alone: whether the scan finds `key` open in another process.
  [[nodiscard]] bool HeldElsewhere(FileKey key);
  // Scans made so far.
  [[nodiscard]] int ScanCount() const { return scans_; }

 private:
  [[nodiscard]] OpenFileSet Scan();

  Scanner scan_;
  int commandDepth_ = 0;
  std::optional<OpenFileSet> commandScan_;
  int scans_ = 0;
};

}  // namespace sorvane::platform::posix
