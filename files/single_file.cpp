// EncryptOneFile, DecryptOneFile and ProgressPercent: one file rewritten in place through a
// work file.

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "cipher/kernels.h"
#include "cipher/keystream.h"
#include "files/guard.h"
#include "files/io.h"
#include "files/protect.h"
#include "files/read_ahead.h"
#include "files/replace_queue.h"
#include "files/source_checks.h"

namespace sorvane::files {

using platform::ErrorCode;
using platform::FileHandle;
using platform::Permission;

std::uint32_t ProgressPercent(std::uint64_t doneBytes, std::uint64_t totalBytes) {
  if (totalBytes == 0) return 100;
  const std::uint64_t percent =
      totalBytes <= 10000 ? doneBytes * 100 / totalBytes : doneBytes / (totalBytes / 100);
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(percent, std::numeric_limits<std::uint32_t>::max()));
}

Processor::Processor(platform::System& system, Host& host)
    : system_(system), events_(host), host_(events_), buffer_(kIoHeadRoom + kIoBlockSize) {
  workPath_.reserve(system_.PathLimit());
}

Processor::~Processor() = default;

ReadAheadWorker* Processor::Worker() {
  if (!workerTried_) {
    workerTried_ = true;
    worker_ = ReadAheadWorker::Start(kIoBlockSize);
  }
  return worker_.get();
}

ReplaceQueue& Processor::Queue() {
  if (!queue_) queue_ = std::make_unique<ReplaceQueue>(system_, events_);
  return *queue_;
}

// One protect or restore of an open source into a new work file. The source is open on
// entry and guarded against other programs (System::WatchFile) until the work file has taken
// its place; every path out of here has closed it, and either put the work file in its place
// (true) or removed the work file (false). Each failure is reported to the host as it happens.
class Processor::Rewrite {
 public:
  Rewrite(Processor& processor, const std::string& path, FileHandle source,
          const platform::SourceStatus& status)
      : p_(processor),
        path_(path),
        source_(source),
        status_(status),
        watch_(processor.system_.WatchFile(source, status)),
        workPath_(processor.workPath_) {}

  Rewrite(const Rewrite&) = delete;
  Rewrite& operator=(const Rewrite&) = delete;

  ~Rewrite() {
    CloseSource();
    if (work_ != platform::kNoFile) {
      (void)p_.system_.Close(work_);
      (void)p_.system_.Remove(workPath_);
    }
  }

  // Refuses a source with more than one name: replacing one name would leave the others
  // with the old content (a plain copy beside the protected file).
  [[nodiscard]] bool HasOneName() {
    if (status_.names > 1) return Fail({path_, FailureReason::kHardLinked, 0});
    return true;
  }

  // Creates the work file beside the source and gives it the source's owner, group,
  // permissions and extended attributes (within `permission`), so that the rewrite changes
  // no one's access; false when its path or name does not fit the platform's limits, it
  // cannot be created (it exists already, or the folder is not writable), or it cannot be
  // given what the source has.
  [[nodiscard]] bool CreateWorkFile(Permission permission) {
    workPath_.assign(path_).append(kWorkSuffix);
    if (!platform::FitsPathLimit(p_.system_, workPath_.size()) ||
        !p_.system_.FitsNameLimit(NameOf(workPath_))) {
      return Fail({path_, FailureReason::kPathTooLong, 0});
    }
    platform::Result<FileHandle> created = p_.system_.CreateExclusive(workPath_, permission);
    if (!created.ok()) {
      const FailureReason reason = platform::NamesExistingFile(created.error)
                                       ? FailureReason::kWorkFileExists
                                       : FailureReason::kCannotWrite;
      return Fail({workPath_, reason, created.error});
    }
    work_ = created.value;
    const platform::MetadataResult taken =
        p_.system_.TakeOverMetadata(source_, status_, work_, permission);
    if (!taken.ok()) {
      return Fail({path_,
                   taken.failed == platform::MetadataStep::kOwner ? FailureReason::kOwnerNotKept
                                                                  : FailureReason::kSystem,
                   taken.error});
    }
    workIdentity_ = taken.identity;
    return true;
  }

  [[nodiscard]] bool WriteWork(const std::uint8_t* bytes, std::size_t size) {
    if (const ErrorCode error = WriteAll(p_.system_, work_, bytes, size); error != 0) {
      return Fail({path_, FailureReason::kCannotWrite, error});
    }
    written_ += size;
    return true;
  }

