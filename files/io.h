#pragma once
// Whole-request reads and writes over the platform seam, private to the file operations.

#include <cstddef>
#include <cstdint>

#include "platform/system.h"

namespace sorvane::files {

// Bytes of one read or write request of the chunk loop: a whole number of chunks, so that
// cutting a block into chunks gives the chunks of reading one chunk at a time.
inline constexpr std::size_t kIoBlockSize = 100 * 10000;

// Reads until `size` bytes are in or the file ends; the count read, or the first error.
[[nodiscard]] platform::Result<std::size_t> ReadFull(platform::System& system,
                                                     platform::FileHandle file,
                                                     std::uint8_t* buffer, std::size_t size);

// Writes all `size` bytes, continuing short writes; 0 or the first error. A write that
// makes no progress fails with EIO's meaning rather than looping.
[[nodiscard]] platform::ErrorCode WriteAll(platform::System& system, platform::FileHandle file,
                                           const std::uint8_t* bytes, std::size_t size);

}  // namespace sorvane::files
