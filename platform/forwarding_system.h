/*
 * Each override below hands its arguments to the next System as they came and returns that
 * System's answer untouched, out parameters included, so a decorator that leaves a call alone
 * cannot be told apart from the System behind it. Decorators chain by wrapping one another, and a
 * call passes down through each in the order they were stacked.
 */
#pragma once
// A System that passes every call unchanged to another System: the base of the decorators
// that put themselves in front of a real System and change or watch only a few calls. A
// decorator overrides just those and calls the next System through next().
//
// It owns nothing: the next System must outlive it. It adds no state and no behaviour.

#include "platform/system.h"

namespace sorvane::platform {

class ForwardingSystem : public System {
 public:
  // Marked explicit so that a System is never turned silently into a ForwardingSystem; the
  // reference is stored and the System itself is not copied.
  explicit ForwardingSystem(System& next) : next_(next) {}

  ErrorCode CheckAccess(const std::string& path, AccessMode mode) override {
    return next_.CheckAccess(path, mode);
  }
  Result<FileHandle> OpenRead(const std::string& path) override { return next_.OpenRead(path); }
  // The next System fills status; passing the same reference on lets the caller read what it
  // wrote.
  Result<FileHandle> OpenSource(const std::string& path, SourceStatus& status) override {
    return next_.OpenSource(path, status);
  }
  Result<FileHandle> CreateExclusive(const std::string& path, Permission permission) override {
    return next_.CreateExclusive(path, permission);
  }
  Result<std::size_t> Read(FileHandle file, void* buffer, std::size_t size) override {
    return next_.Read(file, buffer, size);
  }
  Result<std::size_t> Write(FileHandle file, const void* buffer, std::size_t size) override {
    return next_.Write(file, buffer, size);
  }
  ErrorCode Close(FileHandle file) override { return next_.Close(file); }
  ErrorCode CloseReplaced(FileHandle file) override { return next_.CloseReplaced(file); }
  ErrorCode FlushData(FileHandle file) override { return next_.FlushData(file); }
  ErrorCode Replace(const std::string& from, const std::string& to) override {
    return next_.Replace(from, to);
  }
  ErrorCode Remove(const std::string& path) override { return next_.Remove(path); }
  ErrorCode FlushFolderOf(const std::string& path) override { return next_.FlushFolderOf(path); }
  ErrorCode SyncFileSystemOf(FileHandle file) override { return next_.SyncFileSystemOf(file); }
  // When the next System gives nothing, nothing is returned here too.
  std::optional<FolderId> IdentifyOpenFile(FileHandle file) override {
    return next_.IdentifyOpenFile(file);
  }
  Result<std::string> LinkTarget(const std::string& path) override {
    return next_.LinkTarget(path);
  }
  MetadataResult TakeOverMetadata(FileHandle from, const SourceStatus& status, FileHandle to,
                                  Permission ceiling) override {
    return next_.TakeOverMetadata(from, status, to, ceiling);
  }
  bool NameTaken(const std::string& path) override { return next_.NameTaken(path); }
  Result<std::string> ResolveLink(const std::string& path) override {
    return next_.ResolveLink(path);
  }
  FileWatch WatchFile(FileHandle file, const SourceStatus& status) override {
    return next_.WatchFile(file, status);
  }
  Result<bool> Unchanged(FileHandle file, const FileWatch& watch) override {
    return next_.Unchanged(file, watch);
  }
  Probe ProbeFile(const std::string& path) override { return next_.ProbeFile(path); }
  // BeginCommand and EndCommand go down in the order they were called, so any pairing or nesting
  // the next System keeps stays intact.
  void BeginCommand() override { next_.BeginCommand(); }
  void EndCommand() override { next_.EndCommand(); }
  // The error reference and ownership of the returned listing both pass straight through to the
  // caller.
  std::unique_ptr<FolderListing> ListFolder(const std::string& folder, ErrorCode& error) override {
    return next_.ListFolder(folder, error);
  }
  std::string ProgramPath() override { return next_.ProgramPath(); }
  std::string ErrorText(ErrorCode error) override { return next_.ErrorText(error); }
  std::size_t OpenFileLimit() override { return next_.OpenFileLimit(); }
  // These const members can still call next_, because the constness of this object does not reach
  // through a reference member.
  std::size_t PathLimit() const override { return next_.PathLimit(); }
  bool FitsNameLimit(std::string_view name) const override { return next_.FitsNameLimit(name); }
  char Separator() const override { return next_.Separator(); }
  std::optional<std::string> EnvironmentVariable(const std::string& name) override {
    return next_.EnvironmentVariable(name);
  }
  bool CanCreateIn(const std::string& folder) override { return next_.CanCreateIn(folder); }
  ErrorCode MakeFolder(const std::string& path) override { return next_.MakeFolder(path); }

 protected:
  // The System every call goes on to.
  [[nodiscard]] System& next() const { return next_; }

 private:
  // Because this member is a reference, the class cannot be copy-assigned, and a copy forwards to
  // the same next System.
  System& next_;
};

}  // namespace sorvane::platform