  // The chunk loop: the rest of the source, chunk by chunk of ChunkSize bytes, each counted,
  // shown on the bar and transformed (continuing the keystream) before it is written.
  // Reads, the transform and writes go in blocks of many chunks; the counting, the bar and
  // the bytes are those of reading one chunk at a time, since the keystream simply runs on
  // from one chunk into the next. The guard is looked at after every block but the last, so
  // that another program that opens the source (and waits for the lease) is let go within
  // one block; after the last one the commit looks at it (after the flush, before the
  // rename), and a look here too would only repeat it. A block that ends the file where the
  // loop cannot yet tell it (a full block with a lease) is looked at like any other.
  // `head` (at most kIoHeadRoom bytes, the check block of an encryption) goes to the work
  // file first, in the same write request as the first block: a small file costs one write.
  // `restBytes`, when known, is the source's size after the current position as the guard
  // noted it: the loop asks for no more and makes no read to find the end (a file that grows
  // or shrinks meanwhile fails the guard). A file that fills the first block and has more
  // goes on with a second thread (ReadAhead); a smaller one is done here, on this thread
  // alone.
  [[nodiscard]] bool TransformRest(std::optional<std::uint64_t> restBytes, std::uint64_t totalBytes,
                                   std::uint64_t& doneBytes,
                                   std::span<const std::uint8_t> head = {}) {
    std::uint8_t* block = p_.buffer_.data() + kIoHeadRoom;
    std::uint8_t* const first = block - head.size();
    std::copy(head.begin(), head.end(), first);
    std::size_t headBytes = head.size();
    std::uint64_t left = restBytes.value_or(std::numeric_limits<std::uint64_t>::max());
    for (;;) {
      const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(kIoBlockSize, left));
      platform::Result<std::size_t> got{0, 0};
      if (ask > 0) got = ReadFull(p_.system_, source_, block, ask);
      if (!got.ok()) return Fail({path_, FailureReason::kCannotRead, got.error});
      if (got.value == 0) return headBytes == 0 || WriteWork(first, headBytes);
      left -= got.value;
      if (got.value == kIoBlockSize && left > 0) {
        if (ReadAheadWorker* worker = p_.Worker()) {
          return ReadAhead(*worker, left, totalBytes, doneBytes, block, headBytes);
        }
      }
      Count(got.value, totalBytes, doneBytes);
      (void)cipher::ApplyKeystream(nullptr, block, static_cast<std::uint32_t>(got.value));
      if (!WriteWork(block - headBytes, headBytes + got.value)) return false;
      headBytes = 0;
      // The end of the file, or of its noted size.
      if (got.value < kIoBlockSize || left == 0) return true;
      if (!SourceUnchanged()) return false;
    }
  }

  // The chunk loop from a full first block (read into `block`, `headBytes` in front of it,
  // `left` bytes expected after it) on, with the worker reading and transforming the next
  // block while this thread writes the last one and looks at the guard. What the host and
  // the files see is that of the one-threaded loop, in its order: a block is counted on the
  // bar only after the block before it is written and the guard has passed, and so is a
  // failed read reported; a write or guard failure ends the loop with the block read ahead
  // neither counted nor reported. TheKeystream() ends where the one-threaded loop leaves it:
  // past every byte counted.
  [[nodiscard]] bool ReadAhead(ReadAheadWorker& worker, std::uint64_t left,
                               std::uint64_t totalBytes, std::uint64_t& doneBytes,
                               std::uint8_t* block, std::size_t headBytes) {
    cipher::Keystream& stream = cipher::TheKeystream();
    const cipher::KeystreamState start = stream.State();
    std::uint64_t counted = 0;  // the bytes counted, hence transformed by the one-threaded loop
    struct Settle {
      ReadAheadWorker& worker;
      cipher::Keystream& stream;
      const cipher::KeystreamState& start;
      const std::uint64_t& counted;
      ~Settle() {
        (void)worker.Wait();
        stream.SetState(cipher::Advance(start, counted));
      }
    } settle{worker, stream, start, counted};
    std::uint8_t* spare = worker.Spare();
    std::size_t size = kIoBlockSize;
    Count(size, totalBytes, doneBytes);
    counted = size;
    for (bool first = true;; first = false) {
      // A short block is the end of the file, and so is the end of the known size.
      const std::size_t ask =
          size < kIoBlockSize
              ? 0
              : static_cast<std::size_t>(std::min<std::uint64_t>(kIoBlockSize, left));
      if (ask > 0) {
        worker.ReadAndTransform(p_.system_, source_, cipher::Advance(start, counted), spare, ask);
      }
      if (first) {
        cipher::KeystreamState state = start;
        cipher::XorKeystream(cipher::BestKernel(), state, block, size);
      }
      if (!WriteWork(block - headBytes, headBytes + size)) return false;
      headBytes = 0;
      if (ask == 0) return true;  // the last block
      if (!SourceUnchanged()) return false;
      const platform::Result<std::size_t> next = worker.Wait();
      if (!next.ok()) return Fail({path_, FailureReason::kCannotRead, next.error});
      if (next.value == 0) return true;  // the end of the file was reached
      left -= next.value;
      Count(next.value, totalBytes, doneBytes);
      counted += next.value;
      std::swap(block, spare);
      size = next.value;
    }
  }

  // Puts the complete work file in the source's place: now, or through the replace queue,
  // which then guards the source until its rename.
  [[nodiscard]] FileOutcome Commit(Placement placement) {
    if (placement == Placement::kQueued) {
      p_.Queue().Add(work_, path_, written_, source_, watch_, workIdentity_);
      work_ = platform::kNoFile;  // the queue owns both now
      source_ = platform::kNoFile;
      return FileOutcome::kQueued;
    }
    return CommitNow() ? FileOutcome::kInPlace : FileOutcome::kLeftAsItWas;
  }

  [[nodiscard]] FileHandle source() const { return source_; }

  // The source's size after its first `consumed` bytes as the guard noted it, where the guard
  // notes the size (it is no lease); read on to the end otherwise.
  [[nodiscard]] std::optional<std::uint64_t> NotedSizeAfter(std::uint64_t consumed) const {
    if (watch_.leased) return std::nullopt;
    const std::uint64_t size = watch_.sizeAndTimes.size;
    return size > consumed ? size - consumed : 0;
  }

  // Reports the failure and gives false, for `return Fail(...)`.
  [[nodiscard]] bool Fail(const Failure& failure) {
    p_.host_.ReportFailure(failure);
    return false;
  }

 private:
  // Counts `bytes` read chunk by chunk, each chunk shown on the bar.
  void Count(std::size_t bytes, std::uint64_t totalBytes, std::uint64_t& doneBytes) {
    for (std::size_t at = 0; at < bytes; at += ChunkSize) {
      doneBytes += std::min<std::size_t>(ChunkSize, bytes - at);
      p_.host_.SetProgress(ProgressPercent(doneBytes, totalBytes));
    }
  }

  [[nodiscard]] bool SourceUnchanged() {
    const std::optional<Failure> broken = GuardFailure(p_.system_, source_, watch_, path_);
    return !broken || Fail(*broken);
  }

  // Flushes the complete work file, puts it in the source's place in one rename, then makes
  // the rename durable. False (work file removed, source as it was) when any step before the
  // rename fails, or when another program opened or changed the source meanwhile.
  [[nodiscard]] bool CommitNow() {
    if (const ErrorCode error = p_.system_.FlushData(work_); error != 0) {
      return Fail({path_, FailureReason::kCannotReplace, error});
    }
    const ErrorCode closed = p_.system_.Close(work_);
    work_ = platform::kNoFile;
    if (closed != 0) {
      (void)p_.system_.Remove(workPath_);
      return Fail({path_, FailureReason::kCannotReplace, closed});
    }
    if (!SourceUnchanged()) {
      (void)p_.system_.Remove(workPath_);
      return false;
    }
    if (watch_.closeBeforeReplace) CloseSource();
    if (const ErrorCode error = p_.system_.Replace(workPath_, path_); error != 0) {
      (void)p_.system_.Remove(workPath_);
      return Fail({path_, FailureReason::kCannotReplace, error});
    }
    CloseSource();  // ends the guard, now that the new content has the name
    // The new content is in place under the source's name whatever this gives; a failure here
    // only leaves the rename less durable, and reporting failure would invite a second run.
    (void)p_.system_.FlushFolderOf(path_);
    return true;
  }

  void CloseSource() {
    if (source_ != platform::kNoFile) {
      (void)p_.system_.Close(source_);
      source_ = platform::kNoFile;
    }
  }

  // The last part of a path: what the file system's name limit applies to.
  std::string_view NameOf(const std::string& path) const {
    const std::size_t at = path.rfind(p_.system_.Separator());
    return at == std::string::npos ? std::string_view(path) : std::string_view(path).substr(at + 1);
  }

  Processor& p_;
  const std::string& path_;
  FileHandle source_;
  const platform::SourceStatus status_;  // what the open of the source told
  const platform::FileWatch watch_;
  std::string& workPath_;  // the processor's buffer: one rewrite runs at a time
  FileHandle work_ = platform::kNoFile;
  std::optional<platform::FolderId> workIdentity_;  // where making the work file told it
  std::uint64_t written_ = 0;
};

