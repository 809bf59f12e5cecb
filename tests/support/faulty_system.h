#pragma once
// A System that passes every call to a real one, except the calls it has been told to fail.
// Tests use it to make any step of an operation fail the way the disk or the OS would.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/forwarding_system.h"

namespace sorvane::platform {

enum class Op {
  kAccess,
  kOpenRead,
  kCreateExclusive,
  kRead,
  kWrite,
  kClose,
  kFlushData,
  kReplace,
  kRemove,
  kFlushFolderOf,
  kSyncFileSystemOf,
  kIdentifyOpenFile,
  kTakeOverMetadata,
  kNameTaken,
  kResolveLink,
  kProbeFile,
  kListFolder,
  kCanCreateIn,
  kMakeFolder,
  kLinkTarget,
  kListNext,    // one step of a listing that ListFolder opened
  kUnchanged,   // a failure makes Unchanged report the file changed
  kGuardQuery,  // a failure makes the status query of Unchanged fail with the error; every
                // call of Unchanged counts as one of each
  kCount
};

class FaultySystem final : public ForwardingSystem {
 public:
  explicit FaultySystem(System& real) : ForwardingSystem(real) {}

  // Makes the `nth` call of `op` from now on (1 = the next one) fail with `error`;
  // `nth` 0 makes every call fail. A failed call does not reach the real System, except
  // Close, which closes the file and then reports the error.
  void FailAt(Op op, int nth, ErrorCode error);
  // Every Write request writes at most `bytes` bytes (0: no limit).
  void LimitWrites(std::size_t bytes) { writeLimit_ = bytes; }
  // Makes ProgramPath() give `path` instead of the running program's path.
  void SetProgramPath(std::string path) { programPath_ = std::move(path); }
  // Makes EnvironmentVariable(name) give `value` (nothing: as if the variable were unset).
  void SetEnvironmentVariable(const std::string& name, std::optional<std::string> value) {
    environment_[name] = std::move(value);
  }
  // Makes CanCreateIn answer `answer` for every folder (nothing: the real System answers).
  void SetCanCreateIn(std::optional<bool> answer) { canCreateIn_ = answer; }
  // Makes Separator() give `separator`, to try the path rules of the other platform.
  void SetSeparator(char separator) { separator_ = separator; }
  // Makes PathLimit() give `limit` (0: the real one), to try the limits of other platforms.
  void SetPathLimit(std::size_t limit) { pathLimit_ = limit; }
  // Makes OpenFileLimit() give `limit` (0: the real one).
  void SetOpenFileLimit(std::size_t limit) { openFileLimit_ = limit; }
  // The path of every call that takes one, in call order, failed calls included.
  [[nodiscard]] const std::vector<std::pair<Op, std::string>>& PathLog() const { return log_; }
  // Calls of `op` made so far.
  [[nodiscard]] int Calls(Op op) const { return calls_[static_cast<std::size_t>(op)]; }

  ErrorCode CheckAccess(const std::string& path, AccessMode mode) override;
  Result<FileHandle> OpenRead(const std::string& path) override;
  // Counted and failed as an OpenRead: it is one, telling more.
  Result<FileHandle> OpenSource(const std::string& path, SourceStatus& status) override;
  Result<FileHandle> CreateExclusive(const std::string& path, Permission permission) override;
  Result<std::size_t> Read(FileHandle file, void* buffer, std::size_t size) override;
  Result<std::size_t> Write(FileHandle file, const void* buffer, std::size_t size) override;
  ErrorCode Close(FileHandle file) override;
  ErrorCode FlushData(FileHandle file) override;
  ErrorCode Replace(const std::string& from, const std::string& to) override;
  ErrorCode Remove(const std::string& path) override;
  ErrorCode FlushFolderOf(const std::string& path) override;
  ErrorCode SyncFileSystemOf(FileHandle file) override;
  std::optional<FolderId> IdentifyOpenFile(FileHandle file) override;
  Result<std::string> LinkTarget(const std::string& path) override;
  // A failure is reported as a failure of the owner step.
  MetadataResult TakeOverMetadata(FileHandle from, const SourceStatus& status, FileHandle to,
                                  Permission ceiling) override;
  // A failure gives "taken".
  bool NameTaken(const std::string& path) override;
  Result<std::string> ResolveLink(const std::string& path) override;
  Result<bool> Unchanged(FileHandle file, const FileWatch& watch) override;
  Probe ProbeFile(const std::string& path) override;
  std::unique_ptr<FolderListing> ListFolder(const std::string& folder, ErrorCode& error) override;
  std::string ProgramPath() override {
    return programPath_.empty() ? next().ProgramPath() : programPath_;
  }
  std::size_t OpenFileLimit() override {
    return openFileLimit_ != 0 ? openFileLimit_ : next().OpenFileLimit();
  }
  std::size_t PathLimit() const override {
    return pathLimit_ != 0 ? pathLimit_ : next().PathLimit();
  }
  char Separator() const override { return separator_ != '\0' ? separator_ : next().Separator(); }
  std::optional<std::string> EnvironmentVariable(const std::string& name) override;
  // A failed CanCreateIn answers false.
  bool CanCreateIn(const std::string& folder) override;
  ErrorCode MakeFolder(const std::string& path) override;

 private:
  struct Fault {
    Op op;
    int atCall;  // absolute call number, or 0 for every call
    ErrorCode error;
  };
  // Counts the call and gives the error it must fail with, or 0.
  ErrorCode Tick(Op op);
  friend class FaultyListing;
  ErrorCode Tick(Op op, const std::string& path) {
    log_.emplace_back(op, path);
    return Tick(op);
  }

  std::array<int, static_cast<std::size_t>(Op::kCount)> calls_{};
  std::vector<Fault> faults_;
  std::size_t writeLimit_ = 0;
  std::string programPath_;
  std::size_t pathLimit_ = 0;
  std::map<std::string, std::optional<std::string>> environment_;
  std::optional<bool> canCreateIn_;
  char separator_ = '\0';
  std::size_t openFileLimit_ = 0;
  std::vector<std::pair<Op, std::string>> log_;
};

}  // namespace sorvane::platform
