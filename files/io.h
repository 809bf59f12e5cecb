#pragma once
// The size of the file operations' read and write requests; the requests themselves go
// through platform/io.h.

#include <cstddef>

#include "platform/io.h"

namespace sorvane::files {

// Bytes of one read or write request of the chunk loop: a whole number of chunks, so that
// cutting a block into chunks gives the chunks of reading one chunk at a time.
inline constexpr std::size_t kIoBlockSize = 100 * 10000;

using platform::ReadFull;
using platform::WriteAll;

}  // namespace sorvane::files