Processor::FileOutcome Processor::ProtectFile(const std::string& path, const Password& password,
                                              TreeProgress& progress) {
  return EncryptFile(path, password, progress, Placement::kNow);
}

Processor::FileOutcome Processor::RestoreFile(const std::string& path, const Password& password,
                                              TreeProgress& progress, ReportWrongPassword report) {
  return DecryptFile(path, password, progress, report, Placement::kNow);
}

int Processor::EncryptOneFile(const std::string& path, const Password& password,
                              std::uint64_t totalBytes, std::uint64_t& doneBytes) {
  TreeProgress progress{totalBytes, doneBytes};
  const FileOutcome outcome = ProtectFile(path, password, progress);
  doneBytes = progress.doneBytes;
  return outcome == FileOutcome::kInPlace ? 1 : 0;
}

int Processor::DecryptOneFile(const std::string& path, const Password& password,
                              std::uint64_t totalBytes, std::uint64_t& doneBytes,
                              ReportWrongPassword report) {
  TreeProgress progress{totalBytes, doneBytes};
  const FileOutcome outcome = RestoreFile(path, password, progress, report);
  doneBytes = progress.doneBytes;
  return outcome == FileOutcome::kInPlace ? 1 : 0;
}

std::optional<Processor::OpenedSource> Processor::OpenSource(const std::string& path) {
  const platform::Result<Permission> permission = ChoosePermission(system_, path);
  if (!permission.ok()) {
    // A file the system denies is one without access; one it cannot reach at all (gone since
    // the probe, say) cannot be opened, for the system's reason.
    host_.ReportFailure({path,
                         platform::NamesDeniedAccess(permission.error) ? FailureReason::kNoAccess
                                                                       : FailureReason::kCannotOpen,
                         permission.error});
    return std::nullopt;
  }
  platform::SourceStatus status;
  platform::Result<FileHandle> source = system_.OpenSource(path, status);
  if (!source.ok()) {
    host_.ReportFailure({path, FailureReason::kCannotOpen, source.error});
    return std::nullopt;
  }
  return OpenedSource{source.value, status, permission.value};
}

