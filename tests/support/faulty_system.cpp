/*
 * Wraps each System call in a fault check: Tick counts the call under its Op and, if a queued
 * fault names that call number or every call, the wrapper returns the injected error instead of
 * asking the next System. Calls that take a path add it to the path log before being counted.
 * Listings from ListFolder are wrapped so each Next step is counted and can fail too. FailAt must
 * come before the calls it targets, since it fixes an absolute call number from the current count.
 */
#include "faulty_system.h"

#include <algorithm>

namespace sorvane::platform {

// A listing whose steps can be made to fail (Op::kListNext) in the middle of a folder.
class FaultyListing final : public FolderListing {
 public:
  // Holds the FaultySystem by reference, so the listing must not outlive it.
  FaultyListing(FaultySystem& system, std::unique_ptr<FolderListing> real)
      : system_(system), real_(std::move(real)) {}

  ListingStep Next(FolderEntry& entry, ErrorCode& error) override {
    // A failed step never reaches the real listing, so the real listing does not advance on it.
    if (const ErrorCode injected = system_.Tick(Op::kListNext)) {
      error = injected;
      return ListingStep::kFailed;
    }
    return real_->Next(entry, error);
  }
  std::optional<FolderId> Identity() const override { return real_->Identity(); }

 private:
  FaultySystem& system_;
  std::unique_ptr<FolderListing> real_;
};

void FaultySystem::FailAt(Op op, int nth, ErrorCode error) {
  // Example: after 3 writes, FailAt(kWrite, 2, e) stores atCall 5, so the second write from now
  // fails; nth 0 stays 0, the mark for every call.
  const int base = calls_[static_cast<std::size_t>(op)];
  faults_.push_back({op, nth == 0 ? 0 : base + nth, error});
}

ErrorCode FaultySystem::Tick(Op op) {
  const int call = ++calls_[static_cast<std::size_t>(op)];
  // Faults are never removed and are searched in the order added, so the earliest matching FailAt
  // decides; an every-call fault keeps firing, while a numbered one matches once because the count
  // only grows.
  for (const Fault& fault : faults_) {
    if (fault.op == op && (fault.atCall == 0 || fault.atCall == call)) return fault.error;
  }
  return 0;
}

ErrorCode FaultySystem::CheckAccess(const std::string& path, AccessMode mode) {
  if (ErrorCode e = Tick(Op::kAccess, path)) return e;
  return next().CheckAccess(path, mode);
}

Result<FileHandle> FaultySystem::OpenRead(const std::string& path) {
  // A failed open gives kNoFile together with the injected error.
  if (ErrorCode e = Tick(Op::kOpenRead, path)) return {kNoFile, e};
  return next().OpenRead(path);
}

Result<FileHandle> FaultySystem::OpenSource(const std::string& path, SourceStatus& status) {
  if (ErrorCode e = Tick(Op::kOpenRead, path)) return {kNoFile, e};
  return next().OpenSource(path, status);
}

Result<FileHandle> FaultySystem::CreateExclusive(const std::string& path, Permission permission) {
  if (ErrorCode e = Tick(Op::kCreateExclusive, path)) return {kNoFile, e};
  return next().CreateExclusive(path, permission);
}

Result<std::size_t> FaultySystem::Read(FileHandle file, void* buffer, std::size_t size) {
  if (ErrorCode e = Tick(Op::kRead)) return {0, e};
  return next().Read(file, buffer, size);
}

Result<std::size_t> FaultySystem::Write(FileHandle file, const void* buffer, std::size_t size) {
  if (ErrorCode e = Tick(Op::kWrite)) return {0, e};
  // The limit applies only after the fault check passes, so the caller sees a short write: a limit
  // of 4 turns a 10-byte request into a 4-byte one.
  if (writeLimit_ != 0) size = std::min(size, writeLimit_);
  return next().Write(file, buffer, size);
}

ErrorCode FaultySystem::Close(FileHandle file) {
  // The real Close runs even when a fault fires, so the handle is released; the injected error is
  // reported in place of the real one.
  const ErrorCode injected = Tick(Op::kClose);
  const ErrorCode real = next().Close(file);
  return injected != 0 ? injected : real;
}

ErrorCode FaultySystem::FlushData(FileHandle file) {
  if (ErrorCode e = Tick(Op::kFlushData)) return e;
  return next().FlushData(file);
}

ErrorCode FaultySystem::Replace(const std::string& from, const std::string& to) {
  if (ErrorCode e = Tick(Op::kReplace, from)) return e;
  return next().Replace(from, to);
}

Result<std::string> FaultySystem::LinkTarget(const std::string& path) {
  if (ErrorCode e = Tick(Op::kLinkTarget, path)) return {{}, e};
  return next().LinkTarget(path);
}

ErrorCode FaultySystem::Remove(const std::string& path) {
  if (ErrorCode e = Tick(Op::kRemove, path)) return e;
  return next().Remove(path);
}

ErrorCode FaultySystem::FlushFolderOf(const std::string& path) {
  if (ErrorCode e = Tick(Op::kFlushFolderOf, path)) return e;
  return next().FlushFolderOf(path);
}

ErrorCode FaultySystem::SyncFileSystemOf(FileHandle file) {
  if (ErrorCode e = Tick(Op::kSyncFileSystemOf)) return e;
  return next().SyncFileSystemOf(file);
}

std::optional<FolderId> FaultySystem::IdentifyOpenFile(FileHandle file) {
  // This call has no error code, so a fault shows only as a missing identity.
  if (Tick(Op::kIdentifyOpenFile) != 0) return std::nullopt;
  return next().IdentifyOpenFile(file);
}

MetadataResult FaultySystem::TakeOverMetadata(FileHandle from, const SourceStatus& status,
                                              FileHandle to, Permission ceiling) {
  if (ErrorCode e = Tick(Op::kTakeOverMetadata)) return {MetadataStep::kOwner, e, std::nullopt};
  MetadataResult result = next().TakeOverMetadata(from, status, to, ceiling);
  // The identity it tells on the way is an answer of IdentifyOpenFile's, and fails as one.
  if (result.identity && Tick(Op::kIdentifyOpenFile) != 0) result.identity.reset();
  return result;
}

bool FaultySystem::NameTaken(const std::string& path) {
  if (Tick(Op::kNameTaken, path) != 0) return true;
  return next().NameTaken(path);
}

Result<std::string> FaultySystem::ResolveLink(const std::string& path) {
  // On failure the path comes back unresolved, with the error.
  if (ErrorCode e = Tick(Op::kResolveLink, path)) return {path, e};
  return next().ResolveLink(path);
}

Result<bool> FaultySystem::Unchanged(FileHandle file, const FileWatch& watch) {
  // Both counters tick before either is acted on, so they stay in step; when both fire, the guard
  // error wins over the reported change.
  const bool changed = Tick(Op::kUnchanged) != 0;
  if (ErrorCode e = Tick(Op::kGuardQuery)) return {false, e};
  if (changed) return {false, 0};
  return next().Unchanged(file, watch);
}

Probe FaultySystem::ProbeFile(const std::string& path) {
  // A failed probe reads as kNotAFile carrying the error.
  if (ErrorCode e = Tick(Op::kProbeFile, path)) return {ProbeOutcome::kNotAFile, 0, e};
  return next().ProbeFile(path);
}

std::unique_ptr<FolderListing> FaultySystem::ListFolder(const std::string& folder,
                                                        ErrorCode& error) {
  if (ErrorCode e = Tick(Op::kListFolder, folder)) {
    error = e;
    return nullptr;
  }
  std::unique_ptr<FolderListing> listing = next().ListFolder(folder, error);
  // A failed real listing is passed on unwrapped, with the real error left in `error`.
  if (!listing) return nullptr;
  return std::make_unique<FaultyListing>(*this, std::move(listing));
}

std::optional<std::string> FaultySystem::EnvironmentVariable(const std::string& name) {
  // Overrides are neither counted nor failable; an entry holding no value hides the real variable.
  const auto set = environment_.find(name);
  return set != environment_.end() ? set->second : next().EnvironmentVariable(name);
}

bool FaultySystem::CanCreateIn(const std::string& folder) {
  // The call is counted and can fail even while a fixed answer is set.
  if (Tick(Op::kCanCreateIn, folder) != 0) return false;
  return canCreateIn_ ? *canCreateIn_ : next().CanCreateIn(folder);
}

ErrorCode FaultySystem::MakeFolder(const std::string& path) {
  if (ErrorCode e = Tick(Op::kMakeFolder, path)) return e;
  return next().MakeFolder(path);
}

}  // namespace sorvane::platform
