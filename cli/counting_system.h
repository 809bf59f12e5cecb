#pragma once
// A System that passes every call to another one and watches two things on the way: the
// bytes read through it, so that the progress line can show how much of the target has been
// processed and how fast; and the work file being written, so that an interruption can
// remove it (see interruption.h).
//
// It changes nothing about any call.

#include <cstdint>

#include "cli/interruption.h"
#include "platform/system.h"

namespace sorvane::cli {

class CountingSystem final : public platform::System {
 public:
  explicit CountingSystem(platform::System& real) : real_(real) {}

  // Bytes delivered by Read since this object was made.
  [[nodiscard]] std::uint64_t BytesRead() const { return bytesRead_; }

  bool Access(const std::string& path, platform::AccessMode mode) override {
    return real_.Access(path, mode);
  }
  platform::Result<platform::FileHandle> OpenRead(const std::string& path) override {
    return real_.OpenRead(path);
  }
  platform::Result<platform::FileHandle> CreateExclusive(const std::string& path,
                                                         platform::Permission permission) override {
    const WorkFileCleanup::CreationGuard guard;
    platform::Result<platform::FileHandle> created = real_.CreateExclusive(path, permission);
    // Only a file this call created is noted: an existing one may be the user's.
    if (created.ok()) WorkFileCleanup::Created(path);
    return created;
  }
  platform::Result<std::size_t> Read(platform::FileHandle file, void* buffer,
                                     std::size_t size) override {
    platform::Result<std::size_t> result = real_.Read(file, buffer, size);
    if (result.ok()) bytesRead_ += result.value;
    return result;
  }
  platform::Result<std::size_t> Write(platform::FileHandle file, const void* buffer,
                                      std::size_t size) override {
    return real_.Write(file, buffer, size);
  }
  platform::ErrorCode Close(platform::FileHandle file) override { return real_.Close(file); }
  platform::ErrorCode FlushData(platform::FileHandle file) override {
    return real_.FlushData(file);
  }
  platform::ErrorCode Replace(const std::string& from, const std::string& to) override {
    const platform::ErrorCode error = real_.Replace(from, to);
    if (error == 0) WorkFileCleanup::Settled(from);
    return error;
  }
  platform::ErrorCode Remove(const std::string& path) override {
    const platform::ErrorCode error = real_.Remove(path);
    if (error == 0) WorkFileCleanup::Settled(path);
    return error;
  }
  platform::ErrorCode FlushFolderOf(const std::string& path) override {
    return real_.FlushFolderOf(path);
  }
  platform::ErrorCode SyncFileSystemOf(platform::FileHandle file) override {
    return real_.SyncFileSystemOf(file);
  }
  std::optional<platform::FolderId> IdentifyOpenFile(platform::FileHandle file) override {
    return real_.IdentifyOpenFile(file);
  }
  platform::Result<std::string> LinkTarget(const std::string& path) override {
    return real_.LinkTarget(path);
  }
  platform::Result<std::uint32_t> Permissions(const std::string& path) override {
    return real_.Permissions(path);
  }
  platform::ErrorCode TakeOwnerAndPermissions(platform::FileHandle file,
                                              const std::string& from) override {
    return real_.TakeOwnerAndPermissions(file, from);
  }
  platform::Result<std::uint64_t> CountNames(platform::FileHandle file) override {
    return real_.CountNames(file);
  }
  platform::MetadataResult TakeOverMetadata(platform::FileHandle from, platform::FileHandle to,
                                            platform::Permission ceiling) override {
    return real_.TakeOverMetadata(from, to, ceiling);
  }
  bool NameTaken(const std::string& path) override { return real_.NameTaken(path); }
  platform::Result<std::string> ResolveLink(const std::string& path) override {
    return real_.ResolveLink(path);
  }
  platform::FileWatch WatchFile(platform::FileHandle file) override {
    return real_.WatchFile(file);
  }
  bool Unchanged(platform::FileHandle file, const platform::FileWatch& watch) override {
    return real_.Unchanged(file, watch);
  }
  platform::Probe ProbeFile(const std::string& path) override { return real_.ProbeFile(path); }
  void BeginCommand() override { real_.BeginCommand(); }
  void EndCommand() override { real_.EndCommand(); }
  std::unique_ptr<platform::FolderListing> ListFolder(const std::string& folder,
                                                      platform::ErrorCode& error) override {
    return real_.ListFolder(folder, error);
  }
  std::string ProgramPath() override { return real_.ProgramPath(); }
  std::string ErrorText(platform::ErrorCode error) override { return real_.ErrorText(error); }
  std::size_t OpenFileLimit() override { return real_.OpenFileLimit(); }
  std::size_t PathLimit() const override { return real_.PathLimit(); }
  bool FitsNameLimit(std::string_view name) const override { return real_.FitsNameLimit(name); }
  char Separator() const override { return real_.Separator(); }
  std::optional<std::string> EnvironmentVariable(const std::string& name) override {
    return real_.EnvironmentVariable(name);
  }
  bool CanCreateIn(const std::string& folder) override { return real_.CanCreateIn(folder); }
  platform::ErrorCode MakeFolder(const std::string& path) override {
    return real_.MakeFolder(path);
  }

 private:
  platform::System& real_;
  std::uint64_t bytesRead_ = 0;
};

}  // namespace sorvane::cli
