#pragma once
// Whole-request reads and writes over the seam: short counts continued.

#include <cstddef>
#include <cstdint>

#include "platform/system.h"

namespace sorvane::platform {

// Reads until `size` bytes are in or the file ends; the count read, or the first error.
[[nodiscard]] Result<std::size_t> ReadFull(System& system, FileHandle file, std::uint8_t* buffer,
                                           std::size_t size);

// Writes all `size` bytes, continuing short writes; 0 or the first error. A write that
// makes no progress fails with EIO's meaning rather than looping.
[[nodiscard]] ErrorCode WriteAll(System& system, FileHandle file, const std::uint8_t* bytes,
                                 std::size_t size);

}  // namespace sorvane::platform
