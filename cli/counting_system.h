#pragma once
// A System that passes every call to another one and watches two things on the way: the
// bytes read through it, so that the progress line can show how much of the target has been
// processed and how fast; and the work file being written, so that an interruption can
// remove it (see interruption.h).
//
// It changes nothing about any call.

#include <cstdint>

#include "cli/interruption.h"
#include "platform/forwarding_system.h"

namespace sorvane::cli {

class CountingSystem final : public platform::ForwardingSystem {
 public:
  explicit CountingSystem(platform::System& real) : ForwardingSystem(real) {}

  // Bytes delivered by Read since this object was made.
  [[nodiscard]] std::uint64_t BytesRead() const { return bytesRead_; }

  platform::Result<platform::FileHandle> CreateExclusive(const std::string& path,
                                                         platform::Permission permission) override {
    const WorkFileCleanup::CreationGuard guard;
    platform::Result<platform::FileHandle> created = next().CreateExclusive(path, permission);
    // Only a file this call created is noted: an existing one may be the user's.
    if (created.ok()) WorkFileCleanup::Created(path);
    return created;
  }
  platform::Result<std::size_t> Read(platform::FileHandle file, void* buffer,
                                     std::size_t size) override {
    platform::Result<std::size_t> result = next().Read(file, buffer, size);
    if (result.ok()) bytesRead_ += result.value;
    return result;
  }
  platform::ErrorCode Replace(const std::string& from, const std::string& to) override {
    const platform::ErrorCode error = next().Replace(from, to);
    if (error == 0) WorkFileCleanup::Settled(from);
    return error;
  }
  platform::ErrorCode Remove(const std::string& path) override {
    const platform::ErrorCode error = next().Remove(path);
    if (error == 0) WorkFileCleanup::Settled(path);
    return error;
  }

 private:
  std::uint64_t bytesRead_ = 0;
};

}  // namespace sorvane::cli