Processor::FileOutcome Processor::EncryptFile(const std::string& path, const Password& password,
                                              TreeProgress& progress, Placement placement) {
  const std::optional<OpenedSource> source = OpenSource(path);
  if (!source) return FileOutcome::kLeftAsItWas;
  Rewrite rewrite(*this, path, source->handle, source->status);
  if (!rewrite.HasOneName()) return FileOutcome::kLeftAsItWas;
  if (!rewrite.CreateWorkFile(source->permission)) return FileOutcome::kLeftAsItWas;
  const cipher::CheckBlockBytes block = cipher::CheckBlock(password.data());
  static_assert(std::tuple_size_v<cipher::CheckBlockBytes> <= kIoHeadRoom);
  if (!rewrite.TransformRest(rewrite.NotedSizeAfter(0), progress.totalBytes, progress.doneBytes,
                             block)) {
    return FileOutcome::kLeftAsItWas;
  }
  return rewrite.Commit(placement);
}

Processor::FileOutcome Processor::DecryptFile(const std::string& path, const Password& password,
                                              TreeProgress& progress, ReportWrongPassword report,
                                              Placement placement) {
  const std::optional<OpenedSource> source = OpenSource(path);
  if (!source) return FileOutcome::kLeftAsItWas;
  Rewrite rewrite(*this, path, source->handle, source->status);
  if (!rewrite.HasOneName()) return FileOutcome::kLeftAsItWas;
  const HeadRead head = ReadHead(system_, rewrite.source(), password);
  switch (head.match) {
    case HeadMatch::kUnreadable:
      // A read failure is no verdict on the password.
      (void)rewrite.Fail({path, FailureReason::kCannotRead, head.error});
      return FileOutcome::kLeftAsItWas;
    case HeadMatch::kDiffers:
      // The notice names the fault where it is shown; elsewhere it is one failure among others.
      if (report == ReportWrongPassword::kYes) {
        host_.WrongPassword(path);
      } else {
        host_.ReportFailure({path, FailureReason::kWrongPassword, 0});
      }
      return FileOutcome::kLeftAsItWas;
    case HeadMatch::kMatches:
      break;
  }
  progress.doneBytes += cipher::kPasswordSize;
  if (!rewrite.CreateWorkFile(source->permission)) return FileOutcome::kLeftAsItWas;
  if (!rewrite.TransformRest(rewrite.NotedSizeAfter(cipher::kPasswordSize), progress.totalBytes,
                             progress.doneBytes)) {
    return FileOutcome::kLeftAsItWas;
  }
  return rewrite.Commit(placement);
}

}  // namespace sorvane::files
