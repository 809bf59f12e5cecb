/*
 * Loops over System::Read and System::Write until a request is whole, since either may move fewer
 * bytes than asked.
 */
#include "platform/io.h"

#include <cerrno>

namespace sorvane::platform {

Result<std::size_t> ReadFull(System& system, FileHandle file, std::uint8_t* buffer,
                             std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    Result<std::size_t> got = system.Read(file, buffer + total, size - total);
    if (!got.ok()) return {total, got.error};
    // A zero-byte read is the file's end: the short total comes back with no error, so callers
    // compare it with size.
    if (got.value == 0) break;
    total += got.value;
  }
  return {total, 0};
}

ErrorCode WriteAll(System& system, FileHandle file, const std::uint8_t* bytes, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    Result<std::size_t> put = system.Write(file, bytes + total, size - total);
    if (!put.ok()) return put.error;
    if (put.value == 0) return EIO;
    total += put.value;
  }
  return 0;
}

}  // namespace sorvane::platform
