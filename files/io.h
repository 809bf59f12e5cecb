#pragma once
// The size of the file operations' read and write requests; the requests themselves go
// through platform/io.h.

#include <cstddef>

#include "platform/io.h"

namespace sorvane::files {

// Bytes of one read or write request of the chunk loop: a whole number of chunks, so that
// cutting a block into chunks gives the chunks of reading one chunk at a time.
inline constexpr std::size_t kIoBlockSize = 100 * 10000;

// Room kept in front of the block in the chunk buffer for bytes that go out with the first
// block (the check block of an encryption), so that they need no write request of their own.
inline constexpr std::size_t kIoHeadRoom = 16;

using platform::ReadFull;
using platform::WriteAll;

}  // namespace sorvane::files
