#pragma once
// A System that passes every call to another one and watches two things on the way: the
// bytes read through it, so that the progress line can show how much of the target has been
// processed and how fast; and the work files being written, so that an interruption can
// remove them (see interruption.h).
//
// It changes nothing about any call.

#include <atomic>
#include <cstdint>

#include "cli/interruption.h"
#include "platform/forwarding_system.h"

namespace sorvane::cli {

class CountingSystem final : public platform::ForwardingSystem {
 public:
  explicit CountingSystem(platform::System& real) : ForwardingSystem(real) {}

  // Bytes delivered by Read since this object was made.
  [[nodiscard]] std::uint64_t BytesRead() const {
    return bytesRead_.load(std::memory_order_relaxed);
  }

  // Work files are created under a creation hold (interruption.h) that lasts until the next
  // call that may take long: a flush of a file, a folder listing, a rename or removal, or once
  // kReleaseAfterBytes were written since the hold began. So the hold's two calls
  // come once per group of small files rather than once per file, and an interruption waits
  // for at most about that much work.
  static constexpr std::uint64_t kReleaseAfterBytes = std::uint64_t{1} << 20;

  platform::Result<platform::FileHandle> CreateExclusive(const std::string& path,
                                                         platform::Permission permission) override {
    if (!hold_.Held()) {
      hold_.Hold();
      bytesInHold_ = 0;
    }
    platform::Result<platform::FileHandle> created = next().CreateExclusive(path, permission);
    // Only a file this call created is noted: an existing one may be the user's.
    if (created.ok()) WorkFileCleanup::Created(path);
    return created;
  }
  platform::Result<std::size_t> Read(platform::FileHandle file, void* buffer,
                                     std::size_t size) override {
    // Read may come from the chunk loop's read-ahead thread (see System::Read): it touches
    // nothing but its own count, and never the hold, whose signal mask is the calling
    // thread's.
    platform::Result<std::size_t> result = next().Read(file, buffer, size);
    if (result.ok()) bytesRead_.fetch_add(result.value, std::memory_order_relaxed);
    return result;
  }
  platform::Result<std::size_t> Write(platform::FileHandle file, const void* buffer,
                                      std::size_t size) override {
    platform::Result<std::size_t> result = next().Write(file, buffer, size);
    if (result.ok()) Moved(result.value);
    return result;
  }
  platform::ErrorCode FlushData(platform::FileHandle file) override {
    hold_.Release();
    return next().FlushData(file);
  }
  // SyncFileSystemOf may come from the replace queue's syncer thread (see System): it leaves
  // the hold alone. The walk's thread ends the hold at its next rename or removal; an
  // interruption while it waits for the flush takes effect then, as it would at the end of a
  // flush made on its own thread.
  platform::ErrorCode SyncFileSystemOf(platform::FileHandle file) override {
    return next().SyncFileSystemOf(file);
  }
  std::unique_ptr<platform::FolderListing> ListFolder(const std::string& folder,
                                                      platform::ErrorCode& error) override {
    hold_.Release();
    return next().ListFolder(folder, error);
  }
  platform::ErrorCode Replace(const std::string& from, const std::string& to) override {
    hold_.Release();
    const platform::ErrorCode error = next().Replace(from, to);
    if (error == 0) WorkFileCleanup::Settled(from);
    return error;
  }
  platform::ErrorCode Remove(const std::string& path) override {
    hold_.Release();
    const platform::ErrorCode error = next().Remove(path);
    if (error == 0) WorkFileCleanup::Settled(path);
    return error;
  }

 private:
  // Bytes written under the hold: enough of them end it.
  void Moved(std::size_t bytes) {
    if (!hold_.Held()) return;
    bytesInHold_ += bytes;
    if (bytesInHold_ >= kReleaseAfterBytes) hold_.Release();
  }

  std::atomic<std::uint64_t> bytesRead_ = 0;  // written by reads, on whichever thread
  WorkFileCleanup::CreationHold hold_;
  std::uint64_t bytesInHold_ = 0;
};

}  // namespace sorvane::cli
